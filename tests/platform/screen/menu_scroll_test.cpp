// Pop-up menus with more bars than the screen has rows: the window takes the screen's height and
// the bars in view follow the highlight.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/menu.h"
#include "platform/screen/scripted_terminal.h"

namespace kempa::screen {
namespace {

class MenuScroll : public ::testing::Test {
 protected:
  // 44 bars: headings at 0, 20 and 21, the others "  Bnn. bar nn" with hot letters a..z by turns.
  void build(PopupMenu& m) {
    for (int i = 0; i < 44; ++i) {
      if (i == 0 || i == 20 || i == 21) {
        m.add(Bar::heading(" ==heading " + std::to_string(i) + "=="));
        continue;
      }
      const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      m.add(Bar::choice("  B" + n + ". bar " + n, static_cast<char>('a' + i % 26)));
      choices_.push_back(i);
    }
  }
  // The prompt on the highlighted row of the picture, read while the menu waits.
  std::string highlighted() const {
    for (int r = 0; r < t_.rows(); ++r)
      for (int c = 0; c < t_.cols(); ++c)
        if (t_.cellAt(r, c).attr & attr::Reverse) {
          std::string row = t_.row(r);
          size_t end = row.find('|', static_cast<size_t>(c));
          return row.substr(static_cast<size_t>(c), end - static_cast<size_t>(c));
        }
    return {};
  }
  static std::string prompt(const PopupMenu& m, int i) { return m.bar(i).prompt; }

  ManualClock clock_;
  ScriptedTerminal t_{clock_};  // 34 rows
  std::vector<int> choices_;    // the choosable bars
};

TEST_F(MenuScroll, EveryBarIsReachedInViewGoingDownAndUp) {
  PopupMenu m(t_, 0, 0, " TITLU ");
  build(m);
  std::vector<std::string> seen;
  std::vector<std::string> rowsShown;
  KeyTrap look(t_, key::F10, [&] {
    seen.push_back(highlighted());
    rowsShown.push_back(t_.row(33));
  });
  const int n = static_cast<int>(choices_.size());
  t_.press(key::F10);
  for (int k = 1; k < n; ++k) t_.press(key::Down).press(key::F10);
  // Back up from the last bar to the first.
  for (int k = 1; k < n; ++k) t_.press(key::Up).press(key::F10);
  t_.press(key::Esc);
  EXPECT_EQ(m.choose(), PopupMenu::kEscaped);
  ASSERT_EQ(seen.size(), static_cast<size_t>(2 * n - 1));
  for (int k = 0; k < n; ++k) {
    const std::string want = prompt(m, choices_[static_cast<size_t>(k)]);
    EXPECT_EQ(seen[static_cast<size_t>(k)].substr(0, want.size()), want) << "down " << k;
    EXPECT_EQ(seen[static_cast<size_t>(2 * n - 2 - k)].substr(0, want.size()), want) << "up " << k;
  }
  // The window takes the whole height: its frame ends on the last row.
  EXPECT_EQ(rowsShown.front().substr(0, 2), "+-");
  // Going up to the first bar brings the heading above it back into view.
  EXPECT_TRUE(t_.shows(" ==heading 0==") || t_.showed(" ==heading 0=="));
}

TEST_F(MenuScroll, WrapsHotLettersAndHeadingsStayInView) {
  PopupMenu m(t_, 0, 0);
  build(m);
  std::string atWrap, above;
  KeyTrap look(t_, key::F10, [&] { atWrap = highlighted(); });
  KeyTrap look2(t_, key::F(11), [&] { above = t_.screenText(); });
  // Up from the first bar wraps to the last, out of view at first.
  t_.press(key::Up).press(key::F10);
  // From the bottom, up to bar 22: the two headings above it scroll in with it.
  for (int k = 0; k < 43 - 22; ++k) t_.press(key::Up);
  t_.press(key::F(11)).press(key::Esc);
  m.choose();
  EXPECT_EQ(atWrap.substr(0, 13), "  B43. bar 43");
  EXPECT_NE(above.find(" ==heading 20=="), std::string::npos) << above;
  EXPECT_NE(above.find(" ==heading 21=="), std::string::npos) << above;
  // A hot letter of a bar out of view chooses it ('r' is bar 43's and bar 17's: it moves).
  t_.press(key::Home).press(key::ch('r')).press(key::ch('r')).press(key::Enter);
  EXPECT_EQ(m.choose(), 43);
}

TEST_F(MenuScroll, AMenuThatFitsIsDrawnAsBefore) {
  PopupMenu m(t_, 2, 10);
  m.add(Bar::choice("-A. unu", 'A'));
  m.add(Bar::choice("  Iesire", 's'));
  std::string frameBottom;
  KeyTrap look(t_, key::F10, [&] { frameBottom = t_.row(5); });
  t_.press(key::F10).press(key::Esc);
  m.choose();
  EXPECT_EQ(frameBottom.substr(10, 3), "+--");
  EXPECT_TRUE(t_.row(6).substr(10).find_first_not_of(' ') == std::string::npos);
}

}  // namespace
}  // namespace kempa::screen
