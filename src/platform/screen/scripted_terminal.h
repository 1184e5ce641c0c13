// A terminal for tests: keys come from a script queued by the test, and the picture is kept as
// cells that the test reads back as text. Time passes only when the script says so, on a
// ManualClock, so nothing sleeps.
//
// Time: a script entry `pause(d)` advances the clock by d when the program reaches it while
// waiting for a key; a timed wait (a notice of 3 s) whose deadline passes returns key::Timeout.
// A timed wait that finds the script empty lets its whole time pass (the clock jumps to the
// deadline) and returns key::Timeout: nobody pressed a key. A wait without limit that finds the
// script empty throws ScriptExhausted, whose message holds the screen's text, so a test fails at
// once instead of hanging.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/clock.h"
#include "platform/screen/terminal.h"

namespace kempa::screen {

// The script ran out while the program waited for a key. what() names the wait and holds the
// screen text; screen() the text alone.
class ScriptExhausted : public std::runtime_error {
 public:
  ScriptExhausted(const std::string& what, std::string screen)
      : std::runtime_error(what), screen_(std::move(screen)) {}
  const std::string& screen() const { return screen_; }

 private:
  std::string screen_;
};

class ScriptedTerminal : public Terminal {
 public:
  static constexpr size_t kHistory = 4000;  // pictures kept for showed()

  // A terminal of `rows` x `cols` whose time is `clock` (the test's, usually the Run's).
  explicit ScriptedTerminal(ManualClock& clock, int rows = 34, int cols = 110);

  // ---- The script, consumed in order
  ScriptedTerminal& press(Key k, int times = 1);
  // One key per byte of `text` (Windows-1250).
  ScriptedTerminal& type(std::string_view text);
  // `text` followed by Enter.
  ScriptedTerminal& line(std::string_view text);
  // Time passes while the program waits for a key.
  ScriptedTerminal& pause(Clock::duration d);
  // Entries not yet consumed.
  size_t pending() const { return script_.size(); }

  // ---- What is shown
  // The current picture (Terminal::text()).
  std::string screenText() const { return text(); }
  // One row of the current picture as in text(), blanks kept.
  std::string row(int r) const;
  bool shows(std::string_view s) const;
  // Whether `s` was on the screen at any wait for a key so far (also inside windows that have
  // closed since; the oldest pictures are dropped past kHistory).
  bool showed(std::string_view s) const;
  // Every distinct picture seen at a wait for a key, oldest first.
  const std::vector<std::string>& history() const { return history_; }
  Cell cellAt(int r, int c) const;
  int beeps() const { return beeps_; }
  // Where the cursor stands, or (-1, -1) when hidden.
  std::pair<int, int> cursor() const;
  ManualClock& manualClock() const { return *manual_; }

 protected:
  void present(const std::vector<Cell>& cells, int cursorRow, int cursorCol, bool shown) override;
  Key waitKey(std::optional<Clock::duration> deadline) override;
  void ring() override { ++beeps_; }

 private:
  struct Step {
    Key key;                 // key::None for a pause
    Clock::duration pause{};  // time passing
  };
  ManualClock* manual_;
  std::deque<Step> script_;
  std::vector<std::string> history_;  // pictures at the waits
  int beeps_ = 0;
  int exhausted_ = 0;  // waits that found the script empty
};

}  // namespace kempa::screen
