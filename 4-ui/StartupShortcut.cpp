#include "4-ui/StartupShortcut.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "1-core/FileIo.h"
#include "1-core/UniqueFd.h"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;

// Exec= takes the path as one quoted argument: inside quotes ", `, $ and \ are escaped with a
// backslash, then the entry format escapes every backslash again; % starts a field code.
std::string QuoteExec(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$') {
      quoted += "\\\\";
      quoted += c;
    } else if (c == '\\') {
      quoted += "\\\\\\\\";
    } else if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

bool HasControlCharacters(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f)
      return true;
  }
  return false;
}

std::optional<fs::path> EntryPath(const std::string& name, const std::string& subFolder) {
  std::optional<fs::path> config = UserConfigFolder();
  if (!config || name.empty() || name.find('/') != std::string::npos)
    return std::nullopt;
  return *config / subFolder / (name + ".desktop");
}

}  // namespace

std::string OwnProgramPath() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
}

std::optional<std::string> StartupEntryText(const std::string& target, const std::string& name) {
  if (target.empty() || HasControlCharacters(target) || HasControlCharacters(name)) {
    return std::nullopt;
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         name +
         "\n"
         "Comment=" +
         name +
         "\n"
         "Exec=" +
         QuoteExec(target) +
         "\n"
         "Terminal=false\n";
}

void CreateStartupShortcut(const std::string& target, const std::string& name,
                           const std::string& subFolder) {
  std::optional<fs::path> path = EntryPath(name, subFolder);
  std::optional<std::string> text = StartupEntryText(target, name);
  if (!path || !text)
    return;
  std::error_code error;
  fs::create_directories(path->parent_path(), error);
  // Written beside and renamed over, so a session starting meanwhile never reads half an entry.
  fs::path temporary = path->string() + ".tmp";
  {
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd || !WriteAll(fd.get(), *text) || ::fsync(fd.get()) != 0) {
      fs::remove(temporary, error);
      return;
    }
  }
  if (::rename(temporary.c_str(), path->c_str()) != 0)
    fs::remove(temporary, error);
}

void DeleteStartupShortcut(const std::string& name, const std::string& subFolder) {
  std::optional<fs::path> path = EntryPath(name, subFolder);
  if (!path)
    return;
  std::error_code error;
  fs::remove(*path, error);
}

}  // namespace tarvelle
