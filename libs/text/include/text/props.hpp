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

// A character that lays text out, reorders it or stands in it without
// showing itself: a format character (general category Cf, e.g. the
// bidirectional controls U+202A..U+202E and U+2066..U+2069, U+200B, U+00AD),
// a separator (Zl U+2028, Zp U+2029, and the space separators Zs such as
// U+00A0 and U+3000), or an invisible letter or mark: every other
// Default_Ignorable_Code_Point (U+034F, the variation selectors U+FE00..FE0F
// and U+E0100..E01EF, the Hangul fillers U+115F, U+1160, U+3164 and U+FFA0,
// U+180B..U+180F, U+17B4, U+17B5) and the blank braille pattern U+2800. The
// ASCII space U+0020 answers false, as do values past U+10FFFF.
[[nodiscard]] bool is_format_or_separator(char32_t c) noexcept;

}  // namespace text
