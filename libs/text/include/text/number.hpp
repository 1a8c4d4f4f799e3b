#pragma once
// The shortest decimal form of a double that reads back to the same value,
// laid out in one of the program's number styles.

#include <string>

namespace text {

enum class DoubleStyle {
  // JSON: always a decimal point or an exponent; positional while the point
  // lies within 16 digits and above 1e-5, scientific otherwise: 1.0, 0.25,
  // 1e21, 1.5e-7, 1000000000000000.0. Non-finite values are written as null.
  Json,
  // Plain positional notation without a fraction for integral values, at
  // any magnitude: 7, 1.5, -0, 0.000001, 100000000000000000000000; NaN, inf
  // and -inf.
  Positional,
};

void append_double(std::string& out, double v, DoubleStyle style);

inline std::string format_double(double v, DoubleStyle style) {
  std::string s;
  append_double(s, v, style);
  return s;
}

}  // namespace text
