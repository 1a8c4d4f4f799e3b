#pragma once
// The Unicode White_Space property and trimming by it. Only well-formed
// white-space characters are removed: ill-formed bytes at either end stay.

#include <cstddef>
#include <string_view>

#include "text/utf8.hpp"

namespace text {

// Tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000.
constexpr bool is_white_space(char32_t c) noexcept {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Length in bytes of the white space at the start of s (0 when none).
constexpr std::size_t white_space_prefix(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    const Decoded d = decode(s, i);
    if (!d.ok || !is_white_space(d.cp)) break;
    i += d.len;
  }
  return i;
}

constexpr std::string_view trim_start(std::string_view s) noexcept {
  s.remove_prefix(white_space_prefix(s));
  return s;
}

constexpr std::string_view trim_end(std::string_view s) noexcept {
  while (!s.empty()) {
    // The last character starts at most three continuation bytes back.
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    const Decoded d = decode(s, start);
    if (!d.ok || start + d.len != s.size() || !is_white_space(d.cp)) break;
    s.remove_suffix(d.len);
  }
  return s;
}

// s without white space at either end.
constexpr std::string_view trim(std::string_view s) noexcept { return trim_end(trim_start(s)); }

}  // namespace text
