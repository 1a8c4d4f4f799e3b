#pragma once
// Unicode text helpers for the filter language and the widgets that match
// text: UTF-8 decoding, the White_Space property, trimming and full lower-casing.

#include <cstddef>
#include <string>
#include <string_view>

namespace filter_query::unicode {

// One decoded character: its code point and the number of bytes it took.
struct Decoded {
  char32_t cp;
  std::size_t len;
};

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the character at the start of `s`, which must not be empty. A byte
// that does not begin a well-formed sequence reads as U+FFFD of length 1, so a
// walk over any bytes always moves forward.
Decoded decode(std::string_view s) noexcept;

// The Unicode White_Space property: tab to carriage return, space, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
constexpr bool is_white_space(char32_t c) noexcept {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Length in bytes of the white space at the start of `s` (0 when none).
std::size_t white_space_prefix(std::string_view s) noexcept;

// `s` without white space at either end.
std::string_view trim(std::string_view s) noexcept;

void append_utf8(std::string& out, char32_t c);

// Appends the full Unicode lower-case mapping of `s` (final sigma included).
// Pure ASCII text takes a fast path; ill-formed bytes are kept as they are.
void append_lower(std::string& out, std::string_view s);

inline std::string lower(std::string_view s) {
  std::string out;
  append_lower(out, s);
  return out;
}

// The lower case of one character taken on its own (no context rules): one
// code point, or two for U+0130. Returns how many were written to `out`.
std::size_t lower_char(char32_t c, char32_t out[2]) noexcept;

}  // namespace filter_query::unicode
