/*
 * Appends a double to a string by taking the scientific form from to_chars apart into sign, digits
 * and exponent, then placing the point anew: plain notation where the style allows it, else an
 * exponent.
 */
#include "text/number.hpp"

#include <charconv>
#include <cmath>

namespace text {

void append_double(std::string& out, double v, DoubleStyle style) {
  if (!std::isfinite(v)) {
    if (style == DoubleStyle::Json)
      out += "null";
    else if (std::isnan(v))
      out += "NaN";
    else
      out += v < 0 ? "-inf" : "inf";
    return;
  }
  // Shortest round-trip digits in scientific form "d[.ddd]e(+|-)xx".
  char sci[40];
  const auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
  std::string_view form(sci, static_cast<std::size_t>(res.ptr - sci));
  if (form[0] == '-') {
    out.push_back('-');
    form.remove_prefix(1);
  }
  const std::size_t epos = form.find('e');
  int exp10 = 0;
  // from_chars rejects a leading plus sign, so it is stepped over; a minus is read.
  std::from_chars(form.data() + epos + 1 + (form[epos + 1] == '+'), form.data() + form.size(), exp10);
  char digits[24];
  int n = 0;
  for (const char c : form.substr(0, epos))
    if (c != '.') digits[n++] = c;

  // Digits before the decimal point: value = 0.digits x 10^point.
  const int point = exp10 + 1;
  const bool json = style == DoubleStyle::Json;
  // 1e15 has one digit and point 16, so fifteen zeros follow; 1e16 has point 17 and gets an
  // exponent in Json.
  if (n <= point && (!json || point <= 16)) {
    out.append(digits, static_cast<std::size_t>(n));
    out.append(static_cast<std::size_t>(point - n), '0');
    if (json) out += ".0";
  } else if (0 < point && (!json || point <= 16)) {
    out.append(digits, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits + point, static_cast<std::size_t>(n - point));
  } else if (point <= 0 && (!json || -5 < point)) {
    // 1e-5 has point -4: four zeros, then the digit. In Json 1e-6, with point -5, falls through to
    // the exponent form.
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits, static_cast<std::size_t>(n));
  } else {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<std::size_t>(n - 1));
    }
    out.push_back('e');
    char e[8];
    const auto er = std::to_chars(e, e + sizeof e, point - 1);
    out.append(e, er.ptr);
  }
}

}  // namespace text
