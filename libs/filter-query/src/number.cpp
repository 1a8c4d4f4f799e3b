#include "filter_query/number.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "text/number.hpp"

namespace filter_query {

namespace {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool equals_ascii_nocase(std::string_view s, std::string_view lower_word) noexcept {
  if (s.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != lower_word[i]) return false;
  }
  return true;
}

// Whether a well-formed decimal text whose value lies outside the range of a
// double is too large (true) or too small (false): the power of ten of its
// leading non-zero digit decides.
bool overflows(std::string_view s) noexcept {
  std::size_t i = 0;
  long long lead = 0;  // power of ten of the first non-zero digit
  bool found = false;
  while (i < s.size() && is_digit(s[i])) {
    if (!found && s[i] != '0') found = true, lead = -1;
    if (found) ++lead;
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    long long k = 0;
    while (i < s.size() && is_digit(s[i])) {
      ++k;
      if (!found && s[i] != '0') found = true, lead = -k;
      ++i;
    }
  }
  long long exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    for (; i < s.size(); ++i)
      if (exp < 1'000'000'000) exp = exp * 10 + (s[i] - '0');
    if (neg) exp = -exp;
  }
  return lead + exp > 0;
}

}  // namespace

std::optional<double> parse_number(std::string_view text) noexcept {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  const double sign = negative ? -1.0 : 1.0;
  if (!is_digit(text[0]) && text[0] != '.') {
    if (equals_ascii_nocase(text, "inf") || equals_ascii_nocase(text, "infinity"))
      return sign * std::numeric_limits<double>::infinity();
    if (equals_ascii_nocase(text, "nan"))
      return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    return std::nullopt;
  }

  // Short integers, the common case, are exact without further work.
  if (text.size() <= 15) {
    std::uint64_t n = 0;
    std::size_t i = 0;
    while (i < text.size() && is_digit(text[i])) n = n * 10 + static_cast<std::uint64_t>(text[i++] - '0');
    if (i == text.size()) return sign * static_cast<double>(n);
  }

  // The syntax is checked here; from_chars would also take forms this
  // language does not have.
  std::size_t i = 0, digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exp_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == exp_start) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;

  double value = 0.0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range)
    value = overflows(text) ? std::numeric_limits<double>::infinity() : 0.0;
  else if (res.ec != std::errc() || res.ptr != text.data() + text.size())
    return std::nullopt;
  return sign * value;
}

void append_number(std::string& out, double v) { text::append_double(out, v, text::DoubleStyle::Positional); }

}  // namespace filter_query
