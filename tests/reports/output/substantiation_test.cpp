// The substantiation statements and the per-holder print: `vecfun`'s holders, chapter headings,
// codes and amounts; `edtobtds` over the installed order of `l50`; `vectit` with `edtobtit`; the
// no-data notice after a failed preparation.
#include <gtest/gtest.h>

#include "common/registry.h"
#include "fixture.h"
#include "platform/base/text.h"
#include "platform/report/printer.h"
#include "platform/table/table.h"
#include "reports/output/codes.h"
#include "reports/output/output.h"
#include "reports/output/preparation.h"
#include "testkit/other_station.h"
#include "testkit/tables.h"

namespace kempa::output::test {
namespace {

namespace tb = kempa::table;
using Lines = std::vector<std::string>;

// Each test goes in one order: fill the selection, run a preparation by name, then read its print
// lines or start a print step on the tables it left. A print step has no input of its own here.
class Substantiation : public Output {
 protected:
  Substantiation() { communicationRegisters(); }
  // The result of member(name) is dereferenced unchecked, so the name must be one that the fixture
  // knows.
  void run(const std::string& name) { prepare(run_, *member(name)); }
};

// The print lines show a holder code without its first character: 14221306 prints as 4221306, 1123
// as 123, and the bare sector code 1 as nothing.
const std::string kMin = "14221306";

TEST_F(Substantiation, VecfunLines) {
  struct Case {
    const char* what;
    std::vector<Sel> rows;
    Lines lines;
  };
  // In the first case the type 09 row is given first, yet 5101 prints first. Chapter 5102 needs
  // two lines for its name and its indicator three; the amount 2.00 stands only on the last of the
  // three, while the others keep empty sums. In the second case, two rows at positions 29 and 01
  // fold into one line, 01=1.00,29=29.00.
  const Case cases[] = {
      {"two chapters, each heading with zero amounts before its own indicators",
       {{"0001", kMin, "21", "09", "01", "01", "2", "5102000001"}, {"0001", kMin, "21", "01", "01", "01", "1", "5101"}},
       {"10|MINISTERUL FINANTELOR PUBLICE| |4221306|", "|AGENTIA DE LA CLASA 10| |4221306|", "5101|Autoritati publice|0||",
        "5101|Autoritati publice|0||01=1.00", "5102|Autoritati publice si|0||", "|actiuni externe|0||",
        "5102    01|Cheltuieli curente|0||", "|si de capital|0||", "|ale autoritatilor|0||01=2.00"}},
      {"position 29 copies suma01 to suma29",
       {{"0001", kMin, "21", "01", "01", "29", "29", "5101"}, {"0001", kMin, "21", "01", "01", "01", "1", "5101"}},
       {"10|MINISTERUL FINANTELOR PUBLICE| |4221306|", "|AGENTIA DE LA CLASA 10| |4221306|", "5101|Autoritati publice|0||",
        "5101|Autoritati publice|0||01=1.00,29=29.00"}},
      {"two forms under one code both give lines; a chapter nomind lacks",
       {{"0001", kMin, "01", "25", "01", "01", "4", "01001"}},
       {"10|MINISTERUL FINANTELOR PUBLICE| |4221306|", "|AGENTIA DE LA CLASA 10| |4221306|", "0100||0||",
        "01001|Active necurente|0||", "|Alt formular|0||01=4.00"}},
      {"123 missing beside 1234 registered: the whole key is sought",
       {{"0001", "1123", "21", "01", "01", "01", "3", "5101"}, {"0001", "11234", "21", "01", "01", "01", "4", "5101"}},
       {"** 1123|| |123|", "5101|Autoritati publice|0||", "5101|Autoritati publice|0||01=3.00",
        "30|PRIMARIA 1234| |1234|", "5101|Autoritati publice|0||", "5101|Autoritati publice|0||01=4.00"}},
      {"class AB beside ABC: the whole five characters",
       {{"0001", "17777777", "21", "01", "01", "01", "5", "5101"}},
       {"AB|MINISTER X| |7777777|", "5101|Autoritati publice|0||", "5101|Autoritati publice|0||01=5.00"}},
      {"a sector total under its sector's own entry; an indicator nomind lacks",
       {{"0001", "1", "21", "01", "01", "01", "6", "* 019999"}},
       {"|TOTAL SECTOR DE STAT| ||", "* 01||0||", "* 019999||0||01=6.00"}},
  };
  for (const Case& c : cases) {
    selection(c.rows);
    run("vecfun");
    EXPECT_EQ(lines(), c.lines) << c.what;
    // A holder or indicator without a register entry is no failure: the line comes out with ** or
    // an empty name and varer stays 0.
    EXPECT_EQ(run_.varer, 0) << c.what;
  }
}

TEST_F(Substantiation, VecfunCodes) {
  struct Case {
    const char* ind;
    const char* type;
    const char* code;
  };
  // Blanks are part of the expected code. For type 09, 5102000001 becomes 5102, four blanks,
  // characters 9-10 (01) and four more blanks, 14 in all. For type 51 the chapter is blanked and
  // characters 9-14 stay. Types 01 and 02 cut the code to four and six characters.
  const Case cases[] = {
      {"5102000001", "09", "5102    01    "}, {"00000000510201", "04", "00000000510201"},
      {"000000005102", "05", "000000005102"}, {"00000000510201", "06", "00000000510201"},
      {"51020000200103", "13", "5102    200103"}, {"01001", "21", "01001"},
      {"50010000000102", "51", "    000102"},    {"5001", "50", "5001"},
      {"510201", "01", "5102"},                  {"51020103", "02", "510201"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(displayCode(kRuleFun, c.ind, c.type), c.code) << c.ind << " " << c.type;
    EXPECT_EQ(furtherCode(kRuleFun, c.ind, c.type), "") << c.ind << " " << c.type;
  }
}

// The print steps over what the preparation left, with a page layout and a printer sink.
class SubstantiationPrint : public Substantiation {
 protected:
  SubstantiationPrint() {
    // run_ only borrows the printer and the registry; the fixture owns both, so they must stay
    // members and not become locals of this constructor.
    run_.printer = &printer_;
    registerOutput(reg_);
    run_.modules = &reg_;
    install::addLayoutTables(cat_);
    kempa::test::makeTable(work_ / "l50.dbf", *cat_.find("l50"), {});
    kempa::test::makeTable(work_ / "l14x.dbf", *cat_.find("l14x"), {{"1"}});
    // The texts asserted below follow from these columns: ANTET at 0 and wsit at 6 give "ANTET
    // 0001", while sit at 0 and codt at 5 give "0001 AB". Moving a field breaks those searches.
    layout("ant001", "KEMPA LAYOUT 1\nwidth 40\npage 0\nvar wsit\nband detail lines 1\ntext 0 0 = ANTET\nfield 0 6 4 = wsit\n");
    layout("cap001", "KEMPA LAYOUT 1\nwidth 80\npage 8\nband pageheader lines 1\ntext 0 0 = CAP001\n"
                     "band detail lines 1\nfield 0 0 4 = sit\nfield 0 5 14 = codt\nfield 0 20 14 = codi\n");
  }
  void layout(const std::string& name, const std::string& text) {
    kempa::test::writeFile(run_.dataDir() / (name + ".lay"), text);
  }
  // A failed ASSERT_TRUE returns from this helper only; the calling test goes on and its later
  // checks run as well.
  void start(const std::string& m) { ASSERT_TRUE(startModule(run_, m)); }
  // The date, Esc at the list, the print dialog.
  void keys() {
    // The script is queued before start(), because the module takes its keys while it runs.
    term_.type("31 12 2024").press(key::Enter).press(key::Esc).press(key::Enter, 3);
  }
  std::string job() { return printer_.jobs().empty() ? "" : printer_.jobs()[0].text; }
  std::vector<std::string> memo(const std::string& field) {
    std::vector<std::string> out;
    tb::Table t = tb::Table::open(work_ / "l50", {tb::Access::Shared, true});
    for (t.goTop(); !t.eof(); t.skip(1)) out.push_back(t.memo(field));
    return out;
  }
  report::SinkPrinter printer_;
  Registry reg_;
};

// The installed tag `codtit` is kept as installed: here one that orders by situation first.
TEST_F(SubstantiationPrint, EdtobtdsFillsTheInstalledOrderWithoutARebuild) {
  // This is a copy, so the changed tag key goes into this test's table and the catalogue keeps its
  // own.
  install::TableDef l50 = *cat_.find("l50");
  for (auto& t : l50.tags)
    if (t.name == "codtit") t.key = "sit+codt";
  kempa::test::makeTable(work_ / "l50.dbf", l50, {});
  // The data tell the two orders apart: by code alone 10 would come before AB, but by situation
  // first 0001 AB comes before 0002 10.
  selection({{"0001", "17777777", "21", "01", "01", "01", "1", "5101"}, {"0002", kMin, "21", "01", "01", "01", "2", "5101"}});
  run("vecfun");
  keys();
  start("edtobtds");
  std::string j = job();
  ASSERT_FALSE(j.empty());
  EXPECT_LT(j.find("0001 AB"), j.find("0002 10")) << j;
  EXPECT_EQ(memo("text1")[0], "ANTET 0001");
  tb::Table t = tb::Table::open(work_ / "l50", {tb::Access::Shared, true});
  // The open table gives its tag names in capitals, while the definition above writes codtit in
  // small letters.
  for (const tb::TagSpec& tag : t.tags())
    if (tag.name == "CODTIT") {
      EXPECT_EQ(tag.key, "sit+codt");
    }
}

// vecfun failing after a good run: no line of the run before reaches the print.
TEST_F(SubstantiationPrint, AFailedVecfunEndsInTheNotice) {
  // The good run has to leave lines first; otherwise an empty print would prove nothing about the
  // failed run.
  selection({{"0001", kMin, "21", "01", "01", "01", "2", "5101"}});
  run("vecfun");
  ASSERT_FALSE(lines().empty());
  networkMode();
  makeTables();  // nomopc now under the data path of a network office, held by another station
  // The exclusive hold lasts until this object goes out of scope at the end of the test, so it
  // covers both the preparation and the print step.
  kempa::test::OtherStation other(run_.shared("nomopc.dbf"), kempa::test::OtherStation::Does::openExclusive);
  term_.press(key::Enter);
  run("vecfun");
  EXPECT_EQ(run_.varer, 1);
  // One Enter follows Esc here, not the three of keys(): it closes the notice, and no print dialog
  // comes.
  term_.type("31 12 2024").press(key::Enter).press(key::Esc).press(key::Enter);
  start("edtobtds");
  // The wording is matched as the screen shows it. edtobtds and edtobtit spell this notice
  // differently, so the two expectations can't share one constant.
  EXPECT_TRUE(term_.showed("NU SUNT DATE PENTRU LUCRAREA SELECTATA;"));
  EXPECT_TRUE(term_.showed("REVEDTI CENTRALIZAREa SAU ALEGETI CORECT LUCRAREA!!!, tastati Enter"));
  EXPECT_TRUE(printer_.jobs().empty());
  // Nothing left in the queue shows that each window the script counted on did open.
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(SubstantiationPrint, VectitWithEdtobtit) {
  // A block of two title lines and four data lines, then another holder's: by code, then situation.
  selection({{"0002", "17777777", "21", "01", "01", "01", "1", "5101"},
             {"0001", "11234567", "21", "01", "01", "01", "2", "5101"},
             {"0001", "11234567", "21", "01", "02", "01", "3", "5101"},
             {"0001", "11234567", "21", "01", "03", "01", "4", "5102"}});
  run("vectit");
  keys();
  start("edtobtit");
  // The title text starts with a line break and pads its lines to 54, but the last one ends a
  // character short: 1 + 54 + 1 + 53 = 109 characters.
  std::string t = "\n" + padTo("MINISTERUL", 54) + "\n" + padTo("DE TEST", 54);
  // Only the first row of a holder's block carries the title; the empty entries are the other rows
  // of the first block.
  EXPECT_EQ(memo("textt"), (Lines{t.substr(0, t.size() - 1), "", "", "", "\n" + padTo("MINISTER X", 53)}));
  // edtobtit leaves text1 empty in all five rows, whereas edtobtds fills it from the ant001
  // layout.
  EXPECT_EQ(memo("text1"), Lines(5));
  std::string j = job();
  // The 0002 row was selected first, so this order comes from the print step. codt holds the whole
  // holder code here, not the class code.
  EXPECT_LT(j.find("0001 11234567"), j.find("0002 17777777")) << j;
  tb::Table l50 = tb::Table::open(work_ / "l50", {tb::Access::Shared, true});
  EXPECT_TRUE(l50.hasTag("codtit"));
}

TEST_F(SubstantiationPrint, EdtobtitOnAnEmptyListWritesTheListThenTheNotice) {
  selection({});
  run("vectit");
  // After the date, the name gol is confirmed with d; the next Enter closes the notice that the
  // file was made, and the last one, queued below, closes the no-data notice.
  term_.type("31 12 2024").press(key::Enter).type("gol").press(key::Enter).type("d").press(key::Enter);
  term_.press(key::Enter);
  start("edtobtit");
  // The name was typed without an extension, so .txt is added, and the file is made even though
  // there are no lines.
  EXPECT_TRUE(std::filesystem::exists(work_ / "gol.txt"));
  EXPECT_TRUE(term_.showed("REVEDETI CENTRALIZAREA SAU ALEGETI CORECT LUCRAREA!!!, tastati Enter"));
  EXPECT_TRUE(printer_.jobs().empty());
}

}  // namespace
}  // namespace kempa::output::test
