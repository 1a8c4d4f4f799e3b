/*
 * Sorts single code points into classes from ICU's character data, with range checks first that
 * settle low values without a lookup.
 */
#include "text/props.hpp"

#include <unicode/uchar.h>

namespace text {

bool is_alphanumeric(char32_t c) noexcept {
  // Setting bit 0x20 maps 'A' (0x41) to 'a' (0x61), so one range covers both cases.
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  const auto u = static_cast<UChar32>(c);
  if (u_isUAlphabetic(u)) return true;
  const auto t = u_charType(u);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool joins_previous(char32_t c) noexcept {
  // The soft hyphen, U+00AD, is default-ignorable but lies below this bound, so it does not join.
  if (c < 0x300) return false;
  if (c == 0x200D) return true;
  if (c > 0x10FFFF) return false;
  const auto u = static_cast<UChar32>(c);
  const auto t = u_charType(u);
  return t == U_NON_SPACING_MARK || t == U_ENCLOSING_MARK ||
         u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

bool is_format_control(char32_t c) noexcept {
  if (c < 0x80 || c > 0x10FFFF) return false;
  const auto u = static_cast<UChar32>(c);
  switch (u_charType(u)) {
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    // Unassigned code points set aside as ignorable count too, such as U+2065.
    case U_UNASSIGNED:
      return u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
    default:
      return false;
  }
}

bool is_format_or_separator(char32_t c) noexcept {
  if (c < 0x80 || c > 0x10FFFF) return false;
  if (c == 0x2800) return true;  // blank braille pattern: a symbol that draws nothing
  const auto u = static_cast<UChar32>(c);
  // is_format_control adds the line and paragraph separators, which the first two tests miss.
  return u_charType(u) == U_SPACE_SEPARATOR ||
         u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0 || is_format_control(c);
}

}  // namespace text
