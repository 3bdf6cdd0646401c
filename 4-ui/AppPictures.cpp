#include "4-ui/AppPictures.h"

#include <map>

namespace tarvelle {
namespace {

struct Picture {
  const char* themeName;  // empty: always our own
  const char* resource;
};

const std::map<int, Picture>& Pictures() {
  static const std::map<int, Picture> pictures = {
      {kIconProgram, {"", ":/icons/tarvelle.svg"}},
      {kIconLogo, {"", ":/icons/logo.svg"}},
      {kIconAdd, {"list-add", ":/icons/list-add.svg"}},
      {kIconEdit, {"document-edit", ":/icons/document-edit.svg"}},
      {kIconDelete, {"edit-delete", ":/icons/edit-delete.svg"}},
      {kIconNotify, {"mail-send", ":/icons/mail-send.svg"}},
      {kIconSettings, {"preferences-system", ":/icons/preferences-system.svg"}},
      {kIconHelp, {"help-contents", ":/icons/help-contents.svg"}},
  };
  return pictures;
}

}  // namespace

QIcon AppIcon(int id) {
  auto it = Pictures().find(id);
  if (it == Pictures().end())
    return QIcon();
  QIcon own(QString::fromLatin1(it->second.resource));
  if (*it->second.themeName == '\0')
    return own;
  return QIcon::fromTheme(QString::fromLatin1(it->second.themeName), own);
}

QPixmap ListBackground() {
  return QPixmap(QStringLiteral(":/icons/list-background.svg"));
}

}  // namespace tarvelle
