/*
 * Builds a small installation for the print tests and reads back what printing leaves.
 * Construction connects the terminal and the printer, loads the table definitions, then makes the
 * shared tables and layouts and the working directory. A test writes its lines into `l12` with
 * `printLines`, queues the answers, prints, and compares the rows of `l50` or the files produced.
 * Worksheets are read through an external Python script, so a reader independent of the program
 * checks them.
 */
#include "print_fixture.h"

#include <cstdio>

#include "platform/base/fsname.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/table/table.h"
#include "testkit/tables.h"

namespace kempa::output::test {

namespace tb = kempa::table;

namespace {

// Gives the two-digit suffix of the sum columns: 7 becomes "07", so `suma07` is found.
std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

// The first line prints the layout's own name, so the output tells which header was chosen. The
// five fields of the last line start at columns 0, 5, 9, 13 and 28 and do not overlap.
std::string header(const std::string& name) {
  return "KEMPA LAYOUT 1\nwidth 60\npage 0\nvar ln\nvar wln\nvar tit\nvar wsit\nvar wcap\nvar want\nvar anexa\n"
         "band detail lines 3\ntext 0 0 = " + name +
         "\nfield 1 0 18 = wln\nfield 2 0 4 = wsit\nfield 2 5 3 = wcap\nfield 2 9 3 = want\nfield 2 13 14 = tit\n"
         "field 2 28 4 = anexa\n";
}

// The heading of a name such as CAP101 fills 13 columns, so the page number can start at 14.
std::string page(const std::string& name) {
  return "KEMPA LAYOUT 1\nwidth 80\npage 8\nvar ln\nband pageheader lines 1\ntext 0 0 = " + name +
         " pagina\npage 0 14 3\nband detail lines 1\nfield 0 0 4 = sit\nfield 0 5 14 = codi\n"
         "field 0 20 17 amount = suma01\n";
}

}  // namespace

Print::Print() : term_(clock_) {
  run_.terminal = &term_;
  run_.printer = &printer_;
  run_.parol = Role::administrator;
  // The definitions must be loaded before the two make steps, which dereference what they find in
  // the catalogue.
  install::addOutputTables(cat_);
  install::addLayoutTables(cat_);
  makeShared();
  makeWork(work_);
}

void Print::makeShared() {
  install::TableDef erori{"erori", install::Where::data, {{"coder", 'C', 5}, {"text", 'C', 56}},
                          {{"coder", "coder"}}, {}, {}};
  kempa::test::makeTable(run_.dataDir() / "erori.dbf", erori, {});
  for (const char* n : {"ANT201", "ANT202"}) layout(n, header(n));
  for (const char* n : {"CAP101", "CAP102"}) layout(n, page(n));
}

// Takes the directory as a parameter, so a test can prepare another one beside `work_`.
void Print::makeWork(const std::filesystem::path& dir) {
  kempa::test::makeTable(dir / "l50.dbf", *cat_.find("l50"), {});
  kempa::test::makeTable(dir / "l14x.dbf", *cat_.find("l14x"), {{"1"}});
}

// Like `page`, but with a free heading. The page number moves to column 30 to leave it room, and
// the name goes into the closing "#" line.
std::string pageLayout(const std::string& name, const std::string& heading) {
  return "KEMPA LAYOUT 1\nwidth 80\npage 8\nvar ln\nband pageheader lines 1\ntext 0 0 = " + heading +
         " pagina\npage 0 30 3\nband detail lines 1\nfield 0 0 4 = sit\nfield 0 5 14 = codi\n"
         "field 0 20 17 amount = suma01\n# " + name + "\n";
}

void Print::printLines(const std::vector<PL>& lines) { printLines(work_, lines); }

void Print::printLines(const std::filesystem::path& dir, const std::vector<PL>& lines) {
  std::vector<install::Row> r;
  for (const PL& l : lines) {
    install::Row row = {l.cod, l.text, l.octs, l.sit, l.cap, l.ant, l.codfisc};
    // Sums are given sparsely; the positions left out are stored as "0", which fills the 29
    // columns behind the seven text ones.
    for (int i = 1; i <= 29; ++i) row.push_back(l.sums.count(i) ? l.sums.at(i) : "0");
    r.push_back(row);
  }
  // Works on a copy, so renaming the template's definition to `l12` leaves the catalogue as it
  // was.
  install::TableDef def = *cat_.find("l12x");
  def.name = "l12";
  kempa::test::makeTable(dir / "l12.dbf", def, r);
}

void Print::layout(const std::string& name, const std::string& text) {
  // The file name is lower-cased, so ANT201 is written as ant201.lay.
  files::writeText(run_.dataDir() / (lowerAscii(name) + ".lay"), text);
}

std::vector<std::string> Print::rows() {
  std::vector<std::string> out;
  tb::Table t = tb::Table::open(work_ / "l50", {tb::Access::Shared, true});
  for (t.goTop(); !t.eof(); t.skip(1)) {
    std::string s;
    for (const char* f : {"sit", "cap", "ant", "codt", "codfisc", "codi", "texti"}) s += rtrim(t.str(f)) + "|";
    std::string sums;
    for (int i = 1; i <= 29; ++i) {
      Decimal d = t.num("suma" + two(i));
      // Zero sums are skipped, so a row shows just its filled columns, for example
      // "01=260000.00,08=8.00".
      if (d == Decimal()) continue;
      sums += (sums.empty() ? "" : ",") + two(i) + "=" + d.toString(2);
    }
    out.push_back(s + sums);
  }
  return out;
}

std::vector<std::string> Print::memos(const std::string& field) {
  std::vector<std::string> out;
  tb::Table t = tb::Table::open(work_ / "l50", {tb::Access::Shared, true});
  for (t.goTop(); !t.eof(); t.skip(1)) out.push_back(t.memo(field));
  return out;
}

std::string Print::file(const std::string& name) const { return files::readText(work_ / name); }
bool Print::exists(const std::string& name) const { return std::filesystem::exists(work_ / name); }

void Print::date(const std::string& d) { term_.type(d).press(key::Enter); }

std::vector<PL> mixedLines() {
  // Apart from the first, each amount equals its position, so a sum printed in the wrong column
  // gives itself away.
  const std::map<int, std::string> all = {{1, "260000"}, {8, "8"}, {9, "9"}, {15, "15"}, {16, "16"},
                                          {20, "20"},    {21, "21"}, {29, "29"}};
  // Titles have a blank `octs`, data lines "0" or "1". T2 is a title with no data before the group
  // changes from 0001/101/201 to 0002/102/202, and D3 opens the new group without a title.
  return {
      {"A1", "Titlu A1", " ", "0001", "101", "201", "1111", {}},
      {"D1", "Date D1", "0", "0001", "101", "201", "1111", all},
      {"D2", "Date D2", "1", "0001", "101", "201", "1111", {{1, "2"}}},
      {"T2", "Titlu T2", " ", "0001", "101", "201", "", {}},
      {"D3", "Date D3", "0", "0002", "102", "202", "2222", {{1, "3"}}},
      {"T4", "Titlu T4", " ", "0002", "102", "202", "", {}},
      {"D4", "Date D4", "0", "0002", "102", "202", "2222", {{1, "4"}}},
  };
}

std::string python(const std::string& script, const std::filesystem::path& file) {
  kempa::test::TempDir d;
  std::filesystem::path p = d.path() / "read.py";
  kempa::test::writeFile(p, script);
  std::string out;
  // Error output is merged into the result, so a failing script shows its message in the
  // comparison. The script's directory is removed on return, after `pclose` has waited for the
  // process.
  FILE* f = popen(("/usr/bin/python3 " + p.string() + " '" + file.string() + "' 2>&1").c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

// Every row of the worksheet's sheet, its cells joined by "|".
std::vector<std::string> sheetRows(const std::filesystem::path& file) {
  // Empty cells become empty strings, so the later cells of a row keep their place between the
  // bars.
  std::string out = python(
      "import sys, openpyxl\n"
      "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
      "for r in ws.iter_rows(values_only=True):\n"
      "    print('|'.join('' if v is None else str(v) for v in r))\n",
      file);
  std::vector<std::string> rows;
  size_t at = 0;
  while (at < out.size()) {
    size_t e = out.find('\n', at);
    // A last line without a break is still taken, and a closing break adds no empty row.
    if (e == std::string::npos) e = out.size();
    rows.push_back(out.substr(at, e - at));
    at = e + 1;
  }
  return rows;
}

}  // namespace kempa::output::test
