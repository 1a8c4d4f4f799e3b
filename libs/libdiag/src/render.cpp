// The entry points of the engine.

#include "libdiag/render.hpp"

#include "libdiag/graph/svg.hpp"
#include "libdiag/graph/text.hpp"
#include "libdiag/parse.hpp"
#include "libdiag/text.hpp"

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

std::expected<std::string, std::string> render_text(std::string_view source, std::uint64_t max_width,
                                                    std::uint64_t max_height) {
  const auto diagram = parse(source);
  if (!diagram) return std::unexpected(diagram.error());
  return render_text(*diagram, max_width, max_height);
}

std::expected<std::string, std::string> render_text(const Diagram& diagram, std::uint64_t max_width,
                                                    std::uint64_t max_height) {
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
