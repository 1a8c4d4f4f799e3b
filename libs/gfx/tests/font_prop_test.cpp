/*
 * Checks the path a proportional glyph takes from text size to atlas. A float size becomes a small
 * integer key, a raster and line metrics become a phase-shifted and optionally emboldened bitmap,
 * glyph_at caches the result, and build_prop_atlas packs four phases of each request onto shelves.
 * Shaping and packing are tested with hand-made rasters and stub sources whose bytes can be worked
 * out on paper, then with the real face behind sans_id(). That face and the glyph cache live as
 * long as the process, so tests share them and the one that counts rasterisations depends on what
 * ran before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "font_support.hpp"
#include "gfx/font/prop.hpp"

namespace font = gfx::font;
namespace prop = gfx::font::prop;
using font_test::sans_id;

namespace {

// Stores the arguments as given and does not compare w * h with the byte count, so a test can also
// describe a raster whose size and bytes disagree. Coverage is one byte per pixel, row by row; a
// negative ymin puts the bottom below the baseline.
font::GlyphRaster raster(std::uint64_t w, std::uint64_t h, std::vector<std::uint8_t> px,
                         std::int32_t xmin = 0, std::int32_t ymin = 0) {
  font::GlyphRaster r;
  r.width = w;
  r.height = h;
  r.coverage = std::move(px);
  r.xmin = xmin;
  r.ymin = ymin;
  return r;
}

}  // namespace

// The key is the size in eighths, rounded: 1.25 gives 10, and 1.0625 is 8.5 eighths and gives 9.
// size_key raises smaller sizes to 1, hence the 8 for 0.5 and -1, and stops at 64, which is size
// 8. NaN takes the separate value 1.
TEST(FontPropSizeKey, Quantisation) {
  const std::pair<float, std::uint16_t> table[] = {
      {0.5f, 8},   {0.999f, 8}, {1.0f, 8},  {1.25f, 10}, {1.0625f, 9}, {8.0f, 64},
      {20.0f, 64}, {-1.0f, 8},  {2.5f, 20}, {9.0f, 64},  {NAN, 1},     {INFINITY, 64},
  };
  for (auto [size, key] : table) EXPECT_EQ(prop::size_key(size), key) << size;
  // The plain variant has no floor at size 1, so 0.5 stays 4 eighths. Its lower limit is key 1,
  // where both 0.01 and -3 end up.
  EXPECT_EQ(prop::size_key_plain(0.5f), 4);
  EXPECT_EQ(prop::size_key_plain(0.01f), 1);
  EXPECT_EQ(prop::size_key_plain(-3.0f), 1);
  EXPECT_EQ(prop::size_key_plain(100.0f), 64);
}

// Phase p moves the ink right by p quarters of a pixel: out[x] = (px[x] * (4 - p) + px[x - 1] * p)
// / 4, with zeros outside the raster. For {200, 100} and p = 1 that is 600/4 = 150, (300 + 200)/4
// = 125 and 100/4 = 25. The ink may spill one column, so the result is one wider than the raster
// even at phase 0.
TEST(FontPropShape, PhaseShiftsByQuarterPixels) {
  const auto r = raster(2, 1, {200, 100}, 3, 0);
  const auto p0 = prop::shape_glyph(r, {12, -4}, 16, 0, 0);
  ASSERT_EQ(p0.width, 3u);
  ASSERT_EQ(p0.height, 1u);
  EXPECT_EQ(*p0.coverage, (std::vector<std::uint8_t>{200, 100, 0}));  // a last column of zeros
  const auto p2 = prop::shape_glyph(r, {12, -4}, 16, 2, 0);
  EXPECT_EQ(*p2.coverage, (std::vector<std::uint8_t>{100, 150, 50}));  // averaged with the left neighbour
  const auto p1 = prop::shape_glyph(r, {12, -4}, 16, 1, 0);
  EXPECT_EQ(*p1.coverage, (std::vector<std::uint8_t>{150, 125, 25}));
  // xmin passes through unchanged; the fraction of a pixel is in the bytes, not in the offset.
  EXPECT_EQ(p1.x_offset, 3);
}

// y_offset is the glyph's top row, baseline - ymin - height. The baseline is (P + ascent +
// descent) / 2, rounded, which centres the line box: (16 + 12 - 4) / 2 = 12. In the second case it
// is (16 + 20 - 8) / 2 = 14, and 14 - 0 - 1 = 13.
TEST(FontPropShape, VerticalPlacementCentresTheLineBox) {
  // P = 16, ascent 12, descent -4: baseline row 12. A 3-row raster whose
  // bottom is 1 pixel below the baseline starts at row 12 + 1 - 3 = 10.
  const auto g = prop::shape_glyph(raster(1, 3, {1, 2, 3}, 0, -1), {12, -4}, 16, 0, 0);
  EXPECT_EQ(g.y_offset, 10);
  // A taller line box than the row still centres: ascent 20, descent -8 in 16
  // pixels puts the baseline at round(14) = 14.
  EXPECT_EQ(prop::shape_glyph(raster(1, 1, {1}), {20, -8}, 16, 0, 0).y_offset, 13);
}

// Each bold pass spreads the ink one pixel to the right and adds a column: 3 + 1 for the phase + 2
// passes = 6, and the 255 in column 1 ends up covering columns 1 to 3.
TEST(FontPropShape, BoldWidens) {
  const auto g = prop::shape_glyph(raster(3, 1, {0, 255, 0}), {12, -4}, 16, 0, 2);
  ASSERT_EQ(g.width, 6u);
  EXPECT_EQ(*g.coverage, (std::vector<std::uint8_t>{0, 255, 255, 255, 0, 0}));
  const auto empty = prop::shape_glyph(raster(0, 0, {}), {12, -4}, 16, 0, 2);
  EXPECT_EQ(empty.height, 0u);
}

TEST(FontPropGlyph, BlanksAreEmpty) {
  ASSERT_NE(sans_id(), 0);
  for (char32_t c : {U' ', U'\t', char32_t{0x85}, char32_t{0x7F}}) {
    const auto g = prop::glyph_at(c, sans_id(), 4, 0, 0, 0, 1.0f);
    EXPECT_EQ(g.width, 0u);
    EXPECT_EQ(g.height, 0u);
    // A blank has a null coverage pointer, not an empty vector, so it has to be tested before it
    // is dereferenced.
    EXPECT_FALSE(g.coverage);
  }
}

TEST(FontPropGlyph, RealGlyphSitsInTheRow) {
  ASSERT_NE(sans_id(), 0);
  const auto h = prop::glyph_at(U'H', sans_id(), 4, 0, 0, 0, 1.0f);
  ASSERT_GT(h.width, 1u);
  ASSERT_GT(h.height, 6u);
  EXPECT_GE(h.y_offset, 0);
  // The row is 16 pixels high at zoom 4. The height is unsigned and y_offset may be negative, so
  // the cast keeps the sum signed; without it a negative offset would wrap to a huge number.
  EXPECT_LE(h.y_offset + static_cast<std::int64_t>(h.height), 16);
  // A glyph below the baseline reaches lower than "H".
  const auto p = prop::glyph_at(U'p', sans_id(), 4, 0, 0, 0, 1.0f);
  EXPECT_GT(p.y_offset + static_cast<std::int64_t>(p.height),
            h.y_offset + static_cast<std::int64_t>(h.height));
  // Twice the size, about twice the height.
  const auto h2 = prop::glyph_at(U'H', sans_id(), 4, 0, 0, 0, 2.0f);
  EXPECT_NEAR(static_cast<double>(h2.height), 2.0 * h.height, 2.0);
  // Phase 0 ends in an empty column.
  for (std::uint64_t y = 0; y < h.height; ++y) EXPECT_EQ((*h.coverage)[y * h.width + h.width - 1], 0);
}

TEST(FontPropGlyph, BoldPassesFollowSizeAndZoom) {
  ASSERT_NE(sans_id(), 0);
  // Both widths contain the phase column, so it cancels and the difference is the number of bold
  // passes. The subtraction is unsigned: a bold glyph narrower than the regular one would wrap and
  // fail the check.
  const auto at = [](std::uint32_t s, std::uint8_t bold, float size) {
    return prop::glyph_at(U'l', sans_id(), s, bold, 0, 0, size).width;
  };
  EXPECT_EQ(at(1, 1, 1.0f) - at(1, 0, 1.0f), 1u);  // at least one pass
  EXPECT_EQ(at(8, 1, 1.5f) - at(8, 0, 1.5f), 3u);  // round(1.5 x 2)
}

TEST(FontPropGlyph, RasterisedOncePerSizeForAllPhasesAndThreads) {
  ASSERT_NE(sans_id(), 0);
  // Four threads ask for four phases in two styles, 32 requests, yet the counter may rise by one
  // only: phases and styles share one raster, and threads that ask at once must not each make
  // their own. This needs a glyph, zoom and size that nothing earlier in the process has
  // rasterised.
  const std::uint64_t before = font::rasterizations();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (std::uint32_t phase = 0; phase < 4; ++phase) {
        (void)prop::glyph_at(U'g', sans_id(), 5, 0, 0, phase, 1.5f);
        (void)prop::glyph_at(U'g', sans_id(), 5, 1, 1, phase, 1.5f);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(font::rasterizations() - before, 1u);
  const auto a = prop::glyph_at(U'g', sans_id(), 5, 0, 0, 2, 1.5f);
  // Comparing the coverage pointers proves one shared buffer. The check after it compares bytes,
  // because rasterize_prop_glyph works without the cache; its last key field, 12, is 1.5 in
  // eighths.
  EXPECT_EQ(prop::glyph_at(U'g', sans_id(), 5, 0, 0, 2, 1.5f).coverage, a.coverage);  // cached: shared bytes
  EXPECT_EQ(*prop::rasterize_prop_glyph({U'g', sans_id(), 5, 0, 0, 2, 12}).coverage, *a.coverage);
}

TEST(FontPropAtlas, ShelvesWithStubGlyphs) {
  // One request, four phases: widths 20, heights 5, 7, 6, 3.
  const std::uint64_t heights[] = {5, 7, 6, 3};
  // Each phase is filled with its own value, 10 + phase, so a bitmap copied to the wrong place
  // shows up in the pixel checks.
  auto source = [&](const prop::PropGlyphKey& k) {
    prop::PropGlyph g;
    g.width = 20;
    g.height = heights[k.phase];
    g.x_offset = static_cast<std::int32_t>(k.phase);
    g.y_offset = -1;
    g.coverage = std::make_shared<const std::vector<std::uint8_t>>(20 * g.height,
                                                                   static_cast<std::uint8_t>(10 + k.phase));
    return g;
  };
  const prop::GlyphRequest req{U'x', 1, 0, 3, 12};
  const auto atlas = prop::build_prop_atlas(std::span(&req, 1), 4, 64, 100, source);
  ASSERT_EQ(atlas.placements.size(), 4u);
  // A free column follows each glyph, giving x = 0, 21 and 42. The fourth would run from 63 to 83,
  // past the width of 64, so it opens a new shelf at 100 + 7 + 1 = 108: the tallest glyph of the
  // first shelf plus a free row.
  const std::uint32_t xs[] = {0, 21, 42, 0};
  const std::uint32_t ys[] = {100, 100, 100, 108};
  for (std::uint32_t phase = 0; phase < 4; ++phase) {
    const auto& p = atlas.placements.at(font::GlyphKey{U'x', 1, 0, 3, 12, phase});
    EXPECT_EQ(p.x, xs[phase]);
    EXPECT_EQ(p.y, ys[phase]);
    EXPECT_EQ(p.width, 20u);
    EXPECT_EQ(p.height, heights[phase]);
    EXPECT_EQ(p.x_offset, static_cast<std::int32_t>(phase));
    EXPECT_EQ(p.y_offset, -1);
    // Placements count rows from the given top, 100, while the coverage buffer starts at the
    // atlas's own first row, so the top is subtracted. The two checks read the first and the last
    // pixel of the glyph.
    EXPECT_EQ(atlas.coverage[(p.y - 100) * 64 + p.x], 10 + phase);
    EXPECT_EQ(atlas.coverage[(p.y - 100 + p.height - 1) * 64 + p.x + 19], 10 + phase);
  }
  EXPECT_EQ(atlas.height, 8u + 3u + 1u);
  EXPECT_EQ(atlas.coverage.size(), 64u * 12u);
  EXPECT_EQ(atlas.coverage[20], 0);       // the column between glyphs
  EXPECT_EQ(atlas.coverage[7 * 64], 0);   // the row between shelves
  EXPECT_EQ(atlas.coverage[11 * 64], 0);  // the row after the last shelf
}

TEST(FontPropAtlas, TooWideAndEmptyGlyphsAreLeftOut) {
  auto source = [](const prop::PropGlyphKey& k) {
    prop::PropGlyph g;
    if (k.character == U' ') return g;
    // A glyph exactly as wide as the atlas already counts as too wide.
    g.width = k.character == U'W' ? 64 : 10;
    g.height = 4;
    g.coverage = std::make_shared<const std::vector<std::uint8_t>>(g.width * g.height, 1);
    return g;
  };
  const std::vector<prop::GlyphRequest> reqs = {{U' ', 0, 0, 1, 8}, {U'W', 0, 0, 1, 8}, {U'i', 0, 0, 1, 8}};
  const auto atlas = prop::build_prop_atlas(reqs, 4, 64, 0, source);
  EXPECT_EQ(atlas.placements.size(), 4u);  // only the four phases of 'i'
  EXPECT_FALSE(atlas.placements.contains(font::GlyphKey{U'W', 0, 0, 1, 8, 0}));
  // The too-wide glyph started new shelves before it was refused.
  EXPECT_EQ(atlas.placements.at(font::GlyphKey{U'i', 0, 0, 1, 8, 0}).y, 4u);
  EXPECT_EQ(prop::build_prop_atlas({}, 4, 64, 0, source).height, 0u);
}

TEST(FontPropAtlas, RealGlyphsMatchTheCache) {
  ASSERT_NE(sans_id(), 0);
  const std::vector<prop::GlyphRequest> reqs = {
      {U'A', 0, 0, sans_id(), 8}, {U'b', 1, 0, sans_id(), 20}, {U' ', 0, 0, sans_id(), 8}};
  const auto atlas = prop::build_prop_atlas(reqs, 4, 256, 192);
  // Two visible glyphs in four phases make eight; the space gets no placement.
  EXPECT_EQ(atlas.placements.size(), 8u);
  for (std::uint32_t phase = 0; phase < 4; ++phase) {
    const auto& p = atlas.placements.at(font::GlyphKey{U'b', 1, 0, sans_id(), 20, phase});
    // The request's size key 20 is size 2.5 here, since 2.5 x 8 = 20; the two must agree for the
    // bytes to match.
    const auto g = prop::glyph_at(U'b', sans_id(), 4, 1, 0, phase, 2.5f);
    ASSERT_EQ(p.width, g.width);
    ASSERT_EQ(p.height, g.height);
    EXPECT_GE(p.y, 192u);
    for (std::uint32_t y = 0; y < p.height; ++y) {
      for (std::uint32_t x = 0; x < p.width; ++x) {
        ASSERT_EQ(atlas.coverage[(p.y - 192 + y) * 256 + p.x + x], (*g.coverage)[y * g.width + x]);
      }
    }
  }
}

TEST(FontPropShape, RastersThatLieGiveTheEmptyGlyph) {
  auto r = raster(4, 4, std::vector<std::uint8_t>(16, 9));
  // 4 x 2^62 is 2^64, which wraps to 0 in 64 bits, so comparing width * height with the 16 bytes
  // present would not notice the false height.
  r.height = std::uint64_t{1} << 62;
  EXPECT_EQ(prop::shape_glyph(r, {12, -4}, 16, 0, 1).width, 0u);
  // Here 0 x 1000 does match the empty byte vector, and the result must still be the empty glyph.
  r = raster(0, 1000, {});
  EXPECT_EQ(prop::shape_glyph(r, {12, -4}, 16, 0, 1).width, 0u);
  // Extreme offsets must be clamped, not wrapped: from a baseline of 0, 0 - INT32_MAX - 2 is one
  // below INT32_MIN.
  const auto g = prop::shape_glyph(raster(2, 2, {1, 2, 3, 4}, INT32_MIN, INT32_MAX), {NAN, NAN}, 16, 7, 0);
  EXPECT_EQ(g.width, 3u);  // phase 7 acts as 3
  EXPECT_EQ(g.y_offset, INT32_MIN);
}

TEST(FontPropGlyph, ThreadsRasteriseOneFaceAtOnce) {
  // Uncached rasterisation of the same face on eight threads gives exactly
  // the bytes of one thread alone.
  ASSERT_NE(sans_id(), 0);
  const auto ascii = font::ascii_set();
  std::vector<std::vector<std::uint8_t>> want;
  for (char32_t c : ascii) {
    const auto g = prop::rasterize_prop_glyph({c, sans_id(), 6, 0, 0, 1, 11});
    want.push_back(g.coverage ? *g.coverage : std::vector<std::uint8_t>{});
  }
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so the counters need no lock. They are read after the
  // joins.
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < ascii.size(); ++i) {
          // Thread t starts 11 characters further on than thread t - 1, so the threads work on
          // different glyphs of the face at the same time. The expected bytes are only read from
          // here on.
          const auto g =
              prop::rasterize_prop_glyph({ascii[(i + t * 11) % ascii.size()], sans_id(), 6, 0, 0, 1, 11});
          const auto& w = want[(i + t * 11) % ascii.size()];
          if ((g.coverage ? *g.coverage : std::vector<std::uint8_t>{}) != w) ++mismatches[t];
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}
