// The pages' fixed textual forms, from the tables they are defined by, and
// the fact row.

#include "orvexfe/pages/format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "orvexfe/pages/pieces.hpp"
#include "ui/element/node.hpp"

namespace pages = orvexfe::pages;

namespace {

// Fixes the exact text and numbers the pages' formatting helpers give. Most cases are tables of
// input and expected output run through one loop, with the input streamed into the failure message
// so a broken row can be told from its neighbours. The rows sit on both sides of a unit's
// threshold, at zero and at the largest 64-bit value, where arithmetic is most likely to slip. The
// closing test builds a label and value row and reads its node tree instead of a string.
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// Bytes below 1024 print as a whole number, larger amounts with one decimal. The largest value is
// one short of 2^64, and 2^64 / 2^30 = 2^34 = 17179869184; the missing byte vanishes in the
// rounding.
TEST(FormatBytes, Table) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024.0 KB"},  // 1023.999 KB: below the MB threshold, rounded up only when printed
      {1048576, "1.0 MB"},
      {1073741824, "1.0 GB"},
      {1099511627776, "1024.0 GB"},  // no unit above GB
      {kU64Max, "17179869184.0 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(pages::format_bytes(bytes), text) << bytes;
}

TEST(FormatCount, Table) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0"},          {999, "999"},      {1000, "1.0k"},
      {1550, "1.6k"},    {12345, "12.3k"},  {999999, "1000.0k"},  // the unit is chosen on the integer
      {1000000, "1.0m"}, {2500000, "2.5m"}, {kU64Max, "18446744073709.6m"},
      {1250, "1.2k"},  // an exact tie rounds to the even digit
      {1750, "1.8k"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(pages::format_count(n), text) << n;
}

// At most two neighbouring units are printed and the rest is cut, not rounded: 86399 s is 23h 59m
// with 59 s dropped, and 90061 s is 1d 1h with 61 s dropped. From a minute up the second unit
// stays even when it is zero.
TEST(FormatDuration, Table) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0s"},         {59, "59s"},      {60, "1m 0s"},      {61, "1m 1s"},
      {3599, "59m 59s"}, {3600, "1h 0m"},  {3661, "1h 1m"},    {86399, "23h 59m"},
      {86400, "1d 0h"},  {90061, "1d 1h"}, {864000, "10d 0h"}, {kU64Max, "213503982334601d 7h"},
  };
  for (const auto& [secs, text] : cases) EXPECT_EQ(pages::format_duration(secs), text) << secs;
}

// Reads a formatted quantity back as seconds, bytes or percent: 6m 41s is 6 * 60 + 41 = 401, and
// 79.5 MB is 79.5 * 1048576 = 83361792. The spelling must match exactly, so a doubled space, a
// missing space, a sign, an unknown unit or a third part gives no value rather than a partial one.
TEST(QuantityValue, FormattedQuantitiesAndOtherTexts) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"6m 41s", 401},
      {"1d 2h", 93600},
      {"45s", 45},
      {"0s", 0},
      {"79.5 MB", 83361792},
      {"1000 B", 1000},
      {"1.5 KB", 1536},
      {"18.1%", 18.1},
      {"0.0%", 0},
      {"--", std::nullopt},
      {"", std::nullopt},
      {"5 apples", std::nullopt},
      {"1x 2s", std::nullopt},
      {"1m 2s 3s", std::nullopt},
      {"-5%", std::nullopt},
      {"6m  41s", std::nullopt},
      {"79.5MB", std::nullopt},
      {"%", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(pages::quantity_value(text), want) << text;
}

TEST(ElapsedSeconds, SaturatesAtZeroAndNeverOverflows) {
  constexpr auto lo = std::numeric_limits<std::int64_t>::min();
  constexpr auto hi = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t now, then;
    std::uint64_t want;
  };
  // The extreme pairs would overflow a signed subtraction: hi - lo is 2^64 - 1, and 0 - lo is
  // 2^63, one more than int64 can hold. A `then` later than `now` gives 0, not a wrapped huge
  // number.
  for (const Case& c : {Case{100, 25, 75}, Case{100, 100, 0}, Case{100, 105, 0}, Case{5, -5, 10},
                        Case{hi, lo, std::numeric_limits<std::uint64_t>::max()}, Case{lo, hi, 0},
                        Case{0, lo, std::uint64_t{1} << 63}})
    EXPECT_EQ(pages::elapsed_seconds(c.now, c.then), c.want) << c.now << " " << c.then;
}

TEST(Cut16, WholeShortTextsAndCharacterBoundaries) {
  const std::string alpha = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"fifteen bytes!!", "fifteen bytes!!"},
      {"exactly16bytes!!", "exactly16bytes!!"},
      {alpha, "abcdefghijklmnop"},
      {"fifteen bytes!!\xc3\xa9", "fifteen bytes!!"},           // é takes bytes 15 and 16
      {"abcdefghijklmnop\xc3\xa9", "abcdefghijklmnop"},         // byte 16 begins é
      {"abcdefghijklmn\xf0\x9f\x98\x80xyz", "abcdefghijklmn"},  // an emoji across byte 16
      {"abcdefghijklm\xf0\x9f\x98\x80xyz", "abcdefghijklm"},    // byte 16 is the emoji's last
      {"abcdefghijkl\xf0\x9f\x98\x80xyz", "abcdefghijkl\xf0\x9f\x98\x80"},
      {std::string(20, '\x80'), std::string(16, '\x80')},  // stray continuation bytes: no crash
  };
  for (const auto& c : cases) {
    const std::string_view got = pages::cut16(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    // Equal text is not enough: the result must point at the start of the input, so it is valid
    // only as long as that string is.
    EXPECT_EQ(got.data(), c.in.data()) << "a view, not a copy";
  }
}

// The fallback stands in for an empty list only; an empty item keeps its place and its separators,
// hence the two commas in a row.
TEST(JoinOr, ItemsOrFallback) {
  EXPECT_EQ(pages::join_or(std::vector<std::string>{}, "none"), "none");
  EXPECT_EQ(pages::join_or(std::vector<std::string>{"only"}, "none"), "only");
  EXPECT_EQ(pages::join_or(std::vector<std::string_view>{"a", "", "c"}, "none"), "a, , c");
}

TEST(EnvVarName, OneAsciiCharacterPerCharacter) {
  // The é literal is split from the 1 after it because a hex escape takes every hex digit that
  // follows, so joined they would form one escape too large for a char.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"db_url", "DB_URL"},
      {"my-db.url", "MY_DB_URL"},
      {"\xc3\xa9"
       "1",
       "_1"},
      {"Az09 \t", "AZ09__"},
      {"\xf0\x9f\x98\x80x", "_X"},
      {"a\xffz", "A_Z"},  // an ill-formed byte is one character
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(pages::env_var_name(id), name) << id;
  // The overload with an output string appends and leaves what is already there.
  std::string out = "PREFIX_";
  pages::env_var_name("k", out);
  EXPECT_EQ(out, "PREFIX_K");
}

TEST(FactRow, LabelColumnThenValue) {
  ui::FrameArena arena;
  const orvexfe::theme::Theme theme;
  std::string label = "uptime", value = "1h 1m";
  const auto row = pages::fact_row(arena, theme, label, value);
  // The sources change after the row is built, so the checks below pass only if the row holds its
  // own copy of both texts.
  label.assign("changed");
  value.assign("changed");
  const ui::element::Node& n = row.node();
  ASSERT_EQ(n.kind, ui::element::ElementKind::Row);
  EXPECT_EQ(n.gap, 1.0f);
  EXPECT_EQ(n.width, ui::element::Size::automatic());
  EXPECT_FALSE(n.handlers);
  // Must hold before the two children are indexed.
  ASSERT_EQ(n.children().size(), 2u);
  const auto& l = n.children()[0];
  EXPECT_EQ(l.get_if<ui::element::TextData>()->text, "uptime:");
  EXPECT_EQ(l.width, ui::element::Size::fixed(10.0f));
  EXPECT_EQ(l.text_color, theme.muted());
  const auto& v = n.children()[1];
  EXPECT_EQ(v.get_if<ui::element::TextData>()->text, "1h 1m");
  EXPECT_FALSE(v.text_color);
  EXPECT_EQ(v.width, ui::element::Size::automatic());
}

}  // namespace
