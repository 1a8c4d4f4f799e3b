// Anti-aliased polygon fills beside cairo: a stroked 1,000-point polyline in a
// 400 × 100 box, a filled circle 500 pixels across and a star of 10,000
// edges. Both sides draw the same points into a buffer of the same size
// (0x00RRGGBB against cairo's RGB24 surface) with the non-zero rule and
// cairo's default anti-aliasing.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "gfx/raster/fill.hpp"
#include "gfx/raster/stroke.hpp"

namespace {

using gfx::Vec2;
using gfx::raster::Contours;

constexpr float kStrokeWidth = 1.5f;
const gfx::Color kColor = gfx::Color::rgb(0.2f, 0.5f, 0.9f);

// A chart line: a slow wave with noise across the box.
Contours polyline() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-12, 12);
  std::vector<Vec2> pts;
  for (int i = 0; i < 1000; ++i) {
    const float x = 2 + static_cast<float>(i) * 396.0f / 999.0f;
    pts.push_back({x, 50 + 30 * std::sin(x / 23.0f) + noise(rng)});
  }
  Contours c;
  c.add(pts);
  return c;
}

// Closed outline of 256 points, 500 pixels across.
Contours circle() {
  std::vector<Vec2> pts;
  constexpr int n = 256;
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * std::numbers::pi * (i % n) / n;
    pts.push_back({static_cast<float>(250 + 250 * std::cos(a)), static_cast<float>(250 + 250 * std::sin(a))});
  }
  Contours c;
  c.add(pts);
  return c;
}

// 5,000 tips alternating between radius 245 and 120: 10,000 edges.
Contours star() {
  std::vector<Vec2> pts;
  constexpr int n = 10000;
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * std::numbers::pi * (i % n) / n;
    const double r = (i % 2 == 0) ? 245 : 120;
    pts.push_back({static_cast<float>(250 + r * std::cos(a)), static_cast<float>(250 + r * std::sin(a))});
  }
  Contours c;
  c.add(pts);
  return c;
}

struct Pixels {
  uint32_t w, h;
  std::vector<uint32_t> px;
  Pixels(uint32_t w_, uint32_t h_) : w(w_), h(h_), px(size_t{w_} * h_, 0x00ffffffu) {}
  gfx::image::bands::BandTarget target() { return {px, w, 0, h}; }
};

void fill_ours(benchmark::State& state, const Contours& c, uint32_t w, uint32_t h) {
  Pixels p(w, h);
  auto t = p.target();
  gfx::raster::RgbaTarget target{kColor, t, nullptr};
  const gfx::Rect clip{0, 0, static_cast<float>(w), static_cast<float>(h)};
  for (auto _ : state) {
    gfx::raster::fill_polygon_rgba(c, false, clip, target);
    benchmark::ClobberMemory();
  }
}

struct Cairo {
  cairo_surface_t* surface;
  cairo_t* cr;
  Cairo(int w, int h)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)), cr(cairo_create(surface)) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, kColor.r, kColor.g, kColor.b);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  }
  ~Cairo() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  void path(const Contours& c) {
    cairo_new_path(cr);
    for (auto line : c) {
      cairo_move_to(cr, line[0].x, line[0].y);
      for (size_t i = 1; i < line.size(); ++i) cairo_line_to(cr, line[i].x, line[i].y);
    }
  }
};

void fill_cairo(benchmark::State& state, const Contours& c, int w, int h) {
  Cairo cairo(w, h);
  for (auto _ : state) {
    cairo.path(c);
    cairo_fill(cairo.cr);
    cairo_surface_flush(cairo.surface);
    benchmark::ClobberMemory();
  }
}

// The stroke: outlining and filling the polyline against cairo stroking it
// with the same width, square caps and miter joins, and against cairo
// filling the outline polygons that we fill.
void BM_StrokeOurs(benchmark::State& state) {
  const Contours line = polyline();
  Pixels p(400, 100);
  auto t = p.target();
  gfx::raster::RgbaTarget target{kColor, t, nullptr};
  for (auto _ : state) {
    const Contours outline = gfx::raster::stroke_polylines(line, kStrokeWidth);
    gfx::raster::fill_polygon_rgba(outline, false, {0, 0, 400, 100}, target);
    benchmark::ClobberMemory();
  }
}

void BM_StrokeOursFillOnly(benchmark::State& state) {
  fill_ours(state, gfx::raster::stroke_polylines(polyline(), kStrokeWidth), 400, 100);
}

void BM_StrokeCairo(benchmark::State& state) {
  const Contours line = polyline();
  Cairo cairo(400, 100);
  cairo_set_line_width(cairo.cr, kStrokeWidth);
  cairo_set_line_cap(cairo.cr, CAIRO_LINE_CAP_SQUARE);
  cairo_set_line_join(cairo.cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cairo.cr, 8);
  for (auto _ : state) {
    cairo.path(line);
    cairo_stroke(cairo.cr);
    cairo_surface_flush(cairo.surface);
    benchmark::ClobberMemory();
  }
}

void BM_StrokeCairoFillOutline(benchmark::State& state) {
  fill_cairo(state, gfx::raster::stroke_polylines(polyline(), kStrokeWidth), 400, 100);
}

void BM_CircleOurs(benchmark::State& state) { fill_ours(state, circle(), 500, 500); }

// The same circle as the software renderer draws it: in eight bands of rows,
// one call per band.
void BM_CircleOursInBands(benchmark::State& state) {
  const Contours c = circle();
  Pixels p(500, 500);
  const gfx::Rect clip{0, 0, 500, 500};
  constexpr uint32_t kBand = 63;
  for (auto _ : state) {
    for (uint32_t y = 0; y < 500; y += kBand) {
      const uint32_t end = std::min(y + kBand, 500u);
      gfx::image::bands::BandTarget band{std::span(p.px).subspan(size_t{y} * 500, size_t{end - y} * 500), 500,
                                         y, end};
      gfx::raster::RgbaTarget target{kColor, band, nullptr};
      gfx::raster::fill_polygon_rgba(c, false, clip, target);
    }
    benchmark::ClobberMemory();
  }
}
void BM_CircleCairo(benchmark::State& state) { fill_cairo(state, circle(), 500, 500); }
void BM_StarOurs(benchmark::State& state) { fill_ours(state, star(), 500, 500); }
void BM_StarCairo(benchmark::State& state) { fill_cairo(state, star(), 500, 500); }

}  // namespace

BENCHMARK(BM_StrokeOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StrokeOursFillOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StrokeCairo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StrokeCairoFillOutline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CircleOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CircleOursInBands)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CircleCairo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StarOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StarCairo)->Unit(benchmark::kMicrosecond);
