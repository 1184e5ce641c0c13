// The header and page layouts: the lists of each family, the creation bars by role, the code
// prompt and the designer on a layout under the data path.
#include <sys/wait.h>
#include <unistd.h>

#include "checklist_fixture.h"
#include "platform/base/error.h"
#include "platform/report/layout.h"
#include "reports/definitions/checklists.h"
#include "testkit/other_station.h"

namespace kempa::definitions::test {

namespace {

class Anc : public CheckListFixture {
 protected:
  void layout(const std::string& name) {
    report::saveLayout(run_.dataDir(), report::skeleton(name));
  }
};

TEST_F(Anc, OtherRolesSeeTheListsAndCannotChooseTheCreationBars) {
  layout("ANT001");
  layout("ANT007");
  run_.parol = Role::general_user;
  term_.press(key::ch('c')).press(key::ch('r'));  // closed bars: nothing happens
  term_.press(key::ch('a')).press(key::Esc);
  term_.press(key::ch('f')).press(key::Esc);       // no page layout: an empty list
  term_.press(key::ch('I'));
  anc(run_);
  EXPECT_TRUE(term_.showed("Capete si antete pentru situatii de iesire"));
  EXPECT_TRUE(term_.showed("ANT001"));
  EXPECT_TRUE(term_.showed("ANT007"));
  EXPECT_TRUE(term_.showed("ANTETE"));
  EXPECT_TRUE(term_.showed("CAPETE"));
  EXPECT_TRUE(term_.showed("Iesire <Esc>"));
  EXPECT_FALSE(term_.showed("Tastati cod antet:"));
  EXPECT_FALSE(term_.showed("Tastati cod cap :"));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Anc, InNetworkModeTheCodeMakesTheLayoutUnderTheDataPath) {
  networkMode();
  make("l14x", {{"1"}});
  make("l50", {});
  term_.press(key::ch('c')).type("12").press(key::Enter).press(key::Enter);  // two digits: refused
  term_.press(key::Esc);                                                      // back to the menu
  term_.press(key::ch('c')).type("123").press(key::Enter).press(key::F10).pause(std::chrono::seconds(5));
  term_.press(key::ch('I'));
  anc(run_);
  EXPECT_TRUE(term_.showed("Codul are 3 cifre"));
  EXPECT_TRUE(term_.showed("Macheta ANT123"));
  EXPECT_TRUE(std::filesystem::exists(data_ / "ant123.lay"));
  EXPECT_FALSE(std::filesystem::exists(work_ / "ant123.lay"));
  EXPECT_FALSE(std::filesystem::exists(data_ / "ant12.lay"));
  EXPECT_FALSE(std::filesystem::exists(data_ / "ant.lay"));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Anc, ThePageDesignerOffersTheFieldsOfL50AndTheRunValues) {
  term_.press(key::ch('r')).type("001").press(key::Enter).press(key::F2).press(key::End);
  term_.press(key::Esc).press(key::Esc).press(key::ch('I'));
  anc(run_);
  EXPECT_TRUE(term_.showed("Macheta CAP001"));
  EXPECT_TRUE(term_.showed("texti"));
  EXPECT_TRUE(term_.showed("want"));
}

TEST_F(Anc, ALayoutSavedWhileAnotherProcessLoadsItIsReadOldOrNewWhole) {
  layout("CAP005");
  report::Layout wide = report::skeleton("CAP005", 132);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {  // the designer of another station saves again and again
    for (int i = 0; i < 300; ++i) report::saveLayout(run_.dataDir(), i % 2 ? wide : report::skeleton("CAP005"));
    _exit(0);
  }
  int bad = 0;
  for (int i = 0; i < 300; ++i) {
    try {
      report::Layout l = report::loadLayout(run_.dataDir(), "CAP005");
      if (l.width != 80 && l.width != 132) ++bad;
    } catch (const Error&) {
      ++bad;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(status, 0);
}

TEST_F(Anc, TheDesignTablesHeldElsewhereAreToldAndTheModuleReturns) {
  kempa::test::OtherStation other(run_.local("l50"), kempa::test::OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  term_.press(key::Enter);  // the EROARE window
  anc(run_);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(run_.varer, 1);
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace

}  // namespace kempa::definitions::test
