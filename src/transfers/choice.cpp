#include "transfers/choice.h"

#include <algorithm>

#include "platform/screen/confirm.h"
#include "platform/screen/radio.h"
#include "platform/screen/terminal.h"

namespace kempa::transfers {

namespace sc = kempa::screen;

namespace {

constexpr const char* kCorrect = "CORECT?(d/n) ";

// The buttons of every group, from the first of each, until the last group is left by Esc;
// false when the exit button was chosen.
bool askButtons(sc::Surface& s, const ChoiceDialog& d, int row, std::vector<int>& chosen) {
  std::vector<sc::RadioGroup> groups;
  for (const ChoiceGroup& g : d.groups) {
    groups.emplace_back(s, row, g.col, g.captions);
    groups.back().select(0).endOnSelect(false);
  }
  const int n = static_cast<int>(groups.size());
  for (int g = 0; g < n;) {
    const sc::RadioResult r = groups[static_cast<size_t>(g)].run();
    if (r.how == sc::Exit::Tab) {
      g = std::min(g + 1, n - 1);
      continue;
    }
    if (r.how == sc::Exit::BackTab) {
      g = std::max(g - 1, 0);
      continue;
    }
    if (g == d.exitGroup && r.selected == d.exitButton) return false;
    ++g;
  }
  chosen.clear();
  for (const sc::RadioGroup& g : groups) chosen.push_back(g.selected());
  return true;
}

}  // namespace

std::optional<std::vector<int>> choose(Run& run, const ChoiceDialog& d) {
  sc::Surface& s = run.terminal->screen();
  size_t tallest = 0;
  for (const ChoiceGroup& g : d.groups) tallest = std::max(tallest, g.captions.size());
  const int buttons = d.top + std::max(3, d.hintGap + 1), question = buttons + static_cast<int>(tallest) + 1;
  char last = ' ';  // the answer field keeps what was answered last
  std::vector<int> chosen;
  for (;;) {
    s.fill(d.top, 0, s.rows() - d.top, s.cols());
    s.put(d.top, d.col, d.title);
    s.put(d.top + d.hintGap, d.col, d.hint);
    if (!askButtons(s, d, buttons, chosen)) return std::nullopt;
    for (;;) {
      const sc::Answer a = sc::Confirm(s, question, d.col, kCorrect, d.letters, last).ask();
      if (a.yes() || (a.how != sc::Exit::Enter && a.ch == ' ')) return chosen;
      if (a.no()) {
        last = a.ch;
        break;
      }
      // Enter on the blank field: the question stands.
    }
  }
}

}  // namespace kempa::transfers
