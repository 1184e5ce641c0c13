#include "fixture.h"

#include "platform/base/text.h"
#include "platform/table/table.h"

namespace kempa::install {
void addReferenceFrameTables(Catalogue& c);
}

namespace kempa::definitions::test {

namespace tb = kempa::table;

Definitions::Definitions() : term_(clock_) {
  run_.terminal = &term_;
  run_.parol = Role::administrator;
  install::addReferenceFrameTables(cat_);
  install::addDefinitionTables(cat_);
  make("erori", {});
  make("pasdef", {});
  make("paspar", {});
  make("lucrare", {});
  make("nomtipi", {{"01", "Capitol"}, {"02", "Subcapitol"}, {"03", "Paragraf"}, {"10", "Titlu la capitol"},
                   {"25", "Formular + rind"}});
}

std::filesystem::path Definitions::file(const std::string& name) { return run_.shared(name + ".dbf"); }

void Definitions::make(const std::string& name, const std::vector<install::Row>& rows) {
  install::TableDef erori{"erori", install::Where::data, {{"coder", 'C', 5}, {"text", 'C', 56}},
                          {{"coder", "coder"}}, {}, {}};
  const install::TableDef* def = name == "erori" ? &erori : cat_.find(name);
  ASSERT_NE(def, nullptr) << name;
  std::vector<tb::Field> fields;
  std::vector<tb::TagSpec> tags;
  for (const auto& f : def->fields)
    fields.push_back({f.name, static_cast<tb::FieldType>(f.type), f.width, f.decimals});
  for (const auto& g : def->tags) tags.push_back({g.name, g.key, g.forExpr});
  tb::Table t = tb::Table::create(run_.dataDir() / (name + ".dbf"), fields, tags);
  for (const auto& r : rows) {
    t.appendBlank();
    for (size_t i = 0; i < r.size(); ++i) t.setStr(def->fields[i].name, r[i]);
  }
  t.close();
}

std::vector<std::string> Definitions::rows(const std::string& name) {
  std::vector<std::string> out;
  tb::Table t = tb::Table::open(file(name), {tb::Access::Shared, true});
  for (long r = 1; r <= t.recordCount(); ++r) {
    t.go(r);
    std::string line = t.deleted() ? "*" : "";
    for (int i = 0; i < t.fieldCount(); ++i) line += (i ? "|" : "") + rtrim(t.str(i));
    out.push_back(line);
  }
  return out;
}

std::string Definitions::bytes(const std::string& name) { return kempa::test::readFile(file(name)); }

std::string Definitions::seen() const {
  std::string all;
  for (const auto& h : term_.history()) all += h + "\n";
  return all;
}

void Definitions::enterHead(const std::string& sit, bool autoPos, const std::string& sect,
                            const std::string& unit, const std::string& line) {
  term_.line(sit).press(key::ch(autoPos ? 'd' : 'n'));
  term_.line(sect);
  if (unit.empty()) term_.press(key::Enter);
  else term_.line(unit);
  term_.line(line);
}

void Definitions::enterRow(const std::string& form, int typeIndex, const std::string& pattern,
                           const std::string& col, const std::string& pos) {
  term_.line(form);
  term_.press(key::Down, typeIndex).press(key::Enter);
  term_.line(pattern).line(col);
  if (!pos.empty()) term_.line(pos);
}

}  // namespace kempa::definitions::test
