#pragma once
// Full Unicode lower-casing, outside any language's rules: the simple
// mapping of each character, U+0130 to "i" and U+0307, and capital sigma to
// final sigma at the end of a word (after a cased letter, not before one,
// case-ignorable characters skipped both ways). Ill-formed bytes are copied
// as they are and break a word like any uncased character. ASCII text is
// lower-cased byte by byte without looking anything up.

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Appends the lower case of s to out.
void append_lower(std::string& out, std::string_view s);

inline std::string lower(std::string_view s) {
  std::string out;
  append_lower(out, s);
  return out;
}

// The lower case of one character taken on its own (no context rules): one
// code point, or two for U+0130. Returns how many were written to out.
std::size_t lower_char(char32_t c, char32_t out[2]) noexcept;

constexpr char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace text
