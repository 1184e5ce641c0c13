#include "platform/screen/buttons.h"

#include <algorithm>
#include <cctype>

namespace kempa::screen {

ButtonRow::ButtonRow(Surface& s, int row, int col, std::vector<std::string> captions, int gap)
    : s_(s), row_(row), col_(col), gap_(gap), captions_(std::move(captions)) {
  draw();
}

ButtonRow& ButtonRow::focus(int i) {
  focus_ = std::clamp(i, 0, std::max(0, static_cast<int>(captions_.size()) - 1));
  return *this;
}

ButtonRow& ButtonRow::hot(std::string letters) {
  for (char& c : letters) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  hot_ = std::move(letters);
  draw();
  return *this;
}

int ButtonRow::colOf(int i) const {
  int c = col_;
  for (int k = 0; k < i; ++k) c += static_cast<int>(captions_[static_cast<size_t>(k)].size()) + 4 + gap_;
  return c;
}

void ButtonRow::draw(int focused) const {
  for (int i = 0; i < static_cast<int>(captions_.size()); ++i) {
    const std::string& cap = captions_[static_cast<size_t>(i)];
    Attr a = i == focused ? attr::Reverse : attr::Bold;
    s_.put(row_, colOf(i), "< " + cap + " >", a);
    if (static_cast<size_t>(i) >= hot_.size() || hot_[static_cast<size_t>(i)] == ' ') continue;
    for (size_t k = 0; k < cap.size(); ++k)
      if (std::toupper(static_cast<unsigned char>(cap[k])) == hot_[static_cast<size_t>(i)]) {
        s_.paint(row_, colOf(i) + 2 + static_cast<int>(k), 1, a | attr::Underline);
        break;
      }
  }
}

ButtonResult ButtonRow::run() {
  int n = static_cast<int>(captions_.size());
  auto done = [&](Exit how, int pushed) {
    draw();
    s_.terminal().hideCursor();
    return ButtonResult{how, pushed};
  };
  for (;;) {
    draw(focus_);
    s_.placeCursor(row_, colOf(focus_) + 2);
    Key k = s_.terminal().getKey();
    if (k == key::Esc) return done(Exit::Esc, -1);
    if (n == 0) continue;
    if (k == key::Right || k == key::Down) {
      focus_ = (focus_ + 1) % n;
    } else if (k == key::Left || k == key::Up) {
      focus_ = (focus_ + n - 1) % n;
    } else if (k == key::Tab) {
      if (focus_ + 1 >= n) {
        focus_ = 0;
        return done(Exit::Tab, -1);
      }
      ++focus_;
    } else if (k == key::BackTab) {
      if (focus_ == 0) {
        focus_ = n - 1;
        return done(Exit::BackTab, -1);
      }
      --focus_;
    } else if (k == key::Enter || k == key::ch(' ')) {
      return done(Exit::Enter, focus_);
    } else if (k.isChar() && k.byte() != ' ') {
      char up = static_cast<char>(std::toupper(static_cast<unsigned char>(k.byte())));
      for (int i = 0; i < n && static_cast<size_t>(i) < hot_.size(); ++i)
        if (hot_[static_cast<size_t>(i)] == up) {
          focus_ = i;
          return done(Exit::Enter, i);
        }
    }
  }
}

}  // namespace kempa::screen
