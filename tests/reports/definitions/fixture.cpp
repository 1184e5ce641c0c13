#include "fixture.h"

#include "testkit/tables.h"

namespace kempa::install {
void addReferenceFrameTables(Catalogue& c);
}

namespace kempa::definitions::test {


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
  kempa::test::makeTable(run_.dataDir() / (name + ".dbf"), *def, rows);
}

std::vector<std::string> Definitions::rows(const std::string& name) { return kempa::test::tableRows(file(name)); }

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
