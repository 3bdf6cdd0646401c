// The stored-groups reader: any bytes, read in either layout, must be refused or give groups that
// write and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "notify/StoredGroups.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  for (bool withEnabled : {false, true}) {
    std::vector<tarvelle::CEmail> groups;
    if (!tarvelle::ReadStoredGroups(bytes, withEnabled, groups)) {
      if (!groups.empty())
        std::abort();
      continue;
    }
    tarvelle::Bytes written = tarvelle::WriteStoredGroups(groups);
    std::vector<tarvelle::CEmail> again;
    if (!tarvelle::ReadStoredGroups(written, true, again) || again != groups)
      std::abort();
    if (withEnabled && written.size() > size)
      std::abort();  // canonical form is never longer
  }
  return 0;
}
