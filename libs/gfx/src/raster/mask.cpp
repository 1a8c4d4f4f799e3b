// Clip masks from clip paths, and drawing through them.

#include "gfx/raster/mask.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/image/composite.hpp"
#include "gfx/num.hpp"
#include "gfx/raster/fill_scan.hpp"
#include "gfx/raster/stroke.hpp"

namespace gfx::raster {

// Samples the contours once per pixel row, at the row centre, and stores the filled x ranges cut
// to the left and right edges of the clip. Each row the clip touches gets an entry, even when
// nothing is filled there: y 1.5 with h 2 gives rows 1 to 3.
SpanTable path_spans(const Contours& contours, const Rect& clip) {
  SpanTable table;
  const float bottom = clip.y + clip.h;
  table.first_row = num::sat_cast<int32_t>(std::floor(clip.y));
  const int64_t rows =
      std::max<int64_t>(int64_t{num::sat_cast<int32_t>(std::ceil(bottom))} - table.first_row, 0);
  table.rows.resize(static_cast<size_t>(rows));

  const ScanWindow w = scan_window(contours, clip);
  // The table is already sized here, so even an early return has the row count that
  // clip_mask_spans relies on when it indexes two tables together.
  if (w.empty || rows == 0) return table;
  const float left = clip.x;
  const float right = clip.x + clip.w;

  EdgeScanner scanner(contours);
  std::vector<Span> spans;
  int64_t r = num::sat_cast<int32_t>(std::floor(w.y_lo));
  while (static_cast<float>(r) < w.y_hi) {
    const float s = static_cast<float>(r) + 0.5f;
    spans.clear();
    crossing_spans(scanner.crossings(s), FillRule::NonZero, spans);
    auto* entry = r - table.first_row >= 0 && r - table.first_row < rows
                      ? &table.rows[static_cast<size_t>(r - table.first_row)]
                      : nullptr;
    for (const Span& sp : spans) {
      if (!entry) break;
      float a = sp.x0;
      float b = sp.x1;
      // A span that covers no pixel centre is widened to one whole pixel so that thin shapes do
      // not vanish: for 2.6 to 3.2 both ceilings are 3, m is 2, and the span becomes 2 to 3.
      if (std::ceil(b - 0.5f) <= std::ceil(a - 0.5f)) {
        const float m = std::floor((a + b) / 2);
        a = m;
        b = m + 1;
      }
      a = num::max(a, left);
      b = num::min(b, right);
      if (!(a < b)) continue;
      entry->push_back({a, b});
    }
    const float next = scanner.next_active_y();
    if (next == std::numeric_limits<float>::infinity()) break;
    const float fr = std::floor(next);
    int64_t skip = num::sat_cast<int32_t>(fr);
    if (fr + 0.5f < next) ++skip;
    // Continues at the first row whose centre is not above next: 7.8 lies past centre 7.5 and
    // gives 8, while 7.2 gives 7. Taking at least r + 1 keeps the loop moving.
    r = std::max(r + 1, skip);
  }
  return table;
}

// Intersects the masks of the non-null paths, with clip given in scaled coordinates. If every path
// is null, the result has rows but no spans, so it lets nothing through.
SpanTable clip_mask_spans(std::span<const std::shared_ptr<const Contours>> paths, float sx, float sy,
                          const Rect& clip) {
  SpanTable acc;
  bool first = true;
  for (const auto& path : paths) {
    if (!path) continue;
    SpanTable t = path_spans(scale_contours(*path, sx, sy), clip);
    if (first) {
      acc = std::move(t);
      first = false;
      continue;
    }
    std::vector<Span> merged;
    for (size_t k = 0; k < acc.rows.size(); ++k) {
      auto& row = acc.rows[k];
      if (row.empty()) continue;
      merged.clear();
      for (const Span& p : row) {
        // Both tables were built from the same clip, so k means the same row in each. A span 0 to
        // 10 against 2 to 4 and 8 to 12 leaves 2 to 4 and 8 to 10.
        for (const Span& q : t.rows[k]) {
          const float lo = num::max(p.x0, q.x0);
          const float hi = num::min(p.x1, q.x1);
          if (hi > lo) merged.push_back({lo, hi});
        }
      }
      row.assign(merged.begin(), merged.end());
    }
  }
  if (first) return path_spans(Contours{}, clip);
  return acc;
}

void blend_spans_rgba(const SpanTable& mask, int32_t row, float a, float b, image::bands::BandTarget& band,
                      const Color& color) {
  const auto* spans = mask.row(row);
  if (!spans) return;
  const int64_t width = band.width;
  for (const Span& s : *spans) {
    const float lo = num::max(a, s.x0);
    const float hi = num::min(b, s.x1);
    if (!(hi > lo)) continue;
    // A pixel is painted when its centre lies in the half-open range: 2.6 to 5.5 gives c0 = 3 and
    // c1 = 5, so pixels 3 and 4.
    const int64_t c0 = std::max<int64_t>(num::sat_cast<int64_t>(std::ceil(lo - 0.5f)), 0);
    const int64_t c1 = std::min<int64_t>(num::sat_cast<int64_t>(std::ceil(hi - 0.5f)), width);
    if (c0 < c1)
      image::draw::fill_rect(
          band, {static_cast<float>(c0), static_cast<float>(row), static_cast<float>(c1 - c0), 1}, color,
          nullptr);
  }
}

void spans_to_quads(const SpanTable& mask, int32_t row, float a, float b, const Rect& clip, QuadBatch& batch,
                    const Quad& quad) {
  const auto* spans = mask.row(row);
  if (!spans) return;
  const float fr = static_cast<float>(row);
  for (const Span& s : *spans) {
    const float lo = num::max(a, s.x0);
    const float hi = num::min(b, s.x1);
    if (!(hi > lo)) continue;
    const float x = num::max(lo, clip.x);
    const float y = num::max(fr, clip.y);
    // Clamping to zero turns a span outside the clip into an empty rectangle instead of one with
    // negative size.
    const float w = num::max(num::min(hi, clip.x + clip.w) - x, 0.0f);
    const float h = num::max(num::min(fr + 1, clip.y + clip.h) - y, 0.0f);
    // The whole quad is submitted again for each span and only the clip changes, so every push
    // needs its matching pop before the next span.
    batch.push_clip({x, y, w, h});
    batch.push_clipped_quad(quad);
    batch.pop_clip();
  }
}

}  // namespace gfx::raster
