#include "fixture.h"

#include "platform/base/text.h"
#include "platform/table/table.h"
#include "testkit/tables.h"

namespace kempa::install {
void addIndicatorTables(Catalogue& c);
}

namespace kempa::output::test {

namespace tb = kempa::table;

namespace {

std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

// The amounts of the current row that are not zero, as "NN=value".
std::string amounts(const tb::Table& t) {
  std::string out;
  for (int i = 1; i <= 29; ++i) {
    Decimal d = t.num("suma" + two(i));
    if (d == Decimal()) continue;
    out += (out.empty() ? "" : ",") + two(i) + "=" + d.toString(2);
  }
  return out;
}

// nomind: tipind, codind, codform, codsur, codparin, texts, textl, nrrd, codsort.
std::vector<install::Row> nomindRows() {
  return {
      {"01", "5101", "21", "01", "", "A", "Autoritati publice", "1", "5101"},
      {"01", "5102", "21", "02", "", "A", "Autoritati publice si", "1", "5102"},
      {"01", "5102", "21", "02", "", "A", "actiuni externe", "2", "5102"},
      {"09", "510201", "21", "02", "", "C", "Cheltuieli curente", "1", "5102000001"},
      {"01", "0702", "20", "02", "", "I", "Impozite pe proprietate", "1", "0702"},
      // one sort code on forms 01 and 21: the form-row walk takes the 01 record alone
      {"25", "01001", "01", "00", "", "F", "Active necurente", "1", "01001"},
      {"25", "01001", "21", "00", "", "F", "Alt formular", "1", "01001"},
      // a sort code whose only record is of form 40: no walk but the full one takes it
      {"01", "8001", "40", "00", "", "P", "Plati restante", "1", "8001"},
  };
}

// nomopc: tipunt, codsect, codord, codclas, texts, nrrd, textl.
std::vector<install::Row> nomopcRows() {
  return {
      {"1", "1", "", "", "T", "1", "Total sector de stat"},
      {"3", "1", "4221306", "10", "M", "1", "Ministerul finantelor publice"},
      {"3", "1", "1234567", "20", "M", "1", "Ministerul"},
      {"3", "1", "1234567", "20", "M", "2", "de test"},
      {"3", "1", "1234567", "20", "M", "3", "al fixturii"},
  };
}

// The registers of the communications and substantiation tests: a second holder of class 10,
// classes "AB" beside "ABC" and "1AB", a class group, a sub-class without one, holder
// "1234" beside "1234567"; indicators of three text lines, of two forms, totals of types 50, 51.
// nomind: tipind, codind, codform, codsur, codparin, texts, textl, nrrd, codsort.
std::vector<install::Row> communicationIndicators() {
  return {
      {"01", "5101", "21", "01", "", "A", "Autoritati publice", "1", "5101"},
      {"01", "5102", "21", "02", "", "A", "Autoritati publice si", "1", "5102"},
      {"01", "5102", "21", "02", "", "A", "actiuni externe", "2", "5102"},
      {"09", "510201", "21", "02", "", "C", "Cheltuieli curente", "1", "5102000001"},
      {"09", "510201", "21", "02", "", "C", "si de capital", "2", "5102000001"},
      {"09", "510201", "21", "02", "", "C", "ale autoritatilor", "3", "5102000001"},
      {"01", "1101", "20", "01", "", "I", "Impozit pe profit", "1", "1101"},
      {"01", "1101", "20", "01", "", "I", "de la agentii", "2", "1101"},
      {"01", "1101", "20", "01", "", "I", "economici", "3", "1101"},
      // one sort code on two forms
      {"25", "01001", "01", "00", "", "F", "Active necurente", "1", "01001"},
      {"25", "01001", "21", "00", "", "F", "Alt formular", "1", "01001"},
      {"50", "5001", "21", "00", "", "T", "Total cheltuieli", "1", "5001"},
      {"50", "50010000000102", "21", "00", "", "T", "Total lung", "1", "50010000000102"},
      {"51", "5101", "21", "00", "", "T", "Tip 51", "1", "51010000000001"},
  };
}

// nomopc: tipunt, codsect, codord, codclas, texts, nrrd, textl.
std::vector<install::Row> communicationHolders() {
  return {
      {"1", "1", "", "", "T", "1", "Total sector de stat"},
      {"3", "1", "4221306", "10", "M", "1", "Ministerul finantelor publice"},
      {"3", "1", "4221307", "10", "M", "1", "Agentia de la clasa 10"},
      {"3", "1", "1234567", "20", "M", "1", "Ministerul"},
      {"3", "1", "1234567", "20", "M", "2", "de test"},
      {"3", "1", "7777777", "AB", "X", "1", "Minister X"},
      {"2", "1", "1A", "1A", "G", "1", "Grup clase 1A"},
      {"3", "1", "5555555", "1AB", "S", "1", "Subclasa 1AB"},
      {"3", "1", "8888888", "3XY", "Y", "1", "Fara grup"},
      {"3", "1", "1234", "30", "P", "1", "Primaria 1234"},
      {"3", "1", "6666666", "ABC", "Y", "1", "Subordonat ABC"},
  };
}

}  // namespace

Output::Output() : term_(clock_) {
  run_.terminal = &term_;
  run_.parol = Role::administrator;
  install::addIndicatorTables(cat_);
  install::addDefinitionTables(cat_);
  install::addOutputTables(cat_);
  makeTables();
}

void Output::makeTables() {
  install::TableDef erori{"erori", install::Where::data, {{"coder", 'C', 5}, {"text", 'C', 56}},
                          {{"coder", "coder"}}, {}, {}};
  kempa::test::makeTable(run_.dataDir() / "erori.dbf", erori, {});
  kempa::test::makeTable(run_.dataDir() / "nomind.dbf", *cat_.find("nomind"), nomindRows());
  kempa::test::makeTable(run_.dataDir() / "nomopc.dbf", *cat_.find("nomopc"), nomopcRows());
  for (const char* n : {"l12x", "l13x", "l11x"}) kempa::test::makeTable(work_ / (std::string(n) + ".dbf"), *cat_.find(n), {});
}

void Output::communicationRegisters() {
  kempa::test::makeTable(run_.dataDir() / "nomind.dbf", *cat_.find("nomind"), communicationIndicators());
  kempa::test::makeTable(run_.dataDir() / "nomopc.dbf", *cat_.find("nomopc"), communicationHolders());
}

void Output::selection(const std::vector<Sel>& rows) {
  std::vector<install::Row> r;
  for (const Sel& s : rows)
    r.push_back({s.sit, "001", "001", s.tit, s.form, s.tipind, s.inds, s.linie, s.poz, s.suma, s.inds});
  install::TableDef def = *cat_.find("l11x");
  kempa::test::makeTable(work_ / "l11.dbf", def, r);
}

std::vector<std::string> Output::lines() {
  std::vector<std::string> out;
  tb::Table t = tb::Table::open(work_ / "l12", {tb::Access::Shared, true});
  for (t.goTop(); !t.eof(); t.skip(1))
    out.push_back(rtrim(t.str("cod")) + "|" + rtrim(t.str("text")) + "|" + t.str("octs") + "|" +
                  rtrim(t.str("codfisc")) + "|" + amounts(t));
  return out;
}

std::vector<std::string> Output::vectors() {
  std::vector<std::string> out;
  tb::Table t = tb::Table::open(work_ / "l13", {tb::Access::Shared, true, false, true});
  for (t.goTop(); !t.eof(); t.skip(1))
    out.push_back(t.str("sit") + "|" + rtrim(t.str("tit")) + "|" + rtrim(t.str("codfisc")) + "|" + rtrim(t.str("ind")) +
                  "|" + t.str("tipind") + "|" + t.str("linie") + "|" + t.str("poz") + "|" + amounts(t));
  return out;
}

std::string Output::seen() const {
  std::string all;
  for (const auto& h : term_.history()) all += h + "\n";
  return all;
}

}  // namespace kempa::output::test
