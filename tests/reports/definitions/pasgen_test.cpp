// The bulk maintenance through the scripted terminal: OB, SP and the change of CAP and ANT.
#include <gtest/gtest.h>

#include "fixture.h"
#include "reports/definitions/definitions.h"
#include "reports/definitions/parel.h"

namespace kempa::definitions::test {
namespace {

// Drives `pasgen` end to end through a scripted terminal: a test queues the whole dialog first,
// then calls `pasgen`, which takes the keys, and afterwards reads back the tables and the messages
// shown. The tests of OB and SP follow `parel`, a run of six-character groups holding column,
// position and line, two characters each. The M tests follow the second and third fields of
// `pasdef` in the same way. The last test needs no terminal and compares the menus under two
// roles. A script ends with `I`, which leaves the module, so keys added after it would belong to
// the next run.
class Pasgen : public Definitions {
 protected:
  void SetUp() override {
    make("pasdef", {{"0001", "001", "002", "Prima"}, {"0002", "003", "004", "Doua"}});
    make("paspar", {{"0001", "20", "01", "5101", "11", "010403020403"},
                    {"0001", "20", "01", "5102", "11", "010805"},
                    {"0001", "20", "01", "5103", "11", ""},
                    {"0002", "20", "01", "5101", "11", "010101"}});
    make("lucrare", {{"01", "Unu", "0002"}, {"01", "Unu", "0001"}});
  }
  // Works because `parel` is the last field of a joined row; an empty run gives an empty string.
  std::string parelOf(size_t row) {
    std::string r = rows("paspar")[row];
    return r.substr(r.rfind('|') + 1);
  }
  // Esc closes the list of columns and `d` accepts it, so a test that needs another ending must
  // type its list itself.
  void columns(const std::vector<std::string>& cols) {
    for (const auto& c : cols) term_.line(c);
    term_.press(key::Esc).press(key::ch('d'));
  }
};

TEST_F(Pasgen, ObKeepsEachRowsLineAndSpItsPosition) {
  term_.press(key::ch('O')).press(key::ch('s')).line("0001");
  columns({"05", "07", "09"});
  term_.press(key::Enter);  // one row without groups
  term_.press(key::ch('I'));
  pasgen(run_);
  EXPECT_EQ(parelOf(0), "050103070203090303");
  EXPECT_EQ(parelOf(1), "050105070205090305");
  EXPECT_EQ(parelOf(2), "");
  EXPECT_EQ(parelOf(3), "010101");
  EXPECT_TRUE(term_.showed("Rinduri fara grupe, neschimbate: 1"));
  EXPECT_TRUE(term_.showed("Situatia:0001"));

  term_.press(key::ch('S')).press(key::ch('l')).line("01");
  // The `n` discards 05 and 06, so the list typed next must stand alone in the result.
  term_.line("05").line("06").press(key::Esc).press(key::ch('n'));  // starts the list again
  columns({"05", "07", "09"});
  term_.press(key::Enter);
  term_.press(key::ch('I'));
  pasgen(run_);
  EXPECT_EQ(parelOf(0), "050101070102090103");
  EXPECT_EQ(parelOf(1), "050101070102090103");
  EXPECT_EQ(parelOf(3), "050101070102090103");
  EXPECT_TRUE(term_.showed("Situatia: 0002"));
}

TEST_F(Pasgen, SpPutsEveryAmountAtThePositionOfTheFirstGroup) {
  term_.press(key::ch('S')).press(key::ch('s')).line("0001");
  columns({"05", "07", "09"});
  term_.press(key::Enter);
  term_.press(key::ch('I'));
  pasgen(run_);
  // SP is the mirror of OB: position 04 of the first old group is repeated and the lines are
  // numbered, giving 050401, 070402, 090403.
  EXPECT_EQ(parelOf(0), "050401070402090403");
  EXPECT_EQ(parelOf(1), "050801070802090803");
  EXPECT_TRUE(term_.showed("Situatia: 0001"));
}

TEST_F(Pasgen, TwentyColumnsFillTheField) {
  term_.press(key::ch('O')).press(key::ch('s')).line("0002");
  for (int k = 0; k < 20; ++k) {
    // There are fifteen columns, so the list wraps: k = 14 types 15, k = 15 types 01 and k = 19
    // types 05.
    int c = k % 15 + 1;
    term_.line((c < 10 ? "0" : "") + std::to_string(c));
    if (k == 17) term_.press(key::Enter);  // the screen lines are used up: a key goes on
  }
  term_.press(key::ch('d'));  // the list ended by itself
  term_.press(key::ch('I'));
  pasgen(run_);
  std::string p = parelOf(3);
  EXPECT_EQ(p.size(), 120u);
  EXPECT_EQ(readRun(p).size(), 20u);
  EXPECT_EQ(readRun(p)[19], (Group{"05", "20", "01"}));
}

TEST_F(Pasgen, CapAloneKeepsEveryAntet) {
  term_.press(key::ch('M')).press(key::ch('l')).line("01");
  // The first prompt belongs to the third field of `pasdef` and the second to the second field.
  // Enter alone leaves a field as it was, so 002 and 004 stay while both situations of the work
  // get 009.
  term_.press(key::Enter).line("009").press(key::ch('d'));
  term_.press(key::ch('M')).press(key::ch('l')).line("07").press(key::Enter);  // Lucrare nedefinita
  term_.press(key::ch('M')).press(key::ch('s')).line("0009").press(key::Enter);  // Situatie nedefinita
  term_.press(key::ch('I'));
  pasgen(run_);
  EXPECT_EQ(rows("pasdef"), (std::vector<std::string>{"0001|009|002|Prima", "0002|009|004|Doua"}));
  EXPECT_TRUE(term_.showed("Lucrare nedefinita"));
  EXPECT_TRUE(term_.showed("Situatie nedefinita"));
}

TEST_F(Pasgen, WorkCodesAreSoughtAsTyped) {
  make("lucrare", {{"5", "Cinci", "0002"}, {"05", "Zero cinci", "0001"}});
  // The code is not filled with a leading zero: `5 ` reaches situation 0002 only, and work 05 with
  // situation 0001 must stay untouched.
  term_.press(key::ch('M')).press(key::ch('l')).line("5 ");
  term_.line("777").line("").press(key::ch('d'));
  term_.press(key::ch('I'));
  pasgen(run_);
  EXPECT_EQ(rows("pasdef"), (std::vector<std::string>{"0001|001|002|Prima", "0002|003|777|Doua"}));
}

TEST(Menus, RoleRules) {
  struct Case {
    std::vector<reference::MenuItem> menu;
    std::string adminOnly;  // the hot letters of the bars only the administrator may choose
    std::string everyRole;
  } cases[] = {
      {pasdbMenu(), "ast", "olI"},
      {lucmMenu(), "ams", "lnI"},
      {fMenu(), "OSM", "I"},
  };
  kempa::Run admin, general;
  admin.parol = Role::administrator;
  general.parol = Role::general_user;
  for (const auto& c : cases) {
    // The letters are gathered in menu order, so the comparisons below check the order of the bars
    // as well as the choice.
    std::string a, e;
    for (const auto& item : c.menu) {
      if (reference::choosable(item, admin)) a += item.hot;
      if (reference::choosable(item, general)) e += item.hot;
    }
    std::string bars;
    for (const auto& item : c.menu)
      if (item.kind == reference::MenuItem::Kind::bar) bars += item.hot;
    // An item that is not a bar must not be choosable even for the administrator, or its letter
    // would appear in `a` alone.
    EXPECT_EQ(a, bars);
    EXPECT_EQ(e, c.everyRole);
    for (char h : c.adminOnly) EXPECT_EQ(e.find(h), std::string::npos) << h;
  }
  // Bar 13 of `pasdb` is shown and never chosen.
  EXPECT_EQ(pasdbMenu()[12].text, "toate sit. ");
  EXPECT_FALSE(reference::choosable(pasdbMenu()[12], admin));
  EXPECT_EQ(pasdbMenu().size(), 18u);
}

}  // namespace
}  // namespace kempa::definitions::test
