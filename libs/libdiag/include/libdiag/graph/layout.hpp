#pragma once
// The layered layout of a graph diagram on a grid of character cells, read
// by both graph renderers. A fixed pipeline: flatten the nested statements
// (a node is named by its group path, "g.h.x"), break cycles by a
// depth-first search, rank by longest path, order each rank by one
// top-down barycentre pass, size a grid of column and row bands, fit it
// into the maximum width (gaps first, then column widths, truncating labels
// with "…") and tighten the row gap when the maximum height is short, then
// centre every node box in its grid cell.
//
// Edges are not routed: the layout hands them on with resolved names.
// Everything is unsigned 64-bit cell arithmetic, every difference floored
// at 0; characters are counted as scalar values, one per cell. Limits that
// cannot be met never fail: gaps stop at 2 cells, column text widths at 1
// character and the row gap at 2 rows, so the drawing may exceed them. The
// result is absent only when the graph has no node at all.
//
// Nothing depends on the iteration order of the name maps below; group
// members are ordered by name, byte-wise. Statements nest at most `max_nesting`
// levels deep, as `parse` makes them: the walk over groups recurses per
// level.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libdiag/model.hpp"

namespace libdiag::graph {

struct NodeInfo {
  std::string label;  // of the last declaration that had one, else the default label
  Shape shape = Shape::Box;
  friend bool operator==(const NodeInfo&, const NodeInfo&) = default;
};

struct NodeBox {
  std::vector<std::string> lines;  // each at most the column's text width in characters
  std::uint64_t text_width = 1;    // characters of the longest line, at least 1
  std::uint64_t width = 5;         // text_width + 4
  std::uint64_t height = 3;        // lines of the label + 2
  friend bool operator==(const NodeBox&, const NodeBox&) = default;
};

// A group's frame: every node declared in the group, every edge endpoint
// written in it and every member of its nested groups, as indices into
// `node_order`, ordered by the nodes' names byte-wise, without duplicates.
// Indices rather than names: a node nested 256 levels deep has a long name,
// and every group around it lists it again. The group's own name is not kept.
struct GraphGroup {
  std::vector<std::size_t> members;
  std::optional<std::string> label;
  friend bool operator==(const GraphGroup&, const GraphGroup&) = default;
};

struct Position {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Keyed by qualified node name; looked up with a string_view.
template <class T>
using NameMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

struct GraphLayout {
  // Every node once: declared names in depth-first source order, then names
  // only edges mention, in edge order, `from` before `to`.
  std::vector<std::string> node_order;
  // Depth-first source order, endpoints qualified.
  std::vector<GraphEdge> edges;
  // A nested group before the one around it; siblings in source order.
  std::vector<GraphGroup> groups;
  NameMap<NodeInfo> node_info;
  std::vector<std::uint64_t> col_x;  // left edge of each column, left to right; the first 0
  std::vector<std::uint64_t> row_y;  // top edge of each row, top to bottom; the first 0
  NameMap<Position> positions;       // top-left cell of each box
  NameMap<NodeBox> boxes;
  std::uint64_t width = 0;   // largest x + box width, plus 2
  std::uint64_t height = 0;  // largest y + box height, plus 2
  bool horizontal = false;   // Right or Left
  bool reversed = false;     // Left or Up: the layer axis is mirrored
};

// The largest limit: nothing is ever shrunk (the SVG path).
inline constexpr std::uint64_t unlimited = 9223372036854775807u;

std::optional<GraphLayout> layout(const std::vector<GraphStmt>& statements, Direction direction,
                                  std::uint64_t max_width, std::uint64_t max_height);

}  // namespace libdiag::graph
