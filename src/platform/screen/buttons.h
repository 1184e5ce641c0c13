// Push buttons side by side, drawn "< CAPTION >". Left and Right move between them, and so does
// Tab (BackTab backwards) until it passes the last (first) button, which leaves the row for the
// next (previous) control of the screen. Enter or the space bar pushes the focused button;
// Esc leaves without pushing. Buttons may have hot letters: typing one (in either case) pushes
// its button at once; it is drawn underlined in the caption.
#pragma once

#include <string>
#include <vector>

#include "platform/screen/exit.h"
#include "platform/screen/terminal.h"

namespace kempa::screen {

struct ButtonResult {
  Exit how = Exit::Esc;  // Enter (pushed), Esc, Tab, BackTab
  int pushed = -1;       // the button pushed; -1 when none was
};

class ButtonRow {
 public:
  // Buttons with `captions` from (row, col) of `s` on, `gap` blanks apart.
  ButtonRow(Surface& s, int row, int col, std::vector<std::string> captions, int gap = 3);

  ButtonRow& focus(int i);  // the button focused when run() starts (default 0)
  // Hot letters, the i-th for button i (a blank: none); each is the first of its caption's
  // letters equal to it without regard to case.
  ButtonRow& hot(std::string letters);
  ButtonResult run();
  void draw(int focused = -1) const;

 private:
  int colOf(int i) const;

  Surface& s_;
  int row_, col_, gap_;
  std::vector<std::string> captions_;
  int focus_ = 0;  // focused at the next run
  std::string hot_;  // hot letter of each button, upper case; blank or missing: none
};

}  // namespace kempa::screen
