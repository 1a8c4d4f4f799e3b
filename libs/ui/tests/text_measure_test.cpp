#include "ui/layout/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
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
      {"  ab cd", 20, {"  ab cd"}},         // indent joins its first word without a space
      {"     ab", 3, {"   ", "  ", "ab"}},  // an indent wider than the line is cut
      {"   ", 10, {"   "}},                 // nothing but spaces
      {"a\n\nb", 10, {"a", "", "b"}},
      {"a\n", 10, {"a", ""}},
      {"", 10, {""}},
      {"ab ", 10, {"ab "}},                  // trailing spaces stay
      {"aaaa  bbbb", 5, {"aaaa ", "bbbb"}},  // runs of spaces survive within a line
      {"abc", 0.3f, {"a", "b", "c"}},        // widths below 1 count as 1
      {"\u754c", 1, {"\u754c"}},             // a wide character overflows a 1-cell line whole
      {"\u754c\u754c\u754c", 5, {"\u754c\u754c", "\u754c"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lines(c.text, c.width), c.want) << '"' << c.text << "\" at " << c.width;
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
  // On fewer rows than lines the last row holds the rest, line feeds and all.
  EXPECT_EQ(text::measure("ab\ncdef\ng", 0, 1, 1), (text::TextSize{9, 1}));
  EXPECT_EQ(text::measure("ab\ncdef\ng", 0, 2, 2), (text::TextSize{12, 2}));
  EXPECT_EQ(text::measure("ab\ncdef\ng", 0, 1, 3), (text::TextSize{4, 3}));
  EXPECT_EQ(text::measure("ab\ncdef\ng", 0, 1, 0), (text::TextSize{9, 1}));  // at least one row
  const std::pair<float, std::size_t> rows[] = {{0, 1},    {0.5f, 1},    {1, 1},
                                                {1.5f, 1}, {1.9995f, 2}, {3, 3},
                                                {-4, 1},   {NAN, 1},     {INFINITY, text::all_rows}};
  for (const auto& [height, want] : rows) EXPECT_EQ(text::rows_in(height), want) << height;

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
      {"abcdefghij", 0, 2, 6, 1, "cdef", 2},   {"abcdef", 0, 3, 9, 2, "cd", 4},
      {"abc", 10, 0, 10, 1, "", 10},    // starts at the right edge
      {"abc", -20, 0, 10, 1, "", -20},  // ends left of the left edge
      {"abc", 1, 0, 10, 1, "abc", 1},
  };
  for (const auto& c : cases) {
    const auto r = text::clip_run(c.text, c.x, c.left, c.right, 0, c.scale);
    EXPECT_EQ(r.text, c.want) << c.text << " x " << c.x;
    EXPECT_FLOAT_EQ(r.x, c.want_x) << c.text << " x " << c.x;
  }
}

// A text that wraps in more rows than it has keeps its end after "…",
// cut where a cluster starts and not on white space.
TEST(TextMeasure, KeepEndKeepsWhatFitsOfTheEnd) {
  struct Case {
    std::string text;
    float width;
    std::size_t rows;
    std::string want;
  };
  const Case cases[] = {
      {"abc def", 10, 1, "abc def"},                             // fits: as it is
      {"connection failed: refused", 10, 1, "\u2026: refused"},  // ten cells with the "…"
      {"aaa bbb ccc ddd eee", 7, 2, "\u2026bb ccc ddd eee"},     // wraps in two rows
      {"ab cdefgh", 7, 1, "\u2026cdefgh"},                       // never "… cdefgh"
      {"first line\nsecond\nthird", 20, 2, "\u2026second\nthird"},
      {"xxe\u0301abc", 5, 1, "\u2026e\u0301abc"},  // the mark stays with its letter
      {"\u754c\u754c\u754c\u754c", 5, 1, "\u2026\u754c\u754c"},
      {"abcdef", 0.5f, 1, "\u2026"},  // not a character fits beside it
      {"abcdef", 3, 0, "\u2026ef"},   // no rows count as one
      {std::string(100000, 'x') + " the cause", 12, 1, "\u2026x the cause"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::keep_end(c.text, c.width, c.rows, 0), c.want) << c.text << " in " << c.rows;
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

TEST_F(ProportionalText, OneRowMeasuresItsLineFeedsAsTheWindowDrawsThem) {
  // On one row the window draws a line feed as a blank a cell wide.
  const auto f = sans();
  const std::string_view title = "Public\nAPI gateway";
  EXPECT_FLOAT_EQ(text::measure(title, f, 1, 1).width, gfx::font::text_width(title, f));
  EXPECT_FLOAT_EQ(text::measure(title, f, 1, 1).width,
                  text::text_width("Public", f) + 1 + text::text_width("API gateway", f));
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

TEST_F(ProportionalText, KeepEndWrapsInItsRows) {
  const std::string error =
      "connection failed: Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server";
  for (const std::size_t rows : {1u, 2u}) {
    const std::string kept = text::keep_end(error, 20, rows, sans());
    EXPECT_EQ(text::wrap(kept, 20, sans())->size(), rows) << kept;
    ASSERT_TRUE(kept.starts_with("\u2026")) << kept;
    EXPECT_TRUE(error.ends_with(kept.substr(3))) << kept;
    // One more character of the end (white space is no place to cut) would not fit.
    std::size_t more = error.size() - (kept.size() - 3) - 1;
    while (more > 0 && error[more] == ' ') --more;
    EXPECT_GT(text::wrap("\u2026" + error.substr(more), 20, sans())->size(), rows) << kept;
  }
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

// The plain method, step by step as wrapping is defined: every piece of a
// word is measured anew with text_width and cut with fit_prefix. Quadratic
// in a long word; the reference for short texts.
std::vector<std::string> wrap_by_pieces(std::string_view text, float width, text::FontId font) {
  const bool cells = text::cell_measuring(font);
  const float w = std::fmax(width, 1.0f);
  const float limit = cells ? std::floor(w) : w + 0.001f;
  const float space = cells ? 1.0f : gfx::font::char_width(U' ', font);
  const auto width_of = [&](std::string_view s) { return text::text_width(s, font); };
  std::vector<std::string> out;
  std::size_t start = 0;
  for (bool last = false; !last;) {
    std::size_t lf = text.find('\n', start);
    last = lf == std::string_view::npos;
    if (last) lf = text.size();
    const std::string_view para = text.substr(start, lf - start);
    start = lf + 1;

    std::size_t n = 0;
    while (n < para.size() && para[n] == ' ') ++n;
    std::string_view indent = para.substr(0, n);
    while (width_of(indent) > limit) {
      const std::size_t p = std::max<std::size_t>(text::fit_prefix(indent, w, font), 1);
      out.emplace_back(indent.substr(0, p));
      indent.remove_prefix(p);
    }
    std::string line(indent);
    float line_w = width_of(indent);
    if (n == para.size()) {
      out.push_back(line);
      continue;
    }
    std::string_view rest = para.substr(n);
    bool first = true;
    for (bool last_word = false; !last_word;) {
      const std::size_t sp = rest.find(' ');
      last_word = sp == std::string_view::npos;
      std::string_view word = rest.substr(0, sp);
      rest.remove_prefix(last_word ? rest.size() : sp + 1);
      float ww = width_of(word);
      const float sep = first ? 0.0f : space;
      if (!line.empty() && sep + line_w + ww > limit) {
        out.push_back(line);
        line.clear();
        line_w = 0;
      } else if (!line.empty() && !first) {
        line += ' ';
        line_w += space;
      }
      while (line_w + ww > limit) {
        const std::size_t p = text::fit_prefix(word, cells ? limit - line_w : w - line_w, font);
        if (p == 0) break;
        line.append(word.substr(0, p));
        out.push_back(line);
        line.clear();
        line_w = 0;
        word.remove_prefix(p);
        ww = width_of(word);
      }
      line.append(word);
      line_w += ww;
      first = false;
    }
    out.push_back(line);
  }
  return out;
}

// Random texts of narrow, wide and combining characters, runs of spaces,
// line feeds and words longer than the line, wrapped at random widths.
void wrap_matches_the_plain_method(text::FontId font) {
  const char* const pieces[] = {"a", "i", "W", "m", "\u00e9", "\u0436", "\u2014", "e\u0301", "\u754c", "7"};
  std::mt19937 rng(0x5eed31);
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    const int words = static_cast<int>(rng() % 8);
    for (int i = 0; i < words; ++i) {
      const int kind = static_cast<int>(rng() % 10);
      if (kind == 0)
        s += '\n';
      else if (kind == 1)
        s += "   ";
      else if (kind == 2)
        s += ' ';
      const int len = rng() % 5 == 0 ? 20 + static_cast<int>(rng() % 60) : static_cast<int>(rng() % 7);
      for (int k = 0; k < len; ++k) s += pieces[rng() % std::size(pieces)];
      if (rng() % 3 != 0) s += ' ';
    }
    const float width =
        rng() % 4 == 0 ? static_cast<float>(rng() % 12) : static_cast<float>(rng() % 4000) / 100.0f;
    ASSERT_EQ(lines(s, width, font), wrap_by_pieces(s, width, font)) << '"' << s << "\" at " << width;
  }
}

TEST(TextWrap, CellsMatchThePlainMethod) { wrap_matches_the_plain_method(0); }

TEST_F(ProportionalText, WrapMatchesThePlainMethod) {
  wrap_matches_the_plain_method(sans());
  // At the exact width of a piece, where float sums decide the cut.
  for (const char* s :
       {"Wrapping", "mmmmmmmmmmmm", "\u00e9t\u00e9 \u00e9t\u00e9 \u00e9t\u00e9", "  iiiiiiiiiiiiiiiiiiii"}) {
    const float whole = text::text_width(s, sans());
    for (const float w : {whole, whole / 2, whole / 3, whole - 0.0005f, whole / 2 + 0.0009f}) {
      EXPECT_EQ(lines(s, w, sans()), wrap_by_pieces(s, w, sans())) << s << " at " << w;
    }
  }
}

TEST_F(ProportionalText, CachesAreBoundedInBytes) {
  const auto f = sans();
  std::thread([f] {
    // Prefix tables of 8 bytes a character: 300,000 characters take about
    // 2.4 MB, so seven of them pass the budget.
    const auto text_of = [](char c, std::size_t n) { return std::string(n, c); };
    const auto first = text::prefix_widths(text_of('a', 300000), f);
    std::size_t most = 0;
    for (char c = 'b'; c <= 'h'; ++c) {
      (void)text::prefix_widths(text_of(c, 300000), f);
      // A hit keeps the first table recent, so it outlives the others.
      EXPECT_EQ(text::prefix_widths(text_of('a', 300000), f).get(), first.get());
      most = std::max(most, text::cache_bytes().prefix_widths);
    }
    EXPECT_LE(most, text::text_cache_bytes);
    EXPECT_LT(text::cache_sizes().prefix_widths, 8u);  // the least recently used left
    const std::size_t held = text::cache_sizes().prefix_widths;

    // A table larger than the whole budget is computed and returned, not kept.
    const std::string huge = text_of('i', text::text_cache_bytes / sizeof(text::PrefixWidth) + 1);
    const auto table = text::prefix_widths(huge, f);
    ASSERT_EQ(table->size(), huge.size());
    EXPECT_EQ(table->back().byte_end, huge.size());
    EXPECT_EQ(text::cache_sizes().prefix_widths, held);
    EXPECT_EQ(text::fit_prefix(huge, 2 * table->front().width, f), 2u);
  }).join();
}

TEST(TextCellScope, MeasuresEveryFontInCellsOnItsThreadWhileAlive) {
  const auto f = sans();
  if (f == 0) GTEST_SKIP() << "no proportional face on this machine";
  const float pixels = text::text_width("iii", f);
  ASSERT_NE(pixels, 3.0f);
  const auto wrapped = *text::wrap("iii iii", 4, f);  // cached in the face's own widths
  const auto in_cells = *text::wrap("iii iii", 4, 0);
  ASSERT_NE(wrapped, in_cells);
  {
    const ui::CellMeasuring cells(true);
    EXPECT_EQ(text::text_width("iii", f), 3.0f);
    EXPECT_EQ(text::bold_font(f, true), (text::ResolvedFont{f, true}));
    // The cached wrap of the same text and width is not served in cells.
    EXPECT_EQ(*text::wrap("iii iii", 4, f), in_cells);
    {
      const ui::CellMeasuring window(false);
      EXPECT_EQ(text::text_width("iii", f), pixels);
    }
    EXPECT_EQ(text::text_width("iii", f), 3.0f);
    std::thread([&] { EXPECT_EQ(text::text_width("iii", f), pixels); }).join();
  }
  EXPECT_EQ(text::text_width("iii", f), pixels);
  EXPECT_EQ(*text::wrap("iii iii", 4, f), wrapped);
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
