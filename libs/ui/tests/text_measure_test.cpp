#include "ui/layout/text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "gfx/font/font.hpp"

namespace {

namespace text = ui::layout::text;
using text::CharRange;

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A proportional face, registered once per process; 0 when it is missing.
text::FontId sans() {
  static const text::FontId id = [] {
    auto r = gfx::font::register_font(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    return r ? *r : text::FontId{0};
  }();
  return id;
}

std::vector<std::string> lines(std::string_view s, float width, text::FontId font = 0) {
  return *text::wrap(s, width, font);
}

TEST(TextWrap, CellMeasuringCases) {
  struct Case {
    std::string text;
    float width;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"abc def ghi", 7, {"abc def", "ghi"}},
      {"abc def ghi", 6, {"abc", "def", "ghi"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"abc defghijkl", 5, {"abc", "defgh", "ijkl"}},
      {"  ab cd", 20, {"  ab cd"}},                   // indent joins its first word without a space
      {"     ab", 3, {"   ", "  ", "ab"}},             // an indent wider than the line is cut
      {"   ", 10, {"   "}},                            // nothing but spaces
      {"a\n\nb", 10, {"a", "", "b"}},
      {"a\n", 10, {"a", ""}},
      {"", 10, {""}},
      {"ab ", 10, {"ab "}},                            // trailing spaces stay
      {"aaaa  bbbb", 5, {"aaaa ", "bbbb"}},            // runs of spaces survive within a line
      {"abc", 0.3f, {"a", "b", "c"}},                  // widths below 1 count as 1
      {"\u754c", 1, {"\u754c"}},                       // a wide character overflows a 1-cell line whole
      {"\u754c\u754c\u754c", 5, {"\u754c\u754c", "\u754c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines(c.text, c.width), c.want) << '"' << c.text << "\" at " << c.width;
}

TEST(TextWrap, SameInputSharesTheCachedLines) {
  const auto a = text::wrap("one two three four", 9, 0);
  const auto b = text::wrap("one two three four", 9, 0);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(text::wrap("one two three four", 10, 0).get(), a.get());
}

TEST(TextWrapChars, CellMeasuringCases) {
  struct Case {
    std::u32string chars;
    float width;
    std::vector<CharRange> want;
  };
  const Case cases[] = {
      {U"abc def", 5, {{0, 3}, {4, 7}}},  // the breaking space belongs to neither line
      {U"ab cd", 10, {{0, 5}}},
      {U"", 10, {{0, 0}}},
      {U"abcdefghij", 4, {{0, 4}, {4, 8}, {8, 10}}},
      {U"ab cdefgh", 4, {{0, 2}, {3, 7}, {7, 9}}},
      {U"\u754c", 1, {{0, 1}}},  // not one character fits: it stays
      {U"ab ", 10, {{0, 3}}},
      {U"abc", 0, {{0, 1}, {1, 2}, {2, 3}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(*text::wrap_chars(c.chars, c.width, 0), c.want) << "width " << c.width;
  }
}

TEST(TextMeasure, SizesFitsAndCuts) {
  EXPECT_EQ(text::measure("ab", 0, 2), (text::TextSize{4, 1}));
  EXPECT_EQ(text::measure("ab\ncdef", 0, 1), (text::TextSize{4, 2}));
  EXPECT_EQ(text::measure("", 0, 1), (text::TextSize{0, 1}));
  EXPECT_EQ(text::measure("a\n", 0, 1), (text::TextSize{1, 2}));

  const std::string wide = "\u754c\u754c\u754c";  // three bytes and two cells each
  EXPECT_EQ(text::fit_prefix(wide, 5, 0), 6u);
  EXPECT_EQ(text::fit_prefix("abcdef", 3.9f, 0), 3u);
  EXPECT_EQ(text::fit_prefix("abcdef", -2, 0), 0u);
  EXPECT_EQ(text::fit_prefix("abcdef", 100, 0), 6u);

  const auto pw = text::prefix_widths("a\u754cb", 0);
  EXPECT_EQ(*pw, (std::vector<text::PrefixWidth>{{1, 1}, {4, 3}, {5, 4}}));
}

TEST(TextMeasure, EllipsizeAndClipRun) {
  const std::string eleven = "abcdefghijk";
  const gfx::Rect text_rect{0, 0, 20, 1};
  EXPECT_EQ(text::ellipsize(eleven, text_rect, {0, 0, 8, 1}, 0, 1), "abcdefg\u2026");
  EXPECT_EQ(text::ellipsize(eleven, text_rect, {0, 0, 1.5f, 1}, 0, 1), "a");
  EXPECT_EQ(text::ellipsize(eleven, text_rect, {0, 0, 11, 1}, 0, 1), eleven);
  EXPECT_EQ(text::ellipsize(eleven, text_rect, {30, 0, 8, 1}, 0, 1), "");  // no overlap
  EXPECT_EQ(text::ellipsize(eleven, text_rect, {0, 0, 8, 1}, 0, 2), "abc\u2026");

  struct Case {
    std::string text;
    float x, left, right, scale;
    std::string want;
    float want_x;
  };
  const Case cases[] = {
      {"abcdefghij", 0, 2.5f, 6, 1, "def", 3},  // the character cut by the left edge goes
      {"abcdefghij", 0, 2, 6, 1, "cdef", 2},
      {"abcdef", 0, 3, 9, 2, "cd", 4},
      {"abc", 10, 0, 10, 1, "", 10},  // starts at the right edge
      {"abc", -20, 0, 10, 1, "", -20},  // ends left of the left edge
      {"abc", 1, 0, 10, 1, "abc", 1},
  };
  for (const auto& c : cases) {
    const auto r = text::clip_run(c.text, c.x, c.left, c.right, 0, c.scale);
    EXPECT_EQ(r.text, c.want) << c.text << " x " << c.x;
    EXPECT_FLOAT_EQ(r.x, c.want_x) << c.text << " x " << c.x;
  }
}

TEST(TextMeasure, HashKeysSeparateTheirParts) {
  EXPECT_NE(text::text_key("ab", 0, 1), text::text_key("ab", 0, 2));
  EXPECT_NE(text::text_key("ab", 0, 1), text::text_key("ab", 1, 1));
  EXPECT_NE(text::text_key("ab", 0, 1), text::text_key("abc", 0, 1));
  const std::u32string a = U"ab";
  EXPECT_NE(text::chars_key(a, 3, 0), text::chars_key(a, 4, 0));
  EXPECT_EQ(text::chars_key(a, 3, 0), text::chars_key(std::u32string(U"ab"), 3, 0));
}

class ProportionalText : public ::testing::Test {
 protected:
  void SetUp() override {
    if (sans() == 0) GTEST_SKIP() << "DejaVu Sans is not installed";
  }
};

TEST_F(ProportionalText, WidthsComeFromTheDrawingCore) {
  const auto f = sans();
  EXPECT_FLOAT_EQ(text::text_width("Hello, world", f), gfx::font::text_width("Hello, world", f));
  EXPECT_FLOAT_EQ(text::char_width(U'W', f), gfx::font::char_width(U'W', f));
  EXPECT_LT(text::text_width("iii", f), text::text_width("WWW", f));

  const auto offsets = gfx::font::char_offsets("Hi\u754c!", f);
  const auto prefix = text::prefix_widths("Hi\u754c!", f);
  ASSERT_EQ(prefix->size(), offsets.size() - 1);
  for (std::size_t i = 0; i < prefix->size(); ++i) EXPECT_FLOAT_EQ((*prefix)[i].width, offsets[i + 1]);
  EXPECT_EQ((*prefix)[2].byte_end, 5u);
}

TEST_F(ProportionalText, FitsWithinATolerance) {
  const auto f = sans();
  const float hel = text::text_width("Hel", f);
  EXPECT_EQ(text::fit_prefix("Hello", hel, f), 3u);
  EXPECT_EQ(text::fit_prefix("Hello", hel - 0.0005f, f), 3u);
  EXPECT_EQ(text::fit_prefix("Hello", hel - 0.002f, f), 2u);
  EXPECT_EQ(text::fit_prefix("Hello", 0, f), 0u);

  const float word = text::text_width("Wrapping", f);
  ASSERT_GT(word, 1.0f);
  EXPECT_EQ(lines("Wrapping", word - 0.0005f, f).size(), 1u);
  EXPECT_EQ(lines("Wrapping", word - 0.002f, f).size(), 2u);

  // Two words fit when their widths and one space do.
  const float two = text::text_width("ab cd", f);
  EXPECT_EQ(lines("ab cd", two, f), (std::vector<std::string>{"ab cd"}));
  EXPECT_EQ(lines("ab cd", two - 0.01f, f), (std::vector<std::string>{"ab", "cd"}));
}

TEST_F(ProportionalText, BoldAndItalicVariants) {
  const auto f = sans();
  EXPECT_EQ(text::bold_font(f, false), (text::ResolvedFont{f, false}));
  EXPECT_EQ(text::bold_font(0, true), (text::ResolvedFont{0, true}));
  EXPECT_EQ(text::italic_font(f, true), (text::ResolvedFont{f, true}));  // no italic registered

  auto bold = gfx::font::register_font(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
  ASSERT_TRUE(bold.has_value());
  gfx::font::set_bold_variant(f, *bold);
  EXPECT_EQ(text::bold_font(f, true), (text::ResolvedFont{*bold, false}));
}

TEST_F(ProportionalText, CachesPruneEntriesOutsideTheRecentWindow) {
  const auto f = sans();
  // A thread of its own starts with empty caches.
  std::thread([f] {
    std::vector<std::string> texts;
    for (int i = 0; i <= 4096; ++i) texts.push_back("text " + std::to_string(i));
    for (int i = 0; i < 4096; ++i) (void)text::text_width(texts[i], f);
    EXPECT_EQ(text::cache_sizes().text_widths, 4096u);
    // A miss with more than 4095 entries drops the ones not used in the last 2048 lookups.
    (void)text::text_width(texts[4096], f);
    EXPECT_EQ(text::cache_sizes().text_widths, 2049u);
    EXPECT_FALSE(text::text_width_cached(text::text_key(texts[0], 0, f)));
    EXPECT_TRUE(text::text_width_cached(text::text_key(texts[4095], 0, f)));
    (void)text::text_width(texts[4095], f);
    EXPECT_EQ(text::cache_sizes().text_widths, 2049u);  // a hit adds nothing
  }).join();
}

// Runs in a child process: the switch is never turned off again.
[[noreturn]] void measure_in_terminal_mode() {
  const auto f = sans();
  const bool proportional = f != 0 && text::text_width("iii", f) != 3.0f;
  ui::set_terminal_mode();
  const bool ok = (!proportional || text::text_width("iii", f) == 3.0f) &&
                  text::bold_font(f, true) == text::ResolvedFont{f, true} &&
                  *text::wrap("abc def", 3, f) == std::vector<std::string>{"abc", "def"};
  std::exit(ok ? 0 : 1);
}

TEST(TextTerminalMode, MeasuresEveryFontInCells) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(measure_in_terminal_mode(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
