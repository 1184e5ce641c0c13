// The correlation walk over small tables: verdicts with and without tolerance, passes over
// several columns, the rules that pass a correlation over, bad shared data, the correction
// grid with its write-back and re-flagging, and the saving of flags.
#include <sstream>

#include "platform/base/text.h"
#include "platform/screen/terminal.h"
#include "verification_fixture.h"

namespace kempa::verification::test {
namespace {

const T kTotal{"21", "01", "5102"}, kPart1{"21", "02", "510201"}, kPart2{"21", "02", "510202"};

struct VerdictCase {
  const char* name;
  const char* textc;
  int pozstg;
  int dif;
  std::vector<std::string> left, right;  // values of v1 and v2 (v3) in column 1
  bool holds;
  const char* shown;  // on a failing line
};

class Verdicts : public Verify, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(Verdicts, HoldOrFail) {
  const VerdictCase& c = GetParam();
  const bool three = c.right.size() == 2;
  std::vector<T> terms = {kTotal, kPart1};
  if (three) terms.push_back(kPart2);
  cor("21", 1, c.textc, c.pozstg, terms, 1, c.dif);
  row("1", "0000000001", "21", "01", "5102", c.left);
  row("1", "0000000001", "21", "02", "510201", {c.right[0]});
  if (three) row("1", "0000000001", "21", "02", "510202", {c.right[1]});
  flag(kUnit1, "21", 1, {1});
  open();
  if (!c.holds) term_.press(key::Esc).type("c");
  EXPECT_EQ(walk(), WalkEnd::done) << seen();
  close();
  EXPECT_EQ(flags(kUnit1, "21", 1), c.holds ? "" : "1");
  if (c.holds) {
    EXPECT_TRUE(term_.shows("Corelatie corecta"));
  } else {
    EXPECT_NE(seen().find(c.shown), std::string::npos) << seen();
    EXPECT_TRUE(term_.showed("Iesire:ESC "));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Verdicts,
    ::testing::Values(
        VerdictCase{"Dif25Within", "v[1]=v[2]", 6, 25, {"1000"}, {"1020"}, true, ""},
        VerdictCase{"Dif25Beyond", "v[1]=v[2]", 6, 25, {"1000"}, {"1030"}, false, "30,00"},
        VerdictCase{"Dif0Cent", "v[1]=v[2]", 6, 0, {"1000"}, {"1000.01"}, false, "0,01"},
        VerdictCase{"Dif0Sum", "v[1]=v[2]+v[3]", 6, 0, {"0.30"}, {"0.10", "0.20"}, true, ""},
        VerdictCase{"LessEqualWithinDif", "v[1]<=v[2]", 7, 25, {"1010"}, {"1000"}, true, ""},
        VerdictCase{"Thousands", "v[1]=v[2]", 6, 0, {"1234567.5"}, {"0"}, false, "1.234.567,50"},
        VerdictCase{"DivisionByZero", "v[1]=v[2]/v[3]", 6, 0, {"5"}, {"10", "0"}, false, "Impartire la zero"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(Verify, SeveralColumnsMakeOnePassEach) {
  cor("21", 1, "v[1]=v[2]", 6, {kTotal, kPart1}, 3);
  row("1", "0000000001", "21", "01", "5102", {"10", "20", "30"});
  row("1", "0000000001", "21", "02", "510201", {"10", "20", "31"});
  flag(kUnit1, "21", 1, {1});
  open();
  term_.press(key::Esc).type("c");
  walk();
  close();
  EXPECT_TRUE(term_.showed(" 3              30,00             31,00              1,00")) << seen();
  EXPECT_FALSE(term_.showed(" 1              10,00"));
}

TEST_F(Verify, SectorBlockedAndWrongRules) {
  cor("21", 1, "v[1]=v[2]", 6, {kTotal, kPart1}, 1, 0, "2");  // sector 2 only
  cor("21", 2, "v[1]=v[2]", 6, {kTotal, kPart1}, 1, 0, "", "b");
  cor("21", 3, "v[1]=v[2]", 6, {{"40", "01", "1"}, kPart1});   // form not in the variant
  cor("21", 4, "v[1]=v[2]", 6, {{"21", "01", "5102", 16}, kPart1});
  cor("21", 5, "v[1]=v[2]", 6, {kTotal, kPart1}, 0);  // nrsecv below the column
  cor("21", 6, "v[1]=v[2]", 6, {});                   // no term rows
  cor("21", 7, "v[1]=", 6, {kTotal, kPart1});          // refused by the evaluator
  cor("21", 8, "v[1]=v[2]", 6, {kTotal, {"21", "02", "510201", 2}}, 2);  // mixed columns
  row("1", "0000000001", "21", "01", "5102", {"1"});
  flag(kUnit1, "21", 1, {1, 2, 3, 4, 5, 6, 7, 8});
  open();
  for (int i = 3; i <= 8; ++i) term_.press(key::Enter);
  EXPECT_EQ(walk(), WalkEnd::done) << seen();
  close();
  EXPECT_EQ(flags(kUnit1, "21", 1), " 1111111");
  EXPECT_TRUE(term_.showed("Revedeti corelatia:0003"));
  EXPECT_TRUE(term_.showed("Revedeti corelatia:0008"));
  EXPECT_FALSE(term_.showed("Revedeti corelatia:0002"));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Verify, SectorRuleClearsWithoutEvaluating) {
  cor("21", 1, "v[1]=v[2]", 6, {kTotal, kPart1}, 1, 0, "2");
  flag(kUnit1, "21", 1, {1});
  flag(kUnit2, "21", 1, {1});
  open();
  walk();
  close();
  EXPECT_EQ(flags(kUnit1, "21", 1), "");   // does not apply
  EXPECT_EQ(flags(kUnit2, "21", 1), "");   // holds: 0 = 0
  EXPECT_TRUE(term_.showed("Corelatie corecta"));
}

TEST_F(Verify, AChosenUnitWithoutPendingRowsIsTold) {
  flag(kUnit1, "21", 1, {1});
  open();
  term_.press(key::Enter);
  EXPECT_EQ(walk("330000000009"), WalkEnd::noUnit);
  EXPECT_TRUE(term_.showed("Titular:330000000009  inexistent"));
  close();
  EXPECT_EQ(flags(kUnit1, "21", 1), "1");
}

TEST_F(Verify, IncoherentTablesEndTheRun) {
  cor("21", 1, "v[1]=v[2]", 6, {kTotal, kPart1});
  flag(kUnit1, "21", 1, {1, 9});  // 9 is not in corel
  flag(kUnit2, "21", 1, {1});
  open();
  term_.press(key::Enter);
  EXPECT_EQ(walk(), WalkEnd::incoherent);
  close();
  EXPECT_TRUE(term_.showed("Fisierul VAR0102 incoerent"));
  EXPECT_EQ(flags(kUnit1, "21", 1), "        1");  // the pair's flags saved
  EXPECT_EQ(flags(kUnit2, "21", 1), "1");          // not reached
}

TEST_F(Verify, BlockNumberOutsideItsRangeIsIncoherent) {
  var_.push_back({kUnit1, "21", "41", "1"});
  open();
  term_.press(key::Enter);
  EXPECT_EQ(walk(), WalkEnd::incoherent);
  EXPECT_TRUE(term_.showed("Asigurati refacerea fisierului!"));
}

// A total of 100 against its one part of 90, pending for unit 1, the tables open.
class FailingTotal : public Verify {
 protected:
  void SetUp() override {
    cor("21", 1, "v[1]=v[2]", 6, {kTotal, kPart1});
    row("1", "0000000001", "21", "01", "5102", {"100"});
    row("1", "0000000001", "21", "02", "510201", {"90"});
    flag(kUnit1, "21", 1, {1});
    open();
  }
};

TEST_F(FailingTotal, CorrectionWritesBackAndEvaluatesAgain) {
  // v1 of the first row (term 1) becomes 90, then "Evaluare corelatie".
  term_.press(key::Right, 3).type("90").press(key::Enter).press(key::Esc).type("E");
  walk();
  close();
  EXPECT_EQ(flags(kUnit1, "21", 1), "");
  auto rows = batch();
  EXPECT_NE(rows[0].find("|1||90.00|"), std::string::npos) << rows[0];  // octv 1, val01 90
  EXPECT_NE(rows[1].find("|0||90.00|"), std::string::npos) << rows[1];  // untouched
}

TEST_F(Verify, MissingRowCountsZeroAndIsAppended) {
  cor("21", 1, "v[1]=v[2]", 6, {kTotal, kPart1});
  row("1", "0000000001", "21", "01", "5102", {"100"});
  flag(kUnit1, "21", 1, {1});
  open();
  term_.press(key::Down).press(key::Right, 3).type("100").press(key::Enter).press(key::Esc).type("E");
  walk();
  close();
  auto rows = batch();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].substr(0, 38), "3|1|0000000001|21|02|510201||15|1||100");
  EXPECT_EQ(flags(kUnit1, "21", 1), "");
}

TEST_F(Verify, ACorrectionFlagsTheIndicatorsOtherCorrelations) {
  cor("21", 1, "v[1]>=v[2]", 7, {kTotal, kPart1});   // earlier position: left for the next run
  cor("21", 2, "v[1]=v[2]", 6, {kTotal, kPart1});    // the one corrected
  cor("21", 3, "v[1]>=v[2]", 7, {kPart1, kTotal});   // later position: taken up in this scan
  cor("21", 300, "v[1]>=0", 7, {kPart1});            // a block added in memory, scanned after
  cor("20", 1, "v[1]>=0", 7, {kPart1});              // another form: its row at once
  row("1", "0000000001", "21", "01", "5102", {"100"});
  row("1", "0000000001", "21", "02", "510201", {"90"});
  flag(kUnit1, "21", 1, {2});
  open();
  term_.press(key::Down).press(key::Right, 3).type("100").press(key::Enter).press(key::Esc).type("E");
  EXPECT_EQ(walk(), WalkEnd::done) << seen();
  close();
  EXPECT_EQ(flags(kUnit1, "21", 1), "1");
  EXPECT_EQ(flags(kUnit1, "21", 2), "");
  EXPECT_EQ(flags(kUnit1, "20", 1), "1");
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Verify, AbandonsKeepTheEditAndTheFlag) {
  cor("21", 1, "v[1]=v[2]", 6, {kTotal, kPart1});
  row("1", "0000000001", "21", "01", "5102", {"100"});
  row("1", "0000000001", "21", "02", "510201", {"90"});
  row("2", "0000000002", "21", "01", "5102", {"1"});
  flag(kUnit1, "21", 1, {1});
  flag(kUnit2, "21", 1, {1});
  open();
  // "Abandon titular" after an edit: the run stops, the later unit keeps its flag.
  term_.press(key::Right, 3).type("95").press(key::Enter).press(key::Esc).press(key::Esc).type("t");
  EXPECT_EQ(walk(), WalkEnd::abandoned);
  close();
  EXPECT_EQ(flags(kUnit1, "21", 1), "1");
  EXPECT_EQ(flags(kUnit2, "21", 1), "1");
  EXPECT_NE(batch()[0].find("|1||95"), std::string::npos) << batch()[0];
}

// The grid stays drawn while the action pop-up asks; the column totals come under the failing
// pass's line, never on it.
TEST_F(FailingTotal, TheGridStaysUnderThePopupAndTheTotalsTakeTheirOwnLines) {
  std::string atPopup;
  screen::KeyTrap look(term_, key::F10, [&] { atPopup = term_.screenText(); });
  term_.press(key::Esc).press(key::F10).type("I").press(key::Esc);  // totals, then the grid again
  EXPECT_EQ(walk(), WalkEnd::done) << seen();
  close();
  EXPECT_NE(atPopup.find("Abandon corelatie"), std::string::npos) << atPopup;
  EXPECT_NE(atPopup.find("Iesire:ESC"), std::string::npos) << atPopup;
  EXPECT_NE(atPopup.find("510201"), std::string::npos) << atPopup;
  bool totals = false;
  for (const std::string& picture : term_.history()) {
    std::istringstream in(picture);
    for (std::string line; std::getline(in, line);)
      if (line.find("Total col.  V1") != std::string::npos) {
        totals = true;
        EXPECT_EQ(line.find("100,00"), std::string::npos) << line;
      }
  }
  EXPECT_TRUE(totals) << seen();
  EXPECT_EQ(flags(kUnit1, "21", 1), "");
}

TEST_F(Verify, GridRefusesAProtectedColumnOfTheRowsOwnForm) {
  nomcol_[0][2] = "b";  // column 1 of form 20 protected; form 21 stays open
  cor("21", 1, "v[1]=v[2]", 6, {{"20", "01", "0702"}, kPart1});
  row("1", "0000000001", "20", "01", "0702", {"100"});
  row("1", "0000000001", "21", "02", "510201", {"90"});
  flag(kUnit1, "21", 1, {1});
  open();
  term_.press(key::Right, 3).type("90").press(key::Enter).press(key::Enter).press(key::Esc);  // refused
  term_.press(key::Esc).type("c");
  walk();
  close();
  EXPECT_TRUE(term_.showed("Coloana protejata: nu se corecteaza"));
  EXPECT_NE(batch()[0].find("|0||100"), std::string::npos) << batch()[0];
  EXPECT_EQ(flags(kUnit1, "21", 1), "1");
}

TEST_F(Verify, HorizontalCorrelationHasOneGridRow) {
  cor("21", 1, "v[1]=v[2]+v[3]", 6, {{"21", "01", "5102", 1}, {"21", "01", "5102", 2}, {"21", "01", "5102", 3}});
  row("1", "0000000001", "21", "01", "5102", {"10", "4", "5"});
  flag(kUnit1, "21", 1, {1});
  open();
  // "Introducere totaluri ": 4 + 5 into column 1, Esc, then it holds.
  term_.press(key::Esc).type("I").press(key::Esc);
  walk();
  close();
  EXPECT_TRUE(term_.showed("Total col.  V1               9,00")) << seen();
  EXPECT_EQ(flags(kUnit1, "21", 1), "");
  EXPECT_NE(batch()[0].find("|1||9.00|4.00|5.00"), std::string::npos) << batch()[0];
}

}  // namespace
}  // namespace kempa::verification::test
