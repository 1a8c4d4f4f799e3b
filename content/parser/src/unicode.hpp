/*
 * Converts between UTF-8 bytes and code points without tables or shared state. decode() does the
 * checking: it reports one step at a time, with a length of at least 1 even on bad input, so a
 * loop that advances by `len` always ends. valid() is such a loop, and append_utf8() goes the
 * other way.
 */
#pragma once
// The few Unicode facts the cursor and the scanner need: the White_Space
// property and UTF-8 decoding, validation and encoding.

#include <cstddef>
#include <string>
#include <string_view>

namespace parser::unicode {

constexpr bool white_space(char32_t c) noexcept {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

struct Decoded {
  char32_t cp;
  std::size_t len;
  bool ok;
};

// The scalar value at s[i] (i < s.size()); U+FFFD over a maximal ill-formed run.
constexpr Decoded decode(std::string_view s, std::size_t i) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t len = 0;
  // Limits for the second byte alone. The narrower ones shut out overlong forms (E0, F0),
  // surrogates (ED) and values above 10FFFF (F4).
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF)
    len = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF)
    len = 3, lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
  else if (b0 >= 0xF0 && b0 <= 0xF4)
    len = 4, lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
  else
    return {0xFFFD, 1, false};
  // Keeps the lead byte's payload: the mask is 1F, 0F or 07 for lengths 2, 3 and 4.
  char32_t c = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return {0xFFFD, k, false};
    const auto b = static_cast<unsigned char>(s[i + k]);
    // The offending byte is not counted, so it is read again as a start: E2 82 41 gives length 2,
    // then 'A'.
    if (b < lo || b > hi) return {0xFFFD, k, false};
    lo = 0x80, hi = 0xBF;
    // E2 82 AC grows from 2 to 82 to 20AC.
    c = (c << 6) | (b & 0x3F);
  }
  return {c, len, true};
}

constexpr bool valid(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decode(s, i);
    if (!d.ok) return false;
    i += d.len;
  }
  return true;
}

// Expects a scalar value; a surrogate would yield bytes that decode() rejects.
inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace parser::unicode
