#pragma once
// Unicode character classes beyond white space (text/space.hpp), from ICU's
// property data. ASCII is answered without a lookup.

namespace text {

// Unicode Alphabetic, or Numeric (general category Nd, Nl or No).
[[nodiscard]] bool is_alphanumeric(char32_t c) noexcept;

}  // namespace text
