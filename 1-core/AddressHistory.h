#pragma once
// The address history: every address a check accepts, with the times it was first and last seen,
// in $XDG_STATE_HOME/tarvelle/history ($HOME/.local/state/tarvelle/history when that is unset).
// Both programs write it. One line per change, oldest first:
//   ipv4 203.0.113.7 1767225600 1767229200
// (family, address, first and last seen in seconds since 1970, UTC). An address found again while
// it is still the newest of its family only moves its last-seen time; another one starts a new
// line. The newest kAddressHistoryLimit lines are kept. Every write happens under a lock beside
// the file and replaces it whole (a temporary of mode 0600, fsync, rename), so two programs
// writing at once lose nothing and a reader never sees half a file. The reader takes the file as
// outside input: it reads a bounded amount and skips any line that is not a valid entry.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelle {

inline constexpr std::size_t kAddressHistoryLimit = 1000;

struct HistoryEntry {
  bool ipv6 = false;
  std::string address;
  std::int64_t first = 0;  // seconds since 1970, UTC
  std::int64_t last = 0;
  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// None when neither XDG_STATE_HOME nor HOME names an absolute folder.
std::optional<std::filesystem::path> AddressHistoryPath();

// The valid lines of `text`, in order; at most the newest kAddressHistoryLimit.
std::vector<HistoryEntry> ParseAddressHistory(std::string_view text);
std::string FormatAddressHistory(const std::vector<HistoryEntry>& entries);

// The entries stored at `path`, oldest first; none when it is missing or unreadable.
std::vector<HistoryEntry> ReadAddressHistory(const std::filesystem::path& path);

// Records the addresses found at `now` (an empty one is left out). False, with errno, when the
// file could not be written; the history is then unchanged.
bool RecordAddresses(const std::filesystem::path& path, std::int64_t now, std::string_view address,
                     std::string_view address6);

}  // namespace tarvelle
