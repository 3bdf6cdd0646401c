#pragma once
// Wall-clock seam. Log prefixes, mail templates and Date headers read the time through a Clock so
// tests can fix it (tests/support/FixedClock.h); the programs use SystemClock. Deadlines use
// std::chrono::steady_clock directly.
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

}  // namespace tarvelle
