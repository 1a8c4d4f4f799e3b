/*
 * Measures text in bytes and characters: the length of a leading identifier, and a byte column
 * turned into a character column.
 */
#include "columns.hpp"

#include <algorithm>
#include <cstdint>

#include "text/props.hpp"
#include "text/utf8.hpp"

namespace synhl::highlight::detail {

std::size_t identifier_prefix(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    const text::Decoded d = text::decode(s, i);
    if (!d.ok || (d.cp != U'_' && !text::is_alphanumeric(d.cp))) break;
    i += d.len;
  }
  return i;
}

// A column past the end counts the whole line. In "é=" byte column 2 gives 1, since "é" takes two
// bytes.
std::uint64_t char_column(std::string_view line, std::uint64_t byte_column) noexcept {
  return text::scalar_count(line.substr(0, std::min<std::uint64_t>(byte_column, line.size())));
}

}  // namespace synhl::highlight::detail
