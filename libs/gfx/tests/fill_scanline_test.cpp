// Scanline fill: coverage, rules, runs, masks, and the active-edge list
// against the plain per-line computation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "composite_support.hpp"
#include "gfx/image/composite.hpp"
#include "gfx/num.hpp"
#include "gfx/raster/fill.hpp"
#include "gfx/raster/fill_scan.hpp"

namespace {

using gfx::Rect;
using gfx::Vec2;
using gfx::raster::Contours;

Contours poly(std::vector<std::vector<Vec2>> lines) {
  Contours c;
  for (auto& l : lines) c.add(l);
  return c;
}

Contours square(float x0, float y0, float x1, float y1, bool ccw = false) {
  if (ccw) return poly({{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}});
  return poly({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}});
}

struct CovRun {
  int32_t r, x0, x1, q;
  bool operator==(const CovRun&) const = default;
};

// Sets whether fills take rows two at a time in eight lanes, for a scope.
struct WideRows {
  bool before;
  explicit WideRows(bool on) : before(gfx::raster::detail::use_wide_rows(on)) {}
  ~WideRows() { gfx::raster::detail::use_wide_rows(before); }
  WideRows(const WideRows&) = delete;
  WideRows& operator=(const WideRows&) = delete;
};

std::vector<CovRun> runs(const Contours& c, bool even_odd, Rect clip = {-1000, -1000, 2000, 2000}) {
  std::vector<CovRun> out;
  gfx::raster::detail::coverage_rows(
      c, even_odd ? gfx::raster::FillRule::EvenOdd : gfx::raster::FillRule::NonZero,
      gfx::raster::scan_window(c, clip), [&](int32_t r, int32_t x0, int32_t x1, int q) {
        out.push_back({r, x0, x1, q});
      });
  return out;
}

// The runs blended into the canvas pixel by pixel, each at its coverage.
void blend_runs(composite_test::Canvas& canvas, const std::vector<CovRun>& rs, const gfx::Color& color) {
  auto t = canvas.target();
  for (const CovRun& r : rs)
    for (int32_t x = r.x0; x < r.x1; ++x)
      gfx::image::draw::blend_pixel(t, x, r.r,
                                    color.with_alpha(color.a * (static_cast<float>(r.q) / 255.0f)));
}

// The fill of c into a copy of the canvas, with rows of two edges taken two
// at a time in eight lanes (where the processor has them) or one at a time.
composite_test::Canvas filled(const composite_test::Canvas& canvas, const Contours& c, bool even_odd,
                              Rect clip, const gfx::Color& color, bool wide) {
  const WideRows setting(wide);
  composite_test::Canvas out = canvas;
  auto t = out.target();
  gfx::raster::RgbaTarget target{color, t, nullptr};
  gfx::raster::fill_polygon_rgba(c, even_odd, clip, target);
  return out;
}

TEST(FillTest, CoverageCases) {
  using R = std::vector<CovRun>;
  EXPECT_EQ(runs(square(2, 1, 5, 3), false), (R{{1, 2, 5, 255}, {2, 2, 5, 255}}));
  EXPECT_EQ(runs(square(2.5f, 1, 5, 3), false),
            (R{{1, 2, 3, 128}, {1, 3, 5, 255}, {2, 2, 3, 128}, {2, 3, 5, 255}}));
  EXPECT_EQ(runs(square(2, 1, 5, 1.5f), false), (R{{1, 2, 5, 128}}));
  EXPECT_TRUE(runs(poly({{{0, 0}, {4, 0}, {4, 4}}}), false).empty());
  EXPECT_TRUE(runs(poly({{{0, 0}, {4, 0}, {4, 4}}}), true).empty());
  EXPECT_TRUE(runs(square(2, 1, 5, 3), false, {10, 10, 5, 5}).empty());
  EXPECT_TRUE(runs(square(2, 1, 5, 3), false, {3, 0, 0, 10}).empty());
}

TEST(FillTest, NestedSquaresByRule) {
  auto outer = square(0, 0, 10, 10);
  for (bool ccw : {false, true}) {
    Contours c = outer;
    auto inner = square(3, 3, 6, 6, ccw);
    c.add(inner[0]);
    for (bool eo : {false, true}) {
      bool inner_filled = false;
      for (const CovRun& r : runs(c, eo))
        if (r.r == 4 && r.x0 <= 4 && 4 < r.x1) inner_filled = true;
      EXPECT_EQ(inner_filled, !ccw && !eo) << ccw << eo;
    }
  }
}

TEST(FillTest, ActiveEdgeListMatchesPlainCrossings) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-20, 20);
  for (int trial = 0; trial < 50; ++trial) {
    Contours c;
    for (int l = 0; l < 3; ++l) {
      std::vector<Vec2> pts;
      const int n = 2 + static_cast<int>(rng() % 12);
      for (int i = 0; i < n; ++i) {
        // Integer and half coordinates give vertices on sample lines and ties.
        Vec2 p{std::round(coord(rng) * 2) / 2, std::round(coord(rng) * 2) / 2};
        // And one float off a sample line: edges whose tops differ in the
        // last bits only.
        if (rng() % 3 == 0) p.y = std::nextafter(p.y, rng() % 2 ? 100.0f : -100.0f);
        if (rng() % 40 == 0) p.y = std::nanf("");
        pts.push_back(p);
      }
      if (l == 0) pts.push_back(pts[0]);
      c.add(pts);
    }
    gfx::raster::EdgeScanner scanner(c);
    std::vector<gfx::raster::Crossing> plain;
    for (float s = -21; s < 21; s += 0.125f) {
      gfx::raster::crossings_plain(c, s, plain);
      auto fast = scanner.crossings(s);
      ASSERT_EQ(std::vector<gfx::raster::Crossing>(fast.begin(), fast.end()).size(), plain.size()) << s;
      for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(std::bit_cast<uint32_t>(fast[i].x), std::bit_cast<uint32_t>(plain[i].x));
        EXPECT_EQ(fast[i].winding, plain[i].winding);
      }
    }
  }
}

// The coverage rows computed the plain way: every edge against every sample
// line, every span added to every column it touches, every column quantised.
std::vector<CovRun> plain_runs(const Contours& c, bool even_odd, Rect clip) {
  namespace num = gfx::num;
  std::vector<CovRun> out;
  const auto w = gfx::raster::scan_window(c, clip);
  if (w.empty) return out;
  const int64_t c0 = num::sat_cast<int32_t>(std::floor(w.x_lo));
  const int64_t c1 = num::sat_cast<int32_t>(std::ceil(w.x_hi));
  if (c1 <= c0) return out;
  std::vector<float> row(static_cast<size_t>(c1 - c0));
  std::vector<gfx::raster::Crossing> xs;
  std::vector<gfx::raster::Span> spans;
  for (int64_t r = num::sat_cast<int32_t>(std::floor(w.y_lo)); static_cast<float>(r) < w.y_hi; ++r) {
    std::fill(row.begin(), row.end(), 0.0f);
    bool any = false;
    for (int k = 0; k < 4; ++k) {
      const float s = static_cast<float>(r) + (static_cast<float>(k) + 0.5f) * 0.25f;
      if (!(w.y_lo <= s && s < w.y_hi)) continue;
      gfx::raster::crossings_plain(c, s, xs);
      spans.clear();
      gfx::raster::crossing_spans(
          xs, even_odd ? gfx::raster::FillRule::EvenOdd : gfx::raster::FillRule::NonZero, spans);
      for (const auto& sp : spans) {
        const float a = num::max(sp.x0, w.x_lo), b = num::min(sp.x1, w.x_hi);
        if (!(a < b)) continue;
        any = true;
        const int64_t first = num::sat_cast<int64_t>(std::floor(a));
        const int64_t last = std::max(num::sat_cast<int64_t>(std::ceil(b)) - 1, first);
        for (int64_t i = std::max(first, c0); i <= last && i < c1; ++i) {
          const float fi = static_cast<float>(i);
          row[static_cast<size_t>(i - c0)] +=
              num::clamp(num::min(b, fi + 1) - num::max(a, fi), 0.0f, 1.0f) * 0.25f;
        }
      }
    }
    if (!any) continue;
    int q_run = 0;
    int64_t start = c0;
    for (int64_t i = c0; i <= c1; ++i) {
      const int q = i < c1
                        ? std::clamp(static_cast<int>(std::round(
                                         num::clamp(row[static_cast<size_t>(i - c0)], 0.0f, 1.0f) * 255.0f)),
                                     0, 255)
                        : -1;
      if (q == q_run) continue;
      if (q_run > 0)
        out.push_back({static_cast<int32_t>(r), static_cast<int32_t>(start), static_cast<int32_t>(i), q_run});
      q_run = q, start = i;
    }
  }
  return out;
}

// The fill touches only the end columns of each span; its runs must be the
// plain method's, value for value, on shapes that put many span ends into
// one column, ends on column borders, overlaps under both rules, NaN points,
// and columns near 2^23 and 2^24 where floats stop holding every fraction
// and every integer.
TEST(FillTest, RunsEqualThePlainMethod) {
  std::mt19937 rng(20261214);
  struct Kind {
    const char* name;
    float scale;   // coordinates in [0, scale)
    float grid;    // 0: any float; else snapped to multiples of this
    float offset;  // added to every x
    int lines, points;
    bool round = false;  // points around a circle instead of anywhere
  };
  const Kind kinds[] = {
      {"free", 40, 0, 0, 3, 12},
      {"quarters", 24, 0.25f, 0, 4, 10},
      {"halves", 12, 0.5f, 0, 6, 6},
      {"thin slivers", 60, 0, 0, 20, 4},
      {"many small", 30, 0, 0, 40, 5},
      {"far right", 30, 0, 8388590, 3, 10},
      {"negative", 30, 0, -50, 3, 10},
      {"integers", 20, 1, 0, 5, 8},
      {"beyond 2^24", 40, 0, 16777200, 3, 10},
      {"around 0", 7, 0, -3.5f, 4, 8},
      {"round", 40, 0, 0, 1, 60, true},
      {"round, quarters", 20, 0.25f, 0, 2, 24, true},
      {"round around 0", 5, 0, -2.5f, 1, 16, true},
      {"round far right", 40, 0, 8388590, 1, 40, true},
  };
  for (const Kind& kind : kinds) {
    std::uniform_real_distribution<float> u(0, kind.scale);
    for (int trial = 0; trial < 40; ++trial) {
      Contours c;
      for (int l = 0; l < kind.lines; ++l) {
        std::vector<Vec2> pts;
        const int n = 2 + static_cast<int>(rng() % static_cast<unsigned>(kind.points));
        Vec2 centre{};
        float radius = 0, turn = 1;
        if (kind.round) centre = {u(rng), u(rng)}, radius = u(rng) / 2, turn = rng() % 2 ? 1.0f : -1.0f;
        for (int i = 0; i < n; ++i) {
          const float angle = turn * 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
          Vec2 p = kind.round ? Vec2{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)}
                              : Vec2{u(rng), u(rng)};
          if (kind.grid > 0)
            p = {std::round(p.x / kind.grid) * kind.grid, std::round(p.y / kind.grid) * kind.grid};
          p.x += kind.offset;
          if (rng() % 200 == 0) p.x = std::nanf("");
          pts.push_back(p);
        }
        if (rng() % 4 != 0) pts.push_back(pts[0]);
        c.add(pts);
      }
      Rect clip{-1e9f, -1e9f, 2e9f, 2e9f};
      if (trial % 3 == 1) clip = {kind.offset + u(rng) / 2, u(rng) / 2, u(rng), u(rng)};
      for (bool eo : {false, true}) {
        const auto want = plain_runs(c, eo, clip);
        ASSERT_EQ(runs(c, eo, clip), want) << kind.name << " trial " << trial << " even-odd " << eo;
      }
    }
  }
}

// Rows that two edges alone cross, taken many at a time: edges that cross
// each other inside a row (their order swaps between sample lines), that
// hand over to the next edges inside a row (on one side or both, the next
// starting before or after the last ends, an edge that starts and ends
// between two sample lines), that meet exactly on a sample line (the tie
// goes by their order in the outline), that run the same way (no span by
// the non-zero rule), spans that narrow to a sliver (the row goes the
// general way), corners on sample lines, and windows that start and end
// inside the rows.
TEST(FillTest, TwoEdgeRowsEqualThePlainMethod) {
  struct Case {
    const char* name;
    Contours shape;
  };
  const Case cases[] = {
      {"bow tie", poly({{{0, 0}, {20, 0}, {0, 30}, {20, 30}, {0, 0}}})},
      {"bow tie, other way round", poly({{{0, 0}, {20, 30}, {0, 30}, {20, 0}, {0, 0}}})},
      {"crossing on a sample line", poly({{{0, 0}, {20, 0}, {0, 30.25f}, {20, 30.25f}, {0, 0}}})},
      {"crossing on a sample line, reversed", poly({{{20, 0}, {0, 0}, {20, 30.25f}, {0, 30.25f}, {20, 0}}})},
      {"same way down", poly({{{0, 0}, {20, 30}}, {{20, 0}, {0, 30}}})},
      {"same way, apart", poly({{{0.3f, 1.1f}, {3.7f, 40.6f}}, {{15.2f, 0.4f}, {9.1f, 39.9f}}})},
      {"octagon, corners in the same rows on both sides", poly({{{10, 0.3f},
                                                                 {17.1f, 3.2f},
                                                                 {20.2f, 10.3f},
                                                                 {17.1f, 17.4f},
                                                                 {10, 20.3f},
                                                                 {2.9f, 17.4f},
                                                                 {-0.2f, 10.3f},
                                                                 {2.9f, 3.2f},
                                                                 {10, 0.3f}}})},
      {"next edge starting before the last ends", poly({{{0.5f, 0.2f}, {4.5f, 10.7f}},
                                                        {{20.4f, 10.3f}, {2.5f, 20.7f}},
                                                        {{12.5f, 20.7f}, {12.5f, 0.2f}}})},
      {"next edge starting after the last ends",
       poly(
           {{{0.5f, 0.2f}, {4.5f, 10.3f}}, {{4.4f, 10.7f}, {2.5f, 20.7f}}, {{12.5f, 20.7f}, {12.5f, 0.2f}}})},
      {"an edge between two sample lines",
       poly({{{5, 0.1f}, {6, 4.3f}, {9, 4.33f}, {10, 4.6f}, {10.5f, 9.9f}, {0.2f, 9.9f}, {5, 0.1f}}})},
      {"diamond, corners inside rows",
       poly({{{10, 0.3f}, {20.2f, 15.6f}, {10.4f, 40.4f}, {0.1f, 21.7f}, {10, 0.3f}}})},
      {"steep wedge", poly({{{5.5f, 0.2f}, {5.6f, 60.7f}, {30.1f, 60.7f}, {5.5f, 0.2f}}})},
      {"shallow sliver", poly({{{0.4f, 3.1f}, {70.2f, 5.6f}, {70.2f, 5.9f}, {0.4f, 3.1f}}})},
      {"corners on sample lines", poly({{{10, 0.125f},
                                         {20.3f, 6.375f},
                                         {12.1f, 12.875f},
                                         {18.7f, 20.625f},
                                         {10.4f, 26.125f},
                                         {3.6f, 19.375f},
                                         {5.2f, 13.625f},
                                         {0.2f, 7.875f},
                                         {10, 0.125f}}})},
  };
  const Rect clips[] = {{-100, -100, 200, 200}, {2.3f, 4.6f, 14.2f, 11.7f}, {-3, 0.5f, 12.7f, 27.1f}};
  // Filled into pixels as well, with the rows taken two at a time in eight
  // lanes (where the processor has them) and one at a time, against the
  // plain method's runs blended pixel by pixel.
  using composite_test::Canvas;
  const gfx::Color color = gfx::Color::rgba(0.9f, 0.3f, 0.1f, 0.6f);
  for (const Case& c : cases) {
    for (const Rect& clip : clips) {
      for (bool eo : {false, true}) {
        const auto plain = plain_runs(c.shape, eo, clip);
        ASSERT_EQ(runs(c.shape, eo, clip), plain)
            << c.name << " clip " << clip.x << "," << clip.y << " even-odd " << eo;
        const Canvas background(80, 64, 0x336699);
        Canvas want = background;
        blend_runs(want, plain, color);
        for (bool wide : {true, false})
          ASSERT_EQ(filled(background, c.shape, eo, clip, color, wide).px, want.px)
              << c.name << " clip " << clip.x << "," << clip.y << " even-odd " << eo << " wide " << wide;
      }
    }
  }
}

TEST(FillTest, AccumulateSpan) {
  std::vector<float> row(6, 0);
  gfx::raster::accumulate_span(row, 10, 10.5f, 13.25f, 0.25f);
  EXPECT_EQ(row, (std::vector<float>{0.125f, 0.25f, 0.25f, 0.0625f, 0, 0}));
  gfx::raster::accumulate_span(row, 10, 2, 100, 1);  // clipped to the row
  EXPECT_EQ(row[5], 1);
}

TEST(FillTest, RgbaMatchesBlendPixelAndHonoursMask) {
  using composite_test::Canvas;
  // Translucent and opaque colours; short edge runs and interior runs both
  // shorter and longer than 64 pixels; a sliver whose first end column on
  // the right is the one after the last on the left, in the middle and at
  // the band's right end.
  const gfx::Color colors[] = {gfx::Color::rgba(1, 0, 0, 0.8f), gfx::Color::rgb(0.2f, 0.6f, 1)};
  const Contours shapes[] = {
      square(2.5f, 1, 5, 3), square(0.3f, 0.6f, 117.7f, 5.2f),
      poly({{{-4, 2}, {60, -1}, {130, 6.5f}, {-4, 2}}}),
      poly({{{10.3f, 0.2f}, {11.6f, 0.2f}, {11.9f, 5.8f}, {10.6f, 5.8f}, {10.3f, 0.2f}}}),
      poly({{{118.3f, 0.2f}, {119.6f, 0.2f}, {119.7f, 5.8f}, {118.4f, 5.8f}, {118.3f, 0.2f}}})};
  // A plain background, where edge pixels repeat, and one that changes
  // from pixel to pixel among a few values.
  // (Rows of two edges two at a time in eight lanes, and one at a time.)
  for (bool wide_rows : {true, false}) {
    const WideRows setting(wide_rows);
    for (bool plain : {true, false}) {
      for (const gfx::Color& color : colors) {
        for (const Contours& c : shapes) {
          Canvas got(120, 6, 0x102030), want(120, 6, 0x102030);
          if (!plain)
            for (size_t i = 0; i < got.px.size(); ++i)
              got.px[i] = want.px[i] = 0x102030u + 0x0f0e03u * ((i * 7) % 3);
          auto t = got.target();
          gfx::raster::RgbaTarget target{color, t, nullptr};
          gfx::raster::fill_polygon_rgba(c, false, {0, 0, 120, 6}, target);
          auto wt = want.target();
          for (const CovRun& r : runs(c, false, {0, 0, 120, 6}))
            for (int32_t x = r.x0; x < r.x1; ++x)
              gfx::image::draw::blend_pixel(wt, x, r.r,
                                            color.with_alpha(color.a * (static_cast<float>(r.q) / 255.0f)));
          EXPECT_EQ(got.px, want.px) << "alpha " << color.a << " plain " << plain << " wide " << wide_rows;
        }
      }
    }
  }

  // A mask span (10.5, 20.5) admits columns 11..20 to a run.
  Canvas wide(30, 2, 0);
  auto wt2 = wide.target();
  gfx::raster::SpanTable mask{0, {{{10.5f, 20.5f}}}};
  gfx::raster::RgbaTarget masked{gfx::Color::rgb(1, 1, 1), wt2, &mask};
  gfx::raster::blend_run_rgba(masked, 0, 0, 30, 1);
  gfx::raster::blend_run_rgba(masked, 1, 0, 30, 1);  // no mask row: nothing
  for (uint32_t x = 0; x < 30; ++x) EXPECT_EQ(wide.at(x, 0) != 0, x >= 11 && x <= 20) << x;
  for (uint32_t x = 0; x < 30; ++x) EXPECT_EQ(wide.at(x, 1), 0u);
}

// Whole fills, whose end columns are blended a few coverage bytes at a
// time, give every pixel what blending the fill's runs pixel by pixel gives
// it: round shapes and free polygons of many sizes at odd offsets, some
// reaching past the canvas on any side, drawn whole and in bands of odd
// height, over plain and noisy backgrounds, with the rows of two edges taken
// two at a time in eight lanes (where the processor has them) and one at a
// time.
TEST(FillTest, FillsBlendLikeTheirRuns) {
  using composite_test::Canvas;
  std::mt19937 rng(88);
  std::uniform_real_distribution<float> u(0, 1);
  constexpr uint32_t kW = 61, kH = 47;
  const gfx::Color colors[] = {gfx::Color::rgb(0.2f, 0.5f, 0.9f), gfx::Color::rgba(1, 0.5f, 0.25f, 0.7f),
                               gfx::Color::rgba(0.1f, 0.9f, 0.3f, 0.05f),
                               gfx::Color::rgba(0.5f, 0.5f, 0.5f, 0),
                               gfx::Color::rgba(0.9f, 0.1f, 0.4f, 1.5f)};  // opaque from coverage 2/3 on
  for (int trial = 0; trial < 160; ++trial) {
    Contours c;
    const Vec2 centre{u(rng) * 80 - 10, u(rng) * 66 - 10};
    const float radius = trial % 5 == 0 ? u(rng) * 2 : u(rng) * 40;
    const int n = 3 + static_cast<int>(rng() % 70);
    std::vector<Vec2> pts;
    for (int i = 0; i <= n; ++i) {
      const float angle = 6.2831853f * static_cast<float>(i % n) / static_cast<float>(n);
      const float reach = trial % 3 == 2 ? radius * (0.3f + u(rng)) : radius;  // free polygons
      pts.push_back(i == n ? pts[0]
                           : Vec2{centre.x + reach * std::cos(angle), centre.y + reach * std::sin(angle)});
    }
    c.add(pts);
    const bool even_odd = trial % 2 == 1;
    const gfx::Color& color = colors[(trial / 2) % 5];
    Canvas want(kW, kH, 0x336699);
    if ((trial / 4) % 2 == 1)
      for (uint32_t& p : want.px) p = rng() & 0xffffffu;
    const Canvas background = want;
    blend_runs(want, runs(c, even_odd, {0, 0, kW, kH}), color);
    for (bool wide : {true, false}) {
      ASSERT_EQ(filled(background, c, even_odd, {0, 0, kW, kH}, color, wide).px, want.px)
          << "trial " << trial << " wide " << wide;
      const WideRows setting(wide);
      Canvas banded = background;
      for (uint32_t y = 0; y < kH; y += 7) {
        auto b = banded.band(y, std::min(y + 7, kH));
        gfx::raster::RgbaTarget bt{color, b, nullptr};
        gfx::raster::fill_polygon_rgba(c, even_odd, {0, 0, kW, kH}, bt);
      }
      ASSERT_EQ(banded.px, want.px) << "trial " << trial << " in bands, wide " << wide;
    }
  }
}

// A colour whose alpha is so small that it comes to 0 at low coverages
// leaves those pixels as they are and blends the others (its infinite red
// would turn a pixel blended at alpha 0 black), along rows of two edges and
// rows of many.
TEST(FillTest, CoveragesOfZeroAlphaLeaveThePixels) {
  using composite_test::Canvas;
  const gfx::Color color = gfx::Color::rgba(INFINITY, 0.5f, 0.25f, 1e-44f);
  std::vector<Vec2> round, zigzag;
  for (int i = 0; i <= 40; ++i) {
    const float angle = 6.2831853f * static_cast<float>(i % 40) / 40.0f;
    round.push_back({30.3f + 24.6f * std::cos(angle), 20.2f + 17.1f * std::sin(angle)});
  }
  for (int i = 0; i < 9; ++i) zigzag.push_back({1.3f + 6.7f * static_cast<float>(i), i % 2 ? 38.6f : 2.1f});
  zigzag.push_back({58.2f, 39.4f});
  zigzag.push_back(zigzag[0]);
  for (const auto& pts : {round, zigzag}) {
    Contours c;
    c.add(pts);
    const Canvas background(61, 41, 0x336699);
    Canvas want = background;
    blend_runs(want, runs(c, false, {0, 0, 61, 41}), color);
    for (bool wide : {true, false})
      ASSERT_EQ(filled(background, c, false, {0, 0, 61, 41}, color, wide).px, want.px)
          << pts.size() << " points, wide " << wide;
  }
}

// Runs of every length and coverage, opaque and translucent, partly off the
// band, blend exactly as blend_pixel does pixel by pixel.
TEST(FillTest, RunsBlendLikeBlendPixel) {
  using composite_test::Canvas;
  std::mt19937 rng(5);
  Canvas base(130, 6);
  for (uint32_t& p : base.px) p = rng() & 0xffffffu;
  const gfx::Color colors[] = {gfx::Color::rgba(1, 0.5f, 0.25f, 0.8f), gfx::Color::rgb(0.1f, 0.9f, 0.3f),
                               gfx::Color::rgba(0.7f, 0.2f, 1, 0.05f), gfx::Color::rgba(0.3f, 0.3f, 0.3f, 0)};
  struct Run {
    int32_t row, x0, x1;
  };
  const Run shapes[] = {{1, 3, 4},  {1, 0, 63},    {2, 10, 74}, {2, 100, 200},
                        {3, -5, 9}, {3, -10, 140}, {4, 50, 40}, {5, 7, 8}};
  for (const gfx::Color& color : colors) {
    for (int q : {1, 64, 127, 128, 200, 254, 255}) {
      // A band of rows 1..4 of the canvas: rows 0 and 5 lie outside it.
      Canvas got = base, want = base;
      auto gt = got.band(1, 5);
      auto wt = want.band(1, 5);
      gfx::raster::RgbaTarget target{color, gt, nullptr};
      const float coverage = static_cast<float>(q) / 255.0f;
      for (const Run& r : shapes) {
        gfx::raster::blend_run_rgba(target, r.row, r.x0, r.x1, coverage);
        for (int32_t x = r.x0; x < r.x1; ++x)
          gfx::image::draw::blend_pixel(wt, x, r.row, color.with_alpha(color.a * coverage));
      }
      ASSERT_EQ(got.px, want.px) << "alpha " << color.a << " q " << q;
    }
  }
}

TEST(FillTest, BandsDrawTheirShareOnly) {
  using composite_test::Canvas;
  const auto c = poly({{{3.3f, 0.2f}, {20.7f, 5.1f}, {8.1f, 15.9f}, {3.3f, 0.2f}}});
  Canvas whole(24, 16, 0), banded(24, 16, 0);
  auto t = whole.target();
  gfx::raster::RgbaTarget a{gfx::Color::rgb(0, 1, 0), t, nullptr};
  gfx::raster::fill_polygon_rgba(c, false, {0, 0, 24, 16}, a);
  for (uint32_t y = 0; y < 16; y += 5) {
    auto b = banded.band(y, std::min(y + 5, 16u));
    gfx::raster::RgbaTarget bt{gfx::Color::rgb(0, 1, 0), b, nullptr};
    gfx::raster::fill_polygon_rgba(c, false, {0, 0, 24, 16}, bt);
  }
  EXPECT_EQ(whole.px, banded.px);
}

struct RecordingBatch : gfx::raster::QuadBatch {
  std::vector<std::pair<Rect, float>> rects;
  std::vector<Rect> clips, drawn_under;
  void push_rect(const Rect& r, const gfx::Color& c) override { rects.push_back({r, c.a}); }
  void push_clipped_quad(const gfx::raster::Quad&) override { drawn_under.push_back(clips.back()); }
  void push_clip(const Rect& r) override { clips.push_back(r); }
  void pop_clip() override { clips.pop_back(); }
};

TEST(FillTest, QuadsOnePerRunAndPerMaskOverlap) {
  RecordingBatch batch;
  gfx::raster::QuadTarget q{gfx::Color::rgb(1, 1, 1), batch, nullptr};
  gfx::raster::fill_polygon_quads(square(2.5f, 1, 5, 2), false, {0, 0, 100, 100}, q);
  ASSERT_EQ(batch.rects.size(), 2u);
  EXPECT_EQ(batch.rects[0].first, (Rect{2, 1, 1, 1}));
  EXPECT_FLOAT_EQ(batch.rects[0].second, 128.0f / 255.0f);
  EXPECT_EQ(batch.rects[1].first, (Rect{3, 1, 2, 1}));

  gfx::raster::SpanTable mask{1, {{{0, 3.5f}, {4.25f, 9}}}};
  RecordingBatch mb;
  gfx::raster::QuadTarget mq{gfx::Color::rgb(1, 1, 1), mb, &mask};
  gfx::raster::fill_polygon_quads(square(2, 1, 5, 2), false, {0, 0, 100, 100}, mq);
  ASSERT_EQ(mb.rects.size(), 2u);
  EXPECT_EQ(mb.rects[0].first, (Rect{2, 1, 1.5f, 1}));
  EXPECT_EQ(mb.rects[1].first, (Rect{4.25f, 1, 0.75f, 1}));
}

}  // namespace
