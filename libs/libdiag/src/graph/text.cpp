// The graph text drawing: boxes, group outlines, then the edge router.

#include "libdiag/graph/text.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "cells.hpp"
#include "libdiag/canvas.hpp"
#include "libdiag/graph/edges.hpp"
#include "libdiag/graph/layout.hpp"

namespace libdiag::graph {

namespace {

using u64 = std::uint64_t;
using libdiag::detail::chars;
using libdiag::detail::sub0;

// Text starts two cells in from the left edge and one row down. A single line is also centred
// within text_width: with a text_width of 10 and a line of 5 characters it moves right by 5 / 2 =
// 2 cells. Several lines stay left-aligned, one per row.
void draw_node(canvas::Canvas& c, const Position& p, const NodeBox& box) {
  c.draw_box(p.x, p.y, box.width, box.height);
  if (box.lines.size() == 1) {
    const std::string& line = box.lines.front();
    c.put_str(p.x + 2 + sub0(box.text_width, chars(line)) / 2, p.y + 1, line);
    return;
  }
  for (std::size_t i = 0; i < box.lines.size(); ++i) c.put_str(p.x + 2, p.y + 1 + i, box.lines[i]);
}

// The dashed outline one blank cell around the members (floored at row and
// column 0), the label on its top edge.
void draw_group(canvas::Canvas& c, const std::vector<std::optional<edges::Placed>>& by_index,
                const GraphGroup& group) {
  std::optional<edges::Placed> span;  // x, y: top-left; w, h: bottom-right cell
  for (const std::size_t m : group.members) {
    // Entries of by_index stay empty for nodes that got no position or no box, so such members do
    // not stretch the outline.
    if (m >= by_index.size() || !by_index[m]) continue;
    const edges::Placed& n = *by_index[m];
    // The last cell a box covers, not the one after it: x = 4 with w = 6 gives right = 9.
    const u64 right = sub0(n.x + n.w, 1), bottom = sub0(n.y + n.h, 1);
    if (!span) span = edges::Placed{n.x, n.y, right, bottom};
    span->x = std::min(span->x, n.x);
    span->y = std::min(span->y, n.y);
    span->w = std::max(span->w, right);
    span->h = std::max(span->h, bottom);
  }
  // With no placed member there is nothing to surround, so the label is dropped too.
  if (!span) return;
  const u64 gx = sub0(span->x, 2), gy = sub0(span->y, 2);
  // The + 3 counts the last member cell, a blank one and the border. Members over columns 4 to 9
  // give gx = 2 and a width of 10, so the borders fall on columns 2 and 11.
  c.draw_dashed_box(gx, gy, span->w - gx + 3, span->h - gy + 3);
  if (group.label) c.put_str(gx + 2, gy, *group.label);
}

}  // namespace

std::expected<std::string, std::string> render_text(const GraphDiagram& graph, u64 max_width,
                                                    u64 max_height) {
  const auto laid = layout(graph.statements, graph.direction, max_width, max_height);
  // A failed layout is reported as an empty drawing, not as an error; the error path is for a
  // canvas that cannot be made.
  if (!laid) return std::string();
  const GraphLayout& g = *laid;
  auto made = canvas::Canvas::make(g.width + 2, g.height + 2);
  if (!made) return std::unexpected(std::move(made.error()));
  canvas::Canvas& c = *made;

  // Runs parallel to node_order, since group members are indexes into that order. The loop below
  // must finish before draw_group reads it.
  std::vector<std::optional<edges::Placed>> by_index(g.node_order.size());
  for (std::size_t i = 0; i < g.node_order.size(); ++i) {
    const auto p = g.positions.find(g.node_order[i]);
    const auto b = g.boxes.find(g.node_order[i]);
    if (p == g.positions.end() || b == g.boxes.end()) continue;
    draw_node(c, p->second, b->second);
    by_index[i] = edges::Placed{p->second.x, p->second.y, b->second.width, b->second.height};
  }
  for (const GraphGroup& group : g.groups) draw_group(c, by_index, group);
  edges::draw_edges(c, g, graph.direction);
  return c.to_text();
}

}  // namespace libdiag::graph
