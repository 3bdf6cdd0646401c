/*
 * Reads and writes the REGEDIT4-style settings text: a header line, one section named
 * kSettingsSection, then "name"=value lines whose value is quoted text, dword: with up to eight
 * hex digits, or hex: with comma-separated bytes. Parsing first joins backslash-continued hex
 * lines, then reads each logical line, keeping the last value of names that match without regard
 * to case. It never fails outright; lines it cannot read are skipped and the document is marked
 * damaged. Serializing writes the header, the section and the values in stored order, in forms the
 * parser reads back.
 */
#include "core/SettingsFile.h"

#include <cstdio>

namespace tarvelle {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";

// Dropping '\r' lets files with CRLF line ends read like LF ones.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  return s;
}

// -1 for anything that is not a hex digit, so callers test only the sign.
int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Reads a quoted string starting at s[0] == '"'; on success `rest` is what follows the quote.
bool ReadQuoted(std::string_view s, std::string& out, std::string_view& rest) {
  if (s.empty() || s.front() != '"')
    return false;
  out.clear();
  for (std::size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      rest = s.substr(i + 1);
      return true;
    }
    if (c == '\\') {
      if (++i >= s.size())
        return false;
      char e = s[i];
      if (e == 'n') {
        out.push_back('\n');
      } else if (e == 'r') {
        out.push_back('\r');
      } else {
        out.push_back(e);  // \\ and \" and anything else stand for the character itself
      }
      continue;
    }
    out.push_back(c);
  }
  // Reached when the closing quote is missing, including after a final lone backslash.
  return false;
}

bool ParseDword(std::string_view s, std::int32_t& out) {
  // At most eight digits, so the value fits 32 bits; "0000002a" gives 42.
  if (s.empty() || s.size() > 8)
    return false;
  std::uint32_t v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0)
      return false;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  // The bit pattern is kept: "ffffffff" reads as -1.
  out = static_cast<std::int32_t>(v);
  return true;
}

// The kind is chosen by how the text starts; any other start is unreadable.
bool ParseValue(std::string_view s, StoredValue& out) {
  if (!s.empty() && s.front() == '"') {
    std::string text;
    std::string_view rest;
    // Only spaces and tabs may follow the closing quote, since the line was already trimmed on the
    // right.
    if (!ReadQuoted(s, text, rest) || !TrimLeft(rest).empty())
      return false;
    out = std::move(text);
    return true;
  }
  if (s.starts_with("dword:")) {
    std::int32_t v = 0;
    if (!ParseDword(s.substr(6), v))
      return false;
    out = v;
    return true;
  }
  if (s.starts_with("hex:")) {
    Bytes bytes;
    if (!ParseHexBytes(s.substr(4), bytes))
      return false;
    out = std::move(bytes);
    return true;
  }
  return false;
}

// Inverse of ReadQuoted: backslash, quote, newline and CR are escaped so every value stays on one
// line.
void AppendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out.push_back(c);
    }
  }
  out.push_back('"');
}

}  // namespace

ValueKind KindOf(const StoredValue& value) {
  // Relies on the alternatives being in the order integer, text, bytes, the same order
  // SerializeSettings tests.
  switch (value.index()) {
    case 0:
      return ValueKind::Integer;
    case 1:
      return ValueKind::Text;
    default:
      return ValueKind::Bytes;
  }
}

// Names are compared without case; Set keeps them unique that way, so the first match is the only
// one.
const StoredValue* SettingsDocument::Find(std::string_view name) const {
  for (const auto& [key, value] : values) {
    if (EqualsIgnoreCase(key, name))
      return &value;
  }
  return nullptr;
}

// An existing name keeps its place and spelling and only its value changes; a new name goes at the
// end, so values serialize in the order they were first set.
void SettingsDocument::Set(std::string_view name, StoredValue value) {
  for (auto& [key, stored] : values) {
    if (EqualsIgnoreCase(key, name)) {
      stored = std::move(value);
      return;
    }
  }
  values.emplace_back(std::string(name), std::move(value));
}

// Two lowercase digits per byte, commas between and none at the end: {0x0A, 0xFF} gives "0a,ff";
// no bytes give "".
std::string FormatHexBytes(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0)
      out.push_back(',');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0xF]);
  }
  return out;
}

// Blank text is an empty list; spaces or tabs may surround each two-digit byte. "0a, ff" gives
// {10, 255}; "0a," fails because no pair follows the comma.
bool ParseHexBytes(std::string_view text, Bytes& out) {
  out.clear();
  text = TrimRight(TrimLeft(text));
  if (text.empty())
    return true;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
      ++i;
    if (i + 2 > text.size())
      return false;
    int hi = HexDigit(text[i]);
    int lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0)
      return false;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    i += 2;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
      ++i;
    if (i == text.size())
      return true;
    if (text[i] != ',')
      return false;
    ++i;
  }
}

SettingsDocument ParseSettingsText(std::string_view text) {
  SettingsDocument doc;
  // Split into logical lines: a line ending in a backslash continues on the next one.
  std::vector<std::string> lines;
  std::string pending;
  bool continuing = false;
  std::size_t pos = 0;
  // Using <= lets the empty piece after a final newline be read: "a\n" gives the lines "a" and "".
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = TrimRight(text.substr(pos, end - pos));
    // Indentation on a continuation line is dropped so the joined hex list has no gaps in it.
    if (continuing)
      line = TrimLeft(line);
    // Only a hex list is ever continued; a text value always ends with its quote.
    bool continues = !line.empty() && line.back() == '\\' &&
                     (pending.find("=hex:") != std::string::npos ||
                      line.find("=hex:") != std::string_view::npos);
    if (continues)
      line.remove_suffix(1);
    pending.append(line);
    continuing = continues;
    if (!continuing) {
      lines.push_back(std::move(pending));
      pending.clear();
    }
    if (end == text.size())
      break;
    pos = end + 1;
  }
  // A last line that still ends in a backslash is kept rather than lost.
  if (continuing)
    lines.push_back(std::move(pending));

  bool seenHeader = false;
  bool inSection = false;
  for (std::string_view line : lines) {
    // A UTF-8 byte order mark is only stripped before the header has been seen.
    if (!seenHeader && line.starts_with("\xEF\xBB\xBF"))
      line.remove_prefix(3);
    line = TrimLeft(line);
    if (line.empty() || line.front() == ';')
      continue;
    // Only the first header counts; a later REGEDIT4 line fails as a value line and marks damage.
    if (!seenHeader && line == kHeader) {
      seenHeader = true;
      continue;
    }
    if (line.front() == '[') {
      // Any other section marks damage, and its value lines are then refused until our section
      // appears again.
      inSection = line.size() >= 2 && line.back() == ']' &&
                  EqualsIgnoreCase(line.substr(1, line.size() - 2), kSettingsSection);
      if (!inSection)
        doc.damaged = true;
      continue;
    }
    std::string name;
    std::string_view rest;
    StoredValue value;
    // A value line outside our section, or one not shaped "name"=value, marks damage and is
    // skipped.
    if (!inSection || !ReadQuoted(line, name, rest) || !rest.starts_with('=') ||
        !ParseValue(rest.substr(1), value)) {
      doc.damaged = true;
      continue;
    }
    doc.Set(name, std::move(value));
  }
  // Empty text splits into one empty line, the only headerless input not marked damaged.
  if (!seenHeader && !lines.empty() && !(lines.size() == 1 && lines[0].empty())) {
    doc.damaged = true;
  }
  return doc;
}

std::string SerializeSettings(const SettingsDocument& document) {
  std::string out;
  out += kHeader;
  out += "\n\n[";
  out += kSettingsSection;
  out += "]\n";
  for (const auto& [name, value] : document.values) {
    AppendQuoted(out, name);
    out.push_back('=');
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
      char buf[16];
      // Always eight lowercase digits: 42 gives dword:0000002a, -1 gives dword:ffffffff.
      std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<std::uint32_t>(*i));
      out += buf;
    } else if (const auto* t = std::get_if<std::string>(&value)) {
      AppendQuoted(out, *t);
    } else {
      out += "hex:";
      // Written on one line; the parser's continuation joining is never needed for its own output.
      out += FormatHexBytes(std::get<Bytes>(value));
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace tarvelle
