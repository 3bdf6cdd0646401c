/*
 * Checks the layout arithmetic without widgets. FakeDialog holds each control as a rectangle
 * (left, top, right, bottom). AppendLayoutItems reads map rows into items that carry each
 * control's recorded rectangle. ArrangeLayout places every item for a given change in width and
 * height. The tests cover MulDiv rounding, how rows are grouped and skipped, and how a group
 * shares its growth across its band.
 */
#include "4-ui/SizingLayout.h"

#include <gtest/gtest.h>

#include <map>

#include "4-ui/SizingDialog.h"
#include "4-ui/ids/MainWindowIds.h"
#include "4-ui/windows/MainLayoutMap.h"

namespace tarvelle {
namespace {

using namespace main_window_ids;

// Controls as plain rectangles.
class FakeDialog : public LayoutTarget {
 public:
  std::map<int, LayoutRect> rects;
  // An absent control yields nullopt, which AppendLayoutItems treats as missing and leaves out of
  // the items.
  std::optional<LayoutRect> CurrentRect(int control) const override {
    auto it = rects.find(control);
    if (it == rects.end())
      return std::nullopt;
    return it->second;
  }
  // Stores the rectangle, so later reads see the placed geometry. The flag argument is ignored
  // here.
  void Place(int control, const LayoutRect& rect, bool) override { rects[control] = rect; }
};

constexpr const LayoutRow* kMainMap = kMainLayoutMap;

// Template 102 at base units 6 x 13 (x px = units * 6 / 4, y px = units * 13 / 8), rounded.
FakeDialog MainDialog() {
  FakeDialog d;
  d.rects = {
      {kGroupList, {9, 8, 366, 247}},       {kAdd, {371, 7, 473, 41}},
      {kEdit, {371, 44, 473, 78}},          {kDelete, {371, 81, 473, 115}},
      {kNotifyNow, {371, 135, 473, 169}},   {kSettings, {371, 174, 473, 208}},
      {kHelp, {371, 211, 473, 245}},        {kLogPane, {8, 257, 472, 349}},
      {kAddressCaption, {8, 359, 97, 372}}, {kAddress, {99, 356, 189, 375}},
      {kCountdown, {8, 380, 226, 393}},     {kLogo, {260, 349, 292, 381}},
      {kCredit, {317, 359, 450, 372}},      {kLink, {317, 377, 455, 390}},
  };
  return d;
}

TEST(SizingLayout, MulDivRoundsToNearestWithHalvesAwayFromZero) {
  struct Case {
    // Results round to nearest, with halves away from zero. For example, -7*3/-2 = 10.5 gives 11.
    // A zero divisor gives -1, and so does a result past int range, as 2000000000*2 does.
    int a, b, c, expected;
  } cases[] = {
      {7, 1, 2, 4},  {5, 1, 2, 3},           {-5, 1, 2, -3},       {5, -1, 2, -3},
      {10, 3, 4, 8}, {1, 1, 3, 0},           {2, 1, 3, 1},         {100, 0, 7, 0},
      {1, 1, 0, -1}, {2000000000, 2, 1, -1}, {239, 339, 239, 339}, {-7, 3, -2, 11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
  }
}

TEST(SizingLayout, GroupsAreMarkedCountedAndMissingControlsSkipped) {
  FakeDialog d = MainDialog();
  d.rects.erase(kLink);  // a control the dialog lacks is skipped, in a group or alone
  // The first group loses the missing kLink but keeps two members. The second group holds only
  // kLink and so ends up empty. The marker row is skipped whatever its flags. Reading stops at
  // kEndOfMapRow, so kAddressCaption is never seen.
  constexpr LayoutRow map[] = {kBeginGroupRow,
                               {.control = kGroupList, .flags = kGrowY},
                               {.control = kLink, .flags = kGrowY},
                               {.control = kLogPane, .flags = kGrowY},
                               kEndGroupRow,
                               kBeginGroupRow,
                               {.control = kLink, .flags = kGrowY},
                               kEndGroupRow,
                               {.control = kMarkerControl, .flags = 0x777},
                               {.control = kCountdown, .flags = kMoveY},
                               {.control = kLink, .flags = kMoveX},
                               kEndOfMapRow,
                               {.control = kAddressCaption, .flags = kMoveY}};
  std::vector<LayoutItem> items;
  AppendLayoutItems(map, d, items);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].control, kGroupList);
  // The first item of a group carries kGroupStart, with the member count (here 2) stored from bit
  // 16 up.
  EXPECT_EQ(items[0].flags, kGrowY | kGroupStart | (2u << 16));
  EXPECT_EQ(items[1].flags, kGrowY);
  EXPECT_EQ(items[2].control, kCountdown);  // the empty group was dropped, the odd marker skipped
  EXPECT_EQ(items[2].flags, kMoveY);
  EXPECT_EQ(items[0].rect, (LayoutRect{9, 8, 366, 247}));
}

TEST(SizingLayout, MainWindowEnlargedSharesHeightAndKeepsTheGap) {
  FakeDialog d = MainDialog();
  std::vector<LayoutItem> items;
  AppendLayoutItems(kMainMap, d, items);
  const int dx = 50, dy = 120;
  ArrangeLayout(items, dx, dy, d);

  // Group band 8..349 (GH 341) grows to 461; the list ends at Scale(257) - (257 - 247).
  int scaledLogTop = MulDiv(257 - 8, 341 + dy, 341) + 8;
  EXPECT_EQ(d.rects[kGroupList], (LayoutRect{9, 8, 366 + dx, scaledLogTop - 10}));
  EXPECT_EQ(d.rects[kLogPane], (LayoutRect{8, scaledLogTop, 472 + dx, 349 + dy}));
  EXPECT_EQ(d.rects[kLogPane].top - d.rects[kGroupList].bottom, 257 - 247);  // the gap is kept
  // Both got taller, together by the full change.
  EXPECT_GT(d.rects[kGroupList].bottom - 247, 0);
  EXPECT_GT(d.rects[kLogPane].bottom - d.rects[kLogPane].top, 349 - 257);
  EXPECT_EQ(
      (d.rects[kGroupList].bottom - 247) + (d.rects[kLogPane].bottom - d.rects[kLogPane].top - 92),
      dy);

  EXPECT_EQ(d.rects[kAdd], (LayoutRect{371 + dx, 7, 473 + dx, 41}));  // buttons: right edge
  EXPECT_EQ(d.rects[kHelp], (LayoutRect{371 + dx, 211, 473 + dx, 245}));
  EXPECT_EQ(d.rects[kAddressCaption], (LayoutRect{8, 359 + dy, 97, 372 + dy}));  // bottom line
  EXPECT_EQ(d.rects[kCountdown], (LayoutRect{8, 380 + dy, 226, 393 + dy}));
  EXPECT_EQ(d.rects[kLogo], (LayoutRect{260 + dx, 349 + dy, 292 + dx, 381 + dy}));  // corner
  EXPECT_EQ(d.rects[kLink], (LayoutRect{317 + dx, 377 + dy, 455 + dx, 390 + dy}));
}

// ArrangeLayout always works from each item's recorded rectangle, not from the current one. So 40
// odd sizes in a row leave no rounding drift, and a change of (0, 0) brings back the template
// rectangles.
TEST(SizingLayout, EveryArrangementStartsFromTheRecordedRectangles) {
  FakeDialog d = MainDialog();
  std::vector<LayoutItem> items;
  AppendLayoutItems(kMainMap, d, items);
  FakeDialog direct = d;
  ArrangeLayout(items, 37, 83, direct);
  // Many odd steps, then the same size: nothing accumulated.
  for (int step = 1; step <= 40; ++step)
    ArrangeLayout(items, step * 7 % 23, step * 13 % 97, d);
  ArrangeLayout(items, 37, 83, d);
  EXPECT_EQ(d.rects, direct.rects);
  ArrangeLayout(items, 0, 0, d);
  EXPECT_EQ(d.rects, MainDialog().rects);
}

TEST(SizingLayout, MapWithOnlyTheEndRowMovesNothing) {
  FakeDialog d = MainDialog();
  // The grip item is built by hand, as SizingDialog adds it. The end-only map must append nothing
  // after it.
  d.rects[kSizeGripControl] = {456, 376, 473, 393};
  std::vector<LayoutItem> items{{.control = kSizeGripControl,
                                 .flags = kMoveX | kMoveY | kRepaint | kGrip,
                                 .rect = d.rects[kSizeGripControl]}};
  constexpr LayoutRow endOnly[] = {kEndOfMapRow};
  AppendLayoutItems(endOnly, d, items);
  ASSERT_EQ(items.size(), 1u);
  ArrangeLayout(items, 30, 40, d);
  // The grip is moved by (30, 40) and keeps its size. All other controls have no item and stay
  // untouched.
  EXPECT_EQ(d.rects[kSizeGripControl], (LayoutRect{486, 416, 503, 433}));
  d.rects.erase(kSizeGripControl);
  EXPECT_EQ(d.rects, MainDialog().rects);
}

TEST(SizingLayout, HorizontalGroupUsesTheNeighbourEdgeOnlyWhenTheNextControlIsRightOfIt) {
  FakeDialog d;
  d.rects = {
      {1, {0, 0, 40, 10}}, {2, {50, 0, 100, 10}}, {3, {0, 20, 40, 30}}, {4, {30, 20, 100, 30}}};
  constexpr LayoutRow map[] = {kBeginGroupRow,
                               {.control = 1, .flags = kGrowX},
                               {.control = 2, .flags = kGrowX},
                               kEndGroupRow,
                               kBeginGroupRow,
                               {.control = 3, .flags = kGrowX},
                               {.control = 4, .flags = kGrowX | kMoveX},
                               kEndGroupRow,
                               kEndOfMapRow};
  std::vector<LayoutItem> items;
  AppendLayoutItems(map, d, items);
  // Both groups span 0..100 and grow to 0..200, a factor of 2. Control 2 starts at 50, past
  // control 1's right edge of 40. So control 1's right edge becomes control 2's scaled left (100)
  // minus the old gap of 10, which is 90. Control 4 starts at 30, inside control 3, so each edge
  // is scaled on its own.
  ArrangeLayout(items, 100, 0, d);
  // Side by side: the gap of 10 stays while both double.
  EXPECT_EQ(d.rects[1], (LayoutRect{0, 0, 90, 10}));
  EXPECT_EQ(d.rects[2], (LayoutRect{100, 0, 200, 10}));
  // Overlapping: no neighbour edge, each edge scaled on its own.
  EXPECT_EQ(d.rects[3], (LayoutRect{0, 20, 80, 30}));
  EXPECT_EQ(d.rects[4], (LayoutRect{60, 20, 200, 30}));
}

TEST(SizingLayout, MoveOnlyGroupMembersKeepTheirSizeAndZeroExtentStaysPut) {
  FakeDialog d;
  d.rects = {{1, {10, 0, 30, 10}}, {2, {70, 0, 90, 10}}, {3, {5, 0, 5, 10}}};
  constexpr LayoutRow map[] = {kBeginGroupRow,
                               {.control = 1, .flags = kMoveX},
                               {.control = 2, .flags = kMoveX},
                               kEndGroupRow,
                               kBeginGroupRow,
                               {.control = 3, .flags = kGrowX},
                               kEndGroupRow,
                               kEndOfMapRow};
  std::vector<LayoutItem> items;
  AppendLayoutItems(map, d, items);
  // The first group's band is 10..90, 80 wide, and grows to 160. Move-only members shift their
  // left edge by the scale and keep their width. The second group's band has zero width, so
  // nothing is scaled and control 3 stays put.
  ArrangeLayout(items, 80, 0, d);
  EXPECT_EQ(d.rects[1], (LayoutRect{10, 0, 30, 10}));
  EXPECT_EQ(d.rects[2], (LayoutRect{130, 0, 150, 10}));  // left at 60 of 80 becomes 120 of 160
  EXPECT_EQ(d.rects[3], (LayoutRect{5, 0, 5, 10}));
}

}  // namespace
}  // namespace tarvelle
