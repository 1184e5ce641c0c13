// The spreadsheet exports read back with openpyxl and python's dbf package: the national bank's
// threshold, amounts and order; annex 24's computed column; annex 30's labels and file names;
// the refused months and names; a killed writer; a register held by another workstation.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/base/fsname.h"
#include "platform/base/text.h"
#include "platform/sheet/sheet.h"
#include "platform/table/table.h"
#include "print_fixture.h"
#include "reports/output/output.h"
#include "testkit/tables.h"

namespace kempa::output::test {
namespace {

namespace tb = kempa::table;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;


// print ends its output with a newline, so callers compare with the count plus "\n", as in
// "16384\n".
std::string dbfCount(const fs::path& file) {
  return python("import sys, dbf\nt = dbf.Table(sys.argv[1])\nt.open()\nprint(len(t))\n", file);
}

// Every test here queues its keys before it calls the module under test; the scripted terminal
// then hands them over as the module waits. The order of date(), name() and dialog() therefore has
// to match the order in which the module asks.
class Exports : public Print {
 protected:
  // The three export templates are made with no rows, so a later test can show that a refused or
  // abandoned export loaded nothing: the table must still be empty.
  Exports() {
    for (const char* n : {"xlsf40", "bnr", "tiroxxls"}) kempa::test::makeTable(work_ / (std::string(n) + ".dbf"), *cat_.find(n), {});
  }
  // A name typed at the export panel and confirmed, then the notice.
  void name(const std::string& n) { term_.type(n).press(key::Enter).type("d").press(key::Enter); }
};

// ---- The national bank

TEST_F(Exports, BankThresholdSwitchesToADbf) {
  // The smaller count has to run first. Both passes type the same name in the same directory, so
  // the check that no bnr01.dbf exists only means something before the larger count has made one.
  // 16383 lines and the header give 16384 sheet rows; one line more goes to the dbf, where the
  // header is no record and the count is 16384.
  for (long n : {16383L, 16384L}) {
    std::vector<PL> lines(static_cast<size_t>(n), PL{"1102", "110Linie", "0", "0002", "101", "201", "", {{1, "1"}}});
    printLines(lines);
    date();
    name("bnr01");
    dialog();
    edtsit_xlsbnr(run_);
    EXPECT_EQ(run_.varer, 0);
    if (n == 16383) {
      EXPECT_FALSE(exists("bnr01.dbf"));
      EXPECT_EQ(sheetRows(work_ / "bnr01.xlsx").size(), 16384u);
    } else {
      EXPECT_EQ(dbfCount(work_ / "bnr01.dbf"), "16384\n");
    }
    EXPECT_TRUE(term_.showed("S-a creat fisierul xls/dbf, tastati Enter !!!"));
  }
}

// Title lines left out; amounts in millions rounded half away from zero; the code's first three
// characters split off the text; rows by the code's first two characters, ties as printed.
TEST_F(Exports, BankAmountsTextsAndOrder) {
  // The kind column tells data lines ("0") from titles (" "); the title's suma01 of 7 would show
  // up if it were exported. The amounts sit on rounding edges: 2345000 is 2.345 million and must
  // give 2.35, -2395000 must give -2.4, and -5000 must give -0.01 and not 0. suma09 and suma16
  // stand on either side of the report's limit of fifteen amounts.
  printLines({{"", "MINISTERUL", " ", "0002", "101", "201", "", {{1, "7"}}},
              {"2101", "123ABCDEF", "0", "0002", "101", "201", "", {{1, "2345678.00"}, {2, "4000.00"}, {9, "9"}}},
              {"1102", "110Primul", "0", "0002", "101", "201", "", {{1, "2345000.00"}, {2, "-2395000"}, {16, "16"}}},
              {"2102", "999Al doilea", "0", "0002", "101", "201", "", {{2, "1"}}},
              {"", "JUDETUL", " ", "0002", "101", "201", "", {}},
              {"1101", "110Al treilea", "0", "0002", "101", "201", "", {{1, "-5000"}}}});
  date();
  // The typed name is lowered and its extension replaced: "Banca.XLS" becomes banca.xlsx.
  name("Banca.XLS");
  dialog();
  edtsit_xlsbnr(run_);
  // suma03 is suma02 less suma01, taken after rounding: for 1102, -2.4 - 2.35 = -4.75, while the
  // unrounded amounts would give -4.74. Rows 1102 and 1101 share "11" and keep their printed
  // order, so the sort must not look at the whole code. The last column, nrc, holds the three
  // characters cut from the text.
  EXPECT_EQ(sheetRows(work_ / "banca.xlsx"),
            (Lines{"cod|text|suma01|suma02|suma03|nrc", "1102|Primul|2.35|-2.4|-4.75|110",
                   "1101|Al treilea|-0.01|0|0.01|110", "2101|ABCDEF|2.35|0|-2.35|123", "2102|Al doilea|0|0|0|999"}));
  // The report rows: data lines only, up to suma15, printed by the code's first two characters.
  EXPECT_EQ(rows(), (Lines{"0002|101|201|||2101|123ABCDEF|01=2345678.00,02=4000.00,09=9.00",
                           "0002|101|201|||1102|110Primul|01=2345000.00,02=-2395000.00",
                           "0002|101|201|||2102|999Al doilea|02=1.00",
                           "0002|101|201|||1101|110Al treilea|01=-5000.00"}));
  // Two runs of data lines: a header each.
  EXPECT_EQ(memos("textt"), (Lines{"ANT201\n31 12 2024\n0002 101 201", "", "", "ANT201\n31 12 2024\n0002 101 201"}));
  // The records above keep the order of the print lines, 2101 first, yet the printed page starts
  // with 1102. The sorting is thus seen in the job and not in the table's record order.
  ASSERT_EQ(printer_.jobs().size(), 1u);
  const std::string& job = printer_.jobs()[0].text;
  EXPECT_LT(job.find("0002 1102"), job.find("0002 1101"));
  EXPECT_LT(job.find("0002 1101"), job.find("0002 2101"));
  tb::Table l50 = tb::Table::open(work_ / "l50", {tb::Access::Shared, true});
  EXPECT_TRUE(l50.hasTag("k2"));
}

// A refused name is told and asked again; Esc then writes nothing, and the printing goes on.
TEST_F(Exports, RefusedNamesWriteNothing) {
  // The printer keeps the jobs of earlier passes, so the expected count grows by one with each
  // name.
  size_t jobs = 0;
  // Three of the names are those of the template tables made in the constructor, one of them with
  // an extension added; "../x" points out of the working directory.
  for (const char* typed : {"bnr", "../x", "xlsf40", "tiroxxls.xls"}) {
    printLines({{"1102", "110Linie", "0", "0002", "101", "201", "", {{1, "1000000"}}}});
    date();
    term_.type(typed).press(key::Enter).press(key::Enter);  // the refusal's window
    term_.press(key::Esc);
    dialog();
    edtsit_xlsbnr(run_);
    EXPECT_TRUE(term_.showed("Introduceti numele fisierului xls :")) << typed;
    EXPECT_TRUE(term_.showed("Numele")) << typed;
    EXPECT_EQ(printer_.jobs().size(), ++jobs) << typed;
    // An empty bnr shows that the export rows are not loaded until a name has been accepted.
    EXPECT_TRUE(kempa::test::tableRows(work_ / "bnr.dbf").empty()) << typed;
    for (const auto& e : fs::directory_iterator(work_))
      EXPECT_NE(e.path().extension(), ".xlsx") << e.path();
  }
}

// ---- Annex 24

TEST_F(Exports, Annex24ComputesSuma21WhenTheLastSituationIs8889) {
  // All 29 amounts start at 1, and columns 1, 2 and 15 get unequal values, so that a wrong operand
  // in the computed column changes its result.
  std::map<int, std::string> sums;
  for (int i = 1; i <= 29; ++i) sums[i] = "1";
  sums[1] = "100";
  sums[2] = "10";
  sums[15] = "5";
  for (const char* last : {"8889", "0001"}) {
    // Only the last line's situation differs between the passes; the first line stays at "0001".
    // Unlike the bank's export, this one keeps the blank-kind line, hence three sheet rows with
    // the header.
    printLines({{"A", "Alta", "0", "0001", "101", "201", "", sums}, {"B", "Ultima", " ", last, "101", "201", "", sums}});
    date();
    name("anexa24");
    dialog();
    edtsitxls(run_);
    Lines got = sheetRows(work_ / "anexa24.xlsx");
    ASSERT_EQ(got.size(), 3u) << last;
    EXPECT_EQ(got[0].substr(0, 36), "cod|text|sit|cap|ant|codfisc|suma01|");
    // The choice holds for the whole sheet: with "8889" last, the "0001" line gets 78 too.
    // Otherwise the stored 1 passes through unchanged.
    std::string s21 = std::string(last) == "8889" ? "78" : "1";
    for (size_t r = 1; r < 3; ++r) {
      Lines cells;
      // Splits on "|" and keeps empty cells. The bound is <= so that a row ending in "|" still
      // yields its last, empty cell; without a further separator e becomes the row's size and a
      // steps past it, which ends the loop.
      for (size_t a = 0, e; a <= got[r].size(); a = e + 1) {
        e = got[r].find('|', a);
        if (e == std::string::npos) e = got[r].size();
        cells.push_back(got[r].substr(a, e - a));
      }
      // Six text columns and 29 amounts. sumaNN is therefore cell 6 + NN - 1: suma21 is cell 26
      // and suma29 is cell 34.
      ASSERT_EQ(cells.size(), 35u);
      EXPECT_EQ(cells[6], "100");
      EXPECT_EQ(cells[6 + 20], s21) << last;
      EXPECT_EQ(cells[6 + 28], "1");
    }
    // The report rows carry all 29 amounts.
    EXPECT_EQ(rows()[0].substr(rows()[0].find("01=")).substr(0, 22), "01=100.00,02=10.00,03=");
    EXPECT_NE(rows()[0].find("29=1.00"), std::string::npos);
    EXPECT_TRUE(term_.showed("S-a creat fisierul xls, tastati Enter !!!"));
  }
}

TEST_F(Exports, Annex24EscWritesNothingAndPrints) {
  printLines({{"A", "Alta", "0", "0001", "101", "201", "", {{1, "1"}}}});
  // The old row is a marker: it must survive, since Esc comes before the export table is emptied.
  kempa::test::makeTable(work_ / "tiroxxls.dbf", *cat_.find("tiroxxls"), {{"VECHI"}});
  date();
  term_.press(key::Esc);
  dialog();
  edtsitxls(run_);
  EXPECT_TRUE(term_.showed("Creare fisiere .xls"));
  EXPECT_EQ(kempa::test::tableRows(work_ / "tiroxxls.dbf").size(), 1u);
  EXPECT_FALSE(term_.showed("S-a creat fisierul xls"));
  EXPECT_EQ(printer_.jobs().size(), 1u);
}

// ---- Annex 30

class Annex30 : public Exports {
 protected:
  // Long names are spread over several register rows numbered by nrrd, and the blanks at the joins
  // are deliberate: the pieces must come out with one blank between them. The byte \xBA is a small
  // letter outside ASCII, which tests both the capitals and the conversion to UTF-8. A holder is
  // found by sector and code, so "1" with 4221306 and "2" with 4262152 are separate keys.
  Annex30() {
    install::TableDef opc{"nomopc", install::Where::data,
                          {{"tipunt", 'C', 1}, {"codsect", 'C', 1}, {"codord", 'C', 10}, {"codclas", 'C', 4},
                           {"texts", 'C', 30}, {"nrrd", 'C', 1}, {"textl", 'C', 54}},
                          {{"cheie1", "codsect+codord"}, {"codclas", "codsect+codclas"}}, {}, {}};
    kempa::test::makeTable(run_.dataDir() / "nomopc.dbf", opc,
                           {{"3", "1", "4221306", "10", "", "1", "Ministerul Finantelor "},
                            {"3", "1", "4221306", "10", "", "2", " publice \xBA"},
                            {"3", "2", "4262152", "01", "", "1", "JUDETUL ALBA"}});
    install::TableDef ind{"nomind", install::Where::data, {{"codsort", 'C', 14}, {"textl", 'C', 54}},
                          {{"codsort", "codsort"}}, {}, {}};
    kempa::test::makeTable(run_.dataDir() / "nomind.dbf", ind,
                           {{"40029", "Salariati "}, {"40029", " peste 90"}, {"42171", "Furnizori"}});
  }
  // Each entry of rows is tit, codfisc, ind, suma01, suma02; the other columns are fixed or blank.
  // The table takes the structure of the template l13x under the name l13.
  void vectors(const std::vector<std::vector<std::string>>& rows) {
    install::TableDef def = *cat_.find("l13x");
    def.name = "l13";
    std::vector<install::Row> r;
    for (const auto& v : rows) r.push_back({"0001", "101", "201", v[0], v[1], v[2], "", "", "", v[3], v[4]});
    kempa::test::makeTable(work_ / "l13.dbf", def, r);
  }
  void month(const std::string& m) { term_.type(m).press(key::Enter); }
};

TEST_F(Annex30, LabelsAsData) {
  // The rows are given out of order, as the sheet must come out by sector and then by indicator.
  // 40012 and 400121 test that labels go by the whole code, not by a prefix: they get different
  // categories. 42012 is in no register and must leave its labels blank without losing the row.
  vectors({{"110", "4221306", "40029", "10.5", "2"},
           {"110", "4221306", "400121", "1", "0"},
           {"110", "4221306", "40012", "1", "0"},
           {"1", "", "40029", "99", "99"},  // a sector total: left out
           {"** 4999999", "4999999", "40029", "3", "0"},
           {"201", "4262152", "42171", "4", "0"},
           {"201", "4262152", "42012", "5", "0"}});
  month("07");
  xls_form4049(run_);
  EXPECT_EQ(run_.varer, 0);
  EXPECT_TRUE(term_.showed("CREARE FISIER XLS"));
  EXPECT_FALSE(exists("stat40-luna07.xlsx"));
  const std::string mfp = "MINISTERUL FINANTELOR PUBLICE \xC5\x9E";  // the code page's capital, as UTF-8
  // The row with "**" takes "*" as its sector, which sorts first and has no sector or holder
  // label. Holder names are put in capitals, indicator names are left as the register has them,
  // and both start with a blank.
  EXPECT_EQ(sheetRows(work_ / "local40-luna07.xlsx"),
            (Lines{"sector|densect|grupsect|tit|dentit|codfisc|ind|denind|form|perioada|tot90_360|categorie|suma01|suma02",
                   "*|||** 4999999||4999999|40029| Salariati peste 90|40-Tot.|3.peste 90 de zile|7.total 90-360 zile|"
                   "2.Salariati|3|0",
                   "1|1.BUGET DE STAT|7.B.S.+AUTONOME|110| " + mfp + "|4221306|40012||40-Tot.|||6.Ind.verificari|1|0",
                   "1|1.BUGET DE STAT|7.B.S.+AUTONOME|110| " + mfp + "|4221306|400121||40-Tot.|1.sub 30 de zile||"
                   "10.Buget General Consolidat|1|0",
                   "1|1.BUGET DE STAT|7.B.S.+AUTONOME|110| " + mfp + "|4221306|40029| Salariati peste 90|40-Tot.|"
                   "3.peste 90 de zile|7.total 90-360 zile|2.Salariati|10.5|2",
                   "2|2.BUGET LOCAL|2.BUGET LOCAL|201| JUDETUL ALBA|4262152|42012||42-BL.||||5|0",
                   "2|2.BUGET LOCAL|2.BUGET LOCAL|201| JUDETUL ALBA|4262152|42171| Furnizori|42-BL.|1.sub 30 de zile||"
                   "10.Buget General Consolidat|4|0"}));
}

// The only vector is a sector total, which is left out, so the sheet holds just its header. With
// no rows the name begins with stat40, against local40 in the test above.
TEST_F(Annex30, NoRowGivesAnEmptyStateFile) {
  vectors({{"1", "", "40029", "99", "99"}});
  month("12");
  xls_form4049(run_);
  EXPECT_EQ(sheetRows(work_ / "stat40-luna12.xlsx").size(), 1u);
}

TEST_F(Annex30, RefusedMonthsAreAskedAgain) {
  vectors({{"110", "4221306", "40029", "1", "0"}});
  // "7" is refused although it is a month: two digits are required. "/x" would put a path
  // separator in the file name, and "13" and "00" lie just outside the range.
  for (const char* m : {"/x", "13", "7", "00"}) {
    month(m);
    term_.press(key::Enter);  // the refusal's window
  }
  term_.press(key::Esc);
  xls_form4049(run_);
  EXPECT_TRUE(term_.showed("Luna trebuie sa fie intre 01 si 12"));
  EXPECT_TRUE(kempa::test::tableRows(work_ / "xlsf40.dbf").empty());
  // The search covers the whole test root, because a file written to a directory other than the
  // working one would also be wrong.
  for (const auto& e : fs::recursive_directory_iterator(root_.path()))
    EXPECT_NE(e.path().extension(), ".xlsx") << e.path();
}

// Another workstation holds the register alone: the error window, nothing written.
TEST_F(Annex30, RegisterHeldElsewhere) {
  vectors({{"110", "4221306", "40029", "1", "0"}});
  // The row "9" is a marker: if the module emptied or refilled xlsf40 before it failed on the
  // register, the final count or the marker would be lost.
  kempa::test::makeTable(work_ / "xlsf40.dbf", *cat_.find("xlsf40"), {{"9"}});
  fs::path opc = run_.dataDir() / "nomopc.dbf";
  kempa::test::OtherProcess other([opc] {
    return std::make_shared<tb::Table>(tb::Table::open(opc, {tb::Access::Exclusive}));
  });
  // Without the other process's lock the module would run on normally, so the test stops here if
  // the lock was not obtained.
  ASSERT_TRUE(other.holding());
  term_.press(key::Enter);  // the error window
  xls_form4049(run_);
  EXPECT_EQ(run_.varer, 1);
  EXPECT_TRUE(term_.showed("EROARE"));
  // The month prompt must not appear: the registers are opened before the user is asked anything.
  EXPECT_FALSE(term_.showed("LUNA PRELUCRATA :"));
  EXPECT_EQ(kempa::test::tableRows(work_ / "xlsf40.dbf").size(), 1u);
}

// A writer killed while it writes a worksheet leaves the older file or the new one, whole.
TEST_F(Exports, KilledWorksheetWriterLeavesAWholeFile) {
  // The table is large so that a write lasts long enough for the kill to land inside it.
  std::vector<install::Row> many;
  for (int i = 0; i < 30000; ++i) many.push_back({std::to_string(i), "Linia " + std::to_string(i), "0001"});
  kempa::test::makeTable(work_ / "tiroxxls.dbf", *cat_.find("tiroxxls"), many);
  fs::path target = work_ / "anexa24.xlsx";
  {
    // The older file is made from l50, which has no rows, so it reads back as one row against
    // 30001 for the new one. The block closes the table before the fork, and the child inherits no
    // open handle.
    tb::Table old = tb::Table::open(work_ / "l50", {tb::Access::Exclusive});
    sheet::writeWorksheet(old, target);
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      tb::Table t = tb::Table::open(work_ / "tiroxxls", {tb::Access::Shared, true});
      // The child writes without end and leaves only by the signal, so it never returns into the
      // test runner.
      for (;;) sheet::writeWorksheet(t, target);
    }
    // Waits of 150, 250 and 350 ms make the kill fall at different points of the writing.
    usleep(static_cast<useconds_t>(150000 + attempt * 100000));
    kill(pid, SIGKILL);
    // Reaping the child makes sure it is gone before the file is read, and leaves no zombie for
    // the next attempt.
    waitpid(pid, nullptr, 0);
    size_t rows = sheetRows(target).size();
    EXPECT_TRUE(rows == 1 || rows == 30001) << rows;
  }
}

}  // namespace
}  // namespace kempa::output::test
