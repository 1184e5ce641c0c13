#include "platform/screen/radio.h"

#include <algorithm>

namespace kempa::screen {

RadioGroup::RadioGroup(Surface& s, int row, int col, std::vector<std::string> captions,
                       Layout layout)
    : s_(s), row_(row), col_(col), captions_(std::move(captions)), layout_(layout) {
  draw();
}

RadioGroup& RadioGroup::select(int i) {
  selected_ = std::clamp(i, 0, std::max(0, static_cast<int>(captions_.size()) - 1));
  draw();
  return *this;
}

RadioGroup& RadioGroup::endOnSelect(bool on) {
  endOnSelect_ = on;
  return *this;
}

std::pair<int, int> RadioGroup::place(int i) const {
  if (layout_ == Layout::Vertical) return {row_ + i, col_};
  int c = col_;
  for (int k = 0; k < i; ++k) c += static_cast<int>(captions_[static_cast<size_t>(k)].size()) + 6;
  return {row_, c};
}

void RadioGroup::draw(int focus) const {
  for (int i = 0; i < static_cast<int>(captions_.size()); ++i) {
    auto [r, c] = place(i);
    s_.put(r, c, i == selected_ ? "(*) " : "( ) ");
    s_.put(r, c + 4, captions_[static_cast<size_t>(i)], i == focus ? attr::Reverse : attr::Plain);
  }
}

RadioResult RadioGroup::run() {
  int n = static_cast<int>(captions_.size());
  int focus = selected_;
  for (;;) {
    draw(focus);
    auto [r, c] = place(focus);
    s_.placeCursor(r, c + 1);
    Key k = s_.terminal().getKey();
    if (n == 0 && k != key::Esc) continue;
    if (k == key::Down || k == key::Right) {
      focus = (focus + 1) % n;
    } else if (k == key::Up || k == key::Left) {
      focus = (focus + n - 1) % n;
    } else if (k == key::Enter || k == key::ch(' ')) {
      selected_ = focus;
      if (endOnSelect_) {
        draw();
        s_.terminal().hideCursor();
        return RadioResult{Exit::Enter, selected_};
      }
    } else if (k == key::Esc || k == key::Tab || k == key::BackTab) {
      draw();
      s_.terminal().hideCursor();
      return RadioResult{k == key::Esc ? Exit::Esc : k == key::Tab ? Exit::Tab : Exit::BackTab,
                         selected_};
    }
  }
}

}  // namespace kempa::screen
