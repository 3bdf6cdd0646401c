#pragma once
// The arithmetic of the resizable dialog, free of any toolkit: a layout map of (control, flags)
// rows becomes a list of items with the rectangles recorded when the layout was set up, and every
// later arrangement places the controls from those recorded rectangles and the change of the
// client size alone, so repeated resizing never accumulates rounding.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tarvelle {

// How a row's control follows a change of the client size; combined with `|`. A control that
// grows takes the change on its right (bottom) edge, one that moves shifts by it; in a group both
// are shared out among the members (AppendLayoutItems).
inline constexpr std::uint32_t kGrowX = 0x1;
inline constexpr std::uint32_t kGrowY = 0x2;
inline constexpr std::uint32_t kMoveX = 0x4;
inline constexpr std::uint32_t kMoveY = 0x8;
inline constexpr std::uint32_t kRepaint = 0x10;  // repainted whole after each placement
// Marks on items, never in a map: the first member of a group (its count in bits 16-23), and the
// size grip.
inline constexpr std::uint32_t kGroupStart = 0x1000;
inline constexpr std::uint32_t kGrip = 0x4000;

// Marker rows carry control kMarkerControl and one of these kinds.
inline constexpr int kMarkerControl = -1;
inline constexpr std::uint32_t kLayoutEndMap = 0;
inline constexpr std::uint32_t kLayoutBeginGroup = 0x1000;
inline constexpr std::uint32_t kLayoutEndGroup = 0x2000;

struct LayoutRow {
  int control;  // a template id, or kMarkerControl
  std::uint32_t flags;
};

// The marker rows as a map writes them.
inline constexpr LayoutRow kBeginGroupRow{.control = kMarkerControl, .flags = kLayoutBeginGroup};
inline constexpr LayoutRow kEndGroupRow{.control = kMarkerControl, .flags = kLayoutEndGroup};
inline constexpr LayoutRow kEndOfMapRow{.control = kMarkerControl, .flags = kLayoutEndMap};

struct LayoutRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

struct LayoutItem {
  int control;
  std::uint32_t flags;  // row flags, kGroupStart with the count in bits 16-23, kGrip
  LayoutRect rect;      // recorded when the layout was set up
};

// a * b / c with a 64-bit product, rounded to the nearest integer (halves away from zero);
// -1 when c is 0 or the result does not fit.
int MulDiv(int a, int b, int c);

// Where the controls are now, and how to move them.
class LayoutTarget {
 public:
  virtual ~LayoutTarget() = default;
  // The control's current rectangle, or none when the dialog has no such control.
  virtual std::optional<LayoutRect> CurrentRect(int control) const = 0;
  virtual void Place(int control, const LayoutRect& rect, bool repaint) = 0;
};

// Appends one item per control row of `map` (which ends with kEndOfMapRow) whose control
// exists, marking groups. Rows naming missing controls are skipped; empty groups are dropped.
void AppendLayoutItems(const LayoutRow* map, const LayoutTarget& target,
                       std::vector<LayoutItem>& items);

// Places every item for a client size changed by dx, dy from the recorded one.
void ArrangeLayout(const std::vector<LayoutItem>& items, int dx, int dy, LayoutTarget& target);

}  // namespace tarvelle
