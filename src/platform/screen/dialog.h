// A screen of several controls (lists, radio buttons, push buttons, fields) between which Tab
// and BackTab move the focus. Each control is given as a step that runs it modally and returns
// how it was left; run() cycles through them until a step is left another way.
#pragma once

#include <functional>
#include <vector>

#include "platform/screen/exit.h"

namespace kempa::screen {

struct DialogResult {
  int control = 0;        // the control that ended the dialog
  Exit how = Exit::Esc;   // how it was left
};

class Dialog {
 public:
  // Adds a control; returns its index.
  int add(std::function<Exit()> step) {
    steps_.push_back(std::move(step));
    return static_cast<int>(steps_.size()) - 1;
  }
  // Runs the controls from `first` on; Tab goes to the next (after the last: the first),
  // BackTab to the previous.
  DialogResult run(int first = 0) {
    int n = static_cast<int>(steps_.size());
    if (n == 0) return {};
    int i = first % n;
    for (;;) {
      Exit how = steps_[static_cast<size_t>(i)]();
      if (how == Exit::Tab) {
        i = (i + 1) % n;
      } else if (how == Exit::BackTab) {
        i = (i + n - 1) % n;
      } else {
        return DialogResult{i, how};
      }
    }
  }

 private:
  std::vector<std::function<Exit()>> steps_;  // one per control, in Tab order
};

}  // namespace kempa::screen
