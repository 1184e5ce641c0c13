// The frame proven on the form maintainer (the form shape, the locked add with "corect d/n",
// the pick-list modify and delete, a form's columns deleted with it) and on the column
// maintainer (its add, its grid, its delete).
#include <gtest/gtest.h>

#include "fixture.h"
#include "reference/reference.h"

namespace kempa::reference::test {
namespace {

class Forms : public Maintainers {
 protected:
  void SetUp() override {
    make("nomform", {{"01", "v", "Bilant", "Bilantul"}, {"20", "v", "Venituri", "Venituri lung"},
                     {"21", "v", "Cheltuieli", "Cheltuieli lung"}});
    make("nomcol", {{"20", "01", "n", "Prevederi", ""}, {"20", "02", "b", "Incasari", ""},
                    {"21", "01", "n", "Credite", ""}});
  }
};

TEST_F(Forms, AddsAFormAfterCorect) {
  // "0A" lies between "00" and "99" as text; the type list preset on "validare" gives "v".
  term_.press(key::ch('a')).line("0A").press(key::Down).press(key::Enter);
  term_.line("Anexa").press(key::Enter, 3).press(key::ch('d'));
  term_.press(key::ch('I'));
  actfrm(run_);
  EXPECT_EQ(rows("nomform").back(), "0A|e|Anexa|");
}

TEST_F(Forms, RefusesACodeOutsideTheRangeAndStoresNothingOnN) {
  std::string before = bytes("nomform");
  term_.press(key::ch('a')).type("A0").press(key::Enter, 2);  // refused: back in the field
  term_.press(key::Home).line("05").press(key::Enter).line("Fonduri").press(key::Enter, 3);
  term_.press(key::ch('n'));
  term_.press(key::ch('a')).line("20").press(key::Enter);  // dublura 20
  term_.press(key::ch('I'));
  actfrm(run_);
  EXPECT_TRUE(term_.showed("Cod eronat: A0"));
  EXPECT_TRUE(term_.showed("corect d/n"));
  EXPECT_TRUE(term_.showed("dublura 20"));
  EXPECT_EQ(bytes("nomform"), before);
}

TEST_F(Forms, ModifiesThePickedForm) {
  term_.press(key::ch('m')).press(key::Down).press(key::Enter);  // form 20
  term_.press(key::Down, 2).press(key::Enter);                    // type "calcul"
  term_.line("Venituri 2").press(key::Enter, 3).press(key::Enter);
  term_.press(key::ch('I'));
  actfrm(run_);
  EXPECT_EQ(rows("nomform")[1], "20|c|Venituri 2|Venituri lung");
}

TEST_F(Forms, DeletingAFormDeletesItsColumns) {
  term_.press(key::ch('t')).press(key::Down).press(key::Enter).press(key::ch('d'));
  term_.press(key::ch('I'));
  actfrm(run_);
  EXPECT_EQ(rows("nomform"), (std::vector<std::string>{"01|v|Bilant|Bilantul", "21|v|Cheltuieli|Cheltuieli lung"}));
  EXPECT_EQ(rows("nomcol"), (std::vector<std::string>{"21|01|n|Credite|"}));
}

TEST_F(Forms, DeleteAnsweredNLeavesBothFilesAsTheyWere) {
  std::string forms = bytes("nomform"), cols = bytes("nomcol");
  term_.press(key::ch('t')).press(key::Down).press(key::Enter).press(key::ch('n'));
  term_.press(key::ch('I'));
  actfrm(run_);
  EXPECT_TRUE(term_.showed("Doriti stergerea ? d/n"));
  EXPECT_EQ(bytes("nomform"), forms);
  EXPECT_EQ(bytes("nomcol"), cols);
}

// Add, modify and delete of forms and columns are shown to every role and chosen only by the
// administrator; the view is open to all.
TEST_F(Forms, OnlyTheAdministratorEdits) {
  std::string forms = bytes("nomform");
  run_.parol = Role::general_user;
  term_.press(key::ch('a')).press(key::ch('m')).press(key::ch('t'));  // refused bars: nothing runs
  term_.press(key::ch('f')).press(key::Esc);                          // the view runs
  term_.press(key::ch('I'));
  actfrm(run_);
  EXPECT_TRUE(term_.showed("Formulare"));
  EXPECT_FALSE(term_.showed("Tip formular:"));
  EXPECT_EQ(bytes("nomform"), forms);
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Forms, F1ShowsTheHelpPage) {
  term_.press(key::F1).press(key::Enter).press(key::ch('I'));
  actfrm(run_);
  EXPECT_TRUE(term_.showed("Stergerea unui formular sterge si coloanele sale."));
}

class Columns : public Forms {};

TEST_F(Columns, AddsBlockedAndOpenColumnsAndRefusesADuplicate) {
  // form 20, column 03, "Neblocat"
  term_.press(key::ch('a')).press(key::Down).press(key::Enter).line("03");
  term_.press(key::Right).press(key::Enter).line("Total").press(key::Enter, 3).press(key::ch('d'));
  // form 21, column 02, "Blocat" (the preset)
  term_.press(key::ch('a')).press(key::Down, 2).press(key::Enter).line("02");
  term_.press(key::Enter).line("Plati").press(key::Enter, 3).press(key::Enter);
  // form 20, column 01 again
  term_.press(key::ch('a')).press(key::Down).press(key::Enter).line("01").press(key::Enter);
  term_.press(key::ch('I'));
  actcolds(run_);
  EXPECT_TRUE(term_.showed("dublura 20 Venituri 01"));
  auto r = rows("nomcol");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[3], "20|03|n|Total|");
  EXPECT_EQ(r[4], "21|02|b|Plati|");
}

// The column grid: the form and column cells take no typing; the other cells take anything,
// the protection cell included (capture treats every value but "b" as open).
TEST_F(Columns, GridProtectsTheKeyColumns) {
  struct Case {
    const char* name;
    std::vector<screen::Key> keys;  // inside the grid, from the first cell of the first row
    const char* firstRow;
  };
  const Case cases[] = {
      {"typing on the form cell changes nothing", {key::ch('9'), key::ch('9')}, "20|01|n|Prevederi|"},
      {"typing on the column cell changes nothing", {key::Tab, key::ch('7')}, "20|01|n|Prevederi|"},
      {"the protection cell takes any character", {key::Tab, key::Tab, key::ch('x'), key::Enter}, "20|01|x|Prevederi|"},
      {"the short name is rewritten", {key::Tab, key::Tab, key::Tab, key::ch('P'), key::ch('R'), key::Enter}, "20|01|n|PRevederi|"},
  };
  for (const Case& c : cases) {
    SetUp();
    screen::ScriptedTerminal t(clock_);
    run_.terminal = &t;
    t.press(key::ch('m'));
    for (auto k : c.keys) t.press(k);
    t.press(key::ctrl('w')).press(key::ch('I'));
    actcolds(run_);
    EXPECT_EQ(rows("nomcol")[0], c.firstRow) << c.name;
  }
  run_.terminal = &term_;
}

TEST_F(Columns, DeletesAPickedColumn) {
  term_.press(key::ch('t')).press(key::Down).press(key::Enter);  // form 20
  term_.press(key::Down).press(key::Enter).press(key::ch('d'));   // column 02
  term_.press(key::ch('t')).press(key::Enter).press(key::Esc);    // form 01 has no column
  term_.press(key::Enter);                                        // Coloana lipseste
  term_.press(key::ch('I'));
  actcolds(run_);
  EXPECT_TRUE(term_.showed("Coloana lipseste"));
  EXPECT_EQ(rows("nomcol"), (std::vector<std::string>{"20|01|n|Prevederi|", "21|01|n|Credite|"}));
}

}  // namespace
}  // namespace kempa::reference::test
