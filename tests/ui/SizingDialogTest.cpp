/*
 * Exercises SizingDialog on real Qt widgets, using a subclass that supplies the main window's
 * layout map. The fixture shows the dialog and calls InitLayout. It then records each child's
 * starting geometry, keyed by template id, along with the grip's geometry and the dialog size. The
 * tests resize, maximise, restore and minimise the dialog and compare the result with those
 * records. Each resize is followed by processEvents so that the arrangement has run before any
 * geometry is read.
 */
#include "4-ui/SizingDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWindowStateChangeEvent>

#include "4-ui/ids/MainWindowIds.h"
#include "4-ui/ids/SettingsDialogIds.h"
#include "4-ui/windows/MainLayoutMap.h"

namespace tarvelle {
namespace {

namespace ids = main_window_ids;

constexpr const LayoutRow* kMainMap = kMainLayoutMap;

class MainLikeDialog : public SizingDialog {
 public:
  MainLikeDialog() : SizingDialog(ids::kTemplate) {}
  // Hands the base dialog the main window's rows. With the base map alone, only the grip moves
  // (see the last-but-one test).
  const LayoutRow* LayoutMap() const override { return kMainMap; }
};

class SizingDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog.show();  // a hidden widget hears of a resize only when shown
    // As the other tests show, a false first argument leaves SizeGrip null, and a false second
    // argument leaves MinimumTrackingSize at (-1, -1) instead of the starting size.
    dialog.InitLayout(true, true, kDialogClipChildren | kDialogThickFrame);
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child != dialog.SizeGrip())  // the grip has no template id; grip0 records it
        initial[ControlId(*child)] = child->geometry();
    }
    grip0 = dialog.SizeGrip()->geometry();
    size0 = dialog.size();
  }
  QRect At(int id) { return dialog.Control(id)->geometry(); }

  MainLikeDialog dialog;
  // Children without a template id all collapse onto kNoControlId, so the comparison loops skip
  // that entry.
  std::map<int, QRect> initial;
  QRect grip0;
  QSize size0;
};

TEST_F(SizingDialogTest, EnlargingGrowsListAndLogTogetherAndKeepsTheBottomLine) {
  ASSERT_TRUE(dialog.GripPresent());
  const int dx = 64, dy = 150;
  dialog.resize(size0 + QSize(dx, dy));
  QApplication::processEvents();

  const QRect list0 = initial[ids::kGroupList], log0 = initial[ids::kLogPane];
  QRect list = At(ids::kGroupList), log = At(ids::kLogPane);
  // QRect::bottom is the last pixel row inside, so the gap is measured between inclusive edges
  // both before and after.
  EXPECT_EQ(log.top() - list.bottom(), log0.top() - list0.bottom());
  EXPECT_GT(list.height(), list0.height());
  EXPECT_GT(log.height(), log0.height());
  // The growth is split between list and log with nothing lost to rounding, so together they take
  // exactly dy.
  EXPECT_EQ(list.height() - list0.height() + log.height() - log0.height(), dy);
  // The list's share is its place in the band, as the arithmetic says.
  int band = log0.bottom() + 1 - list0.top();
  int logTop = MulDiv(log0.top() - list0.top(), band + dy, band) + list0.top();
  EXPECT_EQ(log.top(), logTop);
  EXPECT_EQ(list.width(), list0.width() + dx);
  EXPECT_EQ(log.width(), log0.width() + dx);
  for (int id : {ids::kAdd, ids::kHelp})
    EXPECT_EQ(At(id), initial[id].translated(dx, 0)) << id;
  for (int id : {ids::kAddressCaption, ids::kAddress, ids::kCountdown})
    EXPECT_EQ(At(id), initial[id].translated(0, dy)) << id;
  for (int id : {ids::kLogo, ids::kCredit, ids::kLink})
    EXPECT_EQ(At(id), initial[id].translated(dx, dy)) << id;
  EXPECT_EQ(dialog.SizeGrip()->geometry(), grip0.translated(dx, dy));
  EXPECT_EQ(dialog.SizeGrip()->geometry().bottomRight(), dialog.rect().bottomRight());

  // Layouts are computed from the recorded rectangles, so returning to size0 must restore every
  // control exactly.
  dialog.resize(size0);
  QApplication::processEvents();
  for (const auto& [id, rect] : initial) {
    if (id != kNoControlId) {
      EXPECT_EQ(At(id), rect) << id;
    }
  }
}

TEST_F(SizingDialogTest, NotSmallerThanTheInitialSize) {
  EXPECT_EQ(dialog.MinimumTrackingSize(), size0);
  EXPECT_EQ(dialog.minimumSize(), size0);
  // The minimum size clamps this resize, so the dialog stays at size0.
  dialog.resize(size0 - QSize(50, 50));
  EXPECT_EQ(dialog.size(), size0);
}

TEST_F(SizingDialogTest, MaximiseHidesTheGripAndRestoreBringsBackTheSameLayout) {
  dialog.resize(size0 + QSize(20, 30));
  QApplication::processEvents();
  std::map<int, QRect> restored;
  for (const auto& [id, rect] : initial)
    restored[id] = At(id);
  QSize restoredSize = dialog.size();

  dialog.showMaximized();
  QApplication::processEvents();
  ASSERT_TRUE(dialog.isMaximized());
  ASSERT_NE(dialog.size(), restoredSize);
  EXPECT_FALSE(dialog.SizeGrip()->isVisible());
  // When maximised, Help still follows the right edge by the full change in width.
  EXPECT_EQ(At(ids::kHelp).right(), initial[ids::kHelp].right() + dialog.width() - size0.width());

  dialog.showNormal();
  QApplication::processEvents();
  ASSERT_EQ(dialog.size(), restoredSize);
  EXPECT_TRUE(dialog.SizeGrip()->isVisible());
  for (const auto& [id, rect] : restored) {
    if (id != kNoControlId) {
      EXPECT_EQ(At(id), rect) << id;
    }
  }
}

TEST_F(SizingDialogTest, GripFollowsTheStateWhenTheSizeArrivesBeforeIt) {
  // Restoring: the new size is reported while the window still counts as maximised, and the
  // state change follows without a size change.
  dialog.ApplySize(SizeKind::Maximized, dialog.width(), dialog.height());
  ASSERT_FALSE(dialog.SizeGrip()->isVisible());
  // The event carries the old state, which is maximised. The dialog now reports the normal state,
  // so handling the event alone must bring the grip back.
  QWindowStateChangeEvent restored(Qt::WindowMaximized);
  QApplication::sendEvent(&dialog, &restored);
  EXPECT_TRUE(dialog.SizeGrip()->isVisible());
}

TEST_F(SizingDialogTest, MinimisingArrangesNothing) {
  // A minimised size is ignored, so controls keep their places even at 10 x 10.
  dialog.ApplySize(SizeKind::Minimized, 10, 10);
  for (const auto& [id, rect] : initial) {
    if (id != kNoControlId) {
      EXPECT_EQ(At(id), rect) << id;
    }
  }
}

TEST(SizingDialog, TheBaseMapLeavesEveryControlWhereTheTemplatePutIt) {
  SizingDialog dialog(ids::kTemplate);
  dialog.show();
  dialog.InitLayout(true, false, kDialogThickFrame);
  // The base map contributes no rows, so the only item is the grip, which moves with both the
  // right and bottom edges.
  ASSERT_EQ(dialog.LayoutItems().size(), 1u);  // the grip alone
  EXPECT_EQ(dialog.LayoutItems()[0].flags, kMoveX | kMoveY | kRepaint | kGrip);
  std::map<int, QRect> before;
  for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child != dialog.SizeGrip())
      before[ControlId(*child)] = child->geometry();
  }
  const QRect grip = dialog.SizeGrip()->geometry();
  dialog.resize(dialog.size() + QSize(40, 40));
  QApplication::processEvents();
  EXPECT_EQ(dialog.findChild<QSizeGrip*>(kSizeGripName)->geometry(), grip.translated(40, 40));
  for (const auto& [id, rect] : before) {
    if (id != kNoControlId) {
      EXPECT_EQ(dialog.Control(id)->geometry(), rect) << id;
    }
  }
  EXPECT_EQ(dialog.MinimumTrackingSize(), QSize(-1, -1));
}

// The settings template has equal minimum and maximum sizes; InitLayout with the thick frame must
// lift that limit.
TEST(SizingDialog, AFixedTemplateBecomesResizableWithTheThickFrame) {
  SizingDialog dialog(settings_dialog_ids::kTemplate);  // a fixed-size template
  ASSERT_EQ(dialog.minimumSize(), dialog.maximumSize());
  QSize size0 = dialog.size();
  dialog.InitLayout(false, true, kDialogThickFrame);
  EXPECT_EQ(dialog.SizeGrip(), nullptr);
  dialog.resize(size0 + QSize(10, 10));
  EXPECT_EQ(dialog.size(), size0 + QSize(10, 10));
}

}  // namespace
}  // namespace tarvelle
