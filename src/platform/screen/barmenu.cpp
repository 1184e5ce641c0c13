#include "platform/screen/barmenu.h"

#include <cctype>

namespace kempa::screen {

BarMenu::BarMenu(Terminal& t, int row, int left)
    : term_(t), row_(row), left_(left),
      bar_(std::make_unique<Window>(t, Rect{row, 0, 1, t.cols()}, std::string(),
                                    Window::Frame::None)) {}

int BarMenu::add(std::string prompt, char hot) {
  int col = left_;
  if (!pads_.empty()) col = pads_.back().col + static_cast<int>(pads_.back().prompt.size()) + 2;
  pads_.push_back(Pad{std::move(prompt), hot, col});
  draw();
  return static_cast<int>(pads_.size()) - 1;
}

BarMenu& BarMenu::onEsc(OnEsc e) {
  esc_ = e;
  return *this;
}

std::pair<int, int> BarMenu::popupCorner(int pad) const {
  return {row_ + 1, pads_[static_cast<size_t>(pad)].col};
}

void BarMenu::draw(int pad) {
  bar_->clear();
  for (size_t i = 0; i < pads_.size(); ++i) {
    const Attr a = static_cast<int>(i) == pad ? attr::Reverse : attr::Bold;
    bar_->put(0, pads_[i].col, pads_[i].prompt, a);
    if (int at = hotPosition(pads_[i].prompt, pads_[i].hot); at >= 0)
      bar_->paint(0, pads_[i].col + at, 1, a | kHotAttr);
  }
}

int BarMenu::choose() {
  if (pads_.empty()) return kEscaped;
  int n = static_cast<int>(pads_.size());
  term_.hideCursor();
  for (;;) {
    draw(current_);
    Key k = term_.getKey();
    if (k == key::Esc) {
      if (esc_ == OnEsc::Leave) {
        draw();
        return kEscaped;
      }
    } else if (k == key::Right) {
      current_ = (current_ + 1) % n;
    } else if (k == key::Left) {
      current_ = (current_ + n - 1) % n;
    } else if (k == key::Enter || k == key::Down) {
      draw();
      return current_;
    } else if (k.isChar()) {
      for (int i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(pads_[static_cast<size_t>(i)].hot)) ==
            std::tolower(static_cast<unsigned char>(k.byte()))) {
          current_ = i;
          draw();
          return i;
        }
      }
    }
  }
}

}  // namespace kempa::screen
