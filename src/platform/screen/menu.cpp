#include "platform/screen/menu.h"

#include <algorithm>
#include <cctype>

#include "platform/screen/window.h"

namespace kempa::screen {

Bar Bar::choice(std::string prompt, char hot, std::function<bool()> skip) {
  Bar b;
  b.prompt = std::move(prompt);
  b.hot = hot;
  b.skip = std::move(skip);
  return b;
}

Bar Bar::heading(std::string prompt) {
  Bar b;
  b.prompt = std::move(prompt);
  b.kind = Kind::Heading;
  return b;
}

Bar Bar::separator(std::string prompt) {
  Bar b;
  b.prompt = std::move(prompt);
  b.kind = Kind::Separator;
  return b;
}

int hotPosition(std::string_view prompt, char hot) {
  if (hot == '\0') return -1;
  if (auto at = prompt.find(hot); at != std::string_view::npos) return static_cast<int>(at);
  const char other = std::isupper(static_cast<unsigned char>(hot))
                         ? static_cast<char>(std::tolower(static_cast<unsigned char>(hot)))
                         : static_cast<char>(std::toupper(static_cast<unsigned char>(hot)));
  if (auto at = prompt.find(other); at != std::string_view::npos) return static_cast<int>(at);
  return -1;
}

PopupMenu::PopupMenu(Terminal& t, int top, int left, std::string title)
    : term_(t), top_(top), left_(left), title_(std::move(title)) {}

int PopupMenu::add(Bar b) {
  bars_.push_back(std::move(b));
  return size() - 1;
}

PopupMenu& PopupMenu::onEsc(OnEsc e) {
  esc_ = e;
  return *this;
}

PopupMenu& PopupMenu::highlight(int bar) {
  current_ = bar;
  return *this;
}

bool PopupMenu::choosable(int i) const {
  const Bar& b = bars_[static_cast<size_t>(i)];
  return b.kind == Bar::Kind::Choice && !(b.skip && b.skip());
}

int PopupMenu::step(const std::vector<bool>& open, int from, int dir) const {
  int n = size();
  for (int k = 1; k <= n; ++k) {
    int i = ((from + dir * k) % n + n) % n;
    if (open[static_cast<size_t>(i)]) return i;
  }
  return from;
}

void PopupMenu::draw(Surface& s, const std::vector<bool>& open, int current, int first) const {
  for (int row = 0; row < s.rows(); ++row) {
    const int i = first + row;
    if (i >= size()) {
      s.clearRow(row);
      continue;
    }
    const Bar& b = bars_[static_cast<size_t>(i)];
    Attr a = attr::Plain;
    if (b.kind == Bar::Kind::Choice && !open[static_cast<size_t>(i)]) a = attr::Dim;
    if (i == current) a = attr::Reverse;
    s.putField(row, 0, b.prompt, s.cols(), a);
    if (b.kind == Bar::Kind::Choice && open[static_cast<size_t>(i)]) {
      if (int at = hotPosition(b.prompt, b.hot); at >= 0) s.paint(row, at, 1, a | kHotAttr);
    }
  }
}

int PopupMenu::choose() {
  size_t width = title_.size();
  for (const Bar& b : bars_) width = std::max(width, b.prompt.size());
  int rows = std::min(size() + 2, term_.rows()), cols = static_cast<int>(width) + 2;
  const int inView = std::max(1, rows - 2);
  int top = std::max(0, std::min(top_, term_.rows() - rows));
  int left = std::max(0, std::min(left_, term_.cols() - cols));
  Window w(term_, Rect{top, left, rows, cols}, title_);

  // Skip conditions are judged once per showing.
  std::vector<bool> open(bars_.size());
  bool any = false;
  for (int i = 0; i < size(); ++i) any = (open[static_cast<size_t>(i)] = choosable(i)) || any;
  int cur = current_;
  if (cur < 0 || cur >= size() || !open[static_cast<size_t>(cur)]) cur = any ? step(open, -1, 1) : -1;

  // The run of bars in view follows the highlight, so the highlighted bar is always shown.
  auto follow = [&] {
    const int last = std::max(0, size() - inView);
    first_ = std::clamp(first_, 0, last);
    if (cur >= 0 && cur < first_) first_ = cur;
    if (cur >= first_ + inView) first_ = cur - inView + 1;
    // Scrolled up onto a bar: the headings just above it come into view with it.
    if (cur >= 0 && cur == first_)
      while (first_ > 0 && !open[static_cast<size_t>(first_ - 1)] && cur - first_ + 1 < inView) --first_;
  };

  term_.hideCursor();
  for (;;) {
    follow();
    draw(w, open, cur, first_);
    Key k = term_.getKey();
    if (k == key::Esc) {
      if (esc_ == OnEsc::Leave) return kEscaped;
      continue;
    }
    if (!any) continue;
    if (k == key::Down || k == key::Right) {
      cur = step(open, cur, 1);
    } else if (k == key::Up || k == key::Left) {
      cur = step(open, cur, -1);
    } else if (k == key::Home || k == key::PgUp) {
      cur = step(open, -1, 1);
    } else if (k == key::End || k == key::PgDn) {
      cur = step(open, size(), -1);
    } else if (k == key::Enter) {
      current_ = cur;
      return cur;
    } else if (k.isChar()) {
      auto low = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
      std::vector<int> hits;
      for (int i = 0; i < size(); ++i)
        if (open[static_cast<size_t>(i)] && bars_[static_cast<size_t>(i)].hot != '\0' &&
            low(bars_[static_cast<size_t>(i)].hot) == low(k.byte()))
          hits.push_back(i);
      if (hits.size() == 1) {
        current_ = hits[0];
        return hits[0];
      }
      if (!hits.empty()) {
        auto next = std::find_if(hits.begin(), hits.end(), [&](int i) { return i > cur; });
        cur = next == hits.end() ? hits.front() : *next;
      }
    }
  }
}

}  // namespace kempa::screen
