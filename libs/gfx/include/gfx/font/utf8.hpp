#pragma once
// UTF-8 decoding for text measuring and drawing. Malformed input never stops
// the walk: each maximal ill-formed subsequence becomes one U+FFFD.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gfx::font::utf8 {

inline constexpr char32_t replacement = 0xFFFD;

// Decodes the scalar value starting at s[i] and moves i past it. Requires i < s.size().
constexpr char32_t next(std::string_view s, std::size_t& i) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t need;
  char32_t c;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    ++i;
    return replacement;
  }
  std::size_t k = i + 1;
  for (std::size_t n = 0; n < need; ++n, ++k) {
    if (k >= s.size()) {
      i = k;
      return replacement;
    }
    const unsigned char b = byte(k);
    if (b < lo || b > hi) {
      i = k;  // the offending byte starts the next character
      return replacement;
    }
    lo = 0x80;
    hi = 0xBF;
    c = (c << 6) | (b & 0x3F);
  }
  i = k;
  return c;
}

// True when s is well-formed UTF-8 throughout.
constexpr bool valid(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    if (next(s, i) == replacement && s.substr(start, i - start) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

// Calls f(c) for every scalar value of s, in order.
template <class F>
constexpr void for_each(std::string_view s, F&& f) {
  for (std::size_t i = 0; i < s.size();) f(next(s, i));
}

}  // namespace gfx::font::utf8
