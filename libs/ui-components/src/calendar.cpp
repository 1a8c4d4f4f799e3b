/*
 * Computes calendar values for a month view: names, lengths, weekdays, parsing, titles and a grid
 * of weeks. Months are numbered from 1, and most functions first pass through normalise, which
 * hands any other number to add_months so that it carries into the year. month_grid builds on
 * weekday_of and days_in_month, so all three must agree that Monday is column 0. Nothing here
 * keeps state between calls.
 */
#include "ui_components/calendar.hpp"

#include <fmt/format.h>

namespace ui_components::calendar {

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december",
};

constexpr std::array<std::uint32_t, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Brings a month outside 1..12 into range by carrying into the year.
YearMonth normalise(std::int32_t year, std::uint32_t month) noexcept {
  if (month >= 1 && month <= 12) return {year, month};
  // Month 13 becomes January of the next year, and month 0 becomes December of the year before.
  return add_months(year, month, 0);
}

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr bool is_char_boundary(std::string_view s, std::size_t i) noexcept {
  return i == s.size() || (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80);
}

// Reads `s` as a decimal number: all digits, or a sign and digits ("-"
// only when `is_signed`).
std::optional<std::int64_t> read_integer(std::string_view s, bool is_signed) noexcept {
  // There is no overflow check, so input must be short; parse_month passes at most four bytes.
  std::int64_t sign = 1;
  if (!s.empty() && (s[0] == '+' || (is_signed && s[0] == '-'))) {
    if (s[0] == '-') sign = -1;
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return sign * v;
}

}  // namespace

std::string_view month_name(std::uint32_t month) noexcept {
  return kMonthNames[normalise(0, month).month - 1];
}

bool is_leap_year(std::int32_t year) noexcept {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::uint32_t days_in_month(std::int32_t year, std::uint32_t month) noexcept {
  const YearMonth ym = normalise(year, month);
  if (ym.month == 2 && is_leap_year(ym.year)) return 29;
  return kMonthDays[ym.month - 1];
}

// Sakamoto's method, with division and remainder truncating toward zero.
std::uint32_t weekday_of(std::int32_t year, std::uint32_t month) noexcept {
  static constexpr std::array<std::int64_t, 12> t = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  const YearMonth ym = normalise(year, month);
  // January and February count as part of the previous year, which puts the leap day at the end of
  // the counted year. For March 2024 the sum is 2024 + 506 - 20 + 5 + 2 + 1 = 2518, which leaves
  // 5, and line's end turns that into 4, a Friday.
  const std::int64_t y = ym.month < 3 ? std::int64_t{ym.year} - 1 : ym.year;
  std::int64_t w = (y + y / 4 - y / 100 + y / 400 + t[ym.month - 1] + 1) % 7;
  // The remainder keeps the sign of the dividend, so negative years can need lifting into 0..6.
  if (w < 0) w += 7;
  return static_cast<std::uint32_t>((w + 6) % 7);  // from Sunday = 0 to Monday = 0
}

std::optional<YearMonth> parse_month(std::string_view text) noexcept {
  // The boundary tests keep the cuts from splitting a UTF-8 character. The separator may be any
  // one-byte character and text after the seventh byte is ignored, so "2024-03-15" gives March
  // 2024.
  if (text.size() < 7 || !is_char_boundary(text, 4) || !is_char_boundary(text, 5) ||
      !is_char_boundary(text, 7))
    return std::nullopt;
  const auto year = read_integer(text.substr(0, 4), true);
  const auto month = read_integer(text.substr(5, 2), false);
  if (!year || !month || *month < 1 || *month > 12) return std::nullopt;
  return YearMonth{static_cast<std::int32_t>(*year), static_cast<std::uint32_t>(*month)};
}

YearMonth add_months(std::int32_t year, std::uint32_t month, std::int32_t delta) noexcept {
  const std::int64_t t = std::int64_t{year} * 12 + (std::int64_t{month} - 1) + delta;
  std::int64_t y = t / 12, m = t % 12;
  // Division truncates toward zero, so a negative total needs a step back: year 0, month 1, delta
  // -1 gives t = -1, then m = 11 and y = -1, which is December of year -1.
  if (m < 0) m += 12, y -= 1;
  return {static_cast<std::int32_t>(y), static_cast<std::uint32_t>(m + 1)};
}

std::string date_text(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

std::string month_title(std::int32_t year, std::uint32_t month) {
  return fmt::format("{} {}", month_name(month), normalise(year, month).year);
}

std::vector<Week> month_grid(std::int32_t year, std::uint32_t month) {
  const YearMonth ym = normalise(year, month);
  std::vector<Week> weeks;
  Week week{};
  std::uint32_t i = weekday_of(ym.year, ym.month);
  const std::uint32_t days = days_in_month(ym.year, ym.month);
  for (std::uint32_t d = 1; d <= days; ++d) {
    week[i] = d;
    if (i == 6) {
      weeks.push_back(week);
      week = Week{};
      i = 0;
    } else {
      ++i;
    }
  }
  // A month that ends in column 6 has already pushed its last week. March 2024 starts in column 4,
  // and its 31 days fill five weeks exactly.
  if (i != 0) weeks.push_back(week);
  return weeks;
}

}  // namespace ui_components::calendar
