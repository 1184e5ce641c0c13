#include "fixture.h"

#include "platform/base/fsname.h"

namespace kempa::install {
void addReferenceFrameTables(Catalogue& c);
}

namespace kempa::reference::test {

namespace tb = kempa::table;

Maintainers::Maintainers() : term_(clock_) {
  run_.terminal = &term_;
  run_.parol = Role::administrator;
  install::addReferenceFrameTables(cat_);
  // The error table, so that the handler finds and stores its messages.
  make("erori", {});
}

std::filesystem::path Maintainers::file(const std::string& name) { return run_.shared(name + ".dbf"); }

void Maintainers::make(const std::string& name, const std::vector<install::Row>& rows) {
  std::vector<tb::Field> fields;
  std::vector<tb::TagSpec> tags;
  const install::TableDef* def = cat_.find(name);
  install::TableDef erori{"erori", install::Where::data, {{"coder", 'C', 5}, {"text", 'C', 56}},
                          {{"coder", "coder"}}, {}, {}};
  if (!def && name == "erori") def = &erori;
  ASSERT_NE(def, nullptr) << name;
  for (const auto& f : def->fields)
    fields.push_back({f.name, static_cast<tb::FieldType>(f.type), f.width, f.decimals});
  for (const auto& g : def->tags) tags.push_back({g.name, g.key, g.forExpr});
  tb::Table t = tb::Table::create(run_.dataDir() / (name + ".dbf"), fields, tags);
  for (const auto& r : rows) {
    t.appendBlank();
    for (size_t i = 0; i < r.size(); ++i) {
      if (def->fields[i].type == 'N') t.setNum(def->fields[i].name, Decimal::parse(r[i]));
      else t.setStr(def->fields[i].name, r[i]);
    }
  }
  t.close();
}

std::vector<std::string> Maintainers::rows(const std::string& name) { return kempa::test::tableRows(file(name)); }

std::string Maintainers::bytes(const std::string& name) { return kempa::test::readFile(file(name)); }

std::string Maintainers::seen() const {
  std::string all;
  for (const auto& h : term_.history()) all += h + "\n";
  return all;
}

}  // namespace kempa::reference::test
