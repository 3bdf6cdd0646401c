#pragma once
// Starting with the desktop session: an XDG autostart entry `<name>.desktop` in the user's
// autostart folder ($XDG_CONFIG_HOME/autostart, or ~/.config/autostart), pointing at the program.
// Creating makes the folder when it is missing; deleting leaves the folder. Every failure is
// silent: the caller keeps the setting as the user chose it.
#include <filesystem>
#include <optional>
#include <string>

#include "1-core/ConfigFolder.h"

namespace tarvelle {

inline constexpr char kStartupName[] = "Tarvelle";
inline constexpr char kStartupSubFolder[] = "autostart";

// The autostart folder is below UserConfigFolder() (core/ConfigFolder.h); none without a home.

// The full path of the running program; empty when it cannot be read.
std::string OwnProgramPath();

// The entry's text for `target`; none when the path cannot be written into an entry (control
// characters).
std::optional<std::string> StartupEntryText(const std::string& target, const std::string& name);

void CreateStartupShortcut(const std::string& target, const std::string& name,
                           const std::string& subFolder);
void DeleteStartupShortcut(const std::string& name, const std::string& subFolder);

}  // namespace tarvelle
