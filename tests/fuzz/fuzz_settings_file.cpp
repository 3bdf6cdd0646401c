// The settings file reader: any bytes must parse without harm, and what it read must survive a
// write and a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "1-core/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tarvelle::SettingsDocument first = tarvelle::ParseSettingsText(text);
  std::string written = tarvelle::SerializeSettings(first);
  tarvelle::SettingsDocument second = tarvelle::ParseSettingsText(written);
  if (second.damaged || second.values != first.values)
    std::abort();
  return 0;
}
