#pragma once
// The diagram engine's two entries, both taking diagram source text.
//
// SVG: one self-contained SVG document. Only graphs have an SVG form; a
// sequence, tree or entity-relation diagram, and a graph without nodes,
// give the empty string, which is a valid result (nothing to draw).
//
// Text: a drawing in box-drawing characters for all four kinds. The
// maximum width and height (in cells) reach the graph layout only, which
// fits the drawing into them as far as it can; the other kinds draw at their
// natural size whatever the limits. A graph without nodes, a sequence
// without actors, a tree without roots and a diagram without tables give
// the empty string.
//
// The only failure is the parse error, returned as its display text
// ("expected {}, found {} at byte {}"), never a partial drawing; rendering
// itself never fails. Each call keeps nothing afterwards.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "libdiag/model.hpp"

namespace libdiag {

// The SVG text (possibly empty), or the text of the parse error.
std::expected<std::string, std::string> render_svg(std::string_view source);

// The same on a parsed diagram.
std::string to_svg(const Diagram& diagram);

// The character drawing, or the text of the parse error.
std::expected<std::string, std::string> render_text(std::string_view source, std::uint64_t max_width,
                                                    std::uint64_t max_height);

// The same on a parsed diagram.
std::string render_text(const Diagram& diagram, std::uint64_t max_width, std::uint64_t max_height);

}  // namespace libdiag
