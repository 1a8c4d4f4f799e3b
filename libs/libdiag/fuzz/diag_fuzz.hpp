#pragma once
// The body of the per-kind fuzz targets: the input follows the kind's header
// line. Whatever the bytes, parse gives a diagram of that kind or one error
// text "expected ..., found ... at byte N" with N within the source; the SVG
// of a parsed diagram is a whole document, or empty for a graph without
// nodes and for the other kinds.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "libdiag/parse.hpp"
#include "libdiag/render.hpp"

namespace diag_fuzz {

inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "diagram fuzz: %s\n", what);
    std::abort();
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
    return 0;
  }
  const std::string& e = parsed.error();
  check(e.starts_with("expected "), "error text does not start with 'expected '");
  const std::size_t at = e.rfind(" at byte ");
  check(at != std::string::npos && e.find(", found ") != std::string::npos, "error text without found/at");
  const std::string digits = e.substr(at + 9);
  check(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos,
        "error offset not a number");
  check(std::stoull(digits) <= source.size(), "error offset past the source");
  return 0;
}

}  // namespace diag_fuzz
