// Pick lists and radio buttons of the maintainers.
#include <algorithm>

#include "platform/screen/window.h"
#include "reference/frame.h"
#include "reference/frame_impl.h"

namespace kempa::reference {

namespace sk = kempa::screen;

int Frame::pick(const std::string& title, const std::vector<std::string>& lines, int preset) {
  size_t width = title.size() + 2;
  for (const auto& l : lines) width = std::max(width, l.size());
  width = std::min<size_t>(width, static_cast<size_t>(term().cols() - 4));
  int n = static_cast<int>(lines.size());
  int rows = std::clamp(n, 1, kPickRows);
  int top = std::min(kPickTop, term().rows() - rows - 2);
  int left = std::min(kPickLeft, term().cols() - static_cast<int>(width) - 2);
  sk::Window w(term(), sk::Rect{top, left, rows + 2, static_cast<int>(width) + 2}, title);
  int cur = std::clamp(preset, 0, std::max(n - 1, 0));
  int first = 0;
  term().hideCursor();
  for (;;) {
    if (cur < first) first = cur;
    if (cur >= first + rows) first = cur - rows + 1;
    for (int r = 0; r < rows; ++r) {
      int i = first + r;
      std::string text = i < n ? lines[static_cast<size_t>(i)] : std::string();
      w.putField(r, 0, text, w.cols(), i == cur && i < n ? sk::attr::Reverse : sk::attr::Plain);
    }
    sk::Key k = term().getKey();
    if (k == sk::key::Esc) return -1;
    if (k == sk::key::Enter) return n == 0 ? -2 : cur;
    if (n == 0) continue;
    if (k == sk::key::Down) cur = std::min(cur + 1, n - 1);
    else if (k == sk::key::Up) cur = std::max(cur - 1, 0);
    else if (k == sk::key::PgDn) cur = std::min(cur + rows, n - 1);
    else if (k == sk::key::PgUp) cur = std::max(cur - rows, 0);
    else if (k == sk::key::Home) cur = 0;
    else if (k == sk::key::End) cur = n - 1;
    else if (k.isChar()) {
      // A typed character moves to the next line that begins with it.
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(k.byte())));
      for (int d = 1; d <= n; ++d) {
        int i = (cur + d) % n;
        const std::string& l = lines[static_cast<size_t>(i)];
        if (!l.empty() && std::toupper(static_cast<unsigned char>(l[0])) == c) {
          cur = i;
          break;
        }
      }
    }
  }
}

int Frame::buttons(int row, int col, const std::vector<std::string>& labels, int preset) {
  sk::Surface& s = entry();
  int n = static_cast<int>(labels.size());
  int cur = std::clamp(preset, 0, n - 1);
  auto draw = [&] {
    int c = col;
    for (int i = 0; i < n; ++i) {
      std::string b = (i == cur ? "(*) " : "( ) ") + labels[static_cast<size_t>(i)];
      s.put(row, c, b, i == cur ? sk::attr::Reverse : sk::attr::Plain);
      c += static_cast<int>(b.size()) + 2;
    }
  };
  for (;;) {
    draw();
    sk::Key k = term().getKey();
    if (k == sk::key::Esc) return -1;
    if (k == sk::key::Enter) break;
    if (k == sk::key::Right || k == sk::key::Down || k == sk::key::Tab || k == sk::key::ch(' '))
      cur = (cur + 1) % n;
    else if (k == sk::key::Left || k == sk::key::Up || k == sk::key::BackTab)
      cur = (cur + n - 1) % n;
  }
  int c = col;
  for (int i = 0; i < n; ++i) {
    std::string b = (i == cur ? "(*) " : "( ) ") + labels[static_cast<size_t>(i)];
    s.put(row, c, b);
    c += static_cast<int>(b.size()) + 2;
  }
  return cur;
}

}  // namespace kempa::reference
