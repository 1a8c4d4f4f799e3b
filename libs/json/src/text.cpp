#include "json/text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace json {

void append_quoted(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;  // start of the pending run of bytes that need no escape
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

void append_double(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // Shortest round-trip digits in scientific form: "d[.ddd]e(+|-)xx".
  char sci[32];
  const auto res = std::to_chars(sci, sci + sizeof sci - 1, v, std::chars_format::scientific);
  *res.ptr = '\0';
  const std::string_view text(sci, static_cast<size_t>(res.ptr - sci));
  const size_t epos = text.find('e');
  std::string_view mant = text.substr(0, epos);
  const int exp10 = std::atoi(text.data() + epos + 1);

  if (!mant.empty() && mant[0] == '-') {
    out.push_back('-');
    mant.remove_prefix(1);
  }
  char digits[24];
  int n = 0;
  for (char c : mant)
    if (c != '.') digits[n++] = c;

  // Decimal point position relative to the digit string: value = 0.digits × 10^kk.
  const int kk = exp10 + 1;
  if (n <= kk && kk <= 16) {
    out.append(digits, static_cast<size_t>(n));
    out.append(static_cast<size_t>(kk - n), '0');
    out += ".0";
  } else if (0 < kk && kk <= 16) {
    out.append(digits, static_cast<size_t>(kk));
    out.push_back('.');
    out.append(digits + kk, static_cast<size_t>(n - kk));
  } else if (-5 < kk && kk <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out.append(digits, static_cast<size_t>(n));
  } else {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<size_t>(n - 1));
    }
    out.push_back('e');
    char e[8];
    const auto er = std::to_chars(e, e + sizeof e, kk - 1);
    out.append(e, er.ptr);
  }
}

}  // namespace json
