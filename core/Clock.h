#pragma once
// Wall-clock seam. Log prefixes, mail templates and Date headers read the time through a Clock so
// tests can fix it; the programs use SystemClock. Deadlines use std::chrono::steady_clock directly.
#include <ctime>

namespace tarvelle {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::tm LocalTime() const = 0;
  virtual std::tm UtcTime() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::tm LocalTime() const override;
  std::tm UtcTime() const override;
};

// A clock that always answers the same moment (tests, benchmarks).
class FixedClock final : public Clock {
 public:
  FixedClock(std::tm local, std::tm utc) : local_(local), utc_(utc) {}
  std::tm LocalTime() const override { return local_; }
  std::tm UtcTime() const override { return utc_; }
  void Set(std::tm local, std::tm utc) {
    local_ = local;
    utc_ = utc;
  }

 private:
  std::tm local_;
  std::tm utc_;
};

}  // namespace tarvelle
