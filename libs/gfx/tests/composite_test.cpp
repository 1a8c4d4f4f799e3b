// CPU compositing on small canvases with exact expected bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "composite_support.hpp"
#include "gfx/image/composite.hpp"
#include "test_support/nan.hpp"

namespace {

namespace draw = gfx::image::draw;
using composite_test::Canvas;
using composite_test::CanvasTest;
using gfx::Bitmap;
using gfx::Color;
using gfx::Rect;
using gfx::raster::SpanTable;

const Rect kAll{0, 0, 1e6f, 1e6f};
const Color kWhite{1, 1, 1, 1};

uint32_t grey(uint32_t v) { return v << 16 | v << 8 | v; }

// Columns of row r whose pixel differs from `background`.
std::vector<uint32_t> touched(const Canvas& c, uint32_t r, uint32_t background) {
  std::vector<uint32_t> cols;
  for (uint32_t x = 0; x < c.width; ++x)
    if (c.at(x, r) != background) cols.push_back(x);
  return cols;
}

std::vector<uint32_t> range(uint32_t a, uint32_t b) {
  std::vector<uint32_t> v;
  for (uint32_t i = a; i < b; ++i) v.push_back(i);
  return v;
}

// A row of `width` pixels, pixel i holding pattern(i + n), after a run of n
// pixels from `start` at `c`: as one fill draws it, and as blending each
// pixel alone does.
struct BlendedRows {
  std::vector<uint32_t> run, single;
};
BlendedRows blend_row(const Color& c, uint32_t width, uint32_t start, uint32_t n,
                      uint32_t (*pattern)(uint32_t)) {
  Canvas run(width, 1), single(width, 1);
  for (uint32_t i = 0; i < width; ++i) run.px[i] = single.px[i] = pattern(i + n);
  auto rt = run.target();
  draw::fill_rect(rt, {static_cast<float>(start), 0, static_cast<float>(n), 1}, c, nullptr);
  auto st = single.target();
  for (uint32_t i = start; i < start + n; ++i) draw::blend_pixel(st, static_cast<int32_t>(i), 0, c);
  return {std::move(run.px), std::move(single.px)};
}

TEST_F(CanvasTest, ChannelsTruncateAndBlendClampsAfterMixing) {
  auto t = canvas.target();
  draw::fill_rect(t, {0, 0, 1, 1}, {1.0f, 0.5f, 0.0f, 1.0f}, nullptr);
  EXPECT_EQ(canvas.at(0, 0), 0xFF7F00u);
  draw::fill_rect(t, {1, 0, 1, 1}, {2.0f, kNaN, -1.0f, 7.0f}, nullptr);
  EXPECT_EQ(canvas.at(1, 0), 0xFF0000u);

  // Destination (0x20, 0x40, 0x60) under (0.5, 1.5, -0.2) at a quarter: each
  // channel d/255 × 0.75 + c × 0.25, clamped only then.
  canvas.px[2] = 0xFF204060u;  // a stray top byte is dropped too
  draw::blend_pixel(t, 2, 0, {0.5f, 1.5f, -0.2f, 0.25f});
  EXPECT_EQ(canvas.at(2, 0), 0x378F3Bu);

  // No alpha, negative alpha or NaN alpha: untouched.
  canvas.px[3] = 0x123456u;
  for (float a : {0.0f, -1.0f, kNaN}) draw::blend_pixel(t, 3, 0, {1, 1, 1, a});
  EXPECT_EQ(canvas.at(3, 0), 0x123456u);
  // Outside the band: nothing, and no crash.
  draw::blend_pixel(t, -1, 0, kWhite);
  draw::blend_pixel(t, 32, 0, kWhite);
  draw::blend_pixel(t, 0, 32, kWhite);
}

// Long translucent runs blend several pixels at a time: they must give the
// same bytes as the per-pixel formula for every destination byte.
TEST(CompositeBlend, TablesMatchThePixelFormula) {
  const Color colours[] = {{0.2f, 0.7f, 1.0f, 0.5f},
                           {1.3f, -0.4f, 0.5f, 0.01f},
                           {kNaN, 0.5f, 0.25f, 0.999f},
                           {0.0f, 0.0f, 0.0f, 0.333f},
                           {1.0f, 1.0f, 1.0f, 0.75f}};
  for (const Color& c : colours) {
    Canvas run(256, 1), single(256, 1);
    for (uint32_t i = 0; i < 256; ++i) run.px[i] = single.px[i] = i << 16 | (255 - i) << 8 | (i * 37 & 0xff);
    auto rt = run.target();
    draw::fill_rect(rt, {0, 0, 256, 1}, c, nullptr);
    auto st = single.target();
    for (int32_t i = 0; i < 256; ++i) draw::blend_pixel(st, i, 0, c);
    EXPECT_EQ(run.px, single.px) << fmt::format("{}", c);
  }
}

// Runs blend several pixels at a time, with a padded last group: every run
// length and start, and a frame-sized run over every green and blue pair,
// gives the bytes of blending each pixel alone.
TEST(CompositeBlend, RunsOfEveryLengthMatchThePixelFormula) {
  const Color colours[] = {
      {0.9f, 0.4f, 0.1f, 0.3f},
      {1.3f, -0.4f, kNaN, 0.01f},
      {0.5f, std::numeric_limits<float>::infinity(), 0.25f, 0.999f},
      {1.0f, 1.0f, 1.0f, std::nextafter(1.0f, 0.0f)},
      // Destination bytes 102 and 204 come out otherwise if d / 255 is taken as d × (1 / 255).
      {0.2f, 0.4f, 0.8f, 0.003f}};
  const auto pattern = [](uint32_t i) { return 0xff000000u | (i * 97 & 0xff) << 16 | (i * 41 & 0xffff); };
  // Lengths up to 40 at four starts, and long runs at every start within a
  // cache line (a long run blends its first pixels up to a line apart).
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  for (uint32_t start = 0; start < 4; ++start)
    for (uint32_t n = 1; n <= 40; ++n) runs.emplace_back(start, n);
  for (uint32_t start = 0; start < 16; ++start)
    for (const uint32_t n : {63u, 64u, 65u, 100u}) runs.emplace_back(start, n);
  for (const Color& c : colours) {
    for (const auto& [start, n] : runs) {
      const BlendedRows rows = blend_row(c, 128, start, n, pattern);
      ASSERT_EQ(rows.run, rows.single) << fmt::format("{} start {} length {}", c, start, n);
    }
    Canvas run(512, 512), single(512, 512);
    for (uint32_t i = 0; i < run.px.size(); ++i) run.px[i] = single.px[i] = i ^ 0xa50000u;
    auto rt = run.target();
    draw::fill_rect(rt, {0, 0, 512, 512}, c, nullptr);
    auto st = single.target();
    for (int32_t y = 0; y < 512; ++y)
      for (int32_t x = 0; x < 512; ++x) draw::blend_pixel(st, x, y, c);
    EXPECT_EQ(run.px, single.px) << fmt::format("{}", c);
  }
}

// Opaque runs are stored several pixels a store, the last stores of a long
// run overlapping: every length and start within a cache line writes
// exactly the run's pixels.
TEST(CompositeBlend, OpaqueRunsOfEveryLengthWriteExactlyTheirPixels) {
  const auto pattern = [](uint32_t i) { return 0xff000000u | (i * 97 & 0xff) << 16 | (i * 41 & 0xffff); };
  for (uint32_t start = 0; start < 16; ++start) {
    for (uint32_t n = 1; n <= 140; ++n) {
      const BlendedRows rows = blend_row({0.2f, 0.6f, 1.0f, 1.0f}, 160, start, n, pattern);
      ASSERT_EQ(rows.run, rows.single) << fmt::format("start {} length {}", start, n);
    }
  }
}

// Long runs, and many short ones at one colour, look their bytes up in a
// table of the colour that the thread keeps for later runs: a long run at a
// new colour, shorter runs at a kept colour (with a partial last group at
// every start), a short run at another colour right after, and all of it
// again once more colours than the thread keeps have passed, give the bytes
// of blending each pixel alone, top bytes included, for every destination
// byte of each channel.
TEST(CompositeBlend, LongRunsAndTheRunsAfterThemMatchThePixelFormula) {
  const Color colours[] = {{0.9f, 0.4f, 0.1f, 0.3f},   {1.3f, -0.4f, kNaN, 0.01f},
                           {0.2f, 0.4f, 0.8f, 0.003f}, {1.0f, 1.0f, 1.0f, std::nextafter(1.0f, 0.0f)},
                           {0.5f, 0.5f, 0.5f, 0.5f},   {0.1f, 0.9f, 0.3f, 0.77f}};
  // Every red, green and blue byte against many others, stray top bytes.
  const auto pattern = [](uint32_t i) {
    return (i * 2654435761u & 0xff000000u) | (i & 0xff) << 16 | ((i * 7 + (i >> 8)) & 0xff) << 8 |
           (i * 13 & 0xff);
  };
  const auto check = [&](const Color& c, uint32_t width, uint32_t start, uint32_t n) {
    const BlendedRows rows = blend_row(c, width, start, n, pattern);
    return rows.run == rows.single;
  };
  for (size_t step = 0; step < 2 * std::size(colours); ++step) {
    const size_t k = step % std::size(colours);
    const Color& c = colours[k];
    EXPECT_TRUE(check(c, 4200, 3, 4100)) << fmt::format("{} long", c);
    for (uint32_t start = 0; start < 16; ++start)
      for (const uint32_t n : {64u, 65u, 79u, 200u, 1023u})
        ASSERT_TRUE(check(c, 1100, start, n)) << fmt::format("{} start {} length {}", c, start, n);
    const Color& other = colours[(k + 1) % std::size(colours)];
    EXPECT_TRUE(check(other, 300, 1, 250)) << fmt::format("{} after {}", other, c);
  }
}

// Translucent rounded fills take the blend at the colour's alpha from tables
// the thread keeps across calls: more colours than it keeps, in turn, give
// the bytes of a thread that starts without any.
TEST(CompositeBlend, TablesKeptAcrossCallsMatchAFreshThread) {
  const auto draw_all = [](std::vector<Canvas>& out) {
    for (int round = 0; round < 2; ++round) {
      for (size_t i = 0; i < out.size(); ++i) {
        auto t = out[i].target();
        const float v = static_cast<float>(i) / 20.0f;
        draw::fill_rounded_rect(t, {1.5f, 1.5f, 28, 20}, 4, kAll, {v, 1 - v, 0.5f, 0.2f + v / 2}, nullptr);
      }
    }
  };
  std::vector<Canvas> kept(20, Canvas(32, 24, 0x406080u));
  draw_all(kept);
  for (size_t i = 0; i < kept.size(); ++i) {
    std::vector<Canvas> fresh(i + 1, Canvas(32, 24, 0x406080u));
    std::thread([&] {
      auto t = fresh[i].target();
      const float v = static_cast<float>(i) / 20.0f;
      for (int round = 0; round < 2; ++round)
        draw::fill_rounded_rect(t, {1.5f, 1.5f, 28, 20}, 4, kAll, {v, 1 - v, 0.5f, 0.2f + v / 2}, nullptr);
    }).join();
    EXPECT_EQ(kept[i].px, fresh[i].px) << i;
  }
}

TEST_F(CanvasTest, FillRectGoesByPixelCentres) {
  auto t = canvas.target();
  draw::fill_rect(t, {0.6f, 0, 2, 1}, kWhite, nullptr);
  EXPECT_EQ(touched(canvas, 0, 0), (std::vector<uint32_t>{1, 2}));
  // Rows by centre without a mask: (0, 10.7, 5, 2) covers rows 11 and 12.
  draw::fill_rect(t, {0, 10.7f, 5, 2}, kWhite, nullptr);
  EXPECT_EQ(touched(canvas, 10, 0), std::vector<uint32_t>{});
  EXPECT_EQ(touched(canvas, 11, 0), range(0, 5));
  EXPECT_EQ(touched(canvas, 12, 0), range(0, 5));
  // NaN and huge rectangles stay inside the canvas.
  draw::fill_rect(t, {kNaN, kNaN, 5, 5}, kWhite, nullptr);
  draw::fill_rect(t, {-1e30f, 20, 1e31f, 1}, kWhite, nullptr);
  EXPECT_EQ(touched(canvas, 20, 0), range(0, 32));
}

TEST_F(CanvasTest, MaskSpansAdmitColumnsByCentre) {
  SpanTable mask{9, {{}, {{10.0f, 20.0f}}, {{10.6f, 20.4f}}, {{10.0f, 20.0f}}, {{1.0f, 3.0f}, {5.0f, 6.0f}}}};
  auto t = canvas.target();
  draw::fill_rect(t, {0, 9, 32, 5}, kWhite, &mask);
  EXPECT_EQ(touched(canvas, 9, 0), std::vector<uint32_t>{});  // empty entry
  EXPECT_EQ(touched(canvas, 10, 0), range(10, 20));
  EXPECT_EQ(touched(canvas, 11, 0), range(11, 20));
  EXPECT_EQ(touched(canvas, 13, 0), (std::vector<uint32_t>{1, 2, 5}));
  EXPECT_EQ(touched(canvas, 14, 0), std::vector<uint32_t>{});  // past the table

  // With a mask, rows go by overlap: (0, 10.7, 5, 2) touches rows 10 to 12.
  Canvas other(32, 32);
  SpanTable open{0, std::vector<std::vector<gfx::raster::Span>>(32, {{0.0f, 32.0f}})};
  auto o = other.target();
  draw::fill_rect(o, {0, 10.7f, 5, 2}, kWhite, &open);
  for (uint32_t r : {10u, 11u, 12u}) EXPECT_EQ(touched(other, r, 0), range(0, 5)) << r;
  EXPECT_EQ(touched(other, 13, 0), std::vector<uint32_t>{});
  EXPECT_TRUE(mask.contains(10.0f, 10.9f));
  EXPECT_FALSE(mask.contains(10.0f, 11.0f));
}

TEST_F(CanvasTest, BandsWriteOnlyTheirOwnRows) {
  // Rows 4..7 of the canvas as a band; everything outside stays 1.
  std::fill(canvas.px.begin(), canvas.px.end(), 1u);
  auto band = canvas.band(4, 8);
  const Color c{0.5f, 0.5f, 0.5f, 0.5f};
  draw::fill_rect(band, {0, 0, 32, 32}, kWhite, nullptr);
  draw::fill_rounded_rect(band, {0, 0, 32, 32}, 4, kAll, c, nullptr);
  draw::stroke_rounded_rect(band, {2, 2, 20, 20}, 4, 2, kAll, c, nullptr);
  draw::draw_shadow(band, {2, 2, 20, 20}, 4, 3, 1, 1, kAll, c, nullptr);
  draw::stroke_rect(band, {0, 0, 32, 32}, kAll, c, nullptr);
  const std::vector<uint8_t> cov(32 * 32, 200);
  draw::blit_coverage(band, 0, 0, cov, 32, 32, kAll, c, nullptr);
  const Bitmap img = Bitmap::rgba(1, 1, {9, 9, 9, 255}).value();
  draw::draw_image(band, {0, 0, 32, 32}, img, 1, kAll, nullptr);
  for (uint32_t r = 0; r < 32; ++r) {
    for (uint32_t x = 0; x < 32; ++x) {
      if (r >= 4 && r < 8) {
        EXPECT_EQ(canvas.at(x, r), 0x090909u);
      } else {
        ASSERT_EQ(canvas.at(x, r), 1u) << x << "," << r;
      }
    }
  }
}

TEST_F(CanvasTest, RoundedFillClampsTheRadiusAndAntialiasesInside) {
  // Radius 40 on 20 × 10 is a capsule of radius 5.
  auto t = canvas.target();
  draw::fill_rounded_rect(t, {2, 2, 20, 10}, 40, kAll, kWhite, nullptr);
  Canvas five(32, 32);
  auto f = five.target();
  draw::fill_rounded_rect(f, {2, 2, 20, 10}, 5, kAll, kWhite, nullptr);
  EXPECT_EQ(canvas.px, five.px);
  EXPECT_EQ(canvas.at(12, 7), 0xFFFFFFu);

  // (10.3, 20, 5, 5) radius 1: in its third row column 10 (centre 10.5) has
  // coverage 0.7, column 9 is never touched.
  std::fill(canvas.px.begin(), canvas.px.end(), 0x123456u);
  draw::fill_rounded_rect(t, {10.3f, 20, 5, 5}, 1, kAll, kWhite, nullptr);
  EXPECT_EQ(canvas.at(9, 22), 0x123456u);
  EXPECT_EQ(canvas.at(10, 22), 0xB7C2CCu);  // 0.3 of the old pixel, 0.7 white
  EXPECT_EQ(canvas.at(11, 22), 0xFFFFFFu);

  // Half alpha writes no solid pixel; full alpha stores the interior.
  std::fill(canvas.px.begin(), canvas.px.end(), 0u);
  draw::fill_rounded_rect(t, {0, 0, 10, 10}, 2, kAll, {1, 1, 1, 0.5f}, nullptr);
  EXPECT_EQ(canvas.at(5, 5), grey(127));
  for (uint32_t p : canvas.px) EXPECT_NE(p, 0xFFFFFFu);

  // Negative or NaN sizes draw nothing.
  std::fill(canvas.px.begin(), canvas.px.end(), 0u);
  draw::fill_rounded_rect(t, {5, 5, -3, 4}, 1, kAll, kWhite, nullptr);
  draw::stroke_rounded_rect(t, {5, 5, 4, kNaN}, 1, 1, kAll, kWhite, nullptr);
  draw::draw_shadow(t, {5, 5, -1, 4}, 1, 2, 0, 0, kAll, kWhite, nullptr);
  EXPECT_EQ(canvas.px, std::vector<uint32_t>(32 * 32, 0u));
}

TEST_F(CanvasTest, RoundedFillHonoursClipAndMask) {
  auto t = canvas.target();
  SpanTable mask{0, std::vector<std::vector<gfx::raster::Span>>(32, {{4.0f, 8.0f}})};
  draw::fill_rounded_rect(t, {0, 0, 32, 32}, 0, {0, 0, 32, 3}, kWhite, &mask);
  for (uint32_t r = 0; r < 32; ++r) EXPECT_EQ(touched(canvas, r, 0), r < 3 ? range(4, 8) : range(0, 0)) << r;
}

// Rounded fills and shadows draw the inside of each row as one run, rounded
// outlines skip it: the same bytes as pixel by pixel, which a mask of
// one-pixel spans forces.
TEST(CompositeShapes, RowInsidesMatchPixelByPixel) {
  const uint32_t n = 64;
  const SpanTable single = [&] {
    SpanTable m{0, std::vector<std::vector<gfx::raster::Span>>(n)};
    for (auto& row : m.rows)
      for (uint32_t c = 0; c < n; ++c) row.push_back({static_cast<float>(c), static_cast<float>(c + 1)});
    return m;
  }();
  struct Shape {
    Rect rect;
    // blur in (−2, 0): a rounded fill; −2 and below: an outline −blur pixels
    // wide; 0 and above: a shadow.
    float radius, blur;
    Color color;
  };
  const Color opaque{0.9f, 0.4f, 0.1f, 1}, translucent{0.2f, 0.7f, 1, 0.37f}, faint{1, 1, 1, 0.04f};
  const Shape shapes[] = {
      {{3.3f, 4.6f, 40.2f, 21.7f}, 6, -1, opaque},
      {{3.3f, 4.6f, 40.2f, 21.7f}, 6, -1, translucent},
      {{10, 10, 30, 30}, 0, -1, translucent},
      {{10.5f, 2.25f, 0.8f, 50}, 3, -1, opaque},
      {{-5, -7, 80, 90}, 100, -1, faint},
      {{20, 20, 12, 12}, 6, -1, translucent},
      {{8.2f, 12.9f, 30, 10}, 4, 3.5f, translucent},
      {{8.2f, 12.9f, 30, 10}, 0, 0, opaque},
      {{30, 30, 2, 2}, 1, 9, {0, 0, 0, 0.8f}},
      {{-20, 5, 50, 20}, 2, 1.2f, faint},
      {{3.3f, 4.6f, 40.2f, 21.7f}, 6, -2, opaque},
      {{10, 10, 30, 30}, 0, -3.5f, translucent},
      {{20.5f, 20.5f, 4, 3}, 8, -2.8f, opaque},
      {{-5, -7, 80, 90}, 100, -2.1f, faint},
      {{8.2f, 12.9f, 30, 10}, 4, -9, translucent},
  };
  const Rect clips[] = {{0, 0, 64, 64}, {11.6f, 7.2f, 23.5f, 40.1f}};
  for (const Shape& sh : shapes) {
    for (const Rect& clip : clips) {
      Canvas runs(n, n), pixels(n, n);
      for (size_t i = 0; i < runs.px.size(); ++i)
        runs.px[i] = pixels.px[i] = static_cast<uint32_t>(i * 2654435761u) & 0xffffff;
      auto a = runs.target(), b = pixels.target();
      if (sh.blur <= -2) {
        draw::stroke_rounded_rect(a, sh.rect, sh.radius, -sh.blur, clip, sh.color, nullptr);
        draw::stroke_rounded_rect(b, sh.rect, sh.radius, -sh.blur, clip, sh.color, &single);
      } else if (sh.blur < 0) {
        draw::fill_rounded_rect(a, sh.rect, sh.radius, clip, sh.color, nullptr);
        draw::fill_rounded_rect(b, sh.rect, sh.radius, clip, sh.color, &single);
      } else {
        draw::draw_shadow(a, sh.rect, sh.radius, sh.blur, 1.5f, -0.5f, clip, sh.color, nullptr);
        draw::draw_shadow(b, sh.rect, sh.radius, sh.blur, 1.5f, -0.5f, clip, sh.color, &single);
      }
      EXPECT_EQ(runs.px, pixels.px) << "shape at " << sh.rect.x << ", " << sh.rect.y << " blur " << sh.blur
                                    << " clip " << clip.x;
    }
  }
}

TEST_F(CanvasTest, StrokeRoundedRectIsACentredRing) {
  auto t = canvas.target();
  // Width 1.4 on the left edge x = 10: centres 9.5 and 10.5 lie 0.5 from
  // it, coverage (0.7 + 0.5) − 0.5; 8.5 and 11.5 are beyond the ramp.
  draw::stroke_rounded_rect(t, {10, 6, 16, 20}, 4, 1.4f, kAll, kWhite, nullptr);
  const std::vector<uint32_t> row = canvas.row(16);
  EXPECT_EQ(row[8], 0u);
  EXPECT_EQ(row[9], grey(178));
  EXPECT_EQ(row[10], grey(178));
  EXPECT_EQ(row[11], 0u);
  EXPECT_EQ(row[20], 0u);
  EXPECT_EQ(row[25], grey(178));  // right edge x = 26, mirrored
  EXPECT_EQ(row[26], grey(178));
}

TEST_F(CanvasTest, ShadowWithoutBlurReachesOnePointEightPixels) {
  auto t = canvas.target();
  // σ = 0.6: bounds 8.2..15.8 around the moved rectangle (10, 10, 4, 4).
  draw::draw_shadow(t, {8, 9, 4, 4}, 0, 0, 2, 1, kAll, kWhite, nullptr);
  EXPECT_EQ(touched(canvas, 12, 0), range(8, 16));
  EXPECT_EQ(canvas.at(12, 12), 0xFFFFFFu);
  // Centre 8.5 lies 1.5 outside: exp(−2.25 / 0.72) of white.
  EXPECT_EQ(canvas.at(8, 12), grey(11));
  EXPECT_EQ(canvas.at(9, 12), grey(180));  // 0.5 outside: exp(−0.25 / 0.72)
}

TEST_F(CanvasTest, StrokeRectPaintsCornersTwice) {
  auto t = canvas.target();
  draw::stroke_rect(t, {0, 0, 10, 10}, kAll, {0.3f, 0.3f, 0.3f, 0.5f}, nullptr);
  for (uint32_t r = 0; r < 11; ++r) {
    for (uint32_t c = 0; c < 11; ++c) {
      const bool corner = (c == 0 || c == 9) && (r == 0 || r == 9);
      const bool edge = (c == 0 || c == 9 || r == 0 || r == 9) && c < 10 && r < 10;
      EXPECT_EQ(canvas.at(c, r), corner ? grey(57) : edge ? grey(38) : 0u) << c << "," << r;
    }
  }
  // The clip cuts every band.
  Canvas clipped(32, 32);
  auto ct = clipped.target();
  draw::stroke_rect(ct, {0, 0, 10, 10}, {0, 0, 5, 5}, kWhite, nullptr);
  EXPECT_EQ(touched(clipped, 0, 0), range(0, 5));
  EXPECT_EQ(touched(clipped, 4, 0), (std::vector<uint32_t>{0}));
  EXPECT_EQ(touched(clipped, 9, 0), std::vector<uint32_t>{});
}

Bitmap ramp(std::vector<uint8_t> reds, bool opaque = true, bool nearest = false) {
  std::vector<uint8_t> px;
  for (uint8_t r : reds) px.insert(px.end(), {r, 0, 0, static_cast<uint8_t>(opaque ? 255 : 128)});
  const auto w = static_cast<uint32_t>(reds.size());
  return Bitmap::rgba(w, 1, std::move(px), {.nearest = nearest}).value();
}

std::vector<uint32_t> reds(const Canvas& c, uint32_t r, uint32_t c0, uint32_t c1) {
  std::vector<uint32_t> v;
  for (uint32_t x = c0; x < c1; ++x) v.push_back(c.at(x, r) >> 16);
  return v;
}

TEST_F(CanvasTest, ImagesCopyAtTheirSizeAndFilterWhenScaled) {
  auto t = canvas.target();
  const Bitmap img = ramp({0, 100, 200, 40});
  draw::draw_image(t, {3, 0, 4, 1}, img, 1, kAll, nullptr);
  EXPECT_EQ(reds(canvas, 0, 3, 7), (std::vector<uint32_t>{0, 100, 200, 40}));
  // Twice as wide: dx = 32768, start −16384.
  draw::draw_image(t, {0, 1, 8, 1}, img, 1, kAll, nullptr);
  EXPECT_EQ(reds(canvas, 1, 0, 8), (std::vector<uint32_t>{0, 25, 75, 125, 175, 160, 80, 40}));
  // Flagged nearest: texel by texel even when scaled.
  draw::draw_image(t, {0, 2, 8, 1}, ramp({0, 100, 200, 40}, true, true), 1, kAll, nullptr);
  EXPECT_EQ(reds(canvas, 2, 0, 8), (std::vector<uint32_t>{0, 0, 100, 100, 200, 200, 40, 40}));
  // Clipped on the left: the texels of the other columns stay put.
  draw::draw_image(t, {0, 3, 8, 1}, img, 1, {3, 0, 10, 10}, nullptr);
  EXPECT_EQ(reds(canvas, 3, 0, 8), (std::vector<uint32_t>{0, 0, 0, 125, 175, 160, 80, 40}));
  // A 100-texel-wide image drawn 100 pixels wide is copied texel for texel.
  std::vector<uint8_t> wide(100);
  for (uint32_t i = 0; i < 100; ++i) wide[i] = static_cast<uint8_t>(i * 2 + 1);
  Canvas big(100, 1);
  auto bt = big.target();
  draw::draw_image(bt, {0, 0, 100, 1}, ramp(wide), 1, kAll, nullptr);
  EXPECT_EQ(reds(big, 0, 0, 100), std::vector<uint32_t>(wide.begin(), wide.end()));
}

// Copied at its own size, every pixel is its texel's R, G and B, whatever
// the width (the copy goes several pixels a step, the rest one by one), the
// first column and the clip.
TEST(CompositeImages, CopiesAtTheirSizeKeepEveryChannelOfEveryTexel) {
  for (uint32_t w = 1; w <= 40; ++w) {
    std::vector<uint8_t> px(size_t{w} * 4);
    for (uint32_t i = 0; i < w; ++i) {
      px[i * 4] = static_cast<uint8_t>(i * 7 + 1);
      px[i * 4 + 1] = static_cast<uint8_t>(i * 13 + 2);
      px[i * 4 + 2] = static_cast<uint8_t>(255 - i * 5);
      px[i * 4 + 3] = 255;
    }
    const Bitmap img = Bitmap::rgba(w, 1, std::move(px)).value();
    const auto& texels = img.pixels();
    for (uint32_t x = 0; x < 4; ++x) {
      for (uint32_t clip_left : {0u, 3u}) {
        Canvas c(w + 4, 1);
        auto t = c.target();
        const Rect clip{static_cast<float>(clip_left), 0, 1e6f, 1e6f};
        draw::draw_image(t, {static_cast<float>(x), 0, static_cast<float>(w), 1}, img, 1, clip, nullptr);
        for (uint32_t i = 0; i < w; ++i) {
          const uint32_t col = x + i;
          const uint32_t want = col < clip_left ? 0u
                                                : uint32_t{texels[i * 4]} << 16 |
                                                      uint32_t{texels[i * 4 + 1]} << 8 | texels[i * 4 + 2];
          ASSERT_EQ(c.at(col, 0), want)
              << "width " << w << ", at " << x << ", clip " << clip_left << ", texel " << i;
        }
      }
    }
  }
}

TEST_F(CanvasTest, TranslucentImagesBlend) {
  auto t = canvas.target();
  std::fill(canvas.px.begin(), canvas.px.end(), 0x0A0A0Au);
  // Alpha 0 leaves the pixel, 255 stores it, between blends in integers.
  const Bitmap img = Bitmap::rgba(3, 1, {200, 0, 0, 0, 200, 0, 0, 255, 200, 100, 0, 128}).value();
  EXPECT_FALSE(img.opaque());
  draw::draw_image(t, {0, 0, 3, 1}, img, 1, kAll, nullptr);
  EXPECT_EQ(canvas.at(0, 0), 0x0A0A0Au);
  EXPECT_EQ(canvas.at(1, 0), 0xC80000u);
  EXPECT_EQ(canvas.at(2, 0), 0x693704u);  // (128·s + 127·10) / 255
  // Opacity 0.5 blends an opaque texel at alpha 0.5.
  std::fill(canvas.px.begin() + 32, canvas.px.begin() + 64, 0x0B0B0Bu);
  draw::draw_image(t, {0, 1, 3, 1}, img, 0.5f, kAll, nullptr);
  EXPECT_EQ(canvas.at(1, 1), 0x690505u);
  EXPECT_EQ(canvas.at(0, 1), 0x0B0B0Bu);
  // Opacity 0, NaN, or an empty rectangle: nothing.
  draw::draw_image(t, {0, 2, 3, 1}, img, 0, kAll, nullptr);
  draw::draw_image(t, {0, 2, 3, 1}, img, kNaN, kAll, nullptr);
  draw::draw_image(t, {0, 2, 0, 1}, img, 1, kAll, nullptr);
  draw::draw_image(t, {0, 2, 3, 1}, img, 1, {10, 10, 0, 0}, nullptr);
  EXPECT_EQ(touched(canvas, 2, 0x0A0A0Au), std::vector<uint32_t>{});
}

TEST_F(CanvasTest, ImagesUnderAMaskDrawOnlyItsSpans) {
  auto t = canvas.target();
  const Bitmap img = ramp({0, 100, 200, 40});
  SpanTable mask{0, {{{1.0f, 3.0f}}, {{5.6f, 7.0f}}}};
  draw::draw_image(t, {0, 0, 8, 3}, img, 1, kAll, &mask);
  EXPECT_EQ(touched(canvas, 0, 0), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(reds(canvas, 0, 1, 3), (std::vector<uint32_t>{25, 75}));
  EXPECT_EQ(touched(canvas, 1, 0), (std::vector<uint32_t>{6}));
  EXPECT_EQ(touched(canvas, 2, 0), std::vector<uint32_t>{});
  // Below opacity 1 the spans are sampled per pixel.
  Canvas faded(32, 32);
  auto ft = faded.target();
  draw::draw_image(ft, {0, 0, 8, 3}, img, 0.5f, kAll, &mask);
  EXPECT_EQ(touched(faded, 0, 0), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(touched(faded, 1, 0), (std::vector<uint32_t>{6}));
}

TEST_F(CanvasTest, CoverageTintsAndClips) {
  auto t = canvas.target();
  const std::vector<uint8_t> cov{0, 255, 128, 255, 255, 255};
  const Color c{0.3f, 0.0f, 0.9f, 1.0f};
  draw::blit_coverage(t, 2, 1, cov, 3, 2, {0, 0, 4, 32}, c, nullptr);
  EXPECT_EQ(canvas.at(2, 1), 0u);
  EXPECT_EQ(canvas.at(3, 1), 0x4C00E5u);                         // 0.3 → 76, 0.9 → 229
  EXPECT_EQ(touched(canvas, 1, 0), (std::vector<uint32_t>{3}));  // column 4 clipped
  EXPECT_EQ(touched(canvas, 2, 0), (std::vector<uint32_t>{2, 3}));
  // Coverage 128 scales alpha to 128/255.
  draw::blit_coverage(t, 10, 5, cov, 3, 1, kAll, c, nullptr);
  EXPECT_EQ(canvas.at(12, 5), 0x260073u);
  // A short coverage buffer draws the rows it holds and no more.
  draw::blit_coverage(t, 0, 10, std::span<const uint8_t>(cov).first(4), 3, 5, kAll, kWhite, nullptr);
  EXPECT_EQ(touched(canvas, 10, 0), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(touched(canvas, 11, 0), (std::vector<uint32_t>{}));
  // The mask test uses the pixel's row and column.
  SpanTable mask{20, {{{1.0f, 2.0f}}}};
  draw::blit_coverage(t, 0, 20, std::vector<uint8_t>{255, 255, 255}, 3, 1, kAll, kWhite, &mask);
  EXPECT_EQ(touched(canvas, 20, 0), (std::vector<uint32_t>{1}));
}

Bitmap frame(uint8_t y) { return Bitmap::nv12(2, 2, std::vector<uint8_t>(4, y), {128, 128}).value(); }

TEST(CompositeNv12, CacheKeepsTheTwoLatestConversions) {
  const Bitmap a = frame(16), b = frame(235), c = frame(128);
  const uint64_t first = draw::nv12_as_rgba(a).id();
  EXPECT_EQ(draw::nv12_as_rgba(a).id(), first);
  const uint64_t second = draw::nv12_as_rgba(b).id();
  EXPECT_EQ(draw::nv12_as_rgba(a).id(), first);
  draw::nv12_as_rgba(c);
  EXPECT_EQ(draw::nv12_as_rgba(b).id(), second);
  const Bitmap again = draw::nv12_as_rgba(a);  // evicted: converted anew
  EXPECT_NE(again.id(), first);
  EXPECT_EQ(again.version(), 0u);
  EXPECT_EQ(again.pixels()[0], 0u);

  // draw_image converts NV12 on its way.
  Canvas canvas(4, 4, 7);
  auto t = canvas.target();
  draw::draw_image(t, {0, 0, 4, 4}, b, 1, kAll, nullptr);
  EXPECT_EQ(canvas.px, std::vector<uint32_t>(16, 0xFFFFFFu));
}

}  // namespace
