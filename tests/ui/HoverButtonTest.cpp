#include "4-ui/HoverButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleFactory>
#include <memory>

namespace tarvelle {
namespace {

TEST(ButtonPlacement, IconAndCaptionFollowTheAlignmentRules) {
  const LayoutRect item{0, 0, 100, 40};
  struct Case {
    ButtonHAlign h;
    ButtonVAlign v;
    LayoutRect icon;
    LayoutRect caption;
  } cases[] = {
      // Left + vertical centre, the attached styles: icon 5 px in, caption centred right of it,
      // one pixel above the middle.
      {ButtonHAlign::Left,
       ButtonVAlign::VCenter,
       {5, 8, 29, 32},
       {29 + 15, 12 - 1, 29 + 15 + 41, 27}},
      {ButtonHAlign::Right, ButtonVAlign::Top, {71, 4, 95, 28}, {15, 4 + 12 - 8, 56, 24}},
      // Centred: the caption area starts below the icon and the move is added to that.
      {ButtonHAlign::Center, ButtonVAlign::Bottom, {38, 12, 62, 36}, {29, 36 + 16, 70, 68}},
      {ButtonHAlign::None, ButtonVAlign::None, {0, 0, 24, 24}, {0, 0, 41, 16}},
  };
  for (const Case& c : cases) {
    ButtonContent placed = PlaceButtonContent(item, 24, 24, 41, 16, c.h, c.v, false);
    EXPECT_EQ(placed.icon, c.icon) << static_cast<int>(c.h) << static_cast<int>(c.v);
    EXPECT_EQ(placed.caption, c.caption) << static_cast<int>(c.h) << static_cast<int>(c.v);

    ButtonContent pressed = PlaceButtonContent(item, 24, 24, 41, 16, c.h, c.v, true);
    EXPECT_EQ(pressed.icon,
              (LayoutRect{c.icon.left + 1, c.icon.top + 1, c.icon.right + 1, c.icon.bottom + 1}));
    EXPECT_EQ(pressed.caption, (LayoutRect{c.caption.left + 1, c.caption.top + 1,
                                           c.caption.right + 1, c.caption.bottom + 1}));
  }
}

TEST(ButtonPlacement, WithoutAnIconTheCaptionHasTheWholeButton) {
  const LayoutRect item{0, 0, 100, 40};
  for (ButtonHAlign h : {ButtonHAlign::Left, ButtonHAlign::Right, ButtonHAlign::Center}) {
    ButtonContent placed = PlaceButtonContent(item, 0, 0, 40, 16, h, ButtonVAlign::VCenter, false);
    EXPECT_EQ(placed.icon, LayoutRect{});
    EXPECT_EQ(placed.caption, (LayoutRect{30, 11, 70, 27})) << static_cast<int>(h);
  }
}

TEST(HoverButton, ThemeStateTable) {
  using S = ButtonThemeState;
  struct Case {
    bool disabled, pressed, hover, focus;
    S state;
  } cases[] = {
      {true, true, true, true, S::Disabled},   {false, true, true, true, S::Pressed},
      {false, false, true, true, S::Hot},      {false, false, false, true, S::Defaulted},
      {false, false, false, false, S::Normal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseButtonThemeState(c.disabled, c.pressed, c.hover, c.focus), c.state);
  }
}

class HoverButtonStyles : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    style.reset(QStyleFactory::create(QString::fromLatin1(GetParam())));
    ASSERT_NE(style, nullptr) << GetParam();
    button.setStyle(style.get());
    button.setText(QStringLiteral("新增(&A)"));
    button.resize(102, 34);
    ASSERT_TRUE(button.LoadButtonIcon(141, 24, 24));
    button.show();
  }
  void Move() {
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), button.mapToGlobal(QPointF(10, 10)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &move);
  }
  void Leave() {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
  }
  QImage Shot() { return button.grab().toImage(); }

  std::unique_ptr<QStyle> style;
  HoverButton button;
};

TEST_P(HoverButtonStyles, HoverLooksHotOnlyWhereTheStyleHasAHotLook) {
  bool themed = ButtonTheme::StyleDrawsHover(*style);
  EXPECT_EQ(themed, std::string(GetParam()) == "Fusion");
  EXPECT_EQ(ButtonTheme::ProbeState(*style), themed ? 1 : 0);

  QImage normal = Shot();
  Move();
  EXPECT_TRUE(button.IsHovering());
  QImage hot = Shot();
  Move();  // a second move changes nothing
  EXPECT_TRUE(button.IsHovering());
  Leave();
  EXPECT_FALSE(button.IsHovering());
  QImage after = Shot();

  EXPECT_EQ(hot != normal, themed);
  EXPECT_EQ(after, normal);
}

TEST_P(HoverButtonStyles, PressedDisabledAndFocusedLookDifferent) {
  QImage normal = Shot();
  button.setDown(true);
  ButtonContent pressed = button.ContentPlacement();
  QImage down = Shot();
  button.setDown(false);
  ButtonContent up = button.ContentPlacement();
  EXPECT_EQ(pressed.icon.left, up.icon.left + 1);
  EXPECT_EQ(pressed.caption.top, up.caption.top + 1);
  EXPECT_NE(down, normal);
  EXPECT_EQ(up.icon.left, 5);  // five pixels from the left edge, vertically centred
  EXPECT_EQ(up.icon.top, (34 - 24) / 2);

  button.setEnabled(false);
  EXPECT_NE(Shot(), normal);
  button.setEnabled(true);

  button.activateWindow();
  button.setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(button.hasFocus());
  EXPECT_NE(Shot(), normal);  // the focus rectangle (and, themed, the defaulted look)
}

INSTANTIATE_TEST_SUITE_P(Styles, HoverButtonStyles, ::testing::Values("Fusion", "Windows"));

TEST(HoverButton, MissingIconLeavesTheCaptionAlone) {
  HoverButton button;
  button.setText(QStringLiteral("說明(&H)"));
  button.resize(102, 34);
  EXPECT_FALSE(button.LoadButtonIcon(999, 24, 24));
  EXPECT_FALSE(button.HasButtonIcon());
  ButtonContent placed = button.ContentPlacement();
  EXPECT_EQ(placed.icon, LayoutRect{});
  EXPECT_GT(placed.caption.left, 0);
  EXPECT_EQ(placed.caption.left, (102 - (placed.caption.right - placed.caption.left)) / 2);
}

}  // namespace
}  // namespace tarvelle
