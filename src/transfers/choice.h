// The choice dialog of the special procedures and the attach chains: a title, a hint, one or two
// vertical radio groups that the operator leaves with Esc (Tab and BackTab move between two),
// one of them holding an exit button, then "CORECT?(d/n) ". Each asking starts on the first
// button of every group; "n" asks again, and the answer field keeps its last answer, so Esc on
// the first, blank answer goes on as "d" while Esc after "n" asks again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/run.h"

namespace kempa::transfers {

struct ChoiceGroup {
  std::vector<std::string> captions;  // one button each, one under the other
  int col = 10;                       // column of the buttons
};

struct ChoiceDialog {
  std::string title;              // "ALEGERE TIP BUGET "
  std::string hint;               // "Dupa alege tastati ESC"
  int hintGap = 1;                // rows from the title down to the hint
  std::vector<ChoiceGroup> groups;  // one or two
  int exitGroup = 0;              // the group and button that end the dialog without a choice
  int exitButton = -1;            // -1: no exit button
  std::string letters = "dDnN";   // what "CORECT?(d/n) " takes
  int top = 0;                    // the title's row; the rows from here down are the dialog's
  int col = 10;                   // column of the title, the hint and the question
};

// Runs the dialog on the run's screen: the chosen button of each group, or nothing when the
// exit button was chosen. The rows above `top` stay as the caller drew them.
std::optional<std::vector<int>> choose(Run& run, const ChoiceDialog& d);

}  // namespace kempa::transfers
