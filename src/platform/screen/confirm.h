// One-character confirmations ("CORECT?(d/n)", "Reluati d,n:", "STERGERE d,n "): a prompt and
// a one-character field that takes only the allowed answers, with a preset. Typing an allowed
// character answers at once; Enter answers with what the field holds; Esc keeps the preset.
#pragma once

#include <string>
#include <vector>

#include "platform/screen/exit.h"
#include "platform/screen/terminal.h"

namespace kempa::screen {

struct Answer {
  char ch = ' ';            // the answer as typed (case kept), or the preset after Esc
  Exit how = Exit::Enter;   // Enter (typed or Enter), Esc or EscChanged
  bool is(char c) const { return ch == c; }
  // "d" or "D".
  bool yes() const { return ch == 'd' || ch == 'D'; }
  // "n" or "N".
  bool no() const { return ch == 'n' || ch == 'N'; }
};

class Confirm {
 public:
  // `prompt` at (row, col) of `s`, the answer field right after it.
  Confirm(Surface& s, int row, int col, std::string prompt, std::string allowed = "dDnN",
          char preset = ' ');
  Answer ask();

 private:
  Surface& s_;
  int row_, col_;
  std::string prompt_;
  std::string allowed_;  // the answers the field takes
  char preset_;          // what the field holds at first
};

// The same question in a small window centred on the screen, under the text `lines`.
Answer confirmBox(Terminal& t, std::vector<std::string> lines, std::string prompt,
                  std::string allowed = "dDnN", char preset = ' ');

}  // namespace kempa::screen
