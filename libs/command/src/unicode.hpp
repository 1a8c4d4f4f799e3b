#pragma once
// The few text operations command names and suggestions need, on the text
// library. Invalid UTF-8 is read as one U+FFFD per offending byte.

#include <string>
#include <string_view>

namespace command::unicode {

std::u32string decode(std::string_view s);
// The first word between White_Space characters; empty when there is none.
std::string_view first_word(std::string_view s);
// Full lower-case mapping (final sigma included).
std::u32string to_lower(std::string_view s);
size_t edit_distance(std::u32string_view a, std::u32string_view b);

}  // namespace command::unicode
