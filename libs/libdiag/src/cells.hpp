#pragma once
// Cell arithmetic shared by the layout and the text renderers: unsigned
// 64-bit cells, every difference floored at 0, text measured in scalar
// values (one per cell).

#include <cstdint>
#include <string_view>

#include "text/utf8.hpp"

namespace libdiag::detail {

// a - b, or 0 when b > a.
constexpr std::uint64_t sub0(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// The cells `s` takes: its number of scalar values.
constexpr std::uint64_t chars(std::string_view s) { return text::scalar_count(s); }

}  // namespace libdiag::detail
