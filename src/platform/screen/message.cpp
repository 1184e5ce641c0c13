#include "platform/screen/message.h"

#include <algorithm>

#include "platform/screen/exit.h"
#include "platform/screen/window.h"

namespace kempa::screen {

const char* exitName(Exit e) {
  switch (e) {
    case Exit::Enter: return "Enter";
    case Exit::Esc: return "Esc";
    case Exit::EscChanged: return "EscChanged";
    case Exit::Up: return "Up";
    case Exit::Down: return "Down";
    case Exit::PgUp: return "PgUp";
    case Exit::PgDn: return "PgDn";
    case Exit::Tab: return "Tab";
    case Exit::BackTab: return "BackTab";
    case Exit::Key: return "Key";
  }
  return "?";
}

MessageBox::MessageBox(Terminal& t, std::vector<std::string> lines)
    : term_(t), lines_(std::move(lines)) {}

MessageBox& MessageBox::beep(int times) {
  beeps_ = times;
  return *this;
}
MessageBox& MessageBox::prompt(std::string p) {
  prompt_ = std::move(p);
  return *this;
}
MessageBox& MessageBox::title(std::string t) {
  title_ = std::move(t);
  return *this;
}
MessageBox& MessageBox::at(int top, int left) {
  top_ = top, left_ = left;
  return *this;
}

Rect MessageBox::place(bool withPrompt) const {
  size_t w = title_.size();
  for (const auto& l : lines_) w = std::max(w, l.size());
  if (withPrompt) w = std::max(w, prompt_.size());
  int rows = static_cast<int>(lines_.size()) + (withPrompt && !prompt_.empty() ? 1 : 0) + 2;
  int cols = std::min(static_cast<int>(w) + 4, term_.cols());
  Rect r = centered(term_, rows, cols);
  if (top_ >= 0) r.top = std::min(top_, term_.rows() - rows), r.left = std::min(left_, term_.cols() - cols);
  return r;
}

void MessageBox::draw(Surface& s, bool withPrompt) const {
  int r = 0;
  for (const auto& l : lines_) s.put(r++, 1, l);
  if (withPrompt && !prompt_.empty()) {
    s.put(r, 1, prompt_, attr::Bold);
    s.placeCursor(r, 1 + static_cast<int>(prompt_.size()));
  } else {
    term_.hideCursor();
  }
}

void MessageBox::waitEnter() {
  Window w(term_, place(true), title_);
  draw(w, true);
  for (int i = 0; i < beeps_; ++i) term_.beep();
  while (term_.getKey() != key::Enter) {
  }
  term_.hideCursor();
}

Key MessageBox::waitKey() {
  Window w(term_, place(true), title_);
  draw(w, true);
  for (int i = 0; i < beeps_; ++i) term_.beep();
  Key k = term_.getKey();
  term_.hideCursor();
  return k;
}

Key MessageBox::notice(Clock::duration d) {
  Window w(term_, place(false), title_);
  draw(w, false);
  for (int i = 0; i < beeps_; ++i) term_.beep();
  return term_.getKey(d);
}

void tell(Terminal& t, std::vector<std::string> lines, bool beep) {
  MessageBox m(t, std::move(lines));
  if (beep) m.beep();
  m.waitEnter();
}

void notify(Terminal& t, std::vector<std::string> lines, Clock::duration d) {
  MessageBox(t, std::move(lines)).notice(d);
}

}  // namespace kempa::screen
