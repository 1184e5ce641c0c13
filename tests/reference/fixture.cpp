#include "fixture.h"

#include "platform/base/fsname.h"
#include "testkit/tables.h"

namespace kempa::install {
void addReferenceFrameTables(Catalogue& c);
}

namespace kempa::reference::test {


Maintainers::Maintainers() : term_(clock_) {
  run_.terminal = &term_;
  run_.parol = Role::administrator;
  install::addReferenceFrameTables(cat_);
  // The error table, so that the handler finds and stores its messages.
  make("erori", {});
}

std::filesystem::path Maintainers::file(const std::string& name) { return run_.shared(name + ".dbf"); }

void Maintainers::make(const std::string& name, const std::vector<install::Row>& rows) {
  const install::TableDef* def = cat_.find(name);
  install::TableDef erori{"erori", install::Where::data, {{"coder", 'C', 5}, {"text", 'C', 56}},
                          {{"coder", "coder"}}, {}, {}};
  if (!def && name == "erori") def = &erori;
  ASSERT_NE(def, nullptr) << name;
  kempa::test::makeTable(run_.dataDir() / (name + ".dbf"), *def, rows);
}

std::vector<std::string> Maintainers::rows(const std::string& name) { return kempa::test::tableRows(file(name)); }

std::string Maintainers::bytes(const std::string& name) { return kempa::test::readFile(file(name)); }

std::string Maintainers::seen() const {
  std::string all;
  for (const auto& h : term_.history()) all += h + "\n";
  return all;
}

}  // namespace kempa::reference::test
