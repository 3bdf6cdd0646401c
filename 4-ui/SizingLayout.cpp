/*
 * Turns a layout map into records and later places controls from them. AppendLayoutItems reads
 * rows up to the end marker, records each existing control's flags and current rectangle, and
 * writes each group's member count into bits 16 to 23 of its first record. ArrangeLayout walks the
 * records: a control on its own is moved or stretched by the full size change, while a group's
 * members are scaled across the group's bounding box so the group as a whole grows by that change.
 * LayoutTarget both reports current rectangles and sets new ones.
 */
#include "4-ui/SizingLayout.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace tarvelle {
namespace {

// A record with none of these flags, for instance one with only kGrip, is never placed.
constexpr std::uint32_t kPlacementFlags = kGrowX | kGrowY | kMoveX | kMoveY | kRepaint;
constexpr int kMaxGroupCount = 255;

// Zero means the record starts no group.
int GroupCount(std::uint32_t flags) {
  return static_cast<int>((flags >> 16) & 0xff);
}

// Rules for a control placed on its own: it follows the full change of the size.
LayoutRect PlaceAlone(const LayoutItem& item, LayoutRect now, int dx, int dy) {
  // New edges come from the recorded rectangle, not the current one, so repeated resizes do not
  // add up; move wins over grow, and an axis with neither keeps the current edges. Example:
  // recorded right 300 with dx 40 gives right 340.
  const LayoutRect& was = item.rect;
  if (item.flags & kMoveX) {
    now.left = was.left + dx;
    now.right = was.right + dx;
  } else if (item.flags & kGrowX) {
    now.right = was.right + dx;
  }
  if (item.flags & kMoveY) {
    now.top = was.top + dy;
    now.bottom = was.bottom + dy;
  } else if (item.flags & kGrowY) {
    now.bottom = was.bottom + dy;
  }
  return now;
}

// One axis of a group: the group's extent grows by the full change and each edge keeps its
// relative place in it. A group without extent on an axis has no scale; its edges stay put.
struct GroupAxis {
  int origin;
  int extent;
  int change;
  // Example: origin 10, extent 200, change 100, v 110: MulDiv(100, 300, 200) = 150, plus 10 gives
  // 160.
  int Scale(int v) const {
    if (extent == 0)
      return v;
    return MulDiv(v - origin, extent + change, extent) + origin;
  }
};

LayoutRect PlaceInGroup(const LayoutItem& item, LayoutRect now, const GroupAxis& x,
                        const GroupAxis& y, std::optional<int> edgeX, std::optional<int> edgeY) {
  const LayoutRect& was = item.rect;
  if (item.flags & kGrowX) {
    now.left = x.Scale(was.left);
    // With a neighbour edge the gap to it stays fixed: right 100, next left 108, so right becomes
    // Scale(108) - 8.
    now.right = edgeX ? x.Scale(*edgeX) - (*edgeX - was.right) : x.Scale(was.right);
  } else if (item.flags & kMoveX) {
    now.left = x.Scale(was.left);
    // Moving keeps the recorded width; only the left edge is scaled.
    now.right = now.left + (was.right - was.left);
  }
  if (item.flags & kGrowY) {
    now.top = y.Scale(was.top);
    now.bottom = edgeY ? y.Scale(*edgeY) - (*edgeY - was.bottom) : y.Scale(was.bottom);
  } else if (item.flags & kMoveY) {
    now.top = y.Scale(was.top);
    now.bottom = now.top + (was.bottom - was.top);
  }
  return now;
}

void Apply(const LayoutItem& item, const LayoutRect& rect, LayoutTarget& target) {
  if (item.flags & kPlacementFlags) {
    target.Place(item.control, rect, (item.flags & kRepaint) != 0);
  }
}

}  // namespace

// Rounds halves away from zero: MulDiv(5, 3, 2) is 8 and MulDiv(-5, 3, 2) is -8; a zero divisor or
// a result above the int maximum gives -1.
int MulDiv(int a, int b, int c) {
  if (c == 0)
    return -1;
  long long product = static_cast<long long>(a) * b;
  bool negative = (product < 0) != (c < 0);
  long long magnitude = std::llabs(product);
  long long divisor = std::llabs(static_cast<long long>(c));
  long long quotient = (magnitude + divisor / 2) / divisor;
  if (quotient > std::numeric_limits<int>::max())
    return -1;
  return static_cast<int>(negative ? -quotient : quotient);
}

void AppendLayoutItems(const LayoutRow* map, const LayoutTarget& target,
                       std::vector<LayoutItem>& items) {
  // Where the open group starts in `items`; kNoGroup when none is open.
  constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);
  std::size_t groupStart = kNoGroup;
  auto closeGroup = [&] {
    // A group none of whose controls exist recorded nothing, so no count is written.
    if (groupStart != kNoGroup && groupStart < items.size()) {
      // The count has eight bits; members past the 255th are placed alone.
      auto count = std::min<std::size_t>(items.size() - groupStart, kMaxGroupCount);
      items[groupStart].flags |= static_cast<std::uint32_t>(count) << 16;
    }
    groupStart = kNoGroup;
  };
  // The loop ends only at the end row, so every map needs one.
  for (const LayoutRow* row = map; row != nullptr; ++row) {
    if (row->control == kMarkerControl) {
      if (row->flags == kLayoutEndMap)
        break;
      if (row->flags == kLayoutBeginGroup) {
        groupStart = items.size();
      } else if (row->flags == kLayoutEndGroup) {
        closeGroup();
      }
      continue;
    }
    std::optional<LayoutRect> rect = target.CurrentRect(row->control);
    // When a group's first control is missing, groupStart still equals items.size(), so the next
    // existing control starts the group.
    if (!rect)
      continue;
    // Group start, grip and count bits are computed here, never taken from the map.
    std::uint32_t flags = row->flags & ~(kGroupStart | kGrip | 0xff0000u);
    if (groupStart == items.size())
      flags |= kGroupStart;
    items.push_back(LayoutItem{row->control, flags, *rect});
  }
  closeGroup();  // a group left open at the end of the map ends there
}

void ArrangeLayout(const std::vector<LayoutItem>& items, int dx, int dy, LayoutTarget& target) {
  std::size_t i = 0;
  while (i < items.size()) {
    const LayoutItem& first = items[i];
    int count = (first.flags & kGroupStart) ? GroupCount(first.flags) : 0;
    if (count == 0) {
      if (auto now = target.CurrentRect(first.control)) {
        Apply(first, PlaceAlone(first, *now, dx, dy), target);
      }
      ++i;
      continue;
    }
    // The count never reaches past the last record.
    std::size_t end = std::min(items.size(), i + static_cast<std::size_t>(count));
    // The group's extent is the bounding box of its recorded rectangles.
    LayoutRect g = first.rect;
    for (std::size_t k = i + 1; k < end; ++k) {
      g.left = std::min(g.left, items[k].rect.left);
      g.top = std::min(g.top, items[k].rect.top);
      g.right = std::max(g.right, items[k].rect.right);
      g.bottom = std::max(g.bottom, items[k].rect.bottom);
    }
    GroupAxis x{g.left, g.right - g.left, dx};
    GroupAxis y{g.top, g.bottom - g.top, dy};
    for (std::size_t k = i; k < end; ++k) {
      const LayoutItem& item = items[k];
      auto now = target.CurrentRect(item.control);
      if (!now)
        continue;
      // The neighbour edge keeps the recorded gap to the next member while both grow.
      std::optional<int> edgeX;
      std::optional<int> edgeY;
      constexpr std::uint32_t kSizes = kGrowX | kGrowY;
      // Only the edge toward the next member counts, and only when both grow on the same axis; X
      // is checked first, so a pair growing on both axes keeps only the X gap.
      if (k + 1 < end && (item.flags & kSizes) && (items[k + 1].flags & kSizes)) {
        const LayoutItem& next = items[k + 1];
        auto nextNow = target.CurrentRect(next.control);
        if (nextNow && (item.flags & kGrowX) && (next.flags & kGrowX)) {
          // Current positions decide: a next member that now overlaps this one gets no kept gap.
          if (nextNow->left >= now->right)
            edgeX = next.rect.left;
        } else if (nextNow && (item.flags & kGrowY) && (next.flags & kGrowY)) {
          if (nextNow->top >= now->bottom)
            edgeY = next.rect.top;
        }
      }
      Apply(item, PlaceInGroup(item, *now, x, y, edgeX, edgeY), target);
    }
    i = end;
  }
}

}  // namespace tarvelle
