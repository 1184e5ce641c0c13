// The selection screen through the scripted terminal: passes, the messages of a missing choice,
// and `sel` and `sel_bnr` on the demo's own tables.
#include <gtest/gtest.h>

#include "fixture.h"
#include "reports/definitions/definitions.h"

namespace kempa::definitions::test {
namespace {

class Sel : public Definitions {
 protected:
  // Takes the first work of the list (a move, then back) and all holders or the first group.
  void choose(bool group, int work = 0) {
    term_.press(key::Down).press(key::Up).press(key::Down, work).press(key::Esc);
    if (group) term_.press(key::Down).press(key::Enter).press(key::Down).press(key::Up).press(key::Esc);
    else term_.press(key::Enter);
  }
  void runAndLeave() { term_.press(key::Enter).press(key::Enter).press(key::Right).press(key::Enter); }
};

const std::string kSit1 = "0001|001|001|", kSit2 = "0002|001|001|";

TEST_F(Sel, RunsWorkOneForAllHoldersAndForGroupOneOnTheDemo) {
  installDemo();
  choose(false);
  runAndLeave();
  sel(run_);
  EXPECT_TRUE(term_.showed("S-au selectat: lucrarea=01/Situatii lunare grupul titulari=**/Toti titularii"));
  EXPECT_TRUE(term_.showed("SFIRSIT selectare"));
  const std::vector<std::string> sit2 = {
      kSit2 + "14221306|21|01|5101|01|01|3500000.00|5101", kSit2 + "14221306|21|01|5102|01|01|1250000.00|5102",
      kSit2 + "14221306|21|01|6510|01|01|50000.00|6510",
      kSit2 + "14221306|21|09|510201|01|01|1250000.00|5102000001",
      kSit2 + "14221306|21|10|510210|01|01|900000.00|5102000010",
      kSit2 + "14221306|21|10|510220|01|01|350000.00|5102000020"};
  std::vector<std::string> all;
  for (const char* s : {"1", "2", "3"}) {
    bool three = std::string(s) == "3";
    all.push_back(kSit1 + s + "|20|01|0702|01|01|" + (three ? "300000.00" : "150000.00") + "|0702");
    all.push_back(kSit1 + s + "|20|01|0702|01|02|" + (three ? "324000.00" : "162000.00") + "|0702");
    all.push_back(kSit1 + s + "|20|01|1102|01|01|" + (three ? "4800000.00" : "2400000.00") + "|1102");
    all.push_back(kSit1 + s + "|20|01|1102|01|02|" + (three ? "4800000.00" : "2400000.00") + "|1102");
  }
  all.insert(all.end(), sit2.begin(), sit2.end());
  EXPECT_EQ(l11(), all);

  choose(true);
  runAndLeave();
  sel(run_);
  EXPECT_TRUE(term_.showed("grupul titulari=01/Ministere secto"));
  // The three rows of situation 0001 differ only by their sector: a member takes its rows once
  // for each.
  std::vector<std::string> group;
  for (int i = 0; i < 3; ++i)
    for (const char* r : {"0702|01|01|150000.00|0702", "0702|01|02|162000.00|0702", "1102|01|01|2400000.00|1102",
                          "1102|01|02|2400000.00|1102"})
      group.push_back(kSit1 + "14221306|20|01|" + r);
  group.insert(group.end(), sit2.begin(), sit2.end());
  EXPECT_EQ(l11(), group);
}

TEST_F(Sel, SelBnrWritesTheZeroAmountsToo) {
  installDemo();
  choose(false);
  runAndLeave();
  sel_bnr(run_);
  std::vector<std::string> rows = l11();
  ASSERT_EQ(rows.size(), 22u);
  EXPECT_EQ(rows[14], kSit2 + "14221306|21|01|6502|01|01|0.00|6502");
  EXPECT_EQ(rows[20], kSit2 + "14221306|21|10|510285|01|01|0.00|5102000085");
  EXPECT_EQ(rows[21], kSit2 + "14221306|21|10|650251|01|01|0.00|6502000051");
}

TEST_F(Sel, EscInTheFirstPassLeavesL11EmptyAndInALaterPassKeepsTheRows) {
  installDemo();
  term_.press(key::Esc);
  sel(run_);
  EXPECT_TRUE(l11().empty());

  choose(false);
  term_.press(key::Enter).press(key::Enter);  // SELECTARE date, SFIRSIT
  term_.press(key::Enter).press(key::Enter);  // again: every row twice
  term_.press(key::Esc);                      // a new pass
  term_.press(key::Esc);                      // ends the module
  sel(run_);
  EXPECT_EQ(l11().size(), 36u);
}

TEST_F(Sel, AMissingWorkOrGroupIsToldAndANewPassBegins) {
  installDemo();
  term_.press(key::Tab).press(key::Enter);  // no work taken, all holders
  term_.press(key::Enter);                  // tastati ENTER
  term_.press(key::Down).press(key::Esc).press(key::Down).press(key::Enter).press(key::Esc);  // no group
  term_.press(key::Enter);
  term_.press(key::Esc);
  sel(run_);
  EXPECT_TRUE(term_.showed("nu s-a selectat lucrarea "));
  EXPECT_TRUE(term_.showed("nu s-a selectat grupul de titulari "));
  EXPECT_TRUE(l11().empty());
}

TEST_F(Sel, AMissingTemplateIsNamedByTheHandlerAndTheModuleReturns) {
  installDemo();
  std::filesystem::remove(run_.local("l11x.dbf"));
  term_.press(key::Enter);
  sel(run_);
  EXPECT_TRUE(term_.showed("l11x"));
  EXPECT_EQ(run_.varer, 1);
}

TEST_F(Sel, F1ShowsTheHelpPage) {
  installDemo();
  term_.press(key::F1).press(key::Enter).press(key::Esc);
  sel(run_);
  EXPECT_TRUE(term_.showed("Explicatii "));
  EXPECT_TRUE(term_.showed("Tastati Enter!"));
}

}  // namespace
}  // namespace kempa::definitions::test
