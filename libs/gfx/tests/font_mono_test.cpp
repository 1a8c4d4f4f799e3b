#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "gfx/font/font.hpp"
#include "gfx/font/mono.hpp"

namespace font = gfx::font;

namespace {

bool any_ink(const std::vector<std::uint8_t>& v) {
  return std::any_of(v.begin(), v.end(), [](std::uint8_t b) { return b != 0; });
}

font::GlyphRaster solid_raster(std::uint64_t w, std::uint64_t h, std::int32_t xmin, std::int32_t ymin,
                               float advance) {
  font::GlyphRaster r;
  r.width = w;
  r.height = h;
  r.xmin = xmin;
  r.ymin = ymin;
  r.advance = advance;
  r.coverage.assign(w * h, 200);
  return r;
}

}  // namespace

TEST(FontCellGlyph, PlacementCentresAdvanceAndLineBox) {
  // s = 4: the cell is 8 x 16. Advance 4 leaves x0 = 2; ascent 12, descent -4
  // put the baseline at row 12; a 2 x 2 raster 1 pixel right of the pen, on
  // the baseline, covers rows 10..11 and columns 3..4.
  const auto g = font::place_in_cells(solid_raster(2, 2, 1, 0, 4), {12, -4}, 1, 4);
  ASSERT_EQ(g.size(), 8u * 16u);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool ink = (y == 10 || y == 11) && (x == 3 || x == 4);
      EXPECT_EQ(g[y * 8 + x], ink ? 200 : 0) << x << "," << y;
    }
  }
}

TEST(FontCellGlyph, PlacementClipsToTheCells) {
  // Larger than the cell in every direction: only the cell's pixels are kept.
  const auto g = font::place_in_cells(solid_raster(40, 40, -10, -10, 8), {12, -4}, 1, 4);
  ASSERT_EQ(g.size(), 128u);
  EXPECT_TRUE(std::all_of(g.begin(), g.end(), [](std::uint8_t b) { return b == 200; }));
  // Two cells wide, with a raster whose coverage is shorter than it claims.
  font::GlyphRaster bad = solid_raster(3, 3, 0, 0, 4);
  bad.coverage.resize(2);
  EXPECT_EQ(font::place_in_cells(bad, {12, -4}, 2, 4), std::vector<std::uint8_t>(16 * 16, 0));
}

TEST(FontCellGlyph, BlankAndSizedByCellWidth) {
  for (char32_t c = 0; c <= 0x20; ++c) {
    const auto g = font::cell_glyph(c, 3);
    ASSERT_EQ(g.size(), 6u * 12u);
    EXPECT_FALSE(any_ink(g)) << static_cast<std::uint32_t>(c);
  }
  EXPECT_EQ(font::cell_glyph(U'M', 4).size(), 8u * 16u);
  EXPECT_TRUE(any_ink(font::cell_glyph(U'M', 4)));
  EXPECT_EQ(font::cell_glyph(0x4E00, 4).size(), 16u * 16u);  // wide: two cells
  // U+007F and the C1 controls are drawn like any character (the missing glyph).
  EXPECT_TRUE(any_ink(font::cell_glyph(0x7F, 4)));
  EXPECT_TRUE(any_ink(font::cell_glyph(0x85, 4)));
  EXPECT_TRUE(font::cell_glyph(U'M', 0).empty());
}

TEST(FontCellGlyph, MFillsTheCell) {
  // "M" is sized to fill the cell's width (or the line its height): its ink
  // reaches within a pixel or two of both sides at every zoom step.
  for (std::uint32_t s : {2u, 4u, 8u, 16u}) {
    const auto g = font::cell_glyph(U'M', s);
    const std::uint32_t w = 2 * s;
    std::uint32_t left = w, right = 0;
    for (std::uint32_t y = 0; y < 4 * s; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        if (g[y * w + x] > 64) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    EXPECT_LE(left, 1 + s / 4) << s;
    EXPECT_GE(right + 2 + s / 4, w) << s;
  }
}

TEST(FontCellGlyph, FallbackGlyphIsDrawn) {
  // Hebrew alef is not in the embedded face; a fallback face draws it.
  EXPECT_TRUE(any_ink(font::cell_glyph(0x05D0, 4)));
}

TEST(FontEmbolden, PassesPerZoomStep) {
  const std::pair<std::uint32_t, std::uint32_t> table[] = {{1, 0},  {2, 1},  {5, 1},  {6, 2},  {9, 2},
                                                           {10, 3}, {17, 4}, {18, 5}, {21, 5}, {24, 6}};
  for (auto [s, n] : table) EXPECT_EQ(font::bold_passes(s), n) << s;
}

TEST(FontEmbolden, DilatesToTheRight) {
  std::vector<std::uint8_t> px = {0, 9, 0, 0, 5, 0, 0, 0};  // two rows of 4
  font::embolden(px, 4, 2);
  EXPECT_EQ(px, (std::vector<std::uint8_t>{0, 9, 9, 9, 5, 5, 5, 0}));
  std::vector<std::uint8_t> one = {7, 0, 0};
  font::embolden(one, 1, 3);  // row width below 2: unchanged
  EXPECT_EQ(one, (std::vector<std::uint8_t>{7, 0, 0}));
  font::embolden(one, 3, 0);
  EXPECT_EQ(one, (std::vector<std::uint8_t>{7, 0, 0}));
  std::vector<std::uint8_t> shorter = {7};
  font::embolden(shorter, 2, 1);
  EXPECT_EQ(shorter, std::vector<std::uint8_t>{7});
}

TEST(FontMonoGlyph, StylesAndCache) {
  const auto regular = font::mono_glyph(U'l', 4);
  EXPECT_EQ(font::mono_glyph(U'l', 4), regular);  // the same shared glyph again
  // Italic never slants; bold is the regular glyph dilated once at s = 4.
  EXPECT_EQ(*font::mono_glyph_styled(U'l', 4, 0, 1), *regular);
  auto dilated = *regular;
  font::embolden(dilated, 8, 1);
  EXPECT_EQ(*font::mono_glyph_styled(U'l', 4, 1, 0), dilated);
  EXPECT_EQ(*font::mono_glyph_styled(U'l', 4, 1, 1), dilated);
  EXPECT_NE(dilated, *regular);
  // At s = 1 bold changes nothing.
  EXPECT_EQ(*font::mono_glyph_styled(U'l', 1, 1, 0), *font::mono_glyph(U'l', 1));
}

TEST(FontMonoGlyph, EachGlyphIsRasterisedOnceForAllThreads) {
  const char32_t c = U'Q';
  const auto mine = font::mono_glyph(c, 7);
  const std::uint64_t before = font::rasterizations();
  std::vector<std::thread> threads;
  std::atomic<int> same{0};
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      if (*font::mono_glyph_styled(c, 7, 0, 0) == *mine) ++same;
      (void)font::mono_glyph_styled(c, 7, 1, 1);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(same.load(), 6);
  EXPECT_EQ(font::rasterizations() - before, 0u);  // all came from the shared level
  (void)font::mono_glyph(U'R', 7);
  EXPECT_EQ(font::rasterizations() - before, 1u);
}

TEST(FontLayout, AsciiSetAndWideCharacters) {
  const auto ascii = font::ascii_set();
  ASSERT_EQ(ascii.size(), 95u);
  EXPECT_EQ(ascii.front(), U' ');
  EXPECT_EQ(ascii.back(), U'~');
  const auto layout = font::layout_cells(ascii);
  EXPECT_EQ(layout.used, 96u);
  for (std::size_t i = 0; i < ascii.size(); ++i) EXPECT_EQ(layout.cell_of(ascii[i]), i + 1);

  // 30 narrow characters leave next = 31: a wide one moves to cell 32.
  std::vector<char32_t> cps = font::codepoint_range(U'a', U'a' + 29);
  cps.push_back(0x4E00);
  auto l = font::layout_cells(cps);
  EXPECT_EQ(l.cell_of(0x4E00), 32u);
  EXPECT_EQ(l.used, 34u);
  // 29 leave next = 30: it takes cells 30 and 31.
  cps.erase(cps.begin());
  l = font::layout_cells(cps);
  EXPECT_EQ(l.cell_of(0x4E00), 30u);
  EXPECT_EQ(l.used, 32u);
  // A repeated code point: its last cell wins.
  l = font::layout_cells(std::vector<char32_t>{U'x', U'y', U'x'});
  EXPECT_EQ(l.cell_of(U'x'), 3u);
  EXPECT_FALSE(l.cell_of(U'z'));
  EXPECT_TRUE(font::codepoint_range(5, 4).empty());
}

TEST(FontMonoAtlas, BlocksAndCellsWithStubGlyphs) {
  // Each glyph is filled with a byte naming its code point and style block.
  const std::uint32_t s = 2;
  auto source = [](char32_t c, std::uint32_t z, std::uint8_t bold, std::uint8_t italic) {
    const std::size_t w = font::glyph_cells(c) * 2 * z;
    const auto v = static_cast<std::uint8_t>((c & 0x3F) + 64 * (bold + 2 * italic));
    return std::make_shared<const std::vector<std::uint8_t>>(w * 4 * z, v);
  };
  const std::vector<char32_t> cps = {U'A', 0x4E00, U'B'};
  const auto atlas = font::build_mono_atlas(cps, s, source);
  EXPECT_EQ(atlas.columns, 32u);
  EXPECT_EQ(atlas.rows, 1u);
  EXPECT_EQ(atlas.width, 128u);
  EXPECT_EQ(atlas.height, 32u);
  ASSERT_EQ(atlas.coverage.size(), 128u * 32u);
  auto at = [&](std::uint32_t x, std::uint32_t y) { return atlas.coverage[y * atlas.width + x]; };
  // Solid cell 0 in the regular block only.
  EXPECT_EQ(at(0, 0), 255);
  EXPECT_EQ(at(3, 7), 255);
  EXPECT_EQ(at(4, 0), U'A' & 0x3F);
  EXPECT_EQ(at(0, 8), 0);  // cell 0 of the bold block is empty
  for (std::uint32_t k = 0; k < 4; ++k) {
    const std::uint32_t top = k * 8;
    const std::uint8_t style = static_cast<std::uint8_t>(64 * k);
    EXPECT_EQ(at(4, top + 3), (U'A' & 0x3F) + style);
    EXPECT_EQ(at(8, top), (0x4E00 & 0x3F) + style);  // wide: cells 2 and 3
    EXPECT_EQ(at(15, top + 7), (0x4E00 & 0x3F) + style);
    EXPECT_EQ(at(16, top), (U'B' & 0x3F) + style);
    EXPECT_EQ(at(20, top), 0);
  }
}

TEST(FontMonoAtlas, RealGlyphsAndEmptyList) {
  const auto ascii = font::ascii_set();
  const auto atlas = font::build_mono_atlas(ascii, 4);
  EXPECT_EQ(atlas.rows, 3u);
  EXPECT_EQ(atlas.width, 256u);
  EXPECT_EQ(atlas.height, 192u);
  // 'M' is cell 46: column 14, cell row 1; its bytes in the regular and italic
  // blocks are the cached glyph's, the bold blocks hold the bold glyph.
  const auto m = font::mono_glyph(U'M', 4);
  const auto mb = font::mono_glyph_styled(U'M', 4, 1, 0);
  for (std::uint32_t k = 0; k < 4; ++k) {
    const auto& want = (k % 2) ? *mb : *m;
    for (std::uint32_t y = 0; y < 16; ++y) {
      for (std::uint32_t x = 0; x < 8; ++x) {
        ASSERT_EQ(atlas.coverage[(k * 48 + 16 + y) * 256 + 14 * 8 + x], want[y * 8 + x]);
      }
    }
  }
  const auto empty = font::build_mono_atlas({}, 3);
  EXPECT_EQ(empty.width, 192u);
  EXPECT_EQ(empty.height, 48u);
  std::size_t ink = 0;
  for (std::uint32_t y = 0; y < empty.height; ++y) {
    for (std::uint32_t x = 0; x < empty.width; ++x) {
      const bool solid = x < 6 && y < 12;
      EXPECT_EQ(empty.coverage[y * empty.width + x], solid ? 255 : 0);
      ink += solid;
    }
  }
  EXPECT_EQ(ink, 72u);
}

TEST(FontPrewarm, ReportsOnlyWhenAsked) {
  EXPECT_EXIT(
      {
        unsetenv("GFX_DEBUG_STARTUP");
        FILE* sink = std::tmpfile();
        dup2(fileno(sink), 2);
        const auto done = font::prewarm_completed();
        font::spawn_prewarm(4);
        while (font::prewarm_completed() == done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::_Exit(lseek(2, 0, SEEK_END) == 0 ? 0 : 1);  // nothing written
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        setenv("GFX_DEBUG_STARTUP", "", 1);
        const auto done = font::prewarm_completed();
        font::spawn_prewarm(4);
        while (font::prewarm_completed() == done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "^gfx-startup: font prewarm done at \\+[0-9]+\\.[0-9]ms\n$");
}

TEST(FontCellGlyph, PlacementSurvivesRastersThatLie) {
  font::GlyphRaster r = solid_raster(4, 4, 0, 0, 4);
  r.height = std::uint64_t{1} << 62;  // more rows than bytes
  EXPECT_FALSE(any_ink(font::place_in_cells(r, {12, -4}, 1, 4)));
  r = solid_raster(4, 4, INT32_MIN, INT32_MAX, -1e30f);
  EXPECT_FALSE(any_ink(font::place_in_cells(r, {NAN, INFINITY}, 1, 4)));
  r = solid_raster(4, 4, INT32_MAX, INT32_MIN, 1e30f);
  EXPECT_FALSE(any_ink(font::place_in_cells(r, {12, -4}, 1, 4)));
}
