#pragma once
// Flow layout of the Wrap kind: children left to right in rows, a new row
// whenever the next child would pass the right edge, like words in a
// paragraph. The gap separates children within a row and rows from each
// other; main_align places each row, cross_align each child within its row.

#include <cstddef>
#include <vector>

#include "ui/layout/layout.hpp"

namespace ui::layout::wrap {

// One row: the children [begin, end) of the Wrap. Rows keep the children's
// order, so each row is a contiguous run of them.
struct WrapRow {
  std::size_t begin = 0;
  std::size_t end = 0;
  [[nodiscard]] std::size_t size() const noexcept { return end - begin; }
  friend bool operator==(const WrapRow&, const WrapRow&) = default;
};

// The width a child claims in a row: its Fixed width, else its intrinsic
// width (Fill children included).
[[nodiscard]] float row_width(const Node& child);

// Breaks the children into rows for the available width. A child wider than
// the width stands alone in its row; no children give no rows.
[[nodiscard]] std::vector<WrapRow> break_rows(element::ChildView<const Node> children, float available_width,
                                              float gap);
// The same over the children's row widths.
[[nodiscard]] std::vector<WrapRow> break_rows(std::span<const float> widths, float available_width,
                                              float gap);

// Arranges a Wrap element's children in `rect`. The result's children are in
// the Wrap's child order.
[[nodiscard]] LayoutNode wrap_layout(const Node& element, element::ChildView<const Node> children, Rect rect,
                                     const ScrollOffsetFn& scroll, bool cell_mode, memo::Memo* memo);

}  // namespace ui::layout::wrap
