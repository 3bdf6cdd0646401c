#pragma once
// The program's pictures by their resource numbers: the program icon 128, the logo 150, the six
// button icons and the list background 133. Button icons come from the desktop's icon theme when
// it has them, otherwise from our own drawings.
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
inline constexpr int kBitmapListBackground = 133;

// A null icon for a number that names no picture.
QIcon AppIcon(int id);

QPixmap ListBackground();

}  // namespace tarvelle
