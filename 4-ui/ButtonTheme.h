#pragma once
// ButtonTheme: the "visual styles" of a button. Here the question is whether the active widget
// style draws a hot look for a push button under the mouse (Fusion does, the classic Windows style
// does not). The answer is probed once per style, by drawing a button with and without the hover
// state and comparing. The theme is open only while one button paints.
class QStyle;
class QWidget;

namespace tarvelle {

class ButtonTheme {
 public:
  ButtonTheme();
  virtual ~ButtonTheme() = default;

  // Opens the theme of `button`'s style when that style draws hover states; false otherwise.
  bool Open(const QWidget& button);
  void Close() { theme_ = nullptr; }
  QStyle* Theme() const { return theme_; }

  // The probe: -1 not yet probed for `style`, 0 no hot look, 1 hot look. Probing sets 0 or 1.
  static int ProbeState(const QStyle& style);
  static bool StyleDrawsHover(const QStyle& style);

 private:
  QStyle* theme_ = nullptr;
};

}  // namespace tarvelle
