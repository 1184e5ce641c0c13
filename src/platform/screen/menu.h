// Pop-up menus of bars. choose() opens the menu in its own window, lets the operator move with
// the arrows and choose with Enter or a bar's hot letter, and closes the window again before it
// returns the chosen bar, so the menu is hidden while what the bar starts runs.
//
// Headings and separators are shown and cannot be chosen. A bar's skip condition is evaluated
// each time the menu is shown: a skipped bar is shown dimmed and cannot be chosen. Hot letters
// match without regard to case; when several choosable bars share a letter, the letter moves
// the highlight to the next of them and Enter chooses, so every one is reachable; a letter of
// one bar chooses it at once. The hot letter of every choosable bar is highlighted. Esc leaves or
// shows the menu again, as the caller says.
//
// A menu with more bars than the screen has rows scrolls: its window takes the whole height and
// shows a run of bars that always holds the highlighted one, moving only as far as it must.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/terminal.h"

namespace kempa::screen {

struct Bar {
  enum class Kind { Choice, Heading, Separator };
  std::string prompt;           // shown as given (Windows-1250)
  char hot = '\0';              // hot letter; '\0': none
  Kind kind = Kind::Choice;
  std::function<bool()> skip;   // true: shown, cannot be chosen; evaluated at each showing

  static Bar choice(std::string prompt, char hot, std::function<bool()> skip = {});
  static Bar heading(std::string prompt);
  static Bar separator(std::string prompt);
};

// Where a bar's hot letter stands in its prompt: the first cell showing it in its own case,
// else in the other case; -1 when the prompt does not show it. Menus highlight that cell.
int hotPosition(std::string_view prompt, char hot);
// The attribute that highlights a hot letter over a bar drawn with `a`.
inline constexpr Attr kHotAttr = attr::Underline | attr::Bold;

// What Esc does in a menu.
enum class OnEsc {
  Leave,      // choose() returns kEscaped
  ShowAgain,  // the menu stays; only a bar leaves it
};

class PopupMenu {
 public:
  static constexpr int kEscaped = -1;

  // A menu whose frame's top left corner is at (top, left) of the screen (moved in when it
  // would not fit), titled `title` on its frame.
  PopupMenu(Terminal& t, int top, int left, std::string title = {});

  // Adds a bar under the others; returns its index, which choose() returns for it.
  int add(Bar b);
  PopupMenu& onEsc(OnEsc e);
  // The bar highlighted when the menu is next shown (by default the last one chosen).
  PopupMenu& highlight(int bar);

  // Shows the menu until a bar is chosen (its index) or Esc leaves (kEscaped).
  int choose();

  // Whether a bar can be chosen now (evaluates its skip condition).
  bool choosable(int bar) const;
  int size() const { return static_cast<int>(bars_.size()); }
  const Bar& bar(int i) const { return bars_[static_cast<size_t>(i)]; }

 private:
  void draw(Surface& s, const std::vector<bool>& open, int current, int first) const;
  int step(const std::vector<bool>& open, int from, int dir) const;

  Terminal& term_;
  int top_, left_;          // frame corner
  std::string title_;
  std::vector<Bar> bars_;   // top to bottom
  OnEsc esc_ = OnEsc::Leave;
  int current_ = -1;        // highlighted bar at the next showing; -1: the first choosable
  int first_ = 0;           // first bar in view when the bars do not all fit
};

}  // namespace kempa::screen
