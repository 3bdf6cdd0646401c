// The address-history reader: any bytes give entries that are valid, at most the cap, and that
// write and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "1-core/AddressHistory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<tarvelle::HistoryEntry> entries = tarvelle::ParseAddressHistory(text);
  if (entries.size() > tarvelle::kAddressHistoryLimit)
    std::abort();
  for (const tarvelle::HistoryEntry& entry : entries) {
    if (entry.first < 0 || entry.first > entry.last || entry.address.empty())
      std::abort();
  }
  std::string written = tarvelle::FormatAddressHistory(entries);
  if (tarvelle::ParseAddressHistory(written) != entries)
    std::abort();
  return 0;
}
