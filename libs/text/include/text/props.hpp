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
// format character (general category Cf: the bidirectional controls
// U+061C, U+200E, U+200F, U+202A..U+202E and U+2066..U+2069, U+200B..U+200D,
// U+2060..U+2064, U+FEFF, the tag characters, U+00AD, ...), a line or
// paragraph separator (U+2028, U+2029), or a code point kept unassigned as
// one of them (default-ignorable: U+2065, U+E0000, ...). Values past
// U+10FFFF answer false.
[[nodiscard]] bool is_format_control(char32_t c) noexcept;

// A character that lays text out, reorders it or stands in it without
// showing itself: a format control, a space separator (Zs, such as U+00A0
// and U+3000) other than the ASCII space U+0020, which answers false, or an
// invisible letter or mark: every other Default_Ignorable_Code_Point (U+034F,
// the variation selectors U+FE00..FE0F and U+E0100..E01EF, the Hangul
// fillers U+115F, U+1160, U+3164 and U+FFA0, U+180B..U+180F, U+17B4, U+17B5)
// and the blank braille pattern U+2800.
[[nodiscard]] bool is_format_or_separator(char32_t c) noexcept;

}  // namespace text
