// The selection screen through the scripted terminal: passes, the messages of a missing choice,
// and `sel` and `sel_bnr` on the demo's own tables.
#include <gtest/gtest.h>

#include "fixture.h"
#include "testkit/tables.h"
#include "reports/definitions/definitions.h"

namespace kempa::definitions::test {
namespace {

class Sel : public Definitions {
 protected:
  // Every table the selection reads, with the demo's rows.
  void demo() {
    install::Catalogue all = install::systemCatalogue();
    for (const char* n : {"pasdef", "paspar", "lucrare", "unitsel", "untforin", "nomind", "l11x"})
      kempa::test::makeTable(run_.dataDir() / (std::string(n) + ".dbf"), *all.find(n), all.find(n)->demo);
  }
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
  demo();
  choose(false);
  runAndLeave();
  sel(run_);
  EXPECT_TRUE(term_.showed("S-au selectat: lucrarea=01/Situatii lunare grupul titulari=**/Toti titularii"));
  EXPECT_TRUE(term_.showed("SFIRSIT selectare"));
  EXPECT_EQ(l11(), (std::vector<std::string>{
                       kSit1 + "1|20|01|0702|01|01|1000.00|0702", kSit1 + "1|20|01|0702|01|02|500.00|0702",
                       kSit1 + "2|20|01|0702|01|01|2000.00|0702", kSit1 + "2|20|01|1102|01|01|300.50|1102",
                       kSit1 + "2|20|01|1102|01|02|300.50|1102", kSit1 + "3|20|01|0702|01|01|3000.00|0702",
                       kSit1 + "3|20|01|0702|01|02|500.00|0702", kSit2 + "14221306|21|01|5101|01|01|700.00|5101",
                       kSit2 + "14335122|21|01|5101|01|01|250.00|5101",
                       kSit2 + "14221306|21|10|510120|01|01|400.00|* 10510120"}));

  choose(true);
  runAndLeave();
  sel(run_);
  EXPECT_TRUE(term_.showed("grupul titulari=01/Ministere secto"));
  EXPECT_EQ(l11(), (std::vector<std::string>{kSit2 + "14221306|21|01|5101|01|01|700.00|5101",
                                             kSit2 + "14335122|21|01|5101|01|01|250.00|5101",
                                             kSit2 + "14221306|21|10|510120|01|01|400.00|* 10510120"}));
}

TEST_F(Sel, SelBnrWritesTheZeroAmountsToo) {
  demo();
  choose(false);
  runAndLeave();
  sel_bnr(run_);
  std::vector<std::string> rows = l11();
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[3], kSit1 + "2|20|01|0702|01|02|0.00|0702");
  EXPECT_EQ(rows[10], kSit2 + "14375267|21|01|5101|01|01|0.00|5101");
}

TEST_F(Sel, EscInTheFirstPassLeavesL11EmptyAndInALaterPassKeepsTheRows) {
  demo();
  term_.press(key::Esc);
  sel(run_);
  EXPECT_TRUE(l11().empty());

  choose(false);
  term_.press(key::Enter).press(key::Enter);  // SELECTARE date, SFIRSIT
  term_.press(key::Enter).press(key::Enter);  // again: every row twice
  term_.press(key::Esc);                      // a new pass
  term_.press(key::Esc);                      // ends the module
  sel(run_);
  EXPECT_EQ(l11().size(), 20u);
}

TEST_F(Sel, AMissingWorkOrGroupIsToldAndANewPassBegins) {
  demo();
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
  demo();
  std::filesystem::remove(run_.local("l11x.dbf"));
  term_.press(key::Enter);
  sel(run_);
  EXPECT_TRUE(term_.showed("l11x"));
  EXPECT_EQ(run_.varer, 1);
}

TEST_F(Sel, F1ShowsTheHelpPage) {
  demo();
  term_.press(key::F1).press(key::Enter).press(key::Esc);
  sel(run_);
  EXPECT_TRUE(term_.showed("Explicatii "));
  EXPECT_TRUE(term_.showed("Tastati Enter!"));
}

}  // namespace
}  // namespace kempa::definitions::test
