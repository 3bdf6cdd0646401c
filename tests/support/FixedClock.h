#pragma once
// A clock that always answers the same moment, for tests that compare log lines, Date headers
// and expanded templates byte for byte.
#include <ctime>

#include "1-core/Clock.h"

namespace tarvelle {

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
