#pragma once
// The few Unicode operations command names and suggestions need. Invalid
// UTF-8 is read as one U+FFFD per offending byte.

#include <string>
#include <string_view>

namespace command::unicode {

// Decodes the scalar value at `s[i]` and advances `i` past it.
char32_t next(std::string_view s, size_t& i);
std::u32string decode(std::string_view s);
bool is_white_space(char32_t c);
// The first word between White_Space characters; empty when there is none.
std::string_view first_word(std::string_view s);
// Full lower-case mapping (final sigma included).
std::u32string to_lower(std::string_view s);
size_t edit_distance(std::u32string_view a, std::u32string_view b);

}  // namespace command::unicode
