#pragma once
// The edge router of the graph text drawing. No path search: every edge is
// drawn by one of eight fixed route shapes, picked by where its two boxes
// lie relative to each other and to the layers of the layout. Horizontal
// layouts (Right, Left): H1 same column band, linked through the middle
// columns; H4 target left of the source (whatever the direction), down to a
// free row below both; H2 next layer; H3 two or more layers on, around
// everything through a free row below. Vertical layouts (Down, Up): V1 same
// row band, linked through the middle rows; V4 against the layer direction,
// out of the right sides to a free column; V2 adjacent layers; V3 two or
// more layers apart, around everything through a free column on the right.
//
// Lines are drawn in edge order and overwrite what they cross; only route
// corners merge with a line they land on (into ├ ┤ ┬ ┴), except the two
// plain corners of H4 and V4. Heads are ^ v < >. Labels are collected while
// routing and written last, in edge order, over everything; a label in an
// H2 gap is cut (in scalar values) so that it never covers a head.
//
// All cell arithmetic is unsigned with every difference floored at 0, and
// everything outside the canvas is dropped. An edge whose endpoint has no
// position or box is skipped with its label.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "libdiag/canvas.hpp"
#include "libdiag/graph/layout.hpp"
#include "libdiag/model.hpp"

namespace libdiag::graph::edges {

// A placed node: top-left cell and box size.
struct Placed {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::uint64_t w = 0;
  std::uint64_t h = 0;
  friend bool operator==(const Placed&, const Placed&) = default;
};

// The source and target boxes of `edge`, or nothing when either name lacks a
// position or a box.
struct Endpoints {
  Placed from;
  Placed to;
};
std::optional<Endpoints> edge_endpoints(const GraphLayout& layout, const GraphEdge& edge);

// Every node that has both a position and a box, in `node_order`.
std::vector<Placed> placed_nodes(const GraphLayout& layout);

// 1 + the largest y + h over the nodes whose columns [x, x + w) meet
// [lo, hi): the row one blank row below them all; 1 when none does.
std::uint64_t lowest_free_row(std::span<const Placed> nodes, std::uint64_t lo, std::uint64_t hi);
// 1 + the largest x + w over the nodes whose rows [y, y + h) meet [lo, hi).
std::uint64_t rightmost_free_column(std::span<const Placed> nodes, std::uint64_t lo, std::uint64_t hi);

// Routes every edge of the layout onto the canvas, then writes the labels.
// Right and Left take the horizontal routes, Down and Up the vertical ones.
void draw_edges(canvas::Canvas& canvas, const GraphLayout& layout, Direction direction);

}  // namespace libdiag::graph::edges
