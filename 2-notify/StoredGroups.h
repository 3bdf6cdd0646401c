#pragma once
// The stored form of the group collection, the bytes of the "Email" value (little-endian):
//   count: 2 bytes, or 0xFFFF and 4 bytes when 65535 or more
//   per record: name, body, sender, SMTP server, subject, recipients as strings, then the 4-byte
//   enabled field when the layout has it ("Version" 1 or more)
//   string: 1-byte length below 0xFF; else 0xFF and a 2-byte length; 0xFFFF there means a
//   4-byte length follows
// There is no class tag and no terminator. One enabled group "A", "", "s", "h", "S", "r" is
// 01 00 01 41 00 01 73 01 68 01 53 01 72 01 00 00 00.
#include <cstdint>
#include <span>
#include <vector>

#include "1-core/MailGroup.h"
#include "1-core/SettingsFile.h"

namespace tarvelle {

// Values longer than this are neither read nor written.
inline constexpr std::size_t kMaxStoredGroupsBytes = 1024 * 1024;

Bytes WriteStoredGroups(const std::vector<MailGroup>& groups);

// Reads the value in one layout. False, with `groups` empty, when the bytes end before the
// announced records are complete. Bytes after the last record are not read; `trailing`, when
// given, is set to how many there are. Without the enabled field every group is enabled.
bool ReadStoredGroups(std::span<const std::uint8_t> bytes, bool withEnabled,
                      std::vector<MailGroup>& groups, std::size_t* trailing = nullptr);

}  // namespace tarvelle
