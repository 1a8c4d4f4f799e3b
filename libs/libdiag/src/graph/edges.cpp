// The edge router of the graph text drawing: eight fixed route shapes.

#include "libdiag/graph/edges.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cells.hpp"

namespace libdiag::graph::edges {

namespace {

using u64 = std::uint64_t;
using libdiag::detail::chars;
using libdiag::detail::sub0;
namespace cv = libdiag::canvas;

// The largest index whose band starts at or before v; 0 when none does.
std::size_t layer(const std::vector<u64>& bands, u64 v) {
  // upper_bound needs the bands in ascending order. With bands 0, 10 and 20 and v = 12 it stops at
  // index 2, so the result is 1.
  const auto after = std::upper_bound(bands.begin(), bands.end(), v);
  return after == bands.begin() ? 0 : static_cast<std::size_t>(after - bands.begin() - 1);
}

// A label waits here until all edges are routed, so that no later line runs through its text.
struct PendingLabel {
  u64 x;
  u64 y;
  std::string text;
};

// One edge's boxes with the cells the routes share.
struct Ends {
  Placed s, t;
  // Middle column and middle row of the source, then of the target; the routes leave and enter the
  // boxes there.
  u64 scx, smy, tcx, tmy;
  bool hs, ht;  // heads at the source, at the target
};

// Lives for one draw_edges call. The placed boxes are gathered once for the free-row and
// free-column searches, and labels grows from edge to edge. The label helpers dereference label,
// so route must set it before it calls a shape.
struct Router {
  cv::Canvas& c;
  const GraphLayout& g;
  std::vector<Placed> nodes;
  std::vector<PendingLabel> labels;
  const std::optional<std::string>* label = nullptr;  // of the edge being routed

  // Goes through put_corner, so a corner that lands on a line of another edge becomes a tee and
  // the two visibly join.
  void corner(u64 x, u64 y, char32_t ch) { c.put_corner(x, y, ch); }

  void add_label(u64 x, u64 y) {
    if (*label) labels.push_back({x, y, **label});
  }
  // The label cut to its first k scalar values.
  void add_cut_label(u64 x, u64 y, u64 k) {
    if (*label) labels.push_back({x, y, (*label)->substr(0, text::scalar_prefix(**label, k))});
  }
  u64 label_chars() const { return *label ? chars(**label) : 0; }

  void h1(const Ends& e);
  void h2(const Ends& e, std::size_t tl);
  void h3(const Ends& e, std::size_t sl, std::size_t tl);
  void h4(const Ends& e);
  void v1(const Ends& e);
  void v2(const Ends& e, std::size_t tl);
  void v3(const Ends& e, std::size_t sl, std::size_t tl);
  void v4(const Ends& e);

  void route(const GraphEdge& edge, bool horizontal);
};

// Same column band: through the middle columns, below or above.
void Router::h1(const Ends& e) {
  const Placed &s = e.s, &t = e.t;
  // The line between the corners spans lo to hi whichever way the edge runs; the corner characters
  // carry the direction.
  const u64 lo = std::min(e.scx, e.tcx), hi = std::max(e.scx, e.tcx);
  const bool rightwards = e.tcx > e.scx;
  if (t.y > s.y) {
    // The last row of the source box, so a + 1 is the first free row under it: with y = 0 and h =
    // 3, a is 2.
    const u64 a = sub0(s.y + s.h, 1);
    if (e.scx == e.tcx) {
      c.vspan(e.scx, a + 1, sub0(t.y, 1), cv::v_line);
    } else {
      // The edge turns in the row directly below the source, then drops down the target's middle
      // column.
      const u64 j = s.y + s.h;
      c.hspan(lo + 1, sub0(hi, 1), j, cv::h_line);
      corner(e.scx, j, rightwards ? cv::bottom_left : cv::bottom_right);
      corner(e.tcx, j, rightwards ? cv::top_right : cv::top_left);
      c.vspan(e.tcx, j + 1, sub0(t.y, 1), cv::v_line);
    }
    // Heads go on after the lines and corners, because they replace the character in their cell.
    if (e.hs) c.put(e.scx, s.y + s.h, U'^');
    if (e.ht) c.put(e.tcx, sub0(t.y, 1), U'v');
    // Two columns right of the rightmost leg, about halfway between the boxes.
    add_label(hi + 2, (a + t.y) / 2);
  } else {
    const u64 a = sub0(t.y + t.h, 1);
    if (e.scx == e.tcx) {
      c.vspan(e.scx, a + 1, sub0(s.y, 1), cv::v_line);
    } else {
      // Target above: the edge turns in the row directly over the source and climbs to the
      // target's lower side.
      const u64 j = sub0(s.y, 1);
      c.hspan(lo + 1, sub0(hi, 1), j, cv::h_line);
      corner(e.scx, j, rightwards ? cv::top_left : cv::top_right);
      corner(e.tcx, j, rightwards ? cv::bottom_right : cv::bottom_left);
      c.vspan(e.tcx, a + 1, sub0(j, 1), cv::v_line);
    }
    if (e.hs) c.put(e.scx, sub0(s.y, 1), U'v');
    if (e.ht) c.put(e.tcx, a + 1, U'^');
    add_label(hi + 2, (s.y + a) / 2);
  }
}

// Next layer (or the same one): out of the right side, into the left side,
// with a jog two columns left of the target's band when the rows differ.
void Router::h2(const Ends& e, std::size_t tl) {
  const Placed &s = e.s, &t = e.t;
  const u64 out = s.x + s.w;
  // The last column of the line. With t.x = 10 it is 9, or 8 when column 9 is needed for the head.
  const u64 before_head = sub0(sub0(t.x, 1), e.ht ? 1 : 0);
  if (e.smy == e.tmy) {
    c.hspan(out + (e.hs ? 1 : 0), before_head, e.smy, cv::h_line);
    // The text lies on the line itself and is cut to leave both ends visible. With out = 5 and t.x
    // = 12 it gets 5 cells, columns 6 to 10.
    add_cut_label(out + 1, e.smy, sub0(sub0(t.x, 1), out + 1));
  } else {
    // The max keeps the jog out of a source box that reaches far right. With the band at 20 and
    // out = 15 it is column 18; for a target at column 20 that leaves 19 for the head.
    const u64 m = std::max(sub0(g.col_x[tl], 2), out);
    const bool down = e.tmy > e.smy;
    c.hspan(out, sub0(m, 1), e.smy, cv::h_line);
    c.vspan(m, std::min(e.smy, e.tmy) + 1, sub0(std::max(e.smy, e.tmy), 1), cv::v_line);
    c.hspan(m + 1, before_head, e.tmy, cv::h_line);
    corner(m, e.smy, down ? cv::top_right : cv::bottom_right);
    corner(m, e.tmy, down ? cv::bottom_left : cv::top_left);
    // Goes on the row next to the source's line, on the side towards the target, and is cut to end
    // before the jog.
    add_cut_label(out + 1, down ? e.smy + 1 : sub0(e.smy, 1), sub0(m, out + 1));
  }
  if (e.hs) c.put(out, e.smy, U'<');
  // A target at column 0 has no cell to its left, and t.x - 1 would wrap.
  if (e.ht && t.x > 0) c.put(t.x - 1, e.tmy, U'>');
}

// Two or more layers on: down to a free row below everything in between.
void Router::h3(const Ends& e, std::size_t sl, std::size_t tl) {
  const Placed &s = e.s, &t = e.t;
  const u64 out = s.x + s.w;
  // Two columns left of the band after the source's, but not inside the source box; when no band
  // follows, the first column right of the box.
  const u64 x1 = sl + 1 < g.col_x.size() ? std::max(sub0(g.col_x[sl + 1], 2), out) : out;
  const u64 x2 = sub0(g.col_x[tl], 2);
  // Looks at the boxes between the source's left edge and the target's right edge, so the long
  // horizontal run passes under all of them.
  const u64 b = lowest_free_row(nodes, s.x, t.x + t.w);
  c.hspan(out, sub0(x1, 1), e.smy, cv::h_line);
  if (e.hs) c.put(out, e.smy, U'<');
  corner(x1, e.smy, cv::top_right);
  c.vspan(x1, e.smy + 1, sub0(b, 1), cv::v_line);
  corner(x1, b, cv::bottom_left);
  c.hspan(x1 + 1, sub0(x2, 1), b, cv::h_line);
  // From here the path climbs from row b up to the target's middle row, then runs right into its
  // left side.
  corner(x2, b, cv::bottom_right);
  c.vspan(x2, e.tmy + 1, sub0(b, 1), cv::v_line);
  corner(x2, e.tmy, cv::top_left);
  c.hspan(x2 + 1, sub0(t.x, 1), e.tmy, cv::h_line);
  if (e.ht && t.x > 0) c.put(t.x - 1, e.tmy, U'>');
  add_label(x1 + 2, b);
}

// Target left of the source: down from the source's left edge column and
// the target's right edge column to a free row below both.
void Router::h4(const Ends& e) {
  const Placed &s = e.s, &t = e.t;
  // The range covers both boxes, so row b is also below the two boxes where the legs start.
  const u64 b = lowest_free_row(nodes, t.x, std::max(t.x + t.w, s.x + s.w));
  const u64 tr = sub0(t.x + t.w, 1);
  // Draws one leg from the row under a box down to just above row b. A head takes the first cell,
  // and the line then starts one row lower.
  const auto leg = [&](u64 x, u64 below, bool head) {
    if (head) c.put(x, below, U'^');
    c.vspan(x, below + (head ? 1 : 0), sub0(b, 1), cv::v_line);
  };
  leg(s.x, s.y + s.h, e.hs);
  leg(tr, t.y + t.h, e.ht);
  c.hspan(t.x + t.w, sub0(s.x, 1), b, cv::h_line);
  // Written with put, not corner: these two corners replace whatever is in the cell instead of
  // merging into a tee.
  c.put(s.x, b, cv::bottom_right);
  c.put(tr, b, cv::bottom_left);
  add_label(t.x + t.w + 1, b);
}

// Same row band: through the middle rows, to the right or to the left.
void Router::v1(const Ends& e) {
  const Placed &s = e.s, &t = e.t;
  const u64 lo = std::min(e.smy, e.tmy), hi = std::max(e.smy, e.tmy);
  const bool down = e.tmy > e.smy;
  // The first row below both boxes, so the text cannot cover either of them.
  const u64 label_row = std::max(s.y + s.h, t.y + t.h);
  if (t.x > s.x) {
    // The vertical jog stands in the column right next to the source; the rest of the way runs
    // along the target's middle row.
    const u64 j = s.x + s.w;
    if (e.smy == e.tmy) {
      c.hspan(j, sub0(t.x, 1), e.smy, cv::h_line);
    } else {
      c.vspan(j, lo + 1, sub0(hi, 1), cv::v_line);
      corner(j, e.smy, down ? cv::top_right : cv::bottom_right);
      corner(j, e.tmy, down ? cv::bottom_left : cv::top_left);
      c.hspan(j + 1, sub0(t.x, 1), e.tmy, cv::h_line);
    }
    if (e.hs) c.put(j, e.smy, U'<');
    if (e.ht) c.put(sub0(t.x, 1), e.tmy, U'>');
    add_label(j + 1, label_row);
  } else {
    // Target on the left: the same route mirrored, with the jog in the column just before the
    // source.
    const u64 j = sub0(s.x, 1);
    if (e.smy == e.tmy) {
      c.hspan(t.x + t.w, j, e.smy, cv::h_line);
    } else {
      c.vspan(j, lo + 1, sub0(hi, 1), cv::v_line);
      corner(j, e.smy, down ? cv::top_left : cv::bottom_left);
      corner(j, e.tmy, down ? cv::bottom_right : cv::top_right);
      c.hspan(t.x + t.w, sub0(j, 1), e.tmy, cv::h_line);
    }
    if (e.hs) c.put(j, e.smy, U'>');
    if (e.ht) c.put(t.x + t.w, e.tmy, U'<');
    add_label(t.x + t.w + 1, label_row);
  }
}

// Adjacent layers: through the middle column of the facing sides, with a
// jog through a turning row when the middle columns differ. A self-edge
// counts as a target above.
void Router::v2(const Ends& e, std::size_t tl) {
  const Placed &s = e.s, &t = e.t;
  const bool below = s.y < t.y;
  // a and z are the border rows that face each other, on the source and on the target. The
  // straight line fills the rows strictly between them.
  const u64 a = below ? sub0(s.y + s.h, 1) : s.y;
  const u64 z = below ? t.y : sub0(t.y + t.h, 1);
  if (e.scx == e.tcx) {
    c.vspan(e.scx, std::min(a, z) + 1, sub0(std::max(a, z), 1), cv::v_line);
    add_label(e.scx + 2, (a + z) / 2);
  } else {
    const bool rightwards = e.tcx > e.scx;
    u64 j;
    if (below) {
      // Two rows above the target's band, but at least the first row under the source, so a tall
      // source is not crossed.
      j = std::max(sub0(g.row_y[tl], 2), s.y + s.h);
      c.vspan(e.scx, s.y + s.h, sub0(j, 1), cv::v_line);
    } else {
      // Going up, the turn lies two rows above the band that follows the target's, and no lower
      // than the row above the source. If the target is in the last band, that row is used
      // directly.
      j = tl + 1 < g.row_y.size() ? std::min(sub0(g.row_y[tl + 1], 2), sub0(s.y, 1)) : sub0(s.y, 1);
      c.vspan(e.scx, j + 1, sub0(s.y, 1), cv::v_line);
    }
    c.hspan(std::min(e.scx, e.tcx) + 1, sub0(std::max(e.scx, e.tcx), 1), j, cv::h_line);
    if (below) {
      corner(e.scx, j, rightwards ? cv::bottom_left : cv::bottom_right);
      corner(e.tcx, j, rightwards ? cv::top_right : cv::top_left);
      c.vspan(e.tcx, j + 1, sub0(t.y, 1), cv::v_line);
    } else {
      corner(e.scx, j, rightwards ? cv::top_left : cv::top_right);
      corner(e.tcx, j, rightwards ? cv::bottom_right : cv::bottom_left);
      c.vspan(e.tcx, t.y + t.h, sub0(j, 1), cv::v_line);
    }
    // One line cell stays visible between the left corner and the text.
    add_label(std::min(e.scx, e.tcx) + 2, j);
  }
  if (below) {
    if (e.hs) c.put(e.scx, s.y + s.h, U'^');
    if (e.ht) c.put(e.tcx, sub0(t.y, 1), U'v');
  } else {
    if (e.hs) c.put(e.scx, sub0(s.y, 1), U'v');
    if (e.ht) c.put(e.tcx, t.y + t.h, U'^');
  }
}

// Two or more layers apart: around everything through a free column on
// the right.
void Router::v3(const Ends& e, std::size_t sl, std::size_t tl) {
  const Placed &s = e.s, &t = e.t;
  // The rows searched run from the top of the upper box to the bottom of the lower one, so the
  // vertical run at r passes right of every box in between.
  const u64 r = rightmost_free_column(nodes, std::min(s.y, t.y), std::max(s.y + s.h, t.y + t.h));
  const std::size_t bands = g.row_y.size();
  u64 y2;
  if (s.y < t.y) {
    // Leaves in the gap before the next band, two rows above it, but not inside the source box.
    const u64 y1 = sl + 1 < bands ? std::max(sub0(g.row_y[sl + 1], 2), s.y + s.h) : s.y + s.h;
    y2 = sub0(g.row_y[tl], 2);
    c.vspan(e.scx, s.y + s.h, sub0(y1, 1), cv::v_line);
    if (e.hs) c.put(e.scx, s.y + s.h, U'^');
    corner(e.scx, y1, cv::bottom_left);
    c.hspan(e.scx + 1, sub0(r, 1), y1, cv::h_line);
    corner(r, y1, cv::top_right);
    c.vspan(r, y1 + 1, sub0(y2, 1), cv::v_line);
    corner(r, y2, cv::bottom_right);
    c.hspan(e.tcx + 1, sub0(r, 1), y2, cv::h_line);
    corner(e.tcx, y2, cv::top_left);
    c.vspan(e.tcx, y2 + 1, sub0(t.y, 2), cv::v_line);
    // The line above stops one row short; this cell gets the head, or the missing piece of line
    // when there is none.
    c.put(e.tcx, sub0(t.y, 1), e.ht ? U'v' : cv::v_line);
  } else {
    // Target above: leave through the gap over the source's band and come back in under the
    // target.
    const u64 y1 = sub0(g.row_y[sl], 2);
    y2 = tl + 1 < bands ? sub0(g.row_y[tl + 1], 2) : t.y + t.h;
    c.vspan(e.scx, y1 + 1, sub0(s.y, 1), cv::v_line);
    if (e.hs) c.put(e.scx, sub0(s.y, 1), U'v');
    corner(e.scx, y1, cv::top_left);
    c.hspan(e.scx + 1, sub0(r, 1), y1, cv::h_line);
    corner(r, y1, cv::bottom_right);
    c.vspan(r, y2 + 1, sub0(y1, 1), cv::v_line);
    corner(r, y2, cv::top_right);
    c.hspan(e.tcx + 1, sub0(r, 1), y2, cv::h_line);
    corner(e.tcx, y2, cv::bottom_left);
    c.vspan(e.tcx, t.y + t.h + 1, sub0(y2, 1), cv::v_line);
    c.put(e.tcx, t.y + t.h, e.ht ? U'^' : cv::v_line);
  }
  // Ends just before the long vertical line, on the target's horizontal run. With r = 30 and 5
  // characters it starts at 24 and ends at 28, so one line cell stays visible.
  add_label(sub0(r, label_chars() + 1), y2);
}

// Against the layer direction: out of both right sides to a free column.
void Router::v4(const Ends& e) {
  const Placed &s = e.s, &t = e.t;
  const u64 r = rightmost_free_column(nodes, std::min(s.y, t.y), std::max(s.y + s.h, t.y + t.h));
  // Draws one box's line from its right side to just before column r; a head takes the first cell,
  // and the line starts after it.
  const auto arm = [&](u64 x, u64 y, bool head) {
    if (head) c.put(x, y, U'<');
    c.hspan(x + (head ? 1 : 0), sub0(r, 1), y, cv::h_line);
  };
  arm(s.x + s.w, e.smy, e.hs);
  arm(t.x + t.w, e.tmy, e.ht);
  c.vspan(r, std::min(e.smy, e.tmy) + 1, sub0(std::max(e.smy, e.tmy), 1), cv::v_line);
  // The corners depend on which end is higher; when both middle rows are equal the vertical span
  // is empty and one corner closes the line.
  if (e.tmy < e.smy) {
    c.put(r, e.smy, cv::bottom_right);
    c.put(r, e.tmy, cv::top_right);
  } else if (e.tmy > e.smy) {
    c.put(r, e.smy, cv::top_right);
    c.put(r, e.tmy, cv::bottom_right);
  } else {
    c.put(r, e.smy, cv::top_right);
  }
  add_label(sub0(r, label_chars() + 1), (e.smy + e.tmy) / 2);
}

// Picks the shape from the positions of the two boxes. The tests run from special to general, and
// later ones rely on the earlier ones having failed. An edge with an end that has no position or
// no box is skipped.
void Router::route(const GraphEdge& edge, bool horizontal) {
  const auto ends = edge_endpoints(g, edge);
  if (!ends) return;
  const Placed &s = ends->from, &t = ends->to;
  // The head at the source comes from the lowest bit of the enumerator's number, so renumbering
  // Arrow changes which edges get one; the head at the target is chosen by name.
  const auto code = static_cast<std::uint8_t>(edge.arrow);
  const Ends e{s,
               t,
               s.x + s.w / 2,
               s.y + s.h / 2,
               t.x + t.w / 2,
               t.y + t.h / 2,
               (code & 1) != 0,
               edge.arrow == Arrow::Forward || edge.arrow == Arrow::Both};
  label = &edge.label;
  if (horizontal) {
    // The column ranges overlap and the rows differ. This must precede the h4 test, which would
    // also catch a target slightly to the left of the source.
    if (t.x < s.x + s.w && s.x < t.x + t.w && s.y != t.y) return h1(e);
    if (t.x < s.x) return h4(e);
    const std::size_t sl = layer(g.col_x, s.x), tl = layer(g.col_x, t.x);
    // Here t.x >= s.x, so tl is not below sl; the same layer, including an edge from a node to
    // itself, also goes to h2.
    if (tl <= sl + 1) return h2(e, tl);
    return h3(e, sl, tl);
  }
  if (t.y < s.y + s.h && s.y < t.y + t.h && s.x != t.x) return v1(e);
  // With reversed set, edges normally run upwards, so a target lower down is the one against the
  // direction.
  if (g.reversed ? s.y < t.y : s.y > t.y) return v4(e);
  const std::size_t sl = layer(g.row_y, s.y), tl = layer(g.row_y, t.y);
  // v2 and v3 handle both directions, so the distance is taken as larger minus smaller; a plain
  // unsigned difference could wrap.
  if (std::max(sl, tl) - std::min(sl, tl) <= 1) return v2(e, tl);
  return v3(e, sl, tl);
}

// Positions and sizes are in separate maps, and a node counts as placed when it is in both.
std::optional<Placed> placed(const GraphLayout& layout, std::string_view name) {
  const auto p = layout.positions.find(name);
  const auto b = layout.boxes.find(name);
  if (p == layout.positions.end() || b == layout.boxes.end()) return std::nullopt;
  return Placed{p->second.x, p->second.y, b->second.width, b->second.height};
}

}  // namespace

std::optional<Endpoints> edge_endpoints(const GraphLayout& layout, const GraphEdge& edge) {
  const auto from = placed(layout, edge.from);
  if (!from) return std::nullopt;
  const auto to = placed(layout, edge.to);
  if (!to) return std::nullopt;
  return Endpoints{*from, *to};
}

// Follows node_order and leaves out names without a position or a box, so the result can be
// shorter than that list.
std::vector<Placed> placed_nodes(const GraphLayout& layout) {
  std::vector<Placed> out;
  out.reserve(layout.node_order.size());
  for (const std::string& name : layout.node_order) {
    if (const auto p = placed(layout, name)) out.push_back(*p);
  }
  return out;
}

// A box counts if it shares a column with lo up to but not including hi. bottom is already the
// first row below the lowest such box, and the + 1 leaves that row empty: y = 4 and h = 3 give 8.
// Without boxes the result is 1.
std::uint64_t lowest_free_row(std::span<const Placed> nodes, std::uint64_t lo, std::uint64_t hi) {
  u64 bottom = 0;
  for (const Placed& n : nodes) {
    if (n.x < hi && lo < n.x + n.w) bottom = std::max(bottom, n.y + n.h);
  }
  return bottom + 1;
}

// The same search across rows: one empty column stays between the rightmost box in the range and
// the result.
std::uint64_t rightmost_free_column(std::span<const Placed> nodes, std::uint64_t lo, std::uint64_t hi) {
  u64 right = 0;
  for (const Placed& n : nodes) {
    if (n.y < hi && lo < n.y + n.h) right = std::max(right, n.x + n.w);
  }
  return right + 1;
}

void draw_edges(canvas::Canvas& canvas, const GraphLayout& layout, Direction direction) {
  Router router{canvas, layout, placed_nodes(layout), {}};
  // layer answers 0 even for an empty list, and the shapes then index col_x or row_y with it, so a
  // layout without bands has to stop here.
  if (!router.nodes.empty() && (layout.col_x.empty() || layout.row_y.empty())) {
    std::fprintf(stderr, "libdiag edges: a layout with placed nodes but no bands\n");
    std::abort();
  }
  // Right and left share the h shapes, down and up the v shapes.
  const bool horizontal = direction == Direction::Right || direction == Direction::Left;
  for (const GraphEdge& edge : layout.edges) router.route(edge, horizontal);
  for (const PendingLabel& l : router.labels) canvas.put_str(l.x, l.y, l.text);
}

}  // namespace libdiag::graph::edges
