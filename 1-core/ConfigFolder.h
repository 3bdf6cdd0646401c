#pragma once
// The user's configuration folder, as the XDG base-directory rules name it: $XDG_CONFIG_HOME when
// it is an absolute path, else $HOME/.config when HOME is one. The settings file and the autostart
// entry both live below it.
#include <filesystem>
#include <optional>

namespace tarvelle {

// None when neither variable names an absolute folder.
std::optional<std::filesystem::path> UserConfigFolder();

}  // namespace tarvelle
