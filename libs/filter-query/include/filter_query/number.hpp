#pragma once
// Decimal numbers as the filter language and the table read and show them.

#include <optional>
#include <string>
#include <string_view>

namespace filter_query {

// The value of `text` when all of it is a decimal number: an optional "+" or
// "-", then digits with an optional "." and fraction (digits on at least one
// side of the point) and an optional exponent ("e" or "E", optional sign,
// digits); or "inf", "infinity" or "nan" in any letter case after the
// optional sign. No white space anywhere; the empty text is no number.
// Magnitudes too large become infinity, too small become zero.
std::optional<double> parse_number(std::string_view text) noexcept;

// Appends the shortest digits that read back to `v`, in plain positional
// notation and without a fraction for integral values: "7", "1.5", "-0",
// "0.000001", "100000000000000000000000"; "NaN", "inf" and "-inf".
void append_number(std::string& out, double v);

inline std::string format_number(double v) {
  std::string s;
  append_number(s, v);
  return s;
}

}  // namespace filter_query
