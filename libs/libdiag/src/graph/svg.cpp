// The SVG writer of laid-out graphs.

#include "libdiag/graph/svg.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace libdiag::graph {

namespace {

// A number written with one decimal digit in plain notation. The writer's
// values are multiples of 0.5, so counting halves is exact; a value too
// large for that goes through the general fixed-point form.
struct Half {
  double v;
};

}  // namespace

}  // namespace libdiag::graph

// A specialisation has to sit in a namespace that encloses the fmt template, which is why the
// libdiag namespaces are closed above and reopened below.
template <>
struct fmt::formatter<libdiag::graph::Half> {
  // Consumes no format spec, so a Half can only be written with a plain {} field.
  constexpr auto parse(format_parse_context& ctx) { return ctx.begin(); }

  template <class Context>
  auto format(libdiag::graph::Half h, Context& ctx) const {
    const double halves = h.v * 2;
    // Below this bound the cast to long long is exact. NaN and infinity fail the test too and take
    // the general form.
    if (std::fabs(halves) < 9007199254740992.0 && halves == std::floor(halves)) {  // 2^53
      const auto n = static_cast<long long>(halves);
      // The sign is printed apart from the magnitude, because integer division would lose it for
      // -0.5. For -4.5, n is -9 and m is 9, giving "-", 4 and 5.
      const unsigned long long m = n < 0 ? 0ull - static_cast<unsigned long long>(n) : n;
      return fmt::format_to(ctx.out(), "{}{}.{}", n < 0 ? "-" : "", m / 2, m % 2 ? '5' : '0');
    }
    return fmt::format_to(ctx.out(), "{:.1f}", h.v);
  }
};

namespace libdiag::graph {

namespace {

// Pixels per layout cell. Frame edges fall on whole pixels and centres on whole or half ones,
// which is what Half relies on: a box 9 cells wide is 81 pixels, with its centre 40.5 from the
// left. Offsets added elsewhere must stay multiples of 0.5.
constexpr double cell_w = 9;
constexpr double cell_h = 18;
// Added once to every frame position and twice to the canvas size. It must stay above the 10
// pixels by which a group outline reaches past its members.
constexpr double margin = 20;

// The marker ids and class names here are repeated in the elements written below, so rename them
// in both places. The text is appended as it stands and not used as a format string, where the
// braces of the style rules would be read as fields.
constexpr std::string_view header_tail =
    "  <defs>\n"
    "    <marker id=\"arr\" markerWidth=\"10\" markerHeight=\"7\" refX=\"9\" refY=\"3.5\" orient=\"auto\">\n"
    "      <polygon points=\"0 0, 10 3.5, 0 7\" fill=\"#555\"/>\n"
    "    </marker>\n"
    "    <marker id=\"arr-rev\" markerWidth=\"10\" markerHeight=\"7\" refX=\"1\" refY=\"3.5\" "
    "orient=\"auto-start-reverse\">\n"
    "      <polygon points=\"0 0, 10 3.5, 0 7\" fill=\"#555\"/>\n"
    "    </marker>\n"
    "  </defs>\n"
    "  <style>rect.node { fill: #fff; stroke: #333; stroke-width: 1.5; } ellipse.node { fill: #fff; stroke: "
    "#333; "
    "stroke-width: 1.5; } polygon.node { fill: #fff; stroke: #333; stroke-width: 1.5; } rect.group { fill: "
    "none; "
    "stroke: #aaa; stroke-width: 1; stroke-dasharray: 6,3; } text.node-label { font: 13px monospace; fill: "
    "#111; "
    "dominant-baseline: central; } path.edge { fill: none; stroke: #555; stroke-width: 1.5; } "
    "text.edge-label { "
    "font: 11px sans-serif; fill: #777; }</style>\n"
    "  <rect width=\"100%\" height=\"100%\" fill=\"#fafafa\"/>\n";

// A node box in pixels, with its top-left cell and its text.
struct Frame {
  double l, t, w, h;
  // Kept in cells so that write_edge can compare the order of two nodes on integers.
  Position cell;
  // Points into the layout's boxes, so the layout must outlive the frame.
  const NodeBox* box;
  double right() const { return l + w; }
  double bottom() const { return t + h; }
  double cx() const { return l + w / 2; }
  double cy() const { return t + h / 2; }
};

// Converts cells to pixels, or gives nothing when the name lacks a position or a box; callers then
// skip the element. Cell (3, 2) with a 9 by 3 box gives left 47, top 56, width 81 and height 54.
std::optional<Frame> frame_of(const GraphLayout& g, std::string_view name) {
  const auto p = g.positions.find(name);
  const auto b = g.boxes.find(name);
  if (p == g.positions.end() || b == g.boxes.end()) return std::nullopt;
  const auto px = [](std::uint64_t v) { return static_cast<double>(v); };
  return Frame{cell_w * px(p->second.x) + margin,
               cell_h * px(p->second.y) + margin,
               cell_w * px(b->second.width),
               cell_h * px(b->second.height),
               p->second,
               &b->second};
}

// Compared centres are multiples of 0.5, so they are either equal or far more than epsilon apart.
bool same(double a, double b) { return std::fabs(a - b) < std::numeric_limits<double>::epsilon(); }

using Out = std::back_insert_iterator<std::string>;

// Each node's frame, by index into node_order: looked up once, so a group
// nested deep costs no name hashing per member.
using Frames = std::vector<std::optional<Frame>>;

// Draws the bounding box of the members' frames. Members of nested groups are already in the list,
// so no recursion is needed.
void write_group(Out out, const Frames& frames, const GraphGroup& group) {
  struct Extent {
    double left, top, right, bottom;
  };
  std::optional<Extent> span;
  for (const std::size_t m : group.members) {
    if (m >= frames.size()) continue;
    const auto& f = frames[m];
    if (!f) continue;
    // Seeding from the first frame found keeps an artificial zero out of the minimum.
    if (!span) span = Extent{f->l, f->t, f->right(), f->bottom()};
    span->left = std::min(span->left, f->l);
    span->top = std::min(span->top, f->t);
    span->right = std::max(span->right, f->right());
    span->bottom = std::max(span->bottom, f->bottom());
  }
  // Without a single placed member there is no outline, and the label is dropped with it.
  if (!span) return;
  // Pads by 10 pixels on each side, hence the 20 added to both sizes: members from 47 to 128 give
  // x 37 and width 101.
  const double gx = span->left - 10, gy = span->top - 10;
  fmt::format_to(out, "  <rect class=\"group\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"/>\n", Half{gx},
                 Half{gy}, Half{span->right - span->left + 20}, Half{span->bottom - span->top + 20});
  if (group.label)
    fmt::format_to(out, "  <text class=\"edge-label\" x=\"{}\" y=\"{}\">{}</text>\n", Half{gx + 8},
                   Half{gy + 14}, xml_escape(*group.label));
}

// Routes an edge by the layout's axis and the order of its ends: a detour when the target lies
// behind the source, a straight line when the centres align, otherwise a bent line. The path runs
// from e.from to e.to whatever the arrow says. Since layout ranks a Backward edge the other way
// round, such an edge usually takes the detour.
void write_edge(Out out, const GraphLayout& g, const GraphEdge& e) {
  const auto s = frame_of(g, e.from);
  const auto t = frame_of(g, e.to);
  if (!s || !t) return;
  const bool rev = g.reversed;

  std::string d;
  auto path = std::back_inserter(d);
  double lx = 0, ly = 0;
  if (g.horizontal) {
    // In a mirrored layout the next layer lies to the left, so the line leaves by the left side
    // and enters by the right.
    const double sx = rev ? s->l : s->right(), sy = s->cy();
    const double ex = rev ? t->right() : t->l, ey = t->cy();
    const bool backward = rev ? s->cell.x < t->cell.x : t->cell.x < s->cell.x;
    if (backward) {
      // Runs one cell height below the lower of the two boxes and comes up into the target from
      // underneath: bottoms at 110 and 146 put the run at 164.
      const double down = std::max(s->bottom(), t->bottom()) + 18;
      fmt::format_to(path, "M {},{} V {} H {} V {}", Half{s->cx()}, Half{s->bottom()}, Half{down},
                     Half{t->cx()}, Half{t->bottom()});
      lx = sx + 4.5;
      ly = down - 4;
    } else if (same(sy, ey)) {
      fmt::format_to(path, "M {},{} H {}", Half{sx}, Half{sy}, Half{ex});
      lx = sx + 4.5;
      ly = sy - 4;
    } else {
      // Bends half a cell out from the source. From (128, 83) to (182, 191) the path is H 132.5, V
      // 191, H 182.
      fmt::format_to(path, "M {},{} H {} V {} H {}", Half{sx}, Half{sy}, Half{rev ? sx - 4.5 : sx + 4.5},
                     Half{ey}, Half{ex});
      lx = rev ? sx - 9 : sx + 4.5;
      ly = sy - 4;
    }
  } else {
    const double sx = s->cx(), sy = rev ? s->t : s->bottom();
    const double ex = t->cx(), ey = rev ? t->bottom() : t->t;
    const bool backward = rev ? s->cell.y < t->cell.y : t->cell.y < s->cell.y;
    if (backward) {
      // The vertical counterpart of the detour: it passes to the right of the wider-reaching box
      // and enters the target from its right side.
      const double across = std::max(s->right(), t->right()) + 18;
      fmt::format_to(path, "M {},{} H {} V {} H {}", Half{s->right()}, Half{s->cy()}, Half{across},
                     Half{t->cy()}, Half{t->right()});
      lx = across - 4;
      ly = sy - 4.5;
    } else if (same(sx, ex)) {
      fmt::format_to(path, "M {},{} V {}", Half{sx}, Half{sy}, Half{ey});
      lx = sx + 4;
      ly = sy + 9;
    } else {
      // Half a cell height away from the source, towards the next layer, before the line moves
      // sideways.
      const double turn = rev ? sy - 9 : sy + 9;
      fmt::format_to(path, "M {},{} V {} H {} V {}", Half{sx}, Half{sy}, Half{turn}, Half{ex}, Half{ey});
      lx = sx + 4;
      ly = turn - 4;
    }
  }
  // The arrow kind decides only the markers; a kind other than these three gets a plain line.
  const bool head_at_from = e.arrow == Arrow::Backward || e.arrow == Arrow::Both;
  const bool head_at_to = e.arrow == Arrow::Forward || e.arrow == Arrow::Both;
  fmt::format_to(out, "  <path class=\"edge\" d=\"{}\"{}{}/>\n", d,
                 head_at_from ? " marker-start=\"url(#arr-rev)\"" : "",
                 head_at_to ? " marker-end=\"url(#arr)\"" : "");
  if (e.label)
    fmt::format_to(out, "  <text class=\"edge-label\" x=\"{}\" y=\"{}\">{}</text>\n", Half{lx}, Half{ly},
                   xml_escape(*e.label));
}

void write_node(Out out, const GraphLayout& g, const std::string& name, const std::optional<Frame>& f) {
  const auto info = g.node_info.find(name);
  if (info == g.node_info.end() || !f) return;
  switch (info->second.shape) {
    case Shape::Box:
      fmt::format_to(out, "  <rect class=\"node\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"3\"/>\n",
                     Half{f->l}, Half{f->t}, Half{f->w}, Half{f->h});
      break;
    case Shape::Diamond:
      // Corners in the order top, right, bottom, left, each at the middle of a frame side.
      fmt::format_to(out, "  <polygon class=\"node\" points=\"{},{} {},{} {},{} {},{}\"/>\n", Half{f->cx()},
                     Half{f->t}, Half{f->right()}, Half{f->cy()}, Half{f->cx()}, Half{f->bottom()},
                     Half{f->l}, Half{f->cy()});
      break;
    case Shape::Circle:
      fmt::format_to(out, "  <ellipse class=\"node\" cx=\"{}\" cy=\"{}\" rx=\"{}\" ry=\"{}\"/>\n",
                     Half{f->cx()}, Half{f->cy()}, Half{f->w / 2}, Half{f->h / 2});
      break;
    // These share a square-cornered box; only the decoration that layout puts into a one-line
    // label tells them apart.
    case Shape::Dot:
    case Shape::Cylinder:
    case Shape::Cloud:
    case Shape::Person:
      fmt::format_to(out, "  <rect class=\"node\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"0\"/>\n",
                     Half{f->l}, Half{f->t}, Half{f->w}, Half{f->h});
      break;
  }
  const std::vector<std::string>& lines = f->box->lines;
  // One line is anchored at the box centre; several are left-aligned two cells in, matching the
  // four cells that layout adds to the text width.
  if (lines.size() == 1) {
    fmt::format_to(out, "  <text class=\"node-label\" x=\"{}\" y=\"{}\" text-anchor=\"middle\">{}</text>\n",
                   Half{f->cx()}, Half{f->cy()}, xml_escape(lines[0]));
  } else {
    // The i + 1 skips the border row and the 9 centres the text in its row: with the top at 56,
    // the first line is at 83.
    for (std::size_t i = 0; i < lines.size(); ++i)
      fmt::format_to(out, "  <text class=\"node-label\" x=\"{}\" y=\"{}\">{}</text>\n", Half{f->l + 18},
                     Half{f->t + 18 * static_cast<double>(i + 1) + 9}, xml_escape(lines[i]));
  }
}

}  // namespace

// Quotes are replaced as well, so the result fits attribute values and element text. All five
// characters are ASCII, so the bytes of multi-byte UTF-8 characters pass through unchanged.
std::string xml_escape(std::string_view text) {
  // The five replacements one after the other give the same text as one
  // pass: none of the entities holds a character replaced after its own.
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Writes groups, then edges, then nodes. SVG paints later elements over earlier ones, so the
// filled node shapes cover any line that runs beneath them.
std::string to_svg(const GraphLayout& layout) {
  std::string svg;
  svg.reserve(1024 + 256 * (layout.node_order.size() + layout.edges.size()));
  // The iterator appends to svg, so formatted output and the direct += calls can be mixed and keep
  // their order.
  const auto out = std::back_inserter(svg);
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  fmt::format_to(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\">\n",
                 Half{cell_w * static_cast<double>(layout.width) + 2 * margin},
                 Half{cell_h * static_cast<double>(layout.height) + 2 * margin});
  svg += header_tail;
  Frames frames;
  frames.reserve(layout.node_order.size());
  // A node without a frame still takes an empty entry, because group members index this list by
  // node number.
  for (const std::string& name : layout.node_order) frames.push_back(frame_of(layout, name));
  for (const GraphGroup& group : layout.groups) write_group(out, frames, group);
  for (const GraphEdge& edge : layout.edges) write_edge(out, layout, edge);
  for (std::size_t i = 0; i < frames.size(); ++i) write_node(out, layout, layout.node_order[i], frames[i]);
  svg += "</svg>\n";
  return svg;
}

std::string render_svg(const GraphDiagram& graph) {
  // Layout yields nothing for a graph without nodes, and the result is then an empty string, not
  // an empty SVG document.
  const auto laid_out = layout(graph.statements, graph.direction, unlimited, unlimited);
  return laid_out ? to_svg(*laid_out) : std::string();
}

}  // namespace libdiag::graph
