#pragma once
// The byte scans of the inline parser and the HTML writer: the first byte
// of a text that a 256-entry table marks. Returns the text's size when no
// byte at or after `from` is marked (and for `from` past the end). And the
// slices those scans cut out of a text between positions they have found.

#include <array>
#include <cstddef>
#include <string_view>

namespace md_parser {

using ByteTable = std::array<bool, 256>;

// The table that marks exactly the given bytes.
constexpr ByteTable marking(std::string_view bytes) {
  ByteTable marked{};
  for (const unsigned char c : bytes) marked[c] = true;
  return marked;
}

inline std::size_t find_marked(std::string_view t, std::size_t from, const ByteTable& marked) {
  const std::size_t n = t.size();
  const auto at = [&](std::size_t i) { return marked[static_cast<unsigned char>(t[i])]; };
  std::size_t i = from;
  // Four bytes a step: one branch for the common run of plain bytes.
  while (i + 4 <= n && !(at(i) | at(i + 1) | at(i + 2) | at(i + 3))) i += 4;
  while (i < n && !at(i)) ++i;
  return i < n ? i : n;
}

// The bytes [from, to) of t, for positions a scan has found (from <= to <=
// t.size(); not checked). The parser and the writer cut a slice for nearly
// every node: always inlined, without string_view::substr's range check and
// its throwing path, which a compiler may keep out of line in a large
// translation unit and then pays a call for each node.
[[gnu::always_inline]] inline std::string_view slice(std::string_view t, std::size_t from, std::size_t to) {
  return std::string_view(t.data() + from, to - from);
}

}  // namespace md_parser
