#pragma once
// HoverButton: a push button drawn by us with a small icon left of its caption. Under a style
// with a hot look (ButtonTheme) it shows that look while the mouse is over it; otherwise it draws
// the classic frame and hovering changes nothing on screen. Pressed, it shows icon and caption one
// pixel right and down; disabled, both greyed; focused, a focus rectangle inset from the border.
#include <QIcon>
#include <QPushButton>

#include "4-ui/ButtonPlacement.h"
#include "4-ui/ButtonTheme.h"

namespace tarvelle {

// The look the themed drawing uses, first matching condition wins.
enum class ButtonThemeState { Normal, Hot, Pressed, Disabled, Defaulted };
ButtonThemeState ChooseButtonThemeState(bool disabled, bool pressed, bool hover, bool focus);

class HoverButton : public QPushButton {
  Q_OBJECT
 public:
  explicit HoverButton(QWidget* parent = nullptr);

  // Takes the program's picture `id` at width × height pixels; false (and no icon) when there is
  // no such picture.
  bool LoadButtonIcon(int id, int width, int height);

  bool IsHovering() const { return hover_; }
  bool HasButtonIcon() const { return !icon_.isNull(); }
  void SetContentAlignment(ButtonHAlign h, ButtonVAlign v);
  // Where icon and caption go for the current state (pressed shift included).
  ButtonContent ContentPlacement() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QIcon icon_;
  int iconWidth_ = 0;
  int iconHeight_ = 0;
  ButtonTheme theme_;
  bool hover_ = false;
  ButtonHAlign hAlign_ = ButtonHAlign::Left;
  ButtonVAlign vAlign_ = ButtonVAlign::VCenter;
};

}  // namespace tarvelle
