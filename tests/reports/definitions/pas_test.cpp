// The situation maintenance through the scripted terminal: definitions, the rows of the entry
// with their groups, delete mode, the deletion of a situation and the listings.
#include <gtest/gtest.h>

#include "fixture.h"
#include "reports/definitions/definitions.h"

namespace kempa::definitions::test {
namespace {

const std::string k14(14, ' ');

std::string par(const std::string& sit, const std::string& form, const std::string& type,
                const std::string& indsel, const std::string& untsel, const std::string& parel) {
  return sit + "|" + form + "|" + type + "|" + indsel + "|" + untsel + "|" + parel;
}

class Pas : public Definitions {
 protected:
  void SetUp() override { make("pasdef", {{"0001", "001", "002", "Prima"}}); }
};

TEST_F(Pas, DefinesASituationAndPositionsRunAcrossLinesUntilANewUnitChoice) {
  term_.press(key::ch('a'));
  // Code 12 is unknown, so d agrees to define it and the two numbers and the name follow before
  // the sector is asked.
  term_.line("12").press(key::ch('d')).line("003").line("004").line("Noua");
  term_.line("01").press(key::Enter).line("01");
  enterRow("20", 0, "5101", "05");
  enterRow("20", 0, "5102", "05");
  enterRow("20", 0, "5103", "05");
  // The line changes but the unit choice does not, so the position runs on from 03 to 04 and the
  // next row gives 070402.
  term_.press(key::Esc).line("02");  // back to LINIE, a new line
  enterRow("20", 0, "5104", "07");
  enterRow("20", 0, "5105", "07");
  term_.press(key::Esc, 2);  // to the sector
  // Going back to the sector and choosing units again restarts the position at 01, so 5106 gets
  // 090103. The ten t's choose the holders.
  term_.line("02").line(std::string(10, 't')).line("03");
  enterRow("20", 0, "5106", "09");
  term_.press(key::Esc, 4);
  term_.press(key::ch('I'));
  pas(run_);
  EXPECT_EQ(rows("pasdef"), (std::vector<std::string>{"0001|001|002|Prima", "12|003|004|Noua"}));
  EXPECT_EQ(rows("paspar"), (std::vector<std::string>{
                                par("12", "20", "01", "5101", "11", "050101"),
                                par("12", "20", "01", "5102", "11", "050201"),
                                par("12", "20", "01", "5103", "11", "050301"),
                                par("12", "20", "01", "5104", "11", "070402"),
                                par("12", "20", "01", "5105", "11", "070502"),
                                par("12", "20", "01", "5106", "32", "090103"),
                            }));
}

TEST_F(Pas, EscAtTheNameOfANewSituationStoresNothing) {
  term_.press(key::ch('a'));
  // The definition is stored only once its name is given, so the numbers typed before it leave no
  // half-filled record.
  term_.line("0009").press(key::ch('d')).line("003").line("004").press(key::Esc);  // Esc at DENUMIRE
  term_.press(key::Esc);                                                             // and at SIT
  term_.press(key::ch('I'));
  pas(run_);
  EXPECT_EQ(rows("pasdef"), (std::vector<std::string>{"0001|001|002|Prima"}));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Pas, TypedPositionsAndTheSameRowTwiceHoldTheGroupTwice) {
  term_.press(key::ch('a'));
  enterHead("0001", false, "10", "", "04");
  // The last argument is a typed position, 07, used in place of the running one. List entry 1
  // covers types 01 and 02.
  enterRow("20", 1, "5101", "05", "07");
  enterRow("20", 1, "5101", "05", "07");
  term_.press(key::Esc, 4).press(key::ch('I'));
  pas(run_);
  std::vector<std::string> want;
  // Sector 10 stands for sectors 1 to 3, so two types give six rows. Each holds 050704 twice,
  // because a repeated row adds its group again.
  for (std::string s : {"1", "2", "3"}) {
    want.push_back(par("0001", "20", "01", "5101", "1" + s, "050704050704"));
    want.push_back(par("0001", "20", "02", "5101", "1" + s, "050704050704"));
  }
  std::vector<std::string> got = rows("paspar");
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

TEST_F(Pas, ARefusedPatternWritesNothingAndGoesBackToTheSector) {
  term_.press(key::ch('a'));
  // Sector 10 with ten asterisks means three sectors, each with totals and holders, so a row
  // expands over six combinations.
  enterHead("0001", true, "10", std::string(10, '*'), "01");
  enterRow("20", 2, "5101", "05");  // type 03: accepted
  term_.line("09").press(key::Down, 4).press(key::Enter).line("08001").line("05");
  // The refusal is reported for each of the 3 x 2 = 6 combinations, and each message needs its own
  // Enter.
  for (int i = 0; i < 6; ++i) term_.press(key::Enter);  // once per sector and unit kind
  // Back at the sector: a new line and an Esc at FORM returns to LINIE only.
  term_.line("01").press(key::Enter).line("02").press(key::Esc).press(key::Esc).press(key::Esc).press(key::Esc);
  term_.press(key::ch('I'));
  pas(run_);
  EXPECT_TRUE(term_.showed("Form:09 si indic.:08001"));
  EXPECT_TRUE(term_.showed("Eroare!"));
  // The situation takes four characters and the bar one, so the form begins at offset 5.
  for (const auto& r : rows("paspar")) EXPECT_EQ(r.substr(5, 2), "20") << r;  // nothing of form 09
  // All 18 come from the accepted row, three for each of the six combinations; the refused one
  // added none.
  EXPECT_EQ(rows("paspar").size(), 18u);
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Pas, EscInTheTypeListLeavesTheEntryLoop) {
  term_.press(key::ch('a'));
  enterHead("0001", true, "01", "", "01");
  term_.line("20").press(key::Esc);  // the list
  term_.press(key::ch('I'));
  pas(run_);
  EXPECT_TRUE(rows("paspar").empty());
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Pas, BadInputIsRefused) {
  term_.press(key::ch('a'));
  term_.line("0001").press(key::ch('d')).line("01").press(key::Enter);
  term_.press(key::Enter).line("01");  // a blank LINIE is not taken
  // The column must lie within 01 to 15. The refused 16 stays in the field, so the next line
  // erases it before typing 05.
  term_.line("20").press(key::Enter).line("5101").line("16").press(key::Enter);  // COL 16
  term_.press(key::Backspace, 2).line("05");
  term_.press(key::Esc, 4).press(key::ch('I'));
  pas(run_);
  EXPECT_TRUE(term_.showed("Coloana trebuie sa fie intre 01 si 15"));
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(rows("paspar"), (std::vector<std::string>{par("0001", "20", "01", "5101", "11", "050101")}));
}

TEST_F(Pas, DeleteModeDeletesTheExpandedRowsAndDefinesAnUnknownSituation) {
  // Three rows that differ in type or unit kind. The deletion is typed for totals of sector 1 with
  // types 01 and 02, so it takes the first two and must leave the holders' row, 31.
  make("paspar", {{"0001", "20", "01", "5101", "11", "050101"},
                  {"0001", "20", "02", "5101", "11", "050101"},
                  {"0001", "20", "01", "5101", "31", "050101"}});
  term_.press(key::ch('s'));
  enterHead("0001", true, "01", "", "01");
  enterRow("20", 1, "5101", "05");
  term_.press(key::Esc, 3);
  // Delete mode also offers to define an unknown situation, and the definition of 77 is kept
  // although it has no rows to delete.
  term_.line("77").press(key::ch('d')).line("001").line("001").line("Alta");
  term_.line("01").press(key::Enter).line("01");
  enterRow("20", 0, "5101", "01");
  term_.press(key::Esc, 4).press(key::ch('I'));
  pas(run_);
  EXPECT_EQ(rows("paspar"), (std::vector<std::string>{par("0001", "20", "01", "5101", "31", "050101")}));
  EXPECT_EQ(rows("pasdef").back(), "77|001|001|Alta");
}

TEST_F(Pas, AGroupForARowOfTwentyIsRefusedWithAMessage) {
  std::string full;
  // Twenty groups of six characters fill all 120 characters of the field, so there is no room for
  // another.
  for (int k = 1; k <= 20; ++k) full += "05" + std::string(k < 10 ? "0" : "") + std::to_string(k) + "01";
  make("paspar", {{"0001", "20", "01", "5101", "11", full}});
  std::string before = bytes("paspar");
  term_.press(key::ch('a'));
  enterHead("0001", true, "01", "", "01");
  enterRow("20", 0, "5101", "07");
  term_.press(key::Enter);
  term_.press(key::Esc, 4).press(key::ch('I'));
  pas(run_);
  EXPECT_TRUE(term_.showed("Rind cu 20 grupe, grupa nu s-a adaugat"));
  // Comparing bytes rather than rows shows that the refused group did not touch the file at all.
  EXPECT_EQ(bytes("paspar"), before);
}

TEST_F(Pas, DeletingASituationDeletesItsRowsAndKeepsTheWorks) {
  make("pasdef", {{"0001", "001", "002", "Prima"}, {"0002", "001", "001", "Doua"}});
  // Situation 0001 has rows under two forms with 0002 between them; both must go and 0002 must
  // stay.
  make("paspar", {{"0001", "20", "01", "5101", "11", "050101"},
                  {"0002", "20", "01", "5101", "11", "050101"},
                  {"0001", "21", "01", "5101", "11", "050101"}});
  make("lucrare", {{"01", "Lucrarea", "0001"}});
  term_.press(key::ch('t')).line("0001");
  term_.press(key::ch('I'));
  pas(run_);
  EXPECT_EQ(rows("pasdef"), (std::vector<std::string>{"0002|001|001|Doua"}));
  EXPECT_EQ(rows("paspar"), (std::vector<std::string>{par("0002", "20", "01", "5101", "11", "050101")}));
  // The work still names 0001 after that situation is gone, because the deletion does not reach
  // into lucrare.
  EXPECT_EQ(rows("lucrare"), (std::vector<std::string>{"01|Lucrarea|0001"}));
}

TEST_F(Pas, ListsASituationAndTheSituationsOfAWork) {
  std::string twenty;
  for (int k = 1; k <= 20; ++k) twenty += "05" + std::string(k < 10 ? "0" : "") + std::to_string(k) + "03";
  make("pasdef", {{"0001", "001", "002", "Prima"}, {"0002", "003", "004", "Doua"}});
  make("paspar", {{"0001", "20", "02", "5101", "31", twenty},
                  {"0002", "25", "25", "08001", "12", "050101070203 90303"}});
  make("lucrare", {{"01", "Lucrarea", "0002"}, {"01", "Lucrarea", "0001"}});
  term_.press(key::ch('o'));
  term_.line("0001").press(key::Enter);   // "Tastati ENTER " before the row
  // The twenty groups do not fit on one screen: thirteen lines are shown, and seven remain after
  // this Enter.
  term_.press(key::Enter);                // 13 lines shown: continuation
  term_.press(key::Enter);                // after the last row
  term_.press(key::ch('l')).line("01");
  term_.press(key::Enter);                // 0002's row
  // Work 01 also contains 0001, but Esc here ends the listing for the whole work and not just for
  // 0002.
  term_.press(key::Esc);                  // ends the whole listing
  term_.press(key::ch('I'));
  pas(run_);
  EXPECT_TRUE(term_.showed("Continuare:ENTER,Iesire:ESC"));
  EXPECT_TRUE(term_.showed("TITULARI"));
  EXPECT_TRUE(term_.showed("Subcapitol"));
  EXPECT_TRUE(term_.showed("TOTAL SECTOR"));
  EXPECT_TRUE(term_.showed("Form/rind"));
  EXPECT_TRUE(term_.showed("05     20   Subcapitol"));  // the twentieth group
  // The third group of 0002 begins with a blank: the run holds two.
  EXPECT_TRUE(term_.showed(" 03     25    25        08001               07     02   Form/rind"));
  // This is how the third group, column 9 and position 03, would appear if the listing read past
  // the blank.
  EXPECT_FALSE(term_.showed(" 9     03"));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Pas, F1ShowsFourHelpPages) {
  term_.press(key::F1).press(key::Enter, 4);
  // The help is opened again from within the entry, and after its four pages the same field is
  // still waiting, so one Esc leaves it.
  term_.press(key::ch('a')).press(key::F1).press(key::Enter, 4).press(key::Esc);
  term_.press(key::ch('I'));
  pas(run_);
  EXPECT_TRUE(term_.showed("Explicatii suplimentare"));
  EXPECT_TRUE(term_.showed("  Tastati ENTER"));
  EXPECT_TRUE(term_.showed("Total sector si titulari"));
  EXPECT_TRUE(term_.showed("510108001"));
  EXPECT_TRUE(term_.showed("F1 =  Explicatii suplimentare"));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Pas, TheMenuBarsFollowTheRole) {
  run_.parol = Role::general_user;
  term_.press(key::ch('a')).press(key::ch('s')).press(key::ch('t'));
  term_.press(key::ch('I'));
  pas(run_);
  EXPECT_TRUE(rows("pasdef").size() == 1);
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::definitions::test
