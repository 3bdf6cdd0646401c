#pragma once
// Help and about. The help is one HTML page shipped beside the program (and, installed, in the
// program's data folder), opened in the desktop's default browser. The about box is template 100
// run modally. Message boxes have the caption "Tarvelle", the warning icon and an OK button.
#include <QString>
#include <filesystem>
#include <vector>

class QWidget;

namespace tarvelle {

inline constexpr char kHelpFileName[] = "Tarvelle.html";

// The folders searched for the help page, in order: the program's own folder, then the data
// folders of an installation.
std::vector<std::filesystem::path> HelpFolders(const std::filesystem::path& programPath);

// The first help page that exists in `folders`; empty when there is none.
std::filesystem::path FindHelpPage(const std::vector<std::filesystem::path>& folders);

// Opens the help page in the default browser. A missing page or browser is silent.
void OpenHelp();
// The same with the page searched in `folders`.
void OpenHelp(const std::vector<std::filesystem::path>& folders);

// Runs the about box modally over `owner` (may be null).
void ShowAboutBox(QWidget* owner);

// A message box with the program's name as caption, the warning icon and OK.
void ShowMessageBox(QWidget* owner, const QString& text);

}  // namespace tarvelle
