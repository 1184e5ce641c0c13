// The communications' preparation members over the fixture's selection: their titles, codes,
// `codfisc`, text walks and amounts; `vectit`'s blocks; a register held by another station.
#include <gtest/gtest.h>

#include "fixture.h"
#include "reports/output/codes.h"
#include "reports/output/preparation.h"
#include "reports/output/print.h"
#include "testkit/tables.h"
#include "testkit/other_station.h"

namespace kempa::output::test {
namespace {

using Lines = std::vector<std::string>;

class Communications : public Output {
 protected:
  Communications() { communicationRegisters(); }
  // The member is looked up by name and dereferenced at once, so the name must be one that
  // `member` knows.
  void run(const std::string& name) { prepare(run_, *member(name)); }
};

// A holder that the registers resolve to class 110; the expected lines show either this code or
// its class, depending on the member.
const std::string kMin = "14221306";

// Each case feeds selection rows to one member and compares every line it writes, in order. A
// title line has a blank in the third field and a data line has 0; the fourth is `codfisc` and the
// last lists the amounts by position.
TEST_F(Communications, LinesOfEachMember) {
  struct Case {
    const char* what;
    const char* member;
    // Situation, holder, form, type, output line, position, amount and indicator, in that order;
    // the cases list them out of order on purpose where sorting matters.
    std::vector<Sel> rows;
    Lines lines;
  };
  const Case cases[] = {
      {"positions 02 and 05 make one vector up to 05",
       "vecobtds",
       {{"0001", kMin, "21", "01", "01", "05", "5", "5101"}, {"0001", kMin, "21", "01", "01", "02", "2", "5101"}},
       {"110|MINISTERUL FINANTELOR PUBLICE| |110|", "5101|Autoritati publice|0|110|02=2.00,05=5.00"}},
      {"two output lines, two groups; the last of one position wins",
       "vecobtds",
       {{"0001", kMin, "21", "01", "02", "01", "3", "5101"},
        {"0001", kMin, "21", "01", "01", "01", "7", "5101"},
        {"0001", kMin, "21", "01", "01", "01", "9", "5101"}},
       {"110|MINISTERUL FINANTELOR PUBLICE| |110|", "5101|Autoritati publice|0|110|01=9.00",
        "5101|Autoritati publice|0|110|01=3.00"}},
      {"three text lines: the amounts on the third; type 01 coded on each, 09 on the first",
       "vecobtds",
       {{"0001", "17777777", "20", "01", "01", "01", "4", "1101"},
        {"0001", "17777777", "21", "09", "02", "01", "6", "5102000001"}},
       {"1AB|MINISTER X| |1AB|", "1101|Impozit pe profit|0|1AB|", "1101|de la agentii|0|1AB|",
        "1101|economici|0|1AB|01=4.00", "        01|Cheltuieli curente|0|1AB|", "|si de capital|0|1AB|",
        "|ale autoritatilor|0|1AB|01=6.00"}},
      {"types 50 short and long, 51 whole; two forms: the first form's lines",
       "vecobtds",
       {{"0001", kMin, "21", "50", "01", "01", "1", "5001"},
        {"0001", kMin, "21", "50", "02", "01", "2", "50010000000102"},
        {"0001", kMin, "21", "51", "03", "01", "3", "51010000000001"},
        {"0001", kMin, "01", "25", "04", "01", "4", "01001"}},
       {"110|MINISTERUL FINANTELOR PUBLICE| |110|", "5001|Total cheltuieli|0|110|01=1.00",
        "        000102|Total lung|0|110|01=2.00",
        "51010000000001|Tip 51|0|110|01=3.00", "01001|Active necurente|0|110|01=4.00"}},
      {"a holder missing from the register; an indicator missing from nomind",
       "vecobtds",
       {{"0001", "19876", "21", "01", "01", "01", "5", "* 019999"}},
       {"19876|| ||", "* 019999||0||01=5.00"}},
      {"a sector total under its own entry",
       "vecobtds",
       {{"0001", "1", "20", "01", "01", "01", "7", "1101"}},
       {"1|TOTAL SECTOR DE STAT| |1|", "1101|Impozit pe profit|0|1|", "1101|de la agentii|0|1|",
        "1101|economici|0|1|01=7.00"}},
      {"vecobtdsj leaves codfisc blank",
       "vecobtdsj",
       {{"0001", kMin, "21", "01", "01", "01", "5", "5101"}},
       {"110|MINISTERUL FINANTELOR PUBLICE| ||", "5101|Autoritati publice|0||01=5.00"}},
      {"vecobtip: both forms, 09 as chapter and last six once, 01 once",
       "vecobtip",
       {{"0001", kMin, "01", "25", "01", "01", "4", "01001"},
        {"0001", kMin, "21", "09", "02", "01", "6", "5102000001"},
        {"0001", kMin, "20", "01", "03", "01", "1", "1101"}},
       {"10|MINISTERUL FINANTELOR PUBLICE| ||", "|AGENTIA DE LA CLASA 10| ||", "01001|Active necurente|0||",
        "|Alt formular|0||01=4.00", "5102    01|Cheltuieli curente|0||", "|si de capital|0||",
        "|ale autoritatilor|0||01=6.00", "1101|Impozit pe profit|0||", "|de la agentii|0||",
        "|economici|0||01=1.00"}},
      {"vecobtip: the group, then the class; a group missing; a holder missing; no class",
       "vecobtip",
       {{"0001", "15555555", "21", "01", "01", "01", "1", "5101"},
        {"0001", "18888888", "21", "01", "01", "01", "2", "5101"},
        {"0001", "19999999", "21", "01", "01", "01", "3", "5101"},
        {"0002", "1", "21", "01", "01", "01", "4", "5101"}},
       {"1AB|GRUP CLASE 1A| ||", "1AB|SUBCLASA 1AB| ||", "5101|Autoritati publice|0||01=1.00",
        "188|lipsa cod clasificatie| ||", "3XY|FARA GRUP| ||", "5101|Autoritati publice|0||01=2.00",
        "19999999|| ||", "5101|Autoritati publice|0||01=3.00", "1|lipsa cod clasificatie| ||",
        "5101|Autoritati publice|0||01=4.00"}},
  };
  for (const Case& c : cases) {
    selection(c.rows);
    run(c.member);
    // The comparison is exact, so lines left over from the previous case would fail here as well
    // as wrong ones.
    EXPECT_EQ(lines(), c.lines) << c.what;
    EXPECT_EQ(run_.varer, 0) << c.what;
  }
}

// Titles may show the class 110, but the vectors must keep the holder's own code 14221306, or
// later steps could not tell holders of one class apart. The rows are given with situation 0002
// first and come out with 0001 first.
TEST_F(Communications, VectorsKeepTheSelectionsHolderKey) {
  selection({{"0002", kMin, "21", "01", "01", "01", "1", "5101"}, {"0001", kMin, "21", "01", "01", "01", "2", "5101"}});
  run("vecobtds");
  EXPECT_EQ(vectors(), (Lines{"0001|14221306||5101|01|01|01|01=2.00", "0002|14221306||5101|01|01|01|01=1.00"}));
}

// Both holders have `codfisc` 110, so grouping by class would merge them; the title carries the
// holder's code and the amounts 1.00 and 2.00 stay in separate blocks.
TEST_F(Communications, VectitGivesEachHolderOfAClassItsOwnBlock) {
  selection({{"0001", kMin, "21", "01", "01", "01", "1", "5101"}, {"0001", "14221307", "21", "01", "01", "01", "2", "5101"}});
  run("vectit");
  EXPECT_EQ(lines(), (Lines{"14221306|MINISTERUL FINANTELOR PUBLICE| |110|", "5101|Autoritati publice|0|110|01=1.00",
                            "14221307|AGENTIA DE LA CLASA 10| |110|", "5101|Autoritati publice|0|110|01=2.00"}));
}

// A code is seen as 14 places: the first four are the chapter and the last six the detail.
// 5102000001 has only 01 in those last six, so it shows as eight blanks, 01 and four blanks, while
// 50010000000102 shows 000102 there.
TEST_F(Communications, DisplayCodesByType) {
  struct Case {
    const CodeRule* rule;
    const char* ind;
    const char* type;
    // Expected code on the first text line of an indicator, with its padding blanks.
    const char* first;
    // Expected code on the text lines after the first; empty means that only the first line is
    // coded.
    const char* further;
  };
  // `kRuleComm` repeats the code on further lines except for type 09, while `kRuleCommClass`
  // leaves them blank in each case here and keeps the chapter 5102 in front of the detail. Type 50
  // cuts a long code to its last six places but shows the short 5001 whole; type 51 is not cut.
  const Case cases[] = {
      {&kRuleComm, "5102000001", "09", "        01    ", ""},
      {&kRuleComm, "510201", "01", "5102", "5102"},
      {&kRuleComm, "5001", "50", "5001", "5001"},
      {&kRuleComm, "50010000000102", "50", "        000102", "        000102"},
      {&kRuleComm, "50010000000102", "51", "50010000000102", "50010000000102"},
      {&kRuleCommClass, "5102000001", "13", "5102    01    ", ""},
      {&kRuleCommClass, "510201", "01", "5102", ""},
      {&kRuleCommClass, "50010000000102", "50", "        000102", ""},
      {&kRuleCommClass, "51010000000001", "51", "51010000000001", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(displayCode(*c.rule, c.ind, c.type), c.first) << c.ind << " " << c.type;
    EXPECT_EQ(furtherCode(*c.rule, c.ind, c.type), c.further) << c.ind << " " << c.type;
  }
}

// The register held for one workstation alone: the handler's window, an empty `l12`.
TEST_F(Communications, ARegisterHeldElsewhereLeavesAnEmptyL12AndTheNotice) {
  // The constructor filled the registers before the switch to network mode, so the tables and
  // registers are made again after it.
  networkMode();
  makeTables();
  communicationRegisters();
  selection({{"0001", kMin, "21", "01", "01", "01", "1", "5101"}});
  run("vecobtds");
  // A successful run comes first so that `l12` holds lines; otherwise finding it empty later would
  // not prove that the failed run cleared it.
  ASSERT_FALSE(lines().empty());
  kempa::test::OtherStation other(run_.shared("nomopc.dbf"), kempa::test::OtherStation::Does::openExclusive);
  ASSERT_TRUE(other.holding());
  // Queued before the run, because the error window waits for a key inside it.
  term_.press(key::Enter);
  run("vecobtds");
  EXPECT_TRUE(term_.showed("EROARE"));
  // The failure is passed on through `varer`, which the successful cases above leave at 0.
  EXPECT_EQ(run_.varer, 1);
  EXPECT_TRUE(lines().empty());
  // The print that follows: the no-data notice, not the run before.
  install::addLayoutTables(cat_);
  // The print needs its tables in place: `l50` starts empty and `l14x` has a single row.
  kempa::test::makeTable(work_ / "l50.dbf", *cat_.find("l50"), {});
  kempa::test::makeTable(work_ / "l14x.dbf", *cat_.find("l14x"), {{"1"}});
  term_.type("31 12 2024").press(key::Enter).type("12").press(key::Enter).type("d");
  // Esc passes over the text list and Enter closes the notice; a print that found old lines would
  // ask for other keys.
  term_.press(key::Esc).press(key::Enter);
  print(run_, *printMember("edtcomds"));
  // Having nothing to print is not an error, so the 1 left by the failed preparation is back to 0.
  EXPECT_EQ(run_.varer, 0);
  EXPECT_TRUE(term_.showed("REVEDETI CENTRALIZAREA SAU ALEGETI CORECT LUCRAREA!!!, tastati Enter"));
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::output::test
