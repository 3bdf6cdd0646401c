#pragma once
// The program's pictures by the numbers the templates give them: the program icon 128, the logo
// 150 and the six button icons; and the group list's background. Button icons come from the
// desktop's icon theme when it has them, otherwise from our own drawings.
#include <QIcon>
#include <QPixmap>

namespace tarvelle {

inline constexpr int kIconProgram = 128;
inline constexpr int kIconLogo = 150;
inline constexpr int kIconAdd = 141;
inline constexpr int kIconEdit = 142;
inline constexpr int kIconDelete = 143;
inline constexpr int kIconHelp = 148;
inline constexpr int kIconSettings = 149;
inline constexpr int kIconNotify = 156;

// A null icon for a number that names no picture.
QIcon AppIcon(int id);

QPixmap ListBackground();

}  // namespace tarvelle
