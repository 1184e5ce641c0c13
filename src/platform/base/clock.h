// Time as the program sees it. Timed notices wait on a Clock; tests use ManualClock and
// advance it instead of sleeping.
#pragma once

#include <chrono>

namespace kempa {

class Clock {
 public:
  using duration = std::chrono::milliseconds;
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary fixed start.
  virtual duration now() const = 0;
};

class SystemClock : public Clock {
 public:
  duration now() const override {
    return std::chrono::duration_cast<duration>(std::chrono::steady_clock::now().time_since_epoch());
  }
};

class ManualClock : public Clock {
 public:
  duration now() const override { return t_; }
  void advance(duration d) { t_ += d; }

 private:
  duration t_{0};  // current time
};

}  // namespace kempa
