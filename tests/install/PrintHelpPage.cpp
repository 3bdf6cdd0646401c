// Prints the help page that the desktop program would open, looked up from this program's own
// place exactly as the desktop program looks it up from its own. The install test puts a copy
// beside the installed `tarvelle`. Exit status 1 when no page is found.
#include <cstdio>

#include "4-ui/HelpAndAbout.h"
#include "4-ui/StartupShortcut.h"

int main() {
  using namespace tarvelle;
  std::filesystem::path page = FindHelpPage(HelpFolders(OwnProgramPath()));
  std::puts(page.c_str());
  return page.empty() ? 1 : 0;
}
