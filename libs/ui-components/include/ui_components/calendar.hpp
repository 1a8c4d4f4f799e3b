#pragma once
// Date arithmetic for a month calendar on the proleptic Gregorian calendar.
// Months run from 1 (January) to 12; weekdays from 0 (Monday) to 6 (Sunday).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui_components::calendar {

// Seven cells, Monday first; an empty cell lies outside the month.
using Week = std::array<std::optional<std::uint32_t>, 7>;

struct YearMonth {
  std::int32_t year;
  std::uint32_t month;
  bool operator==(const YearMonth&) const = default;
};

// "january" .. "december".
std::string_view month_name(std::uint32_t month) noexcept;

bool is_leap_year(std::int32_t year) noexcept;

std::uint32_t days_in_month(std::int32_t year, std::uint32_t month) noexcept;

// The weekday of the first day of the month.
std::uint32_t weekday_of(std::int32_t year, std::uint32_t month) noexcept;

// "YYYY?MM...": bytes 0-3 a signed year (four digits, or a sign and three),
// byte 4 any separator, bytes 5-6 the month (two digits, or "+" and one),
// anything after ignored.
std::optional<YearMonth> parse_month(std::string_view text) noexcept;

// Moves by whole months; any month and delta give a month from 1 to 12.
YearMonth add_months(std::int32_t year, std::uint32_t month, std::int32_t delta) noexcept;

// "2024-03-07": the year zero-padded to four characters (a minus sign
// counts), month and day to two.
std::string date_text(std::int32_t year, std::uint32_t month, std::uint32_t day);

// "march 2024".
std::string month_title(std::int32_t year, std::uint32_t month);

// The month as four to six weeks; the first and last may have empty cells.
std::vector<Week> month_grid(std::int32_t year, std::uint32_t month);

// The functions above take a month from 1 to 12. Given another, they read it
// as counted on from January of `year`: month 13 is January of the next
// year, month 0 December of the one before.

}  // namespace ui_components::calendar
