#pragma once
// Character columns and identifier prefixes for the editor-facing answers
// of the syntax state.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace synhl::highlight::detail {

// The byte length of the longest prefix of `s` made of Unicode letters and
// digits (Alphabetic or Numeric) and "_"; stops at ill-formed UTF-8.
std::size_t identifier_prefix(std::string_view s) noexcept;

// The characters of `line` before byte `byte_column`, which is clamped to
// the line's length.
std::uint64_t char_column(std::string_view line, std::uint64_t byte_column) noexcept;

// The character column of byte column `byte_column` in line `row` of
// `lines`; 0 for a row past the last line.
template <class Line>
std::uint64_t char_column(std::span<const Line> lines, std::uint64_t row,
                          std::uint64_t byte_column) noexcept {
  if (row >= lines.size()) return 0;
  return char_column(std::string_view(lines[row]), byte_column);
}

}  // namespace synhl::highlight::detail
