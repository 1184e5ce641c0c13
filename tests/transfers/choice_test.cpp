// The choice dialog with two groups of buttons, as the attach chains ask a budget type and a
// period: each group left by Esc in turn, Tab and BackTab between them, the exit button ending
// the dialog at once, the letters the question takes.
#include <gtest/gtest.h>

#include "fixture.h"
#include "transfers/choice.h"

namespace kempa::transfers::test {
namespace {

ChoiceDialog twoGroups(std::string letters = "dDnN") {
  ChoiceDialog d;
  d.title = "ALEGERE TIP BUGET - TRIM./AN - TOTI TIT.";
  d.hint = "Dupa alege tastati ESC";
  d.groups = {{{"JUDETE", "MINISTERE", "IESIRE"}, 10}, {{"TRIM", "AN"}, 30}};
  d.exitButton = 2;
  d.letters = std::move(letters);
  return d;
}

class Choice : public Transfers {};

TEST_F(Choice, TwoGroupsGiveOneButtonEachAndTheExitButtonEndsAtOnce) {
  struct Case {
    const char* name;
    std::function<void(screen::ScriptedTerminal&)> keys;
    std::optional<std::vector<int>> chosen;
    const char* letters = "dDnN";
  };
  const Case cases[] = {
      {"both first", [](auto& t) { t.press(key::Esc, 2).type("d"); }, std::vector<int>{0, 0}},
      {"MINISTERE, AN",
       [](auto& t) {
         t.press(key::Down).press(key::Enter).press(key::Esc);
         t.press(key::Down).press(key::Enter).press(key::Esc).type("D");
       },
       std::vector<int>{1, 1}},
      {"Tab to the periods, BackTab back, IESIRE",
       [](auto& t) {
         t.press(key::Tab).press(key::Down).press(key::Enter);
         t.press(key::BackTab).press(key::Up).press(key::Enter).press(key::Esc);
       },
       std::nullopt},
      {"n asks both groups again from their first buttons",
       [](auto& t) {
         t.press(key::Down).press(key::Enter).press(key::Esc);
         t.press(key::Down).press(key::Enter).press(key::Esc).type("n");
         t.press(key::Esc, 2).type("d");
       },
       std::vector<int>{0, 0}},
      {"capitals refused where the question takes small letters",
       [](auto& t) { t.press(key::Esc, 2).type("D").type("d"); }, std::vector<int>{0, 0}, "dn"},
  };
  for (const Case& c : cases) {
    c.keys(term_);
    EXPECT_EQ(choose(run_, twoGroups(c.letters)), c.chosen) << c.name;
    EXPECT_EQ(term_.pending(), 0u) << c.name;
  }
  EXPECT_TRUE(term_.showed("ALEGERE TIP BUGET - TRIM./AN - TOTI TIT."));
}

}  // namespace
}  // namespace kempa::transfers::test
