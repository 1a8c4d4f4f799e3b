#pragma once
// The body of the per-kind fuzz targets: the input follows the kind's header
// line. Whatever the bytes, parse gives a diagram of that kind or one error
// text "expected ..., found ... at byte N" with N within the source; the SVG
// of a parsed diagram is a whole document, or empty for a graph without
// nodes and for the other kinds. The character drawing, at a small size and
// without limits, is well-formed UTF-8, empty exactly when there is nothing
// to draw, and for the canvas kinds never ends in a space; or, for a drawing
// of more cells than the engine allows (a few kilobytes of source may ask
// for gigabytes), the error that refuses it, in the same form.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "libdiag/graph/layout.hpp"
#include "libdiag/parse.hpp"
#include "libdiag/render.hpp"
#include "text/utf8.hpp"

namespace diag_fuzz {

inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "diagram fuzz: %s\n", what);
    std::abort();
  }
}

// Whether any message or note stands in the items, at any depth.
inline bool names_an_actor(const std::vector<libdiag::SeqItem>& items) {
  for (const auto& item : items) {
    const auto* block = std::get_if<libdiag::SeqBlock>(&item);
    if (!block) return true;
    if (names_an_actor(block->items) || (block->else_branch && names_an_actor(block->else_branch->items)))
      return true;
  }
  return false;
}

// Whether the diagram has anything to draw as text.
inline bool drawable(const libdiag::Diagram& d, bool svg_empty) {
  if (d.index() == 0) return !svg_empty;
  if (const auto* seq = std::get_if<libdiag::SeqDiagram>(&d)) {
    if (seq->actors) return !seq->actors->empty();
    return names_an_actor(seq->items);
  }
  if (const auto* tree = std::get_if<libdiag::TreeDiagram>(&d)) return !tree->roots.empty();
  return !std::get<libdiag::ErdDiagram>(d).tables.empty();
}

// "expected ..., found ... at byte N" with N within the source.
inline void check_error(const std::string& e, std::size_t source_size) {
  check(e.starts_with("expected "), "error text does not start with 'expected '");
  const std::size_t at = e.rfind(" at byte ");
  check(at != std::string::npos && e.find(", found ") != std::string::npos, "error text without found/at");
  const std::string digits = e.substr(at + 9);
  check(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos,
        "error offset not a number");
  check(std::stoull(digits) <= source_size, "error offset past the source");
}

inline void check_text(const libdiag::Diagram& d, bool svg_empty, std::size_t source_size) {
  for (const std::uint64_t size : {std::uint64_t{12}, libdiag::graph::unlimited}) {
    const auto result = libdiag::render_text(d, size, size);
    if (!result) {
      check_error(result.error(), source_size);
      check(result.error().starts_with("expected a drawing of at most "), "text drawing failed otherwise");
      continue;
    }
    const std::string& drawn = *result;
    check(text::valid(drawn), "text drawing not UTF-8");
    check(drawn.empty() != drawable(d, svg_empty), "text drawing empty or not against the diagram");
    check(d.index() == 2 || !drawn.ends_with(' '), "canvas text ends in a space");
  }
}

inline int run(std::string_view header, std::size_t kind, const uint8_t* data, size_t size) {
  std::string source(header);
  source.append(reinterpret_cast<const char*>(data), size);
  const auto parsed = libdiag::parse(source);
  if (parsed) {
    // A graph needs no header line: any input is a graph.
    check(parsed->index() == kind, "wrong diagram kind");
    const std::string svg = libdiag::to_svg(*parsed);
    check(svg.empty() || (kind == 0 && svg.starts_with("<?xml") && svg.ends_with("</svg>\n")),
          "svg neither empty nor a whole document");
    check_text(*parsed, svg.empty(), source.size());
    return 0;
  }
  check_error(parsed.error(), source.size());
  return 0;
}

}  // namespace diag_fuzz
