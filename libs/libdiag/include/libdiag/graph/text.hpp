#pragma once
// A graph drawn in box-drawing characters: the layout fitted to a maximum
// width and height (passed on unchanged; the drawing may still exceed them
// where the layout cannot shrink), node boxes with their text, dashed group
// outlines with their labels on the top edge, then the routed edges with
// heads and labels (see edges.hpp). Nodes are plain boxes whatever their
// shape. Later layers overwrite earlier ones: boxes and text, then group
// outlines, then edge lines, then edge labels. The result is the canvas
// text: trailing spaces trimmed, blank bottom rows dropped.
//
// A graph without nodes gives the empty string. The one failure: a drawing
// of more than canvas::max_cells cells (limits too large for the graph) is
// refused with the canvas's error text (see canvas.hpp), nothing drawn.

#include <cstdint>
#include <expected>
#include <string>

#include "libdiag/model.hpp"

namespace libdiag::graph {

std::expected<std::string, std::string> render_text(const GraphDiagram& graph, std::uint64_t max_width,
                                                    std::uint64_t max_height);

}  // namespace libdiag::graph
