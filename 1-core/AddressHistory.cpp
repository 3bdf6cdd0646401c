#include "1-core/AddressHistory.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "1-core/FileIo.h"
#include "1-core/StagedFile.h"
#include "1-core/UniqueFd.h"

namespace tarvelle {
namespace {

// A full history is about 60 KiB (IPv6 lines about 100 bytes); anything past this is not ours.
constexpr std::size_t kReadLimit = 256 * 1024;
constexpr std::size_t kLineLimit = 128;

bool ParseTime(std::string_view text, std::int64_t& value) {
  if (text.empty() || text.size() > 18 || text.front() < '0' || text.front() > '9')
    return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ValidAddress(bool ipv6, const std::string& address) {
  unsigned char binary[16];
  return !address.empty() && ::inet_pton(ipv6 ? AF_INET6 : AF_INET, address.c_str(), binary) == 1;
}

std::optional<HistoryEntry> ParseLine(std::string_view line) {
  if (line.size() > kLineLimit)
    return std::nullopt;
  std::string_view fields[4];
  for (std::string_view& field : fields) {
    std::size_t space = line.find(' ');
    field = line.substr(0, space);
    line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
    if (field.empty())
      return std::nullopt;
  }
  if (!line.empty() || (fields[0] != "ipv4" && fields[0] != "ipv6"))
    return std::nullopt;
  HistoryEntry entry;
  entry.ipv6 = fields[0] == "ipv6";
  entry.address = std::string(fields[1]);
  if (!ValidAddress(entry.ipv6, entry.address) || !ParseTime(fields[2], entry.first) ||
      !ParseTime(fields[3], entry.last) || entry.first > entry.last) {
    return std::nullopt;
  }
  return entry;
}

// Each folder below the state folder that does not exist yet is made 0700.
void Record(std::vector<HistoryEntry>& entries, bool ipv6, std::string_view address,
            std::int64_t now) {
  if (address.empty())
    return;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->ipv6 != ipv6)
      continue;
    if (it->address == address) {
      // A clock set back leaves the times as they were.
      it->last = std::max(it->last, now);
      return;
    }
    break;
  }
  entries.push_back(HistoryEntry{ipv6, std::string(address), now, now});
}

void KeepNewest(std::vector<HistoryEntry>& entries) {
  if (entries.size() > kAddressHistoryLimit) {
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(
                                                         entries.size() - kAddressHistoryLimit));
  }
}

}  // namespace

std::optional<std::filesystem::path> AddressHistoryPath() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (xdg != nullptr && xdg[0] == '/')
    return std::filesystem::path(xdg) / "tarvelle" / "history";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/')
    return std::filesystem::path(home) / ".local" / "state" / "tarvelle" / "history";
  return std::nullopt;
}

std::vector<HistoryEntry> ParseAddressHistory(std::string_view text) {
  std::vector<HistoryEntry> entries;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (std::optional<HistoryEntry> entry = ParseLine(line))
      entries.push_back(std::move(*entry));
  }
  KeepNewest(entries);
  return entries;
}

std::string FormatAddressHistory(const std::vector<HistoryEntry>& entries) {
  std::string text;
  for (const HistoryEntry& entry : entries) {
    text.append(entry.ipv6 ? "ipv6 " : "ipv4 ").append(entry.address);
    text.append(" ").append(std::to_string(entry.first));
    text.append(" ").append(std::to_string(entry.last)).append("\n");
  }
  return text;
}

namespace {

// False when the file exists but could not be read (a missing one reads as empty).
bool ReadEntries(const std::filesystem::path& path, std::vector<HistoryEntry>& entries) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd)
    return errno == ENOENT;
  ReadResult read = ReadToEnd(fd.get(), kReadLimit);
  if (!read && read.error != EFBIG)
    return false;
  // A longer file is read up to the limit; its last, cut line is skipped as damaged.
  entries = ParseAddressHistory(read.bytes);
  return true;
}

}  // namespace

std::vector<HistoryEntry> ReadAddressHistory(const std::filesystem::path& path) {
  std::vector<HistoryEntry> entries;
  ReadEntries(path, entries);
  return entries;
}

bool RecordAddresses(const std::filesystem::path& path, std::int64_t now, std::string_view address,
                     std::string_view address6) {
  if (address.empty() && address6.empty())
    return true;
  UniqueFd lock = LockBeside(path);  // its folders made first, 0700
  if (!lock)
    return false;
  std::filesystem::path tempPrefix = path;
  tempPrefix += ".tmp-";
  RemoveStaleTemporaries(tempPrefix);
  // A history that is there but cannot be read is left as it is, not replaced by a short one.
  std::vector<HistoryEntry> entries;
  if (!ReadEntries(path, entries))
    return false;
  Record(entries, false, address, now);
  Record(entries, true, address6, now);
  KeepNewest(entries);
  std::optional<StagedFile> staged = StagedFile::Create(tempPrefix);
  return staged && staged->Write(FormatAddressHistory(entries)) && staged->ReplaceAs(path);
}

}  // namespace tarvelle
