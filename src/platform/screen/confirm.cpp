#include "platform/screen/confirm.h"

#include <algorithm>

#include "platform/screen/field.h"
#include "platform/screen/window.h"

namespace kempa::screen {

Confirm::Confirm(Surface& s, int row, int col, std::string prompt, std::string allowed,
                 char preset)
    : s_(s), row_(row), col_(col), prompt_(std::move(prompt)), allowed_(std::move(allowed)),
      preset_(preset) {}

Answer Confirm::ask() {
  Field f(s_, row_, col_, prompt_, 1);
  // A blank is always allowed to stand (Enter on a blank preset answers blank).
  f.picture(Picture::oneOf(allowed_)).value(std::string(1, preset_)).endWhenFull();
  FieldResult r = f.read();
  return Answer{r.text.empty() ? ' ' : r.text[0], r.how};
}

Answer confirmBox(Terminal& t, std::vector<std::string> lines, std::string prompt,
                  std::string allowed, char preset) {
  size_t w = prompt.size() + 2;
  for (const auto& l : lines) w = std::max(w, l.size());
  int rows = static_cast<int>(lines.size()) + 3;
  Window win(t, centered(t, rows, static_cast<int>(w) + 4));
  for (size_t i = 0; i < lines.size(); ++i) win.put(static_cast<int>(i), 1, lines[i]);
  return Confirm(win, static_cast<int>(lines.size()), 1, std::move(prompt), std::move(allowed),
                 preset)
      .ask();
}

}  // namespace kempa::screen
