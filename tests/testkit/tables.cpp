#include "testkit/tables.h"

#include "platform/base/decimal.h"
#include "platform/table/table.h"

namespace kempa::test {

namespace tb = kempa::table;

void makeTable(const std::filesystem::path& file, const install::TableDef& def,
               const std::vector<install::Row>& rows) {
  std::vector<tb::Field> fields;
  std::vector<tb::TagSpec> tags;
  for (const auto& f : def.fields) fields.push_back({f.name, static_cast<tb::FieldType>(f.type), f.width, f.decimals});
  for (const auto& g : def.tags) tags.push_back({g.name, g.key, g.forExpr});
  tb::Table t = tb::Table::create(file, fields, tags);
  for (const auto& r : rows) {
    t.appendBlank();
    for (size_t i = 0; i < r.size(); ++i) {
      if (def.fields[i].type == 'N') t.setNum(def.fields[i].name, Decimal::parse(r[i]));
      else t.setStr(def.fields[i].name, r[i]);
    }
  }
  t.close();
}

std::vector<std::string> tableRows(const std::filesystem::path& file) {
  std::vector<std::string> out;
  tb::Table t = tb::Table::open(file, {tb::Access::Shared, true});
  for (long r = 1; r <= t.recordCount(); ++r) {
    t.go(r);
    std::string line = t.deleted() ? "*" : "";
    for (int i = 0; i < t.fieldCount(); ++i) {
      std::string v = t.str(i);
      size_t a = v.find_first_not_of(' ');
      size_t e = v.find_last_not_of(' ');
      if (t.fields()[static_cast<size_t>(i)].type == tb::FieldType::Numeric)
        v = a == std::string::npos ? "" : v.substr(a, e - a + 1);
      else
        v = e == std::string::npos ? "" : v.substr(0, e + 1);
      line += (i ? "|" : "") + v;
    }
    out.push_back(line);
  }
  return out;
}

}  // namespace kempa::test
