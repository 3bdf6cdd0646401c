#include "1-core/Clock.h"

namespace tarvelle {

std::tm SystemClock::LocalTime() const {
  std::time_t now = std::time(nullptr);
  std::tm out{};
  localtime_r(&now, &out);
  return out;
}

std::tm SystemClock::UtcTime() const {
  std::time_t now = std::time(nullptr);
  std::tm out{};
  gmtime_r(&now, &out);
  return out;
}

}  // namespace tarvelle
