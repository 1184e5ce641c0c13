// Radio buttons: a group of captions of which one is selected, drawn "(*)" / "( )". The arrows
// move the focus inside the group, Enter or the space bar selects the focused button; Tab and
// BackTab leave the group (for the next or previous control of the screen), Esc ends the choice.
#pragma once

#include <string>
#include <vector>

#include "platform/screen/exit.h"
#include "platform/screen/terminal.h"

namespace kempa::screen {

struct RadioResult {
  Exit how = Exit::Esc;  // Enter (a button was selected and the group ends), Esc, Tab, BackTab
  int selected = 0;      // the selected button
};

class RadioGroup {
 public:
  enum class Layout { Vertical, Horizontal };

  // Buttons with `captions` from (row, col) of `s` on, one under the other or side by side.
  RadioGroup(Surface& s, int row, int col, std::vector<std::string> captions,
             Layout layout = Layout::Vertical);

  RadioGroup& select(int i);                 // the button selected at first (default 0)
  // Whether selecting a button ends the choice (true) or only moves the dot (false; Esc ends).
  RadioGroup& endOnSelect(bool on);

  RadioResult run();
  void draw(int focus = -1) const;
  int selected() const { return selected_; }

 private:
  std::pair<int, int> place(int i) const;  // row and column of button i

  Surface& s_;
  int row_, col_;
  std::vector<std::string> captions_;
  Layout layout_;
  int selected_ = 0;
  bool endOnSelect_ = true;
};

}  // namespace kempa::screen
