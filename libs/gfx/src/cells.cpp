// The character-cell target: span blends and polygon fills into cells.

#include "gfx/cells.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "gfx/num.hpp"

namespace gfx {
namespace {

// The cells of row y, or an empty span when the row lies outside the grid.
std::span<cells::Cell> row_cells(cells::SpanContext& ctx, int64_t y) {
  if (y < 0 || ctx.columns == 0) return {};
  const size_t start = static_cast<size_t>(y) * ctx.columns;
  // Comparing the remaining cells avoids adding to `start`, and it treats an incomplete last row
  // as outside: with 10 columns and 25 cells, row 2 starts at 20 and is refused.
  if (start >= ctx.cells.size() || ctx.cells.size() - start < ctx.columns) return {};
  return ctx.cells.subspan(start, ctx.columns);
}

// The columns [floor(max(lo, 0)), min(ceil(hi), columns)).
struct Columns {
  size_t begin = 0;
  size_t end = 0;
};
// Takes in each column the range touches, even partly: 2.3 to 4.1 gives columns 2, 3 and 4.
// Limiting the end to `columns` keeps the callers' loops inside the row.
Columns columns_of(float lo, float hi, uint32_t columns) {
  const int64_t b = std::max<int64_t>(num::sat_cast<int64_t>(std::floor(num::max(lo, 0.0f))), 0);
  const int64_t e = std::min<int64_t>(num::sat_cast<int64_t>(std::ceil(hi)), columns);
  if (e <= b) return {};
  return {static_cast<size_t>(b), static_cast<size_t>(e)};
}

constexpr Color mix(Color base, Color top, float alpha) {
  const float u = 1.0f - alpha;
  return {base.r * u + top.r * alpha, base.g * u + top.g * alpha, base.b * u + top.b * alpha, 1.0f};
}

void blend_backgrounds(std::span<cells::Cell> row, Columns cols, Color color) {
  const float alpha = num::clamp(color.a, 0.0f, 1.0f);
  for (size_t x = cols.begin; x < cols.end; ++x) row[x].bg = mix(row[x].bg, color, alpha);
}

// Calls `f` once for each mask span of the row that overlaps a..b. A row without spans in the mask
// draws nothing.
template <class F>
void for_mask_columns(const raster::SpanTable& mask, int32_t r, float a, float b, cells::SpanContext& ctx,
                      F&& f) {
  const auto* spans = mask.row(r);
  if (!spans) return;
  const auto row = row_cells(ctx, r);
  if (row.empty()) return;
  for (const raster::Span& s : *spans) {
    const float lo = num::max(a, s.x0);
    const float hi = num::min(b, s.x1);
    if (!(hi > lo)) continue;
    f(row, columns_of(lo, hi, ctx.columns));
  }
}

}  // namespace

// With a mask the range is cut to the mask's spans, without one it is blended directly. Either way
// just the backgrounds change, and glyphs stay.
void cells::fill_span(const raster::SpanTable* mask, int32_t y, float x0, float x1, SpanContext& ctx) {
  if (mask) {
    raster::blend_spans_cells(*mask, y, x0, x1, ctx);
    return;
  }
  const auto row = row_cells(ctx, y);
  if (row.empty()) return;
  blend_backgrounds(row, columns_of(x0, x1, ctx.columns), ctx.color);
}

void raster::blend_spans_cells(const SpanTable& mask, int32_t row, float a, float b,
                               cells::SpanContext& ctx) {
  for_mask_columns(mask, row, a, b, ctx, [&](std::span<cells::Cell> cells, Columns cols) {
    blend_backgrounds(cells, cols, ctx.color);
  });
}

void raster::fill_spans_cells(const SpanTable& mask, int32_t row, float a, float b, cells::SpanContext& ctx) {
  const Color color = ctx.color;
  for_mask_columns(mask, row, a, b, ctx, [&](std::span<cells::Cell> cells, Columns cols) {
    blend_backgrounds(cells, cols, color);
    // An opaque fill hides what was there, so the glyph goes too. A translucent one tints the
    // foreground as well, so the glyph shows through the colour.
    if (color.a >= 1) {
      for (size_t x = cols.begin; x < cols.end; ++x) cells[x].clear_glyph();
    } else {
      const float alpha = num::max(color.a, 0.0f);
      for (size_t x = cols.begin; x < cols.end; ++x) cells[x].fg = mix(cells[x].fg, color, alpha);
    }
  });
}

void raster::fill_polygon_cells(const Contours& contours, bool even_odd, const Rect& clip,
                                cells::SpanContext& ctx) {
  const ScanWindow w = scan_window(contours, clip);
  if (w.empty || ctx.columns == 0) return;
  // The division drops an incomplete last row, matching row_cells.
  const int64_t rows = static_cast<int64_t>(ctx.cells.size() / ctx.columns);
  const float clip_left = clip.x;
  const float clip_right = clip.x + clip.w;
  const FillRule rule = even_odd ? FillRule::EvenOdd : FillRule::NonZero;

  EdgeScanner scanner(contours);
  std::vector<Span> spans;
  // Rows above the grid are skipped.
  int64_t r = std::max<int64_t>(num::sat_cast<int32_t>(std::floor(w.y_lo)), 0);
  while (static_cast<float>(r) < w.y_hi && r < rows) {
    spans.clear();
    // Each row is sampled once, along the line through its cell centres.
    crossing_spans(scanner.crossings(static_cast<float>(r) + 0.5f), rule, spans);
    for (const Span& sp : spans) {
      float a = num::max(sp.x0, w.x_lo);
      float b = num::min(sp.x1, w.x_hi);
      if (!(a < b)) continue;
      // True when no column centre lies between a and b. Such a sliver is widened to the one cell
      // holding its midpoint, so thin shapes do not vanish or cover two cells: 2.6 to 3.2 has
      // midpoint 2.9 and fills cell 2.
      if (std::ceil(b - 0.5f) <= std::ceil(a - 0.5f)) {
        const float m = std::floor((a + b) / 2);
        // The widened cell may stick out of the clip, so it is cut again.
        a = num::max(m, clip_left);
        b = num::min(m + 1, clip_right);
        if (!(a < b)) continue;
      }
      cells::fill_span(ctx.mask, static_cast<int32_t>(r), a, b, ctx);
    }
    // Jump over rows that no edge reaches.
    const float next = scanner.next_active_y();
    if (next == std::numeric_limits<float>::infinity()) break;
    const float fr = std::floor(next);
    int64_t skip = num::sat_cast<int32_t>(fr);
    // A row counts only if its centre is not above the next edge: next = 7.3 resumes at row 7,
    // next = 7.8 at row 8.
    if (fr + 0.5f < next) ++skip;
    // Moves at least one row on, so the loop ends and the scanner is asked for rows in ascending
    // order.
    r = std::max(r + 1, skip);
  }
}

}  // namespace gfx
