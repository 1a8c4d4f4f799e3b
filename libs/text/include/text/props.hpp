#pragma once
// Unicode character classes beyond white space (text/space.hpp), from ICU's
// property data. ASCII is answered without a lookup.

namespace text {

// Unicode Alphabetic, or Numeric (general category Nd, Nl or No).
[[nodiscard]] bool is_alphanumeric(char32_t c) noexcept;

// A character drawn onto the one before it instead of taking a place of its
// own: a nonspacing or enclosing mark (general category Mn or Me, e.g.
// U+0301 and the variation selectors) or an invisible zero-width character
// (Default_Ignorable_Code_Point: U+200B to U+200F, U+2060 to U+206F,
// U+FEFF, the tag characters, ...). Spacing marks (Mc) and every character
// below U+0300 (the soft hyphen among them) answer false.
[[nodiscard]] bool joins_previous(char32_t c) noexcept;

// A character that lays text out or reorders it without showing itself: a
// format character (general category Cf, e.g. the bidirectional controls
// U+202A..U+202E and U+2066..U+2069, U+200B, U+00AD) or a separator (Zl
// U+2028, Zp U+2029, and the space separators Zs such as U+00A0 and U+3000),
// except the ASCII space U+0020, which answers false. Values past U+10FFFF
// answer false.
[[nodiscard]] bool is_format_or_separator(char32_t c) noexcept;

}  // namespace text
