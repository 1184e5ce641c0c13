// The holder groups through the scripted terminal, and beside another workstation.
#include <gtest/gtest.h>

#include <memory>

#include "fixture.h"
#include "platform/screen/terminal.h"
#include "reports/definitions/definitions.h"
#include "testkit/other_station.h"

namespace kempa::definitions::test {
namespace {

using kempa::test::OtherStation;
namespace tb = kempa::table;

// Runs gru(run_) against keys queued beforehand in term_, then compares the rows left in unitsel
// and the texts that appeared. SetUp gives the tests one group, 08, and three nomopc entries to
// pick from; a test that needs other members calls make again before the run. The later tests put
// a second station on unitsel, and a KeyTrap changes or probes its hold at a chosen key of the
// script. The queued keys must match the prompts exactly, because one key too many or too few
// shifts the answers that follow.
class Gru : public Definitions {
 protected:
  void SetUp() override {
    // In codclas order: the sector-1 total, then two ministries.
    make("nomopc", {{"3", "1", "4221306", "10", "MINISTERUL FINANTELOR", "1", "MINISTERUL FINANTELOR"},
                    {"1", "1", "", "", "TOTAL SECTOR 1", "1", "TOTAL SECTOR 1"},
                    {"3", "1", "4335122", "11", "MINISTERUL EDUCATIEI", "1", "MINISTERUL EDUCATIEI"}});
    make("unitsel", {{"08", "Grupul opt", "3", "1", "4335122", "11"}});
  }
  // The pick list: `entry` taken after a move (0 the sector total, 1 and 2 the ministries).
  void pick(int entry) {
    // Entry 0 is already highlighted, so Down and Up count as a move without leaving it, and Esc
    // then takes it. Without that move Esc would take nothing.
    if (entry == 0) term_.press(key::Down).press(key::Up).press(key::Esc);
    else term_.press(key::Down, entry).press(key::Enter);
  }
};

// The name is typed for 07 only the first time; the second member of 07 and the one of 08 get
// theirs from the stored rows. Group 08 ends with the same ministry twice, so a repeated member is
// not refused.
TEST_F(Gru, AddsMembersWithTheNewGroupsNameAndAnExistingGroupsStoredName) {
  term_.press(key::ch('a'));
  term_.line("07").line("Grupul sapte");
  pick(1);
  term_.line("07");
  pick(0);                                // the sector total
  term_.line("07").press(key::Esc);       // Esc before a move: nothing
  term_.line("08");
  pick(2);
  term_.line("5a").press(key::Enter);     // refused code
  term_.press(key::Esc);
  term_.press(key::Esc).press(key::ch('I'));
  gru(run_);
  EXPECT_TRUE(term_.showed("Codul grupului se scrie cu cifre: 5a"));
  EXPECT_EQ(rows("unitsel"), (std::vector<std::string>{"08|Grupul opt|3|1|4335122|11",
                                                       "07|Grupul sapte|3|1|4221306|10",
                                                       "07|Grupul sapte|1|1||", "08|Grupul opt|3|1|4335122|11"}));
}

TEST_F(Gru, DeletingEveryMemberOneByOneRemovesTheGroupFromTheLists) {
  // The two rows of 08 stand apart with 09 between them, so the deletion has to reach beyond
  // adjacent records.
  make("unitsel", {{"08", "Grupul opt", "3", "1", "4335122", "11"}, {"09", "Noua", "1", "1", "", ""},
                   {"08", "Grupul opt", "3", "1", "4221306", "10"}});
  term_.press(key::ch('s')).line("08").press(key::ch('d')).press(key::ch('d')).press(key::Esc);
  term_.press(key::ch('c')).press(key::Enter);
  term_.press(key::ch('I'));
  gru(run_);
  EXPECT_EQ(rows("unitsel"), (std::vector<std::string>{"09|Noua|1|1||"}));
  EXPECT_TRUE(term_.showed(" Lista Codurilor de grup "));
  EXPECT_FALSE(term_.shows("Grupul opt"));
}

TEST_F(Gru, DeletesAWholeGroupOnlyAfterD) {
  make("unitsel", {{"08", "Grupul opt", "3", "1", "4335122", "11"}, {"09", "Noua", "1", "1", "", ""}});
  // The same steps answered with n leave 08 in place, while d on the next line removes 09.
  term_.press(key::ch('t')).press(key::Enter).line("08").press(key::ch('n'));
  term_.press(key::ch('t')).press(key::Enter).line("09").press(key::ch('d'));
  term_.press(key::ch('I'));
  gru(run_);
  EXPECT_TRUE(term_.showed("Afisati grupul in prealabil"));
  EXPECT_EQ(rows("unitsel"), (std::vector<std::string>{"08|Grupul opt|3|1|4335122|11"}));
}

TEST_F(Gru, TheMemberListIsPagedBySixteenLines) {
  std::vector<install::Row> many;
  // Twenty lines make one full page of sixteen and a second of four.
  for (int i = 0; i < 20; ++i) many.push_back({"08", "Grupul opt", "3", "1", "4335122", "11"});
  make("unitsel", many);
  term_.press(key::ch('u')).line("08").press(key::Enter).press(key::Enter).press(key::Esc);
  term_.press(key::ch('I'));
  gru(run_);
  EXPECT_TRUE(term_.showed("Tastati ENTER "));
  EXPECT_EQ(term_.pending(), 0u);
}

// Answering n drops the first append. The next 07 is given no name by the script, yet its row
// carries "Grupul sapte", so the typed name outlives the refusal.
TEST_F(Gru, AnAppendRefusedUnderTheOtherStationsLockAsksAgain) {
  auto other = std::make_unique<OtherStation>(file("unitsel"), OtherStation::Does::lockTable);
  ASSERT_TRUE(other->holding());
  // The holder is a unique_ptr so that it can be destroyed in mid-run, between the refusal and the
  // answer d.
  screen::KeyTrap release(term_, key::F9, [&] { other.reset(); });
  term_.press(key::ch('a')).line("07").line("Grupul sapte");
  pick(1);
  term_.press(key::ch('n'));                    // nothing stored
  term_.line("07");
  pick(2);
  term_.press(key::F9).press(key::ch('d'));     // released meanwhile: stored
  term_.press(key::Esc).press(key::ch('I'));
  gru(run_);
  EXPECT_TRUE(term_.showed("Fisier blocat de alta statie"));
  EXPECT_EQ(rows("unitsel"), (std::vector<std::string>{"08|Grupul opt|3|1|4335122|11",
                                                       "07|Grupul sapte|3|1|4335122|11"}));
}

// Both ways of deleting, by member and by whole group, are tried against a table that is merely
// open in shared mode elsewhere.
TEST_F(Gru, ADeletionIsRefusedWhileTheOtherStationHasTheTableOpen) {
  OtherStation other(file("unitsel"), OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  term_.press(key::ch('s')).press(key::Enter, 2);
  term_.press(key::ch('t')).press(key::Enter, 2);
  term_.press(key::ch('I'));
  gru(run_);
  EXPECT_TRUE(term_.showed("Stergere neefectuata"));
  EXPECT_EQ(rows("unitsel"), (std::vector<std::string>{"08|Grupul opt|3|1|4335122|11"}));
}

// Whether another workstation could open the table shared now.
bool openableElsewhere(const std::filesystem::path& file) {
  // The open is tried in a child process, and a result of 0 means it succeeded.
  return kempa::test::inChild([&] { tb::Table::open(file); }) == 0;
}

TEST_F(Gru, TheOtherStationCannotOpenTheTableDuringADeletionAndCanAtOnceAfterEsc) {
  // Both flags start at the opposite of the expected value, so a probe that never ran fails the
  // test.
  bool during = true, after = false;
  screen::KeyTrap probeDuring(term_, key::F9, [&] { during = openableElsewhere(file("unitsel")); });
  screen::KeyTrap probeAfter(term_, key::F10, [&] { after = openableElsewhere(file("unitsel")); });
  term_.press(key::ch('t')).press(key::F9).press(key::Enter).press(key::Esc);  // Esc at the group code
  term_.press(key::F10).press(key::ch('I'));
  gru(run_);
  EXPECT_FALSE(during);
  EXPECT_TRUE(after);
}

TEST_F(Gru, ATableThatCannotBeOpenedSharedAgainEndsTheModule) {
  // The other station takes the table alone as soon as the deletion releases it.
  std::unique_ptr<OtherStation> other;
  screen::KeyTrap grab(term_, key::F9, [&] {
    other = std::make_unique<OtherStation>(file("unitsel"), OtherStation::Does::openExclusive);
  });
  term_.press(key::ch('t')).press(key::Enter).press(key::F9);
  term_.press(key::Esc);
  term_.press(key::Enter);  // the handler's window; no menu follows
  gru(run_);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::definitions::test
