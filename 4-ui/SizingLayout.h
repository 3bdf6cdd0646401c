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

inline constexpr std::uint32_t LAYOUT_SIZE_X = 0x1;
inline constexpr std::uint32_t LAYOUT_SIZE_Y = 0x2;
inline constexpr std::uint32_t LAYOUT_MOVE_X = 0x4;
inline constexpr std::uint32_t LAYOUT_MOVE_Y = 0x8;
inline constexpr std::uint32_t LAYOUT_REPAINT = 0x10;
inline constexpr std::uint32_t LAYOUT_GROUP_START = 0x1000;
inline constexpr std::uint32_t LAYOUT_GRIP = 0x4000;

// Marker rows carry control -1 and one of these kinds.
inline constexpr std::uint32_t kLayoutEndMap = 0;
inline constexpr std::uint32_t kLayoutBeginGroup = 0x1000;
inline constexpr std::uint32_t kLayoutEndGroup = 0x2000;

struct LayoutRow {
  int control;
  std::uint32_t flags;
};

struct LayoutRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

struct LayoutItem {
  int control;
  std::uint32_t flags;  // row flags, LAYOUT_GROUP_START with the count in bits 16-23, LAYOUT_GRIP
  LayoutRect rect;      // recorded when the layout was set up
};

// a * b / c with a 64-bit product, rounded to the nearest integer (halves away from zero);
// -1 when c is 0 or the result does not fit, as the platform function this mirrors.
int MulDiv(int a, int b, int c);

// Where the controls are now, and how to move them.
class LayoutTarget {
 public:
  virtual ~LayoutTarget() = default;
  // The control's current rectangle, or none when the dialog has no such control.
  virtual std::optional<LayoutRect> CurrentRect(int control) const = 0;
  virtual void Place(int control, const LayoutRect& rect, bool repaint) = 0;
};

// Appends one item per control row of `map` (which ends with the row (-1, 0)) whose control
// exists, marking groups. Rows naming missing controls are skipped; empty groups are dropped.
void AppendLayoutItems(const LayoutRow* map, const LayoutTarget& target,
                       std::vector<LayoutItem>& items);

// Places every item for a client size changed by dx, dy from the recorded one.
void ArrangeLayout(const std::vector<LayoutItem>& items, int dx, int dy, LayoutTarget& target);

}  // namespace tarvelle
