#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "font_support.hpp"
#include "gfx/font/font.hpp"
#include "text/utf8.hpp"

namespace font = gfx::font;
using font_test::sans_id;

TEST(FontUtf8, DecodesAndReplacesMalformedSequences) {
  struct Case {
    std::string text;
    std::u32string want;
  };
  const Case cases[] = {
      {"a\xC3\xA9z", U"a\u00E9z"},
      {"\xE4\xBD\xA0\xF0\x9F\x98\x80", U"\u4F60\U0001F600"},
      {"\xFF"
       "a",
       U"\uFFFDa"},
      {"\xE4\xBD"
       "a",
       U"\uFFFDa"},                             // truncated sequence, then the next character
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate is three errors
      {"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xE4", U"\uFFFD"},
  };
  for (const auto& c : cases) {
    std::u32string got;
    ::text::for_each(c.text, [&](char32_t ch) { got += ch; });
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(FontUtf8, ValidOnlyWithoutMalformedSequences) {
  for (const char* good : {"", "a\xC3\xA9z", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD", "x\xEF\xBF\xBDy"})
    EXPECT_TRUE(::text::valid(good)) << good;
  for (const char* bad : {"\xFF", "a\xE4\xBD", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80", "\xEF\xBF"})
    EXPECT_FALSE(::text::valid(bad)) << bad;
}

TEST(FontMeasure, CellWidthIsNoneOneOrTwo) {
  struct Case {
    char32_t c;
    std::uint32_t w;
  };
  const Case cases[] = {
      {U'A', 1},   {0x01, 1},   {0x7F, 1},     {0x85, 1},     {0x9F, 1},       {0xAD, 1},
      {0x0301, 0}, {0x200B, 0}, {0x4E00, 2},   {0xFF01, 2},   {0x3000, 2},     {0x1F600, 2},
      {0xAC00, 2}, {0xD800, 1}, {0x10FFFF, 1}, {0x110000, 1}, {0xFFFFFFFF, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(font::cell_width(c.c), c.w) << std::hex << static_cast<std::uint32_t>(c.c);
    EXPECT_EQ(font::char_width(c.c, 0), static_cast<float>(c.w));
  }
}

TEST(FontMeasure, CellFontSumsCellWidths) {
  EXPECT_EQ(font::str_cell_width(""), 0u);
  EXPECT_EQ(font::str_cell_width("abc"), 3u);
  EXPECT_EQ(font::str_cell_width("a\u4F60b"), 4u);
  EXPECT_EQ(font::str_cell_width("e\u0301"), 1u);   // a combining mark joins the e
  EXPECT_EQ(font::str_cell_width("\xFF\xFE"), 2u);  // each bad byte is one U+FFFD
  // Long ASCII runs go through the word-at-a-time path; the tail and a wide
  // character in the middle must still count.
  std::string s(1000, 'x');
  s += "\u4F60";
  s += std::string(13, 'y');
  EXPECT_EQ(font::str_cell_width(s), 1015u);
  EXPECT_EQ(font::text_width(s, 0), 1015.0f);
  const auto off = font::char_offsets("a\u4F60b", 0);
  EXPECT_EQ(off, (std::vector<float>{0, 1, 3, 4}));
  // Marks, zero-width spaces and the rest of a cluster add nothing.
  EXPECT_EQ(font::char_offsets("e\u0301\u200Bx", 0), (std::vector<float>{0, 1, 1, 1, 2}));
  EXPECT_EQ(font::char_offsets("\u2764\uFE0F", 0), (std::vector<float>{0, 1, 2}));
}

TEST(FontMeasure, EmptyText) {
  ASSERT_NE(sans_id(), 0);
  for (font::FontId f : {font::FontId{0}, sans_id(), font::FontId{17}}) {
    EXPECT_EQ(font::text_width("", f), 0.0f);
    EXPECT_EQ(font::char_offsets("", f), std::vector<float>{0});
  }
}

TEST(FontMeasure, ControlsMeasureOneInProportionalFonts) {
  ASSERT_NE(sans_id(), 0);
  for (char32_t c : {U'\t', U'\n', char32_t{0x85}, char32_t{0x7F}, char32_t{0}}) {
    EXPECT_EQ(font::char_width(c, sans_id()), 1.0f);
  }
  EXPECT_EQ(font::text_width("\t\n", sans_id()), 2.0f);
}

TEST(FontMeasure, ProportionalAdvanceFollowsTheFace) {
  ASSERT_NE(sans_id(), 0);
  const font::FontId f = sans_id();
  // DejaVu Sans: 'i' is narrower than 'W', and both are in cells at size 1.
  const float i = font::char_width(U'i', f);
  const float w = font::char_width(U'W', f);
  EXPECT_GT(i, 0.3f);
  EXPECT_LT(i, w);
  EXPECT_LT(w, 2.0f);
  // The advance is the fraction of the line height times 2.
  const font::Face face = font::face_for(U'W', f);
  const font::LineMetrics m = font::line_metrics(face, 100);
  EXPECT_NEAR(w, font::face_advance(face, U'W', 100) / (m.ascent - m.descent) * 2, 1e-6);
}

TEST(FontMeasure, WidthsAndOffsetsAgree) {
  ASSERT_NE(sans_id(), 0);
  const std::string text = "Hello, w\u00F6rld \u05D0\u05D1 \u263A \t!";
  for (font::FontId f : {font::FontId{0}, sans_id(), font::FontId{17}}) {
    const auto off = font::char_offsets(text, f);
    std::size_t chars = 0;
    float sum = 0;
    ::text::for_each(text, [&](char32_t c) {
      EXPECT_NEAR(off[chars + 1] - off[chars], font::char_width(c, f), 1e-5);
      sum += font::char_width(c, f);
      ++chars;
    });
    ASSERT_EQ(off.size(), chars + 1);
    EXPECT_EQ(off.back(), font::text_width(text, f));
    EXPECT_NEAR(sum, font::text_width(text, f), 1e-4);
  }
}

TEST(FontMeasure, UnknownIdsUseTheEmbeddedFacesProportionalMetrics) {
  const font::Face emb = font::embedded_mono();
  const font::LineMetrics m = font::line_metrics(emb, 100);
  const float expected = font::face_advance(emb, U'a', 100) / (m.ascent - m.descent) * 2;
  for (font::FontId f : {font::FontId{17}, font::FontId{1000}}) {
    EXPECT_FLOAT_EQ(font::char_width(U'a', f), expected);
    EXPECT_NE(font::char_width(U'a', f), 1.0f);  // not the cell width
  }
}

TEST(FontMeasure, CharacterInNoFaceMeasuresWithTheMissingGlyph) {
  // Plane 16 private use: no face has it. The embedded face is monospaced, so
  // its missing glyph is as wide as any other.
  const char32_t c = 0x10FFFD;
  EXPECT_EQ(font::face_for(c, 17), font::embedded_mono());
  EXPECT_FLOAT_EQ(font::char_width(c, 17), font::char_width(U'a', 17));
}

TEST(FontMeasure, FallbackFaceServesWhatTheFontLacks) {
  // The embedded face has no Hebrew; DejaVu Sans (fc-match or a candidate) has.
  const font::Face f = font::face_for(0x05D0, 0);
  EXPECT_EQ(f.kind, font::FaceKind::Fallback);
  EXPECT_TRUE(font::has_glyph(f, 0x05D0));
  EXPECT_GT(font::char_width(0x05D0, 17), 0.2f);
}

TEST(FontMeasure, AdvanceCacheStopsGrowingAtItsCapacity) {
  // Latin-1 letters the embedded face has, under many ids that all measure
  // with it: 16,384 distinct pairs without any fallback search.
  std::thread([] {
    const float want = font::char_width(0xE9, 17);
    std::size_t pairs = 0;
    for (font::FontId f = 17; pairs < font::advance_cache_capacity; ++f) {
      for (char32_t c = 0xC0; c <= 0xFF && pairs < font::advance_cache_capacity; ++c, ++pairs) {
        (void)font::glyph_advance(f, c);
      }
    }
    EXPECT_EQ(font::advance_cache_size(), font::advance_cache_capacity);
    EXPECT_EQ(font::glyph_advance(5000, 0xE9), want);
    EXPECT_EQ(font::glyph_advance(5000, 0xE9), want);
    EXPECT_EQ(font::char_width(0xE9, 5001), want);
    EXPECT_EQ(font::advance_cache_size(), font::advance_cache_capacity);
  }).join();
}

TEST(FontMeasure, AsciiAndOtherCharactersMatchAcrossThreads) {
  ASSERT_NE(sans_id(), 0);
  const std::string text = "The quick brown fox \u00E9\u05D0 1234567890";
  const float here = font::text_width(text, sans_id());
  float there = 0;
  std::thread([&] { there = font::text_width(text, sans_id()); }).join();
  EXPECT_EQ(here, there);
}

TEST(FontRegistry, RejectsOversizedAndBrokenFiles) {
  std::vector<std::uint8_t> big(font::max_font_bytes + 1, 0);
  auto r = font::register_font(big);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "font file exceeds 67108864 bytes");
  big.pop_back();  // exactly 64 MiB passes the size test and fails to parse
  r = font::register_font(big);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("font parse: ", 0), 0u) << r.error();
  const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
  r = font::register_font(junk);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("font parse: ", 0), 0u) << r.error();
  EXPECT_FALSE(font::register_font({}));
}

// Fills the process's registry for good (a face is never removed), so that
// every later registration in the process fails: a suite of its own, run in a
// process of its own.
TEST(FontRegistryFull, SeventeenthFaceIsRefused) {
  ASSERT_NE(sans_id(), 0);
  const auto bytes = font_test::read_file(font_test::dejavu_mono);
  while (font::registered_font_count() < font::max_registered_fonts) {
    const std::size_t before = font::registered_font_count();
    auto r = font::register_font(bytes);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, before + 1);  // the same bytes twice give two ids
  }
  auto r = font::register_font(bytes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "at most 16 proportional fonts can be registered");
  EXPECT_EQ(font::registered_font_count(), 16u);
}

TEST(FontRegistry, RegisteringChangesWhatAnUnknownIdMeasures) {
  // Measured before the face exists, the id falls back to the embedded face;
  // once registered it measures with its own face on every thread.
  const font::FontId next = static_cast<font::FontId>(font::registered_font_count() + 1);
  if (next > font::max_registered_fonts) GTEST_SKIP() << "registry already full";
  const float before = font::char_width(U'i', next);
  auto r = font::register_font(font_test::read_file(font_test::dejavu_sans));
  ASSERT_TRUE(r);
  ASSERT_EQ(*r, next);
  EXPECT_NE(font::char_width(U'i', next), before);
  EXPECT_EQ(font::char_width(U'i', next), font::char_width(U'i', sans_id()));
}

TEST(FontRegistry, Variants) {
  font::set_bold_variant(203, 203);
  font::set_bold_variant(0, 202);
  font::set_bold_variant(204, 0);
  EXPECT_FALSE(font::bold_variant(203));
  EXPECT_FALSE(font::bold_variant(0));
  EXPECT_FALSE(font::bold_variant(204));
  font::set_bold_variant(201, 202);
  font::set_bold_variant(201, 204);
  EXPECT_EQ(font::bold_variant(201), 204);
  EXPECT_FALSE(font::italic_variant(201));  // the maps are separate
  font::set_italic_variant(201, 205);
  EXPECT_EQ(font::italic_variant(201), 205);
  EXPECT_EQ(font::bold_variant(201), 204);
}
