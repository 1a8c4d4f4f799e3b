#pragma once
// SVG path data ("M4 12.5l5.5 5.5L20 6.5") into a path. Icons are written for
// a 24 × 24 view box. Arcs become cubic segments; everything else maps one to
// one onto path commands. Errors come back as texts; positions in them count
// characters (Unicode scalar values), not bytes.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/scene/path.hpp"

namespace gfx::svg {

// Parses UTF-8 path data (invalid bytes read as U+FFFD). An empty or blank
// text gives an empty path.
std::expected<scene::Path, std::string> parse_path(std::string_view text);

// The same, for text already decoded into characters.
std::expected<scene::Path, std::string> parse_commands(std::span<const char32_t> chars);

// One number after separators: an optional sign, then digits, at most one
// '.', and 'e'/'E' each optionally followed by a sign; the token is converted
// as a 32-bit float. Returns the value and the position after the token.
std::expected<std::pair<float, size_t>, std::string> read_number(std::span<const char32_t> chars, size_t pos);

// One arc flag after separators: exactly one '0' or '1', so that flags may be
// packed together ("11"). Returns the flag and the position after it.
std::expected<std::pair<bool, size_t>, std::string> read_flag(std::span<const char32_t> chars, size_t pos);

// UTF-8 into characters; each invalid byte becomes U+FFFD.
std::vector<char32_t> decode_utf8(std::string_view text);

// Decimal text into a 32-bit float by the usual grammar: an optional sign,
// digits with an optional '.' (at least one digit), an optional exponent
// ('e' or 'E', optional sign, digits). Overflow gives an infinity, underflow
// zero; anything else (an empty text, a missing digit, trailing characters)
// gives nothing.
std::optional<float> parse_float(std::string_view text);

}  // namespace gfx::svg
