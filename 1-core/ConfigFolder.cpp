#include "1-core/ConfigFolder.h"

#include <cstdlib>

namespace tarvelle {

std::optional<std::filesystem::path> UserConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/')
    return std::filesystem::path(xdg);
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/')
    return std::filesystem::path(home) / ".config";
  return std::nullopt;
}

}  // namespace tarvelle
