#pragma once
// The diagram language: one statement per line, blocks opened by a line
// ending in `{` and closed by a line that is exactly `}`, comments from `#`
// or `//` (outside double quotes) to the end of the line, blank lines
// ignored. A first line "graph", "seq", "tree" or "erd" names the kind;
// anything else (or nothing) is a graph.
//
// `parse` stops at the first error and returns only its display text,
// "expected {}, found {} at byte {}", never a partial diagram. A line that is
// not UTF-8 fails with "utf-8 text" / "invalid bytes" at its start. Groups,
// sequence blocks and tree lines nest at most `max_nesting` levels; deeper
// ones fail with "at most 256 nesting levels", found the statement text, at
// the line start, so later stages may recurse per level.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "libdiag/model.hpp"

namespace libdiag {

inline constexpr std::size_t max_nesting = 256;

std::expected<Diagram, std::string> parse(std::string_view source);

// "expected {}, found {} at byte {}", nothing quoted.
std::string display(const DiagramError& e);

}  // namespace libdiag
