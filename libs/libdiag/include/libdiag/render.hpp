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
// The failures are the parse error, returned as its display text
// ("expected {}, found {} at byte {}"), and a character drawing of more
// than 16,777,216 cells, which a few kilobytes of source can ask for: it is
// refused in the same form ("expected a drawing of at most 16777216 cells,
// found {width} by {height} cells at byte 0") instead of being allocated.
// Never a partial drawing. The SVG of a graph whose names and labels come to
// more than 16,777,216 bytes (each node name counted with its group path,
// which nesting repeats: a few kilobytes of group names nested deep ask for
// gigabytes) is refused the same way ("expected names and labels of at most
// 16777216 bytes, found {n} bytes at byte 0") before any layout. Each call
// keeps nothing afterwards.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "libdiag/model.hpp"

namespace libdiag {

// The most bytes of names and labels, with group paths, render_svg lays out.
inline constexpr std::uint64_t max_svg_text_bytes = std::uint64_t{1} << 24;

// The SVG text (possibly empty), or the text of the parse error or refusal.
std::expected<std::string, std::string> render_svg(std::string_view source);

// The same on a parsed diagram.
std::string to_svg(const Diagram& diagram);

// The character drawing, or the text of the parse error.
std::expected<std::string, std::string> render_text(std::string_view source, std::uint64_t max_width,
                                                    std::uint64_t max_height);

// The same on a parsed diagram: the drawing, or the refusal of one too large.
std::expected<std::string, std::string> render_text(const Diagram& diagram, std::uint64_t max_width,
                                                    std::uint64_t max_height);

}  // namespace libdiag
