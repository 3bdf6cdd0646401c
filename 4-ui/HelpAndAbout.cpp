/*
 * Finds the help page by checking a list of folders in order and opens the first one that exists,
 * as a local file address, in the desktop's default browser. The about box and the warning message
 * boxes are run modally and return when closed.
 */
#include "4-ui/HelpAndAbout.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <system_error>

#include "4-ui/StartupShortcut.h"
#include "4-ui/TemplateDialog.h"
#include "4-ui/ids/AboutDialogIds.h"

#ifndef TARVELLE_DATA_DIR
// The data folder used when the build names none; it is always the last folder searched.
#define TARVELLE_DATA_DIR "/usr/local/share/tarvelle"
#endif

namespace tarvelle {

namespace fs = std::filesystem;

std::vector<fs::path> HelpFolders(const fs::path& programPath) {
  std::vector<fs::path> folders;
  // With an empty program path only the data folder is searched. Example: a program at
  // /opt/t/bin/tarvelle gives /opt/t/bin, then /opt/t/share/tarvelle, then the data folder.
  if (!programPath.empty()) {
    fs::path folder = programPath.parent_path();
    folders.push_back(folder);
    folders.push_back(folder.parent_path() / "share" / "tarvelle");  // a moved installation
  }
  folders.push_back(fs::path(TARVELLE_DATA_DIR));
  return folders;
}

fs::path FindHelpPage(const std::vector<fs::path>& folders) {
  for (const fs::path& folder : folders) {
    // The error code keeps a folder that cannot be read from throwing; it counts as not found and
    // the search goes on.
    std::error_code error;
    fs::path page = folder / kHelpFileName;
    if (fs::is_regular_file(page, error))
      return page;
  }
  return {};
}

void OpenHelp() {
  OpenHelp(HelpFolders(OwnProgramPath()));
}

void OpenHelp(const std::vector<fs::path>& folders) {
  fs::path page = FindHelpPage(folders);
  if (page.empty())
    return;
  // The result of openUrl is ignored, so a page that cannot be opened changes nothing.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(page.string())));
}

void ShowAboutBox(QWidget* owner) {
  TemplateDialog about(about_dialog_ids::kTemplate, owner);
  about.exec();
}

void ShowMessageBox(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Tarvelle"), text, QMessageBox::Ok, owner);
  box.exec();
}

}  // namespace tarvelle
