// The entry points of the engine.

#include "libdiag/render.hpp"

#include "libdiag/graph/svg.hpp"
#include "libdiag/parse.hpp"

namespace libdiag {

std::expected<std::string, std::string> render_svg(std::string_view source) {
  const auto diagram = parse(source);
  if (!diagram) return std::unexpected(diagram.error());
  return to_svg(*diagram);
}

std::string to_svg(const Diagram& diagram) {
  if (const auto* graph = std::get_if<GraphDiagram>(&diagram)) return graph::render_svg(*graph);
  return std::string();
}

}  // namespace libdiag
