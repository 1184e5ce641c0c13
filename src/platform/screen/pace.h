// Progress shown unit by unit: the screen is drawn into for every unit, but the terminal shows
// it a few times a second, so that a long run spends its time on the work, not on redrawing.
#pragma once

#include <chrono>
#include <optional>

#include "platform/screen/terminal.h"

namespace kempa::screen {

class Pace {
 public:
  static constexpr Clock::duration kInterval = std::chrono::milliseconds(150);

  // `term` must outlive the pace; time is taken from its clock.
  explicit Pace(Terminal& term, Clock::duration interval = kInterval) : term_(term), interval_(interval) {}

  // Refreshes the terminal when `interval` has passed since the last refresh (the first at once).
  void tick();
  // Refreshes the terminal at once: what the run ends with is shown.
  void now();

 private:
  Terminal& term_;
  Clock::duration interval_;              // least time between two refreshes
  std::optional<Clock::duration> last_;   // when the last refresh was made
};

}  // namespace kempa::screen
