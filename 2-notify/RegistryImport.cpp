#include "2-notify/RegistryImport.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "1-core/AsciiText.h"
#include "1-core/FileIo.h"
#include "1-core/SettingsKeys.h"
#include "1-core/StagedFile.h"
#include "1-core/UniqueFd.h"
#include "2-notify/StoredGroups.h"

namespace tarvelle {
namespace {

constexpr std::string_view kProgramKey = "HKEY_CURRENT_USER\\Software\\Vellumcraft\\Tarvelle";
constexpr std::string_view kVersion4Header = "REGEDIT4";
constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";

// Every byte of `text` converted, or false (an invalid or cut sequence).
bool Convert(const char* from, std::string_view text, std::string& out) {
  out.clear();
  iconv_t cd = ::iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1))
    return false;
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char buffer[4096];
  bool ok = true;
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    std::size_t done = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  ::iconv_close(cd);
  return ok;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// The name of a value line ("Name"= or @=) and where its value starts; false when the line is
// not one.
bool SplitValueLine(std::string_view line, std::string& name, std::string_view& value) {
  name.clear();
  std::size_t i = 0;
  if (line.starts_with('@')) {
    name = "@";
    i = 1;
  } else if (line.starts_with('"')) {
    for (i = 1; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size())
        ++i;
      name.push_back(line[i]);
    }
    if (i >= line.size())
      return false;
    ++i;
  } else {
    return false;
  }
  value = Trim(line.substr(i));
  if (!value.starts_with('='))
    return false;
  value = Trim(value.substr(1));
  return true;
}

std::string KindWord(ValueKind kind) {
  switch (kind) {
    case ValueKind::Integer:
      return "an integer";
    case ValueKind::Text:
      return "a text";
    case ValueKind::Bytes:
      return "bytes";
  }
  return "";
}

// The records' texts from the Windows code page to UTF-8, in the layout with the enabled field.
bool ConvertGroups(const Bytes& stored, std::int32_t version, Bytes& out, std::size_t& count) {
  std::vector<MailGroup> groups;
  if (!stored.empty()) {
    bool withEnabled = version >= 1;
    std::size_t trailing = 0;
    bool read = ReadStoredGroups(stored, withEnabled, groups, &trailing);
    // A value in the other layout that fits it exactly is read so, as the group list does.
    if (!read || trailing != 0) {
      std::vector<MailGroup> other;
      if (ReadStoredGroups(stored, !withEnabled, other, &trailing) && trailing == 0) {
        groups = std::move(other);
        read = true;
      }
    }
    if (!read)
      return false;
  }
  for (MailGroup& group : groups) {
    for (std::string* text : {&group.name, &group.body, &group.sender, &group.smtpServer,
                              &group.subject, &group.recipients}) {
      std::string converted;
      if (!Cp950ToUtf8(*text, converted))
        return false;
      *text = std::move(converted);
    }
  }
  out = WriteStoredGroups(groups);
  count = groups.size();
  return true;
}

}  // namespace

bool Cp950ToUtf8(std::string_view text, std::string& out) {
  return Convert("CP950", text, out);
}

RegistryImport ReadRegistryExport(std::string_view bytes) {
  RegistryImport result;
  if (bytes.size() > kMaxRegistryExportBytes) {
    result.error = "the file is larger than a registry export of Tarvelle's key can be";
    return result;
  }
  // Decode to UTF-8 as the header says.
  std::string text;
  std::string_view header;
  if (bytes.starts_with("\xFF\xFE")) {
    if (!Convert("UTF-16LE", bytes.substr(2), text)) {
      result.error = "the file is damaged: it is not valid UTF-16 text";
      return result;
    }
    header = kVersion5Header;
  } else {
    if (!Convert("CP950", bytes, text)) {
      result.error = "the file is damaged: it is not valid text in the Windows code page (CP950)";
      return result;
    }
    header = kVersion4Header;
  }
  std::string_view rest = text;
  std::string_view first;
  while (!rest.empty() && first.empty()) {
    std::size_t end = rest.find('\n');
    first = Trim(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  if (first != header) {
    result.error =
        "not a registry export (it does not begin with \"REGEDIT4\" or \"Windows "
        "Registry Editor Version 5.00\")";
    return result;
  }

  // The Settings subkey's values of the kinds the settings file knows, as settings-file lines.
  std::string settingsText = "REGEDIT4\n\n[" + std::string(kSettingsSection) + "]\n";
  bool sawProgramKey = false;
  bool inSettings = false;
  std::string section;
  std::string line;
  bool continuing = false;
  auto readLine = [&](std::string_view logical) -> bool {
    if (logical.empty() || logical.front() == ';')
      return true;
    if (logical.front() == '[') {
      if (logical.back() != ']')
        return false;
      section = logical.substr(1, logical.size() - 2);
      bool programKey = EqualsIgnoreCase(section, kProgramKey) ||
                        (section.size() > kProgramKey.size() &&
                         EqualsIgnoreCase(section.substr(0, kProgramKey.size() + 1),
                                          std::string(kProgramKey) + "\\"));
      sawProgramKey = sawProgramKey || programKey;
      inSettings = EqualsIgnoreCase(section, kSettingsSection);
      if (!programKey || section.starts_with('-'))
        result.leftOut.push_back("[" + section + "]: not Tarvelle's key");
      return true;
    }
    std::string name;
    std::string_view value;
    if (!SplitValueLine(logical, name, value))
      return false;
    if (!inSettings) {
      result.leftOut.push_back("[" + section + "] " + name + ": not in the Settings key");
      return true;
    }
    const SettingKey* key = FindSettingKey(name);
    ValueKind kind;
    if (value.starts_with('"')) {
      kind = ValueKind::Text;
    } else if (value.starts_with("dword:")) {
      kind = ValueKind::Integer;
    } else if (value.starts_with("hex:")) {
      kind = ValueKind::Bytes;
    } else if (value == "-") {
      result.leftOut.push_back(name + ": a deletion");
      return true;
    } else if (value.starts_with("hex(")) {
      result.leftOut.push_back(name + ": a value of a kind Tarvelle does not know (" +
                               std::string(value.substr(0, value.find(':'))) + ")");
      return true;
    } else {
      return false;
    }
    if (key == nullptr) {
      result.leftOut.push_back(name + ": not a setting Tarvelle knows");
      return true;
    }
    if (key->kind != kind) {
      result.leftOut.push_back(name + ": stored as " + KindWord(kind) + ", Tarvelle keeps " +
                               KindWord(key->kind));
      return true;
    }
    settingsText.append(logical).append("\n");
    return true;
  };
  bool damaged = false;
  while (!rest.empty() && !damaged) {
    std::size_t end = rest.find('\n');
    std::string_view physical = Trim(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // A hex list continues on the next line after a trailing backslash.
    bool continues = !physical.empty() && physical.back() == '\\' &&
                     (continuing || physical.find("=hex") != std::string_view::npos);
    if (continues)
      physical.remove_suffix(1);
    line.append(physical);
    continuing = continues;
    if (continues && !rest.empty())
      continue;
    damaged = continues || !readLine(line);
    line.clear();
  }
  if (damaged) {
    result.error = "the file is damaged (a line is neither a key nor a value)";
    return result;
  }
  if (!sawProgramKey) {
    result.error = "the file holds no key of Tarvelle (" + std::string(kProgramKey) + ")";
    return result;
  }

  SettingsDocument doc = ParseSettingsText(settingsText);
  if (doc.damaged) {
    result.error = "the file is damaged (a value of Tarvelle's key cannot be read)";
    return result;
  }
  if (doc.values.empty()) {
    result.error = "the file holds no setting of Tarvelle";
    return result;
  }
  if (std::optional<Bytes> stored = doc.BytesOf(keys::kEmail)) {
    Bytes converted;
    if (stored->size() > kMaxStoredGroupsBytes ||
        !ConvertGroups(*stored, doc.Integer(keys::kVersion), converted, result.groups)) {
      result.error = "the file is damaged: its mail groups (\"Email\") cannot be read";
      return result;
    }
    if (converted.size() > kMaxStoredGroupsBytes) {
      result.error = "the mail groups (\"Email\") would pass 1 MiB";
      return result;
    }
    doc.Set(keys::kEmail, std::move(converted));
    // The records are written with the enabled field, which "Version" 1 announces.
    if (doc.Integer(keys::kVersion) < 1)
      doc.Set(keys::kVersion, 1);
  }
  result.values = std::move(doc);
  return result;
}

namespace {

// The export's bytes, bounded; a FIFO or a device is refused without waiting on it. Empty when
// read, else why not.
std::string ReadExport(const std::string& path, std::string& bytes) {
  UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in)
    return std::strerror(errno);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0)
    return std::strerror(errno);
  if (!S_ISREG(st.st_mode))
    return "not a regular file";
  ReadResult read = ReadToEnd(in.get(), kMaxRegistryExportBytes);
  if (read.error == EFBIG)
    return "larger than a registry export of Tarvelle's key can be";
  if (!read)
    return std::strerror(read.error);
  bytes = std::move(read.bytes);
  return {};
}

// The settings file as it is now, kept as FILE.before-import-TIME under a name nothing has. True
// when there is nothing to keep.
bool KeepCurrent(const std::filesystem::path& file, std::filesystem::path& copy, int& error) {
  UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in) {
    error = errno;
    return errno == ENOENT;
  }
  ReadResult read = ReadToEnd(in.get(), 16 * 1024 * 1024);
  if (!read) {
    error = read.error;
    return false;
  }
  if (KeepCopyBeside(file, "before-import", read.bytes, copy))
    return true;
  error = errno;
  return false;
}

}  // namespace

RegistryImport ReadRegistryExportFile(const std::string& path) {
  std::string bytes;
  if (std::string why = ReadExport(path, bytes); !why.empty()) {
    RegistryImport refused;
    refused.error = "cannot read " + path + ": " + why;
    return refused;
  }
  RegistryImport imported = ReadRegistryExport(bytes);
  if (!imported)
    imported.error = path + ": " + imported.error + "; nothing was changed";
  return imported;
}

StoredImport StoreRegistryImport(SettingsStore& store, const RegistryImport& imported) {
  StoredImport stored;
  int copyError = 0;
  bool tried = false;
  bool copied = false;
  SettingsWriteResult written = store.Update([&](SettingsDocument& doc) {
    tried = true;
    copied = KeepCurrent(store.Path(), stored.copy, copyError);
    if (!copied)
      return false;
    for (const auto& [name, value] : imported.values.values) {
      const SettingKey* key = FindSettingKey(name);
      doc.Set(key != nullptr ? key->name : std::string_view(name), value);
    }
    return true;
  });
  if (tried && !copied) {
    stored.error = "cannot keep a copy of " + store.Path().string() + ": " +
                   std::strerror(copyError) + "; nothing was changed";
  } else if (written == SettingsWrite::NotSettingsFile) {
    stored.error = store.Path().string() + " is " + written.Reason();
  } else if (!written) {
    stored.error = "cannot write " + store.Path().string() + ": " + written.Reason();
  }
  return stored;
}

}  // namespace tarvelle
