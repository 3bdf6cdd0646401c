#include "1-core/SettingsFile.h"

#include <cstdio>
#include <functional>

#include "1-core/AsciiText.h"

namespace tarvelle {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";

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
  return false;
}

bool ParseDword(std::string_view s, std::int32_t& out) {
  if (s.empty() || s.size() > 8)
    return false;
  std::uint32_t v = 0;
  for (char c : s) {
    int d = HexDigitValue(c);
    if (d < 0)
      return false;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  out = static_cast<std::int32_t>(v);
  return true;
}

bool ParseValue(std::string_view s, StoredValue& out) {
  if (!s.empty() && s.front() == '"') {
    std::string text;
    std::string_view rest;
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

std::uint64_t FoldedHash(std::string_view name) {
  std::uint64_t hash = 1469598103934665603ull;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(AsciiLower(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

// Finds a name among the values read so far in constant time (open addressing over their
// positions): walking the values for every line would make reading many keys quadratic.
class NameIndex {
 public:
  using Values = std::vector<std::pair<std::string, StoredValue>>;
  explicit NameIndex(Values& values) : values_(values), slots_(64, kEmpty) {}

  StoredValue* Find(std::string_view name) {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = FoldedHash(name) & mask; slots_[i] != kEmpty; i = (i + 1) & mask) {
      auto& [key, value] = values_[slots_[i]];
      if (EqualsIgnoreCase(key, name))
        return &value;
    }
    return nullptr;
  }

  // The value last appended to `values` was not found before.
  void Added() {
    if (values_.size() * 2 > slots_.size()) {
      slots_.assign(slots_.size() * 2, kEmpty);
      for (std::size_t i = 0; i + 1 < values_.size(); ++i)
        Place(i);
    }
    Place(values_.size() - 1);
  }

 private:
  static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);

  void Place(std::size_t position) {
    std::size_t mask = slots_.size() - 1;
    std::size_t i = FoldedHash(values_[position].first) & mask;
    while (slots_[i] != kEmpty)
      i = (i + 1) & mask;
    slots_[i] = position;
  }

  Values& values_;
  std::vector<std::size_t> slots_;
};

// Reads the logical lines of a settings file, one at a time, into a document.
class SettingsLineReader {
 public:
  explicit SettingsLineReader(SettingsDocument& doc) : doc_(doc), seen_(doc.values) {}

  void Read(std::string_view line) {
    if (!seenHeader_ && line.starts_with("\xEF\xBB\xBF"))
      line.remove_prefix(3);
    line = TrimLeft(line);
    if (line.empty() || line.front() == ';')
      return;
    if (!seenHeader_ && line == kHeader) {
      seenHeader_ = true;
      return;
    }
    if (line.front() == '[') {
      inSection_ = line.size() >= 2 && line.back() == ']' &&
                   EqualsIgnoreCase(line.substr(1, line.size() - 2), kSettingsSection);
      if (!inSection_)
        doc_.damaged = true;
      return;
    }
    if (!inSection_ || !ReadValueLine(line))
      doc_.damaged = true;
  }

  bool SeenHeader() const { return seenHeader_; }

 private:
  // "name"=value; the last occurrence of a name wins.
  bool ReadValueLine(std::string_view line) {
    std::string name;
    std::string_view rest;
    StoredValue value;
    if (!ReadQuoted(line, name, rest) || !rest.starts_with('=') ||
        !ParseValue(rest.substr(1), value)) {
      return false;
    }
    if (StoredValue* earlier = seen_.Find(name)) {
      *earlier = std::move(value);
    } else {
      doc_.values.emplace_back(std::move(name), std::move(value));
      seen_.Added();
    }
    return true;
  }

  SettingsDocument& doc_;
  NameIndex seen_;
  bool seenHeader_ = false;
  bool inSection_ = false;
};

struct LogicalLines {
  std::size_t count = 0;
  bool onlyLineEmpty = true;  // with a count of 1: that line is empty
};

// Calls `read` with every logical line of `text`: a line ending in a backslash continues on the
// next one.
LogicalLines ForEachLogicalLine(std::string_view text,
                                const std::function<void(std::string_view)>& read) {
  LogicalLines lines;
  std::string pending;
  bool continuing = false;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = TrimRight(text.substr(pos, end - pos));
    if (continuing)
      line = TrimLeft(line);
    // Only a hex list is ever continued; a text value always ends with its quote. A line being
    // continued already is one (searching all of it again would make long lists quadratic).
    bool continues = !line.empty() && line.back() == '\\' &&
                     (continuing || line.find("=hex:") != std::string_view::npos);
    if (continues)
      line.remove_suffix(1);
    if (continues || continuing)
      pending.append(line);
    if (!continues) {
      std::string_view logical = continuing ? std::string_view(pending) : line;
      lines.onlyLineEmpty = lines.count == 0 && logical.empty();
      ++lines.count;
      read(logical);
      pending.clear();
    }
    continuing = continues;
    if (end == text.size())
      break;
    pos = end + 1;
  }
  if (continuing) {
    ++lines.count;
    read(pending);
  }
  return lines;
}

}  // namespace

ValueKind KindOf(const StoredValue& value) {
  switch (value.index()) {
    case 0:
      return ValueKind::Integer;
    case 1:
      return ValueKind::Text;
    default:
      return ValueKind::Bytes;
  }
}

const StoredValue* SettingsDocument::Find(std::string_view name) const {
  for (const auto& [key, value] : values) {
    if (EqualsIgnoreCase(key, name))
      return &value;
  }
  return nullptr;
}

void SettingsDocument::Set(std::string_view name, StoredValue value) {
  for (auto& [key, stored] : values) {
    if (EqualsIgnoreCase(key, name)) {
      stored = std::move(value);
      return;
    }
  }
  values.emplace_back(std::string(name), std::move(value));
}

std::int32_t SettingsDocument::Integer(std::string_view name) const {
  const StoredValue* v = Find(name);
  return v != nullptr && KindOf(*v) == ValueKind::Integer ? std::get<std::int32_t>(*v)
                                                          : IntegerDefault(name);
}

std::string SettingsDocument::Text(std::string_view name) const {
  const StoredValue* v = Find(name);
  return v != nullptr && KindOf(*v) == ValueKind::Text ? std::get<std::string>(*v)
                                                       : std::string(TextDefault(name));
}

std::optional<Bytes> SettingsDocument::BytesOf(std::string_view name) const {
  const StoredValue* v = Find(name);
  if (v == nullptr || KindOf(*v) != ValueKind::Bytes)
    return std::nullopt;
  return std::get<Bytes>(*v);
}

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
    int hi = HexDigitValue(text[i]);
    int lo = HexDigitValue(text[i + 1]);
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
  SettingsLineReader reader(doc);
  LogicalLines lines = ForEachLogicalLine(text, [&](std::string_view line) { reader.Read(line); });
  // A file of one empty line is an empty file; anything else without the header is damaged.
  if (!reader.SeenHeader() && !(lines.count == 1 && lines.onlyLineEmpty))
    doc.damaged = true;
  return doc;
}

bool BeginsAsSettingsText(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF"))
    text.remove_prefix(3);
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = TrimLeft(TrimRight(text.substr(0, end)));
    if (!line.empty())
      return line == kHeader;
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return true;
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
      std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<std::uint32_t>(*i));
      out += buf;
    } else if (const auto* t = std::get_if<std::string>(&value)) {
      AppendQuoted(out, *t);
    } else {
      out += "hex:";
      out += FormatHexBytes(std::get<Bytes>(value));
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace tarvelle
