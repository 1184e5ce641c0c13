// Pop-up menus of bars and the bar menu of pads.
#include <gtest/gtest.h>

#include "platform/screen/barmenu.h"
#include "platform/screen/menu.h"
#include "platform/screen/scripted_terminal.h"

namespace kempa::screen {
namespace {

class MenuTest : public ::testing::Test {
 protected:
  // A menu shaped like a main menu: a choice, a separator, two bars sharing "O", a bar that a
  // condition closes, the exit.
  void build(PopupMenu& m) {
    a_ = m.add(Bar::choice("-A. nomenclatoare", 'A'));
    sep_ = m.add(Bar::separator(std::string(20, '=')));
    o1_ = m.add(Bar::choice("-O. Editari BUGETE PE SECTIUNI", 'O'));
    o2_ = m.add(Bar::choice("-O. Editari FORMULARE 01,02,25", 'O'));
    p_ = m.add(Bar::choice("-P. afisare indicatori,titulari", 'P', [this] { return !open_; }));
    exit_ = m.add(Bar::choice("  Iesire", 's'));
  }
  ManualClock clock_;
  ScriptedTerminal t_{clock_};
  bool open_ = false;
  int a_, sep_, o1_, o2_, p_, exit_;
};

TEST_F(MenuTest, ArrowsAndEnterChooseAndTheMenuIsHiddenAfterwards) {
  PopupMenu m(t_, 2, 10, "-------KEMPA mono--------");
  build(m);
  t_.press(key::Down).press(key::Enter);
  EXPECT_EQ(m.choose(), o1_);  // the separator is passed over
  EXPECT_TRUE(t_.showed("-------KEMPA mono--------"));
  EXPECT_FALSE(t_.shows("nomenclatoare"));
  // The next showing starts on the bar chosen last.
  t_.press(key::Down).press(key::Enter);
  EXPECT_EQ(m.choose(), o2_);
}

TEST_F(MenuTest, UpFromTheFirstBarWrapsToTheLast) {
  PopupMenu m(t_, 2, 10);
  build(m);
  t_.press(key::Up).press(key::Enter);
  EXPECT_EQ(m.choose(), exit_);
}

TEST_F(MenuTest, HotLettersChooseAndSharedLettersReachEveryBar) {
  PopupMenu m(t_, 2, 10);
  build(m);
  t_.press(key::ch('s'));
  EXPECT_EQ(m.choose(), exit_);
  t_.press(key::ch('a'));  // either case
  EXPECT_EQ(m.choose(), a_);
  // "O" is shared: each press moves to the next bar with it, Enter chooses.
  t_.press(key::ch('O')).press(key::Enter);
  EXPECT_EQ(m.choose(), o1_);
  t_.press(key::ch('o')).press(key::Enter);
  EXPECT_EQ(m.choose(), o2_);
  t_.press(key::ch('o')).press(key::ch('o')).press(key::Enter);
  EXPECT_EQ(m.choose(), o2_);
}

TEST_F(MenuTest, SkippedBarsAreShownButCannotBeChosenAndAreJudgedAtEachShowing) {
  PopupMenu m(t_, 2, 10);
  build(m);
  // Closed: its hot letter does nothing and the arrows pass over it.
  t_.press(key::ch('P')).press(key::Home).press(key::Down).press(key::Down).press(key::Down)
      .press(key::Enter);
  EXPECT_EQ(m.choose(), exit_);
  EXPECT_TRUE(t_.showed("-P. afisare indicatori,titulari"));
  EXPECT_FALSE(m.choosable(p_));
  EXPECT_FALSE(m.choosable(sep_));
  open_ = true;
  t_.press(key::ch('p'));
  EXPECT_EQ(m.choose(), p_);
}

TEST_F(MenuTest, SkippedBarIsDimmedAndTheCurrentOneReversed) {
  PopupMenu m(t_, 2, 10);
  build(m);
  // A trap looks at the picture while the menu waits: bar i is on screen row 3 + i.
  Attr pAttr = 0, aAttr = 0, exitAttr = 0;
  KeyTrap look(t_, key::F10, [&] {
    pAttr = t_.cellAt(3 + p_, 11).attr;
    aAttr = t_.cellAt(3 + a_, 11).attr;
    exitAttr = t_.cellAt(3 + exit_, 11).attr;
  });
  t_.press(key::F10).press(key::Esc);
  m.choose();
  EXPECT_EQ(pAttr, attr::Dim);
  EXPECT_EQ(aAttr, attr::Reverse);
  EXPECT_EQ(exitAttr, attr::Plain);
}

TEST_F(MenuTest, HotLettersOfChoosableBarsAreHighlighted) {
  PopupMenu m(t_, 2, 10);
  build(m);
  Attr aHot = 0, aNext = 0, exitHot = 0, pHot = 0;
  KeyTrap look(t_, key::F10, [&] {
    aHot = t_.cellAt(3 + a_, 12).attr;      // "A" of "-A. nomenclatoare"
    aNext = t_.cellAt(3 + a_, 13).attr;
    exitHot = t_.cellAt(3 + exit_, 15).attr;  // "s" of "  Iesire"
    pHot = t_.cellAt(3 + p_, 12).attr;      // closed: not highlighted
  });
  t_.press(key::F10).press(key::Esc);
  m.choose();
  EXPECT_EQ(aHot, attr::Reverse | kHotAttr);
  EXPECT_EQ(aNext, attr::Reverse);
  EXPECT_EQ(exitHot, kHotAttr);
  EXPECT_EQ(pHot, attr::Dim);
  // The letter in its own case first, else in the other.
  EXPECT_EQ(hotPosition("-stergere", 't'), 2);
  EXPECT_EQ(hotPosition("-LISTARE-", 'S'), 3);
  EXPECT_EQ(hotPosition("-afisare", 'F'), 2);
  EXPECT_EQ(hotPosition("-abc", 'z'), -1);
}

TEST_F(MenuTest, EscLeavesOrShowsTheMenuAgainAsTheCallerSays) {
  PopupMenu m(t_, 2, 10);
  build(m);
  t_.press(key::Esc);
  EXPECT_EQ(m.choose(), PopupMenu::kEscaped);
  m.onEsc(OnEsc::ShowAgain);
  t_.press(key::Esc).press(key::Esc).press(key::ch('s'));
  EXPECT_EQ(m.choose(), exit_);
}

TEST_F(MenuTest, HeadingsCannotBeChosen) {
  PopupMenu m(t_, 0, 0);
  m.add(Bar::heading("ACTUALIZARE"));
  int add = m.add(Bar::choice("-adaugare", 'a'));
  m.add(Bar::heading("AFISARE"));
  int exit = m.add(Bar::choice("Iesire", 'I'));
  t_.press(key::Enter);
  EXPECT_EQ(m.choose(), add);
  t_.press(key::Down).press(key::Enter);
  EXPECT_EQ(m.choose(), exit);
  t_.press(key::Down).press(key::Enter);
  EXPECT_EQ(m.choose(), add);
}

TEST_F(MenuTest, MenuThatWouldNotFitIsMovedIn) {
  PopupMenu m(t_, 30, 100);
  build(m);
  std::string bottom, right;
  KeyTrap look(t_, key::F10, [&] { bottom = t_.row(33); });
  t_.press(key::F10).press(key::Esc);
  m.choose();
  // Eight rows, 33 columns (the widest prompt and the frame): the frame ends on the last row
  // and in the last column.
  EXPECT_EQ(bottom.substr(77), "+" + std::string(31, '-') + "+");
}

TEST_F(MenuTest, BarMenuChoosesPadsAndPlacesPopups) {
  BarMenu bar(t_, 1, 0);
  int tit = bar.add("Titulari/Indicatori", 'T');
  int ies = bar.add("Iesire", 's');
  EXPECT_TRUE(t_.shows("Titulari/Indicatori  Iesire"));
  EXPECT_EQ(t_.cellAt(1, 0).attr, attr::Bold | kHotAttr);  // the hot letters are highlighted
  EXPECT_EQ(t_.cellAt(1, 1).attr, attr::Bold);
  EXPECT_EQ(t_.cellAt(1, 23).attr, attr::Bold | kHotAttr);
  t_.press(key::Right).press(key::Enter);
  EXPECT_EQ(bar.choose(), ies);
  t_.press(key::ch('t'));
  EXPECT_EQ(bar.choose(), tit);
  EXPECT_EQ(bar.popupCorner(ies), std::make_pair(2, 21));
  bar.onEsc(OnEsc::ShowAgain);
  t_.press(key::Esc).press(key::ch('S'));
  EXPECT_EQ(bar.choose(), ies);
  bar.onEsc(OnEsc::Leave);
  t_.press(key::Esc);
  EXPECT_EQ(bar.choose(), BarMenu::kEscaped);
}

}  // namespace
}  // namespace kempa::screen
