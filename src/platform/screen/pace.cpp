#include "platform/screen/pace.h"

namespace kempa::screen {

void Pace::tick() {
  const Clock::duration t = term_.clock().now();
  if (last_ && t - *last_ < interval_) return;
  last_ = t;
  term_.refresh();
}

void Pace::now() {
  last_ = term_.clock().now();
  term_.refresh();
}

}  // namespace kempa::screen
