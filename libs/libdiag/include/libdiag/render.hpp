#pragma once
// The diagram engine's SVG entry: diagram source text in, one
// self-contained SVG document out. Only graphs have an SVG form; a
// sequence, tree or entity-relation diagram, and a graph without nodes,
// give the empty string, which is a valid result (nothing to draw). The
// only failure is the parse error, returned as its display text
// ("expected {}, found {} at byte {}"), never a partial drawing. Each call
// keeps nothing afterwards.

#include <expected>
#include <string>
#include <string_view>

#include "libdiag/model.hpp"

namespace libdiag {

// The SVG text (possibly empty), or the text of the parse error.
std::expected<std::string, std::string> render_svg(std::string_view source);

// The same on a parsed diagram.
std::string to_svg(const Diagram& diagram);

}  // namespace libdiag
