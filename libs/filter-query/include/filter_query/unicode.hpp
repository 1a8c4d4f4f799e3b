#pragma once
// The Unicode helpers the filter language used to carry, now the text
// library's, under their old names: decode reads per byte (an ill-formed byte
// is one U+FFFD of length 1), lower-casing is full, white space is the
// White_Space property. New code includes the text library directly.

#include <cstddef>
#include <string>
#include <string_view>

#include "text/case.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace filter_query::unicode {

using Decoded = text::Decoded;

inline constexpr char32_t kReplacement = text::replacement;

// Decodes the character at the start of `s`, which must not be empty.
constexpr Decoded decode(std::string_view s) noexcept { return text::decode_per_byte(s); }

using text::append_lower;
using text::append_utf8;
using text::is_white_space;
using text::lower;
using text::lower_char;
using text::trim;
using text::white_space_prefix;

}  // namespace filter_query::unicode
