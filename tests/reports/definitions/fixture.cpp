/*
 * Sets up the tables of a definitions test, scripts the operator's keys and reads the results back
 * as text. The constructor connects the scripted terminal to the run and fills the catalogue,
 * which make() then uses to create tables in the data directory. A test of the selection calls
 * makeSelectionTables() before openSelection(), since `l11` is remade from `l11x`. installDemo()
 * takes another way: it replaces the working directory's content with the installed demo and takes
 * its batch over into the central base.
 */
#include "fixture.h"

#include "testkit/tables.h"

#include <sstream>

#include "batches/central_update.h"
#include "install/installer.h"
#include "platform/table/bulk.h"

namespace kempa::install {
// Declared by hand, so a change to the parameters of either function shows only when the tests are
// linked.
void addReferenceFrameTables(Catalogue& c);
void addIndicatorTables(Catalogue& c);
}

namespace kempa::definitions::test {


Definitions::Definitions() : term_(clock_) {
  run_.terminal = &term_;
  run_.parol = Role::administrator;
  // The catalogue must be filled before the first make(), which looks its definitions up there.
  install::addReferenceFrameTables(cat_);
  install::addDefinitionTables(cat_);
  install::addCentralTables(cat_);
  install::addIndicatorTables(cat_);
  make("erori", {});
  make("pasdef", {});
  make("paspar", {});
  make("lucrare", {});
  make("nomtipi", {{"01", "Capitol"}, {"02", "Subcapitol"}, {"03", "Paragraf"}, {"10", "Titlu la capitol"},
                   {"25", "Formular + rind"}});
}

void Definitions::makeSelectionTables() {
  for (const char* name : {"l11x", "unitsel", "untforin", "nomind"}) make(name, {});
}

void Definitions::installDemo() {
  namespace tb = kempa::table;
  // Clears what the constructor made. remove() takes files and empty directories only and throws
  // on a directory that still has content.
  for (const auto& e : std::filesystem::directory_iterator(work_)) std::filesystem::remove(e.path());
  std::ostringstream log;
  install::installTables(install::systemCatalogue(), work_, run_.dataDir(), true, log);
  {
    // The block closes the batch, held exclusively here, before takeOver() needs it.
    tb::Table lot = tb::Table::open(work_ / "lot0102.dbf", {tb::Access::Exclusive});
    tb::replaceWhere(lot, {}, [](tb::Table& t) { t.setNum("octv", 1); });
  }
  run_.terminal = nullptr;  // a sound batch asks nothing
  batches::takeOver(run_, "02", "01");
  run_.terminal = &term_;
  ASSERT_EQ(run_.varer, 0);
}

std::unique_ptr<Definitions::Selection> Definitions::openSelection() {
  auto s = std::make_unique<Selection>();
  remakeL11(run_.local("l11x"), run_.local("l11.dbf"));
  // The namespace is needed: inside the class the plain name would find this member function
  // instead.
  definitions::openSelection(*s, [&](const std::string& n) { return run_.shared(n); }, run_.local("l11"));
  return s;
}

std::vector<std::string> Definitions::l11() { return kempa::test::tableRows(run_.local("l11.dbf")); }

std::filesystem::path Definitions::file(const std::string& name) { return run_.shared(name + ".dbf"); }

void Definitions::make(const std::string& name, const std::vector<install::Row>& rows) {
  // `erori` is described here and not looked up in the catalogue.
  install::TableDef erori{"erori", install::Where::data, {{"coder", 'C', 5}, {"text", 'C', 56}},
                          {{"coder", "coder"}}, {}, {}};
  const install::TableDef* def = name == "erori" ? &erori : cat_.find(name);
  // A failed assertion leaves only make(); the calling test runs on without the table.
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
  // An empty `unit` answers the unit question with Enter alone.
  if (unit.empty()) term_.press(key::Enter);
  else term_.line(unit);
  term_.line(line);
}

void Definitions::enterRow(const std::string& form, int typeIndex, const std::string& pattern,
                           const std::string& col, const std::string& pos) {
  term_.line(form);
  // Index 0 takes the first type of the list, since no Down is sent before Enter.
  term_.press(key::Down, typeIndex).press(key::Enter);
  term_.line(pattern).line(col);
  // With automatic positions `pos` must stay empty, or its text would go to the next question.
  if (!pos.empty()) term_.line(pos);
}

}  // namespace kempa::definitions::test
