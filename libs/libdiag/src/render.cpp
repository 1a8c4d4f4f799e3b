// The entry points of the engine.

#include "libdiag/render.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "libdiag/graph/svg.hpp"
#include "libdiag/graph/text.hpp"
#include "libdiag/parse.hpp"
#include "libdiag/text.hpp"

namespace libdiag {

namespace {

std::uint64_t saturated_sum(std::uint64_t a, std::uint64_t b) {
  // Comparing against UINT64_MAX - b avoids doing the addition that could wrap. A total that
  // reaches the maximum stays there and still fails the limit test.
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The bytes of the names the layout qualifies with their group path (every
// node and edge endpoint) and of the labels: what the layout and the SVG
// hold at least once each. `path` is the length of the group path, 0 at the
// top level.
std::uint64_t svg_text_bytes(const std::vector<GraphStmt>& statements, std::uint64_t path) {
  // A reference that already contains a dot is taken as fully written and gets no prefix. Names in
  // node and group statements get the group path at any depth below the top.
  const auto qualified = [path](std::string_view name, bool reference) {
    if (path == 0 || (reference && name.find('.') != std::string_view::npos))
      return std::uint64_t{name.size()};
    // The extra 1 is the separator between path and name. Inside group `web` (3 bytes), node `ab`
    // counts 3 + 1 + 2 = 6.
    return saturated_sum(path + 1, name.size());
  };
  const auto label = [](const std::optional<std::string>& l) { return l ? std::uint64_t{l->size()} : 0; };
  // Names are counted per statement, so a node mentioned by ten edges adds its length ten times.
  std::uint64_t total = 0;
  for (const GraphStmt& stmt : statements) {
    if (const auto* node = std::get_if<GraphNode>(&stmt)) {
      total = saturated_sum(total, saturated_sum(qualified(node->name, false), label(node->label)));
    } else if (const auto* edge = std::get_if<GraphEdge>(&stmt)) {
      total = saturated_sum(total, saturated_sum(qualified(edge->from, true), qualified(edge->to, true)));
      total = saturated_sum(total, label(edge->label));
    } else {
      const auto& group = std::get<GraphGroup>(stmt);
      total = saturated_sum(total, label(group.label));
      // The qualified group name becomes the path for its children: `db` inside `web` passes on 6,
      // and a node `a` in there counts 6 + 1 + 1 = 8. The group name itself adds nothing to the
      // total except through these prefixes.
      total = saturated_sum(total, svg_text_bytes(group.children, qualified(group.name, false)));
    }
  }
  return total;
}

}  // namespace

std::expected<std::string, std::string> render_svg(std::string_view source) {
  const auto diagram = parse(source);
  if (!diagram) return std::unexpected(diagram.error());
  if (const auto* graph = std::get_if<GraphDiagram>(&*diagram)) {
    // The estimate needs just the parsed statements, so oversized input is turned down before any
    // layout work. A total equal to the limit still passes. The error is placed at byte 0 because
    // it concerns the whole source, not one line.
    if (const std::uint64_t bytes = svg_text_bytes(graph->statements, 0); bytes > max_svg_text_bytes)
      return std::unexpected(
          display(DiagramError(0, fmt::format("names and labels of at most {} bytes", max_svg_text_bytes),
                               fmt::format("{} bytes", bytes))));
  }
  return to_svg(*diagram);
}

std::string to_svg(const Diagram& diagram) {
  if (const auto* graph = std::get_if<GraphDiagram>(&diagram)) return graph::render_svg(*graph);
  // The other diagram kinds have no SVG drawing and yield an empty string, which render_svg passes
  // on as a success.
  return std::string();
}

std::expected<std::string, std::string> render_text(std::string_view source, std::uint64_t max_width,
                                                    std::uint64_t max_height) {
  const auto diagram = parse(source);
  if (!diagram) return std::unexpected(diagram.error());
  return render_text(*diagram, max_width, max_height);
}

std::expected<std::string, std::string> render_text(const Diagram& diagram, std::uint64_t max_width,
                                                    std::uint64_t max_height) {
  // One overload per alternative of Diagram, so a new kind fails to compile at std::visit until it
  // gets a drawing here. The width and height limits reach the graph layout alone; the other three
  // drawings take their size from their content.
  struct Draw {
    std::uint64_t w, h;
    std::expected<std::string, std::string> operator()(const GraphDiagram& d) const {
      return graph::render_text(d, w, h);
    }
    std::expected<std::string, std::string> operator()(const SeqDiagram& d) const {
      return seq::render_text(d);
    }
    std::expected<std::string, std::string> operator()(const TreeDiagram& d) const {
      return tree::render_text(d);
    }
    std::expected<std::string, std::string> operator()(const ErdDiagram& d) const {
      return erd::render_text(d);
    }
  };
  return std::visit(Draw{max_width, max_height}, diagram);
}

}  // namespace libdiag
