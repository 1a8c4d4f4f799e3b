#pragma once
// Layout: turns the element tree of a frame into a tree of rectangles in
// character cells. Three passes call each other: the intrinsic size of an
// element (what it needs unconstrained), its measured size for an available
// width (height for width, where text wraps), and the arrangement that gives
// every element its rectangle. Rows and columns share one axis routine; Wrap
// flows its children into rows (ui/layout/wrap.hpp); a memo reuses the
// layout of unchanged keyed subtrees (ui/layout/memo.hpp); text sizes come
// from ui/layout/text.hpp.
//
// Size rules, per extent:
//   Auto      content plus padding; shrunk in an overflowing Row
//   Fixed(v)  exactly v, padding inside
//   Fill(w)   a share w / (sum of the siblings' weights) of the leftover
//             main-axis space, and the whole cross extent; in a Column at
//             least the element's min_height (the Column then overflows)
// Giving way: in a Row whose children need more than its width, the
// children with a give_way order give up width before any other changes,
// order 1 first, a tie from the last child back. Each is cut by what the
// Row still lacks while it keeps half its width and at least 4 cells (a
// text so cut ends in "…" where it is drawn), else it is left out: no
// width and no gap, everything in it laid out in no width where the next
// child starts, so it neither shows nor takes a click. A child with a
// width to keep (give_way_keep) gives only down to it and is never left
// out. A Fill child has no width to give. Only what still overflows then
// shrinks the Auto children; a Row that fits is laid out as if no child
// could give way.
// A Scroll measures its content in full, except a fit_fill Scroll, which
// counts every Fill height inside at its floor (Fill Scrolls and Spacers at
// their min_height) and lays the content out at least as tall as itself.
// An unwrapped Text is measured on the rows it is drawn on: its own Fixed
// height's, or a Row's inner height, hold it to fewer rows than it has
// lines, and the last row holds the rest of the text with its line feeds.
// Along the main axis Align byte 0 is Start, 2 End and anything else Center;
// across it 0 is Start, 1 Center and anything else End. With cross_align
// Start, Auto containers and Scrolls stretch to the whole cross extent.
// In cell mode (terminal) every centring offset is rounded down to a cell,
// every rect is snapped to whole cells (snap_to_cells), and the space
// between blocks is kept to at most one row (padding_of, row_gap). A
// sideways Scroll with its bar shown whose content is wider than it gives
// the bar a row below the content (its Auto height counts that row), so
// that the bar never lies over the content; a content that fits spends no
// row on it.
//
// Layout cannot fail: negative inner sizes and leftovers clamp to 0, and the
// maximum of a NaN and a size is the size.

#include <functional>
#include <span>
#include <vector>

#include "gfx/geom.hpp"
#include "ui/element/node.hpp"

namespace ui::layout {

namespace memo {
class Memo;
}

using Node = element::Node;
using Rect = gfx::Rect;
using Vec2 = gfx::Vec2;

// A width and a height in cells.
struct Extent {
  float w = 0;
  float h = 0;
  friend bool operator==(const Extent&, const Extent&) = default;
};

// The layout of one element: its rect in absolute cells, its content size
// (for a Scroll the scrolled content, for every other kind the rect's size)
// and one node per child it lays out (containers: every child; Scroll: its
// content; other kinds: none).
struct LayoutNode {
  std::vector<LayoutNode> children;
  Rect rect;
  Extent content;

  // Moves this node and every descendant by (dx, dy).
  void translate(float dx, float dy) noexcept;
  // A deep copy moved by (dx, dy).
  [[nodiscard]] LayoutNode translated(float dx, float dy) const;

  friend bool operator==(const LayoutNode&, const LayoutNode&) = default;
};

// What a Scroll shows: the rect it was given and the size of its content.
struct ScrollViewport {
  Rect rect;
  float content_w = 0;
  float content_h = 0;
};

// Answers the scroll offset (x, y) in cells for a Scroll element, given its
// viewport and content size. The runtime's scroll state implements it;
// layout only applies the answer.
using ScrollOffsetFn =
    std::function<Vec2(const Node& scroll, const ScrollViewport& viewport, float content_w, float content_h)>;

// A scroll-offset function that never scrolls.
[[nodiscard]] const ScrollOffsetFn& no_scroll();

// Lays `element` out in `rect`. With a memo, an element that has a
// cache_key goes through it; every child placement comes back here. In cell
// mode `rect` is first snapped to whole cells (snap_to_cells), so every
// element's rect is, whatever fractions its parent's sizes leave.
[[nodiscard]] LayoutNode layout(const Node& element, Rect rect, const ScrollOffsetFn& scroll, bool cell_mode,
                                memo::Memo* memo = nullptr);

// The arrangement by kind, without the memo for this element.
[[nodiscard]] LayoutNode layout_node(const Node& element, Rect rect, const ScrollOffsetFn& scroll,
                                     bool cell_mode, memo::Memo* memo);

// The whole cells a rect takes in a cell frame: each of its four edges moves
// back to the cell boundary at or before it (a thousandth of a cell short of
// a boundary counts as on it). One rule for every edge keeps what layout
// lines up lined up: rects with equal tops share their top row, and a rect
// that starts where another ends starts on the row after that one's last.
// A rect narrower or shorter than a cell may take no cell at all. Rects that
// are not finite stay as they are.
[[nodiscard]] Rect snap_to_cells(Rect r) noexcept;

// The size of `element` for an available width (height for width).
[[nodiscard]] Extent layout_measure(const Node& element, float available_width);

// The size of `element` when nothing constrains it.
[[nodiscard]] Extent intrinsic_size(const Node& element);

// Column (vertical) or Row layout of `element`'s children in `rect`.
[[nodiscard]] LayoutNode axis_layout(const Node& element, element::ChildView<const Node> children, Rect rect,
                                     bool vertical, const ScrollOffsetFn& scroll, bool cell_mode,
                                     memo::Memo* memo);

// The Column or Row intrinsic size of a list of children, without padding.
[[nodiscard]] Extent axis_intrinsic(element::ChildView<const Node> children, float gap, bool vertical);

// The padding an element is laid out with: its own, except in a frame
// measured in cells (ui/terminal_mode.hpp). There rows are scarce, so the
// top and bottom padding take no rows, and an element that draws an outline
// (a border or a focus ring) keeps exactly one row above and below and at
// least one whole column left and right, because there the outline takes
// whole rows and columns of cells; its content thus never lies on its
// outline, whatever the fractions of the padding. Focus plays no part, so
// the content keeps its cells whether the ring shows or not.
[[nodiscard]] element::Padding padding_of(const Node& element) noexcept;

// The gap an element leaves between the rows it stacks (a Column between
// its children, a Wrap between its rows): its own gap, except in a frame
// measured in cells, where a positive gap is whole rows, at most one: a gap
// under one row takes none (a caption 0.5 above its field sits right above
// it) and any larger gap one row. The gap between the children of a Row
// and within a Wrap's row is the element's own everywhere.
[[nodiscard]] float row_gap(const Node& element) noexcept;

// The height rule an element is laid out with: its own, except in a frame
// measured in cells. There a single-line text input is one row high
// (Fixed 1) whatever its rule, as it is drawn there on one row; it thus
// shares the text row of the controls beside it. And a Row or Layers of a
// Fixed height (a bar of controls made tall enough to touch) is no taller
// than its tallest child (that child's Fixed height, else its intrinsic
// height) and its padding need, and at least one row.
[[nodiscard]] element::Size height_rule(const Node& element) noexcept;

// True for the kinds that an Auto size stretches across a container's
// cross extent when cross_align is Start.
[[nodiscard]] bool stretches(element::ElementKind kind) noexcept;

}  // namespace ui::layout
