#include "platform/screen/scripted_terminal.h"

#include <cstdlib>
#include <iostream>

namespace kempa::screen {

ScriptedTerminal::ScriptedTerminal(ManualClock& clock, int rows, int cols)
    : Terminal(rows, cols, clock), manual_(&clock) {}

ScriptedTerminal& ScriptedTerminal::press(Key k, int times) {
  for (int i = 0; i < times; ++i) script_.push_back(Step{k, {}});
  return *this;
}

ScriptedTerminal& ScriptedTerminal::type(std::string_view text) {
  for (char c : text) script_.push_back(Step{Key::ch(c), {}});
  return *this;
}

ScriptedTerminal& ScriptedTerminal::line(std::string_view text) {
  type(text);
  return press(key::Enter);
}

ScriptedTerminal& ScriptedTerminal::pause(Clock::duration d) {
  script_.push_back(Step{key::None, d});
  return *this;
}

std::string ScriptedTerminal::row(int r) const {
  std::vector<Cell> cells = compose();
  std::string s;
  if (r < 0 || r >= rows()) return s;
  for (int c = 0; c < cols(); ++c) s += textChar(cells[static_cast<size_t>(r) * cols() + c]);
  return s;
}

bool ScriptedTerminal::shows(std::string_view s) const {
  return text().find(s) != std::string::npos;
}

bool ScriptedTerminal::showed(std::string_view s) const {
  for (const auto& h : history_)
    if (h.find(s) != std::string::npos) return true;
  return shows(s);
}

Cell ScriptedTerminal::cellAt(int r, int c) const {
  if (r < 0 || r >= rows() || c < 0 || c >= cols()) return Cell{};
  return compose()[static_cast<size_t>(r) * cols() + c];
}

std::pair<int, int> ScriptedTerminal::cursor() const {
  if (!cursorShown()) return {-1, -1};
  return {cursorRow(), cursorCol()};
}

void ScriptedTerminal::present(const std::vector<Cell>&, int, int, bool) {
  std::string t = text();
  if (!history_.empty() && history_.back() == t) return;
  if (history_.size() >= kHistory) history_.erase(history_.begin(), history_.begin() + kHistory / 2);
  history_.push_back(std::move(t));
}

Key ScriptedTerminal::waitKey(std::optional<Clock::duration> deadline) {
  for (;;) {
    if (deadline && manual_->now() >= *deadline) return key::Timeout;
    if (script_.empty()) {
      if (deadline) {
        manual_->advance(*deadline - manual_->now());
        return key::Timeout;
      }
      std::string screen = text();
      if (++exhausted_ > 100) {
        // A caller swallowed the failure and keeps waiting: stop rather than spin.
        std::cerr << "scripted terminal: script exhausted, program keeps waiting\n" << screen;
        std::abort();
      }
      throw ScriptExhausted("scripted terminal: out of keys while the program waits for one;"
                            " screen:\n" + screen,
                            screen);
    }
    Step s = script_.front();
    script_.pop_front();
    if (s.key == key::None) {
      manual_->advance(s.pause);
      continue;
    }
    return s.key;
  }
}

}  // namespace kempa::screen
