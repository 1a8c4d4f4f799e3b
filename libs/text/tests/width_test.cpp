// The width rule in cells: characters on their own and texts with the
// clusters that join (marks, zero-width characters, ZWJ sequences, flags,
// emoji presentation).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "text/utf8.hpp"
#include "text/width.hpp"

namespace {

// Table-driven checks of the width rule: `text::char_cells` for single code points, then
// `text::str_cells` for whole strings. Each string is also walked one character at a time through
// `text::CellWidths`, and the steps must add up to the same total. Failed expectations don't stop
// a loop, so one run reports every bad row.
TEST(CharCells, OneTwoOrNone) {
  const struct {
    char32_t c;
    std::uint32_t cells;
  } cases[] = {
      {U'a', 1},
      {U'\n', 1},
      {char32_t{0x7F}, 1},
      {char32_t{0x9B}, 1},
      {U'\u00e9', 1},
      {U'\u4F60', 2},
      {U'\uFF21', 2},
      {U'\U0001F600', 2},
      {U'\u0301', 0},
      {U'\u200B', 0},
      {U'\u200D', 0},
      {U'\u2060', 0},
      {U'\uFEFF', 0},
      {U'\uFE0F', 0},
      {U'\U000E0100', 0},
      {U'\u00AD', 1},
      {char32_t{0xD800}, 1},
      {char32_t{0x110000}, 1},
  };
  // The cast makes a failure print the code point as a hex number.
  for (const auto& c : cases)
    EXPECT_EQ(text::char_cells(c.c), c.cells) << std::hex << static_cast<unsigned>(c.c);
}

// The cells of each text, how many of its characters start a cluster, and
// how many are format controls left out where the text is drawn.
TEST(StrCells, ClustersJoinTheirCharacters) {
  const struct {
    std::string_view name;
    std::string_view text;
    std::uint64_t cells;
    std::size_t clusters;
    std::size_t dropped = 0;
  } cases[] = {
      {"empty", "", 0, 0},
      {"ascii", "abc", 3, 3},
      {"controls", "a\nb\r\tc\x1b\x7f", 8, 8},
      {"c1 control", "\u009b", 1, 1},
      {"combining marks", "e\u0301\u0323x", 2, 2},
      {"mark first", "\u0301a", 1, 1},
      {"zero-width spaces", "a\u200B\u200B\u200Bb", 2, 2, 3},
      {"joiners and bom", "a\u2060b\uFEFFc\u200Cd", 4, 4, 3},
      {"bidi controls", "a\u202Eb\u2066c\u2069\u200E\u200F\u061Cd\u202C", 4, 4, 7},
      {"format controls first", "\u202E\u200Ba", 1, 1, 2},
      {"unassigned ignorables", "a\u2065\U000E0000b", 2, 2, 2},
      {"line separator", "a\u2028b", 3, 3},
      {"plain cjk", "\u4F60\u597Dx", 5, 3},
      {"zwj family", "\U0001F468\u200D\U0001F469\u200D\U0001F467|", 3, 2},
      {"family of four", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 2, 1},
      {"couple with heart", "\U0001F469\u200D\u2764\uFE0F\u200D\U0001F468", 2, 1},
      {"rainbow flag", "\U0001F3F3\uFE0F\u200D\U0001F308", 2, 1},
      {"tagged flag", "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F", 2, 1, 6},
      {"joiner between letters", "x\u200Dy", 2, 2, 1},
      {"flag", "\U0001F1FA\U0001F1F8|", 3, 2},
      {"two flags", "\U0001F1FA\U0001F1F8\U0001F1E9\U0001F1EA", 4, 2},
      {"flag and a lone indicator", "\U0001F1FA\U0001F1F8\U0001F1FA", 3, 2},
      {"vs16 widens", "\u2764\uFE0F|", 3, 2},
      {"vs16 on a wide emoji", "\U0001F600\uFE0F", 2, 1},
      {"vs16 on a letter", "a\uFE0F", 1, 1},
      {"text presentation", "\u2764\uFE0E", 1, 1},
      {"bad bytes", "\xFF\xFE", 2, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::str_cells(c.text), c.cells) << c.name;
    // Fresh for each row, because a step depends on the characters before it.
    text::CellWidths widths;
    std::uint64_t sum = 0;
    std::size_t clusters = 0, dropped = 0;
    text::for_each(c.text, [&](char32_t ch) {
      const auto step = widths.next(ch);
      // Joining steps are summed too: U+2764 alone can't know its selector, so the step for U+FE0F
      // or U+FE0E must settle whether the total is 2 or 1.
      sum += step.cells;
      if (!step.joins) ++clusters;
      if (step.dropped) {
        ++dropped;
        // A dropped character must add no cells and start no cluster, so leaving it out when
        // drawing shifts nothing.
        EXPECT_TRUE(step.joins && step.cells == 0) << c.name;
      }
    });
    EXPECT_EQ(sum, c.cells) << c.name;
    EXPECT_EQ(clusters, c.clusters) << c.name;
    EXPECT_EQ(dropped, c.dropped) << c.name;
  }
}

TEST(StrCells, LongAsciiRunsAndWhatFollowsThem) {
  const std::string ascii(1000, 'a');
  EXPECT_EQ(text::str_cells(ascii), 1000u);
  // A mark right after a run of ASCII joins its last letter.
  EXPECT_EQ(text::str_cells(ascii + "\u0301\u200B"), 1000u);
  // The wide character starts its own cluster after the run: 1000 + 2.
  EXPECT_EQ(text::str_cells(ascii + "\u4F60"), 1002u);
}

}  // namespace
