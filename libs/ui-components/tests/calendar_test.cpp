/*
 * Checks the calendar arithmetic against known dates: first weekdays, month lengths, week grids,
 * month steps, parsing and formatting. The tests share no state and call the functions directly
 * with plain numbers. Weekdays count from Monday as 0, and the same number is the column where day
 * 1 lands in a month grid. Months count from 1, and several cases pass months or years outside the
 * usual range on purpose.
 */
#include "ui_components/calendar.hpp"

#include <gtest/gtest.h>

namespace {

namespace cal = ui_components::calendar;
using cal::Week;
using cal::YearMonth;

// Stands for a grid cell that belongs to no day of the month.
constexpr std::nullopt_t _ = std::nullopt;

TEST(Calendar, WeekdaysAndMonthLengths) {
  EXPECT_EQ(cal::weekday_of(2024, 2), 3u);  // Thursday
  EXPECT_EQ(cal::weekday_of(2021, 2), 0u);  // Monday
  EXPECT_EQ(cal::weekday_of(2000, 1), 5u);  // Saturday
  EXPECT_EQ(cal::weekday_of(1970, 1), 3u);
  EXPECT_EQ(cal::weekday_of(2026, 12), 1u);
  EXPECT_EQ(cal::weekday_of(1, 1), 0u);   // 1 January of year 1 was a Monday
  EXPECT_EQ(cal::weekday_of(-1, 3), 1u);  // negative years run through the same formulas
  // Century years are leap years only when 400 divides them, so 2000 has 29 days in February and
  // 1900 has 28.
  EXPECT_EQ(cal::days_in_month(2000, 2), 29u);
  EXPECT_EQ(cal::days_in_month(1900, 2), 28u);
  EXPECT_EQ(cal::days_in_month(2024, 2), 29u);
  EXPECT_EQ(cal::days_in_month(2023, 2), 28u);
  EXPECT_EQ(cal::days_in_month(2023, 4), 30u);
  EXPECT_EQ(cal::days_in_month(2023, 12), 31u);
  // Extreme years neither overflow nor fail.
  EXPECT_LT(cal::weekday_of(INT32_MAX, 12), 7u);
  EXPECT_LT(cal::weekday_of(INT32_MIN, 1), 7u);
}

TEST(Calendar, MonthGrids) {
  // Day 1 falls in column 3, so 3 blanks and 29 days fill 32 cells, and 3 more blanks complete the
  // fifth week.
  const std::vector<Week> feb2024 = {
      {_, _, _, 1, 2, 3, 4},        {5, 6, 7, 8, 9, 10, 11},   {12, 13, 14, 15, 16, 17, 18},
      {19, 20, 21, 22, 23, 24, 25}, {26, 27, 28, 29, _, _, _},
  };
  EXPECT_EQ(cal::month_grid(2024, 2), feb2024);
  // 28 days starting on a Monday fill exactly four weeks, with no blank week before or after.
  const auto feb2021 = cal::month_grid(2021, 2);
  ASSERT_EQ(feb2021.size(), 4u);
  EXPECT_EQ(feb2021.front(), (Week{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(feb2021.back(), (Week{22, 23, 24, 25, 26, 27, 28}));
  // A 30-day month starting on Saturday takes five weeks, a 31-day one six.
  EXPECT_EQ(cal::month_grid(2024, 6).size(), 5u);
  // 5 blanks and 31 days make 36 cells, one more than five weeks hold, so day 31 gets a sixth week
  // alone.
  const auto mar2025 = cal::month_grid(2025, 3);
  ASSERT_EQ(mar2025.size(), 6u);
  EXPECT_EQ(mar2025.back(), (Week{31, _, _, _, _, _, _}));
}

TEST(Calendar, MonthSteps) {
  EXPECT_EQ(cal::add_months(2024, 12, 1), (YearMonth{2025, 1}));
  EXPECT_EQ(cal::add_months(2025, 1, -1), (YearMonth{2024, 12}));
  EXPECT_EQ(cal::add_months(2025, 1, -13), (YearMonth{2023, 12}));
  EXPECT_EQ(cal::add_months(2025, 1, 24), (YearMonth{2027, 1}));
  // Needs division that rounds down: one month before January of year 0 is month index -1, which
  // must give year -1, not year 0.
  EXPECT_EQ(cal::add_months(0, 1, -1), (YearMonth{-1, 12}));
  // A month outside 1 to 12 carries into the year even with a step of 0: month 0 is the previous
  // December, 14 the next February.
  EXPECT_EQ(cal::add_months(2025, 0, 0), (YearMonth{2024, 12}));
  EXPECT_EQ(cal::add_months(2025, 14, 0), (YearMonth{2026, 2}));
  const auto far = cal::add_months(0, UINT32_MAX, INT32_MIN);
  EXPECT_GE(far.month, 1u);
  EXPECT_LE(far.month, 12u);
}

TEST(Calendar, ParsesYearMonthTexts) {
  // The year takes four characters including a sign, then comes one separator, then two characters
  // of month; text after that is ignored.
  const struct {
    const char* text;
    std::optional<YearMonth> want;
  } cases[] = {
      {"2024-05", YearMonth{2024, 5}},
      {"2024/05", YearMonth{2024, 5}},
      {"2024-05-17", YearMonth{2024, 5}},
      {"+999-+7", YearMonth{999, 7}},
      {"-999-12", YearMonth{-999, 12}},
      {"0000x01", YearMonth{0, 1}},
      {"2024\u00e9", std::nullopt},
      {"2024-5", std::nullopt},
      {"2024-13", std::nullopt},
      {"2024-00", std::nullopt},
      {"2024--1", std::nullopt},
      {"24-05-1", std::nullopt},
      {"2024-1x", std::nullopt},
      {" 2024-05", std::nullopt},
      {"2024-05\u00e9", YearMonth{2024, 5}},
      {"2024-0\u00e9", std::nullopt},
      {"++99-01", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cal::parse_month(c.text), c.want) << c.text;
}

TEST(Calendar, Texts) {
  EXPECT_EQ(cal::date_text(2024, 3, 7), "2024-03-07");
  EXPECT_EQ(cal::date_text(7, 12, 25), "0007-12-25");
  // The sign counts towards the four characters of the year, hence three digits here, while the
  // title below does not pad at all.
  EXPECT_EQ(cal::date_text(-7, 1, 1), "-007-01-01");
  EXPECT_EQ(cal::date_text(12345, 1, 1), "12345-01-01");
  EXPECT_EQ(cal::month_title(2024, 3), "march 2024");
  EXPECT_EQ(cal::month_title(-5, 12), "december -5");
  EXPECT_EQ(cal::month_title(2024, 13), "january 2025");
}

}  // namespace
