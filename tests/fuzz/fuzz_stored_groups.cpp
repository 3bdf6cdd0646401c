// The stored-groups reader: any bytes, read in either layout, must be refused or give groups that
// write and read back unchanged, with the trailing bytes it reports left out.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "2-notify/StoredGroups.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  for (bool withEnabled : {false, true}) {
    std::vector<tarvelle::MailGroup> groups;
    std::size_t trailing = 0;
    if (!tarvelle::ReadStoredGroups(bytes, withEnabled, groups, &trailing)) {
      if (!groups.empty())
        std::abort();
      continue;
    }
    tarvelle::Bytes written = tarvelle::WriteStoredGroups(groups);
    if (trailing > size)
      std::abort();
    std::vector<tarvelle::MailGroup> again;
    std::size_t left = 1;
    if (!tarvelle::ReadStoredGroups(written, true, again, &left) || again != groups || left != 0)
      std::abort();
    if (withEnabled && written.size() > size - trailing)
      std::abort();  // canonical form is never longer than the records it was read from
  }
  return 0;
}
