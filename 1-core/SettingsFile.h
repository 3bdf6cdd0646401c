#pragma once
// The settings file's text form (REGEDIT4 style), parsed and written without touching the disk:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Vellumcraft\Tarvelle\Settings]
//   "Interval"=dword:00000078
//   "Website"="http://example.net"
//   "Email"=hex:01,00
//
// Integers are dword (two's complement), texts are quoted with \\ and \" escapes (plus \r and \n
// so a line break can never split a value), bytes are hex pairs; a hex list may continue on the
// next line after a trailing backslash. Lines that cannot be read are skipped and mark the
// document damaged; the last occurrence of a repeated name wins.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "1-core/SettingsKeys.h"

namespace tarvelle {

inline constexpr std::string_view kSettingsSection =
    "HKEY_CURRENT_USER\\Software\\Vellumcraft\\Tarvelle\\Settings";

using Bytes = std::vector<std::uint8_t>;
using StoredValue = std::variant<std::int32_t, std::string, Bytes>;

ValueKind KindOf(const StoredValue& value);

struct SettingsDocument {
  std::vector<std::pair<std::string, StoredValue>> values;  // file order
  bool damaged = false;                                     // some line could not be read

  const StoredValue* Find(std::string_view name) const;  // case-insensitive
  void Set(std::string_view name, StoredValue value);    // replace in place, or append

  // A value of the kind asked for; missing or of another kind, the key table's default
  // (core/SettingsKeys.h), or nothing for bytes.
  std::int32_t Integer(std::string_view name) const;
  std::string Text(std::string_view name) const;
  std::optional<Bytes> BytesOf(std::string_view name) const;
};

SettingsDocument ParseSettingsText(std::string_view text);
// The text is blank, or its first line that is not blank is the REGEDIT4 header (a byte-order
// mark before it allowed). Anything else was never written as a settings file.
bool BeginsAsSettingsText(std::string_view text);
std::string SerializeSettings(const SettingsDocument& document);

// "01,00,ff" <-> bytes; used by the file and by the CLI.
std::string FormatHexBytes(const Bytes& bytes);
bool ParseHexBytes(std::string_view text, Bytes& out);

}  // namespace tarvelle
