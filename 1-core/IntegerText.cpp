#include "1-core/IntegerText.h"

#include <charconv>

namespace tarvelle {

bool ParseInteger(std::string_view text, std::int32_t& out) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-')
      return false;
  }
  if (text.empty())
    return false;
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    return false;
  out = value;
  return true;
}

}  // namespace tarvelle
