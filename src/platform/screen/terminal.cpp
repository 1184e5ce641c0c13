#include "platform/screen/terminal.h"

#include <algorithm>

#include "platform/screen/window.h"

namespace kempa::screen {

std::string Key::name() const {
  if (isChar()) return std::string("'") + byte() + "'";
  if (code_ > key::kF && code_ <= key::kF + 12) return "F" + std::to_string(code_ - key::kF);
  if (code_ > key::kCtrl && code_ <= key::kCtrl + 26)
    return std::string("Ctrl+") + static_cast<char>('A' + code_ - key::kCtrl - 1);
  static const char* const names[] = {"Timeout", "Enter", "Esc",  "Tab",  "BackTab", "Backspace",
                                      "Up",      "Down",  "Left", "Right", "Home",    "End",
                                      "PgUp",    "PgDn",  "Ins",  "Del"};
  int i = code_ - key::kNamed;
  if (i >= 0 && i < static_cast<int>(std::size(names))) return names[i];
  return code_ == 0 ? "None" : "Key(" + std::to_string(code_) + ")";
}

Rect centered(const Terminal& t, int rows, int cols) {
  rows = std::min(rows, t.rows());
  cols = std::min(cols, t.cols());
  return Rect{(t.rows() - rows) / 2, (t.cols() - cols) / 2, rows, cols};
}

// ---- Surface

Surface::Surface(Terminal& t, int top, int left, int rows, int cols)
    : term_(&t), top_(top), left_(left), rows_(std::max(rows, 0)), cols_(std::max(cols, 0)),
      cells_(static_cast<size_t>(rows_) * cols_) {}

void Surface::put(int row, int col, std::string_view text, Attr a) {
  if (row < 0 || row >= rows_) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c < 0) continue;
    if (c >= cols_) break;
    cells_[static_cast<size_t>(row) * cols_ + c] = Cell{text[i], a};
  }
}

void Surface::putField(int row, int col, std::string_view text, int width, Attr a) {
  std::string s(text.substr(0, std::min<size_t>(text.size(), std::max(width, 0))));
  s.resize(std::max(width, 0), ' ');
  put(row, col, s, a);
}

void Surface::fill(int row, int col, int rows, int cols, char ch, Attr a) {
  for (int r = std::max(row, 0); r < std::min(row + rows, rows_); ++r)
    for (int c = std::max(col, 0); c < std::min(col + cols, cols_); ++c)
      cells_[static_cast<size_t>(r) * cols_ + c] = Cell{ch, a};
}

void Surface::paint(int row, int col, int width, Attr a) {
  if (row < 0 || row >= rows_) return;
  for (int c = std::max(col, 0); c < std::min(col + width, cols_); ++c)
    cells_[static_cast<size_t>(row) * cols_ + c].attr = a;
}

Cell Surface::at(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return Cell{};
  return cells_[static_cast<size_t>(row) * cols_ + col];
}

std::string Surface::rowText(int row) const {
  std::string s;
  for (int c = 0; c < cols_; ++c) s += at(row, c).ch;
  return s;
}

void Surface::placeCursor(int row, int col) { term_->setCursor(top_ + row, left_ + col); }

// ---- Window

namespace {
Rect inner(const Rect& r, Window::Frame f) {
  if (f == Window::Frame::None) return r;
  return Rect{r.top + 1, r.left + 1, r.rows - 2, r.cols - 2};
}
}  // namespace

Window::Window(Terminal& t, Rect outer, std::string title, Frame frame)
    : Surface(t, inner(outer, frame).top, inner(outer, frame).left, inner(outer, frame).rows,
              inner(outer, frame).cols),
      outer_(outer), title_(std::move(title)), frame_(frame) {
  t.windows_.push_back(this);
}

Window::~Window() {
  auto& ws = terminal().windows_;
  ws.erase(std::remove(ws.begin(), ws.end(), this), ws.end());
}

void Window::hide() { visible_ = false; }

void Window::show() {
  auto& ws = terminal().windows_;
  ws.erase(std::remove(ws.begin(), ws.end(), this), ws.end());
  ws.push_back(this);
  visible_ = true;
}

// ---- KeyTrap

KeyTrap::KeyTrap(Terminal& t, Key key, std::function<void()> action)
    : term_(&t), key_(key), action_(std::move(action)) {
  t.traps_.push_back(this);
}

KeyTrap::~KeyTrap() {
  auto& ts = term_->traps_;
  ts.erase(std::remove(ts.begin(), ts.end(), this), ts.end());
}

// ---- Terminal

Terminal::Terminal(int rows, int cols, Clock& clock) : clock_(&clock), screen_(*this, 0, 0, rows, cols) {}

Terminal::~Terminal() = default;

Key Terminal::getKey() { return wait(std::nullopt); }

Key Terminal::getKey(Clock::duration timeout) { return wait(clock_->now() + timeout); }

Key Terminal::wait(std::optional<Clock::duration> deadline) {
  for (;;) {
    refresh();
    Key k = waitKey(deadline);
    if (k == key::Timeout) return k;
    KeyTrap* trap = nullptr;
    for (auto it = traps_.rbegin(); it != traps_.rend(); ++it)
      if ((*it)->key_ == k) {
        trap = *it;
        break;
      }
    // While a key's trap runs, that key reaches the program itself.
    if (!trap || trap->running_) return k;
    // The action may open windows and move the cursor; both come back as they were.
    int r = cursorRow_, c = cursorCol_;
    bool shown = cursorShown_;
    trap->running_ = true;
    try {
      trap->action_();
    } catch (...) {
      trap->running_ = false;
      throw;
    }
    trap->running_ = false;
    cursorRow_ = r, cursorCol_ = c, cursorShown_ = shown;
    if (deadline && clock_->now() >= *deadline) return key::Timeout;
  }
}

void Terminal::beep() { ring(); }

void Terminal::refresh() { present(compose(), cursorRow_, cursorCol_, cursorShown_); }

void Terminal::drawFrame(std::vector<Cell>& out, const Window& w) const {
  const Rect& o = w.outer_;
  auto set = [&](int r, int c, char ch, Attr a) {
    if (r < 0 || r >= rows() || c < 0 || c >= cols()) return;
    out[static_cast<size_t>(r) * cols() + c] = Cell{ch, a};
  };
  if (o.rows < 2 || o.cols < 2) return;
  const Attr L = attr::Line;
  // The pieces of a double frame are the single ones in capitals.
  const bool dbl = w.frame_ == Window::Frame::Double;
  auto piece = [dbl](char c) { return dbl ? static_cast<char>(c - 'a' + 'A') : c; };
  int bottom = o.top + o.rows - 1, right = o.left + o.cols - 1;
  for (int c = o.left + 1; c < right; ++c) set(o.top, c, piece('q'), L), set(bottom, c, piece('q'), L);
  for (int r = o.top + 1; r < bottom; ++r) set(r, o.left, piece('x'), L), set(r, right, piece('x'), L);
  set(o.top, o.left, piece('l'), L);
  set(o.top, right, piece('k'), L);
  set(bottom, o.left, piece('m'), L);
  set(bottom, right, piece('j'), L);
  if (!w.title_.empty()) {
    std::string t = w.title_.substr(0, std::max(0, o.cols - 2));
    int c0 = o.left + (o.cols - static_cast<int>(t.size())) / 2;
    // Blanks that place the title keep the frame under them, but for one on each side of the text.
    size_t from = t.find_first_not_of(' '), to = t.find_last_not_of(' ');
    if (from == std::string::npos) return;
    from = from > 0 ? from - 1 : 0;
    to = std::min(to + 1, t.size() - 1);
    for (size_t i = from; i <= to; ++i) set(o.top, c0 + static_cast<int>(i), t[i], attr::Bold);
  }
}

std::vector<Cell> Terminal::compose() const {
  std::vector<Cell> out = screen_.cells_;
  for (const Window* w : windows_) {
    if (!w->visible_) continue;
    if (w->frame_ != Window::Frame::None) drawFrame(out, *w);
    for (int r = 0; r < w->rows(); ++r) {
      int ar = w->top() + r;
      if (ar < 0 || ar >= rows()) continue;
      for (int c = 0; c < w->cols(); ++c) {
        int ac = w->left() + c;
        if (ac < 0 || ac >= cols()) continue;
        out[static_cast<size_t>(ar) * cols() + ac] = w->at(r, c);
      }
    }
  }
  return out;
}

char Terminal::textChar(const Cell& cell) {
  if (!(cell.attr & attr::Line)) return cell.ch;
  switch (cell.ch) {
    case 'q': return '-';
    case 'Q': return '=';
    case 'x':
    case 'X': return '|';
    default: return cell.ch >= 'A' && cell.ch <= 'Z' ? '#' : '+';
  }
}

std::string Terminal::text() const {
  std::vector<Cell> cells = compose();
  std::string s;
  for (int r = 0; r < rows(); ++r) {
    std::string line;
    for (int c = 0; c < cols(); ++c) {
      const Cell& cell = cells[static_cast<size_t>(r) * cols() + c];
      line += textChar(cell);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    s += line;
    s += '\n';
  }
  return s;
}

}  // namespace kempa::screen
