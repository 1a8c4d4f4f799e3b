#pragma once
// Scanline fill: polygons (lists of polylines, no closing edge added) filled
// with 4×-supersampled rows of anti-aliased coverage under the non-zero or
// even-odd rule, into an RGBA band or a GPU quad batch, through an optional
// clip mask.
//
// The scanline steps are shared with the clip masks (mask.hpp) and the cell
// target: bounds, a drawing window against the clip rectangle, crossings of
// every edge with a sample line (half-open in y, so a vertex on the line
// counts once where the outline passes through it), crossings sorted by x in
// IEEE-754 total order (stable), spans by the fill rule, spans limited to the
// window.

#include <cstdint>
#include <span>
#include <vector>

#include "gfx/color.hpp"
#include "gfx/geom.hpp"
#include "gfx/image/bands.hpp"
#include "gfx/raster/span_table.hpp"
#include "gfx/scene/path.hpp"

namespace gfx::raster {

using scene::Contours;

enum class FillRule : uint8_t { NonZero, EvenOdd };

// Where an edge meets a sample line, and its winding: +1 when the edge runs
// downwards (y increasing), else −1.
struct Crossing {
  float x = 0;
  int32_t winding = 0;
  constexpr bool operator==(const Crossing&) const = default;
};

// The drawing window: the bounds of all points (NaN coordinates ignored)
// intersected with the clip rectangle. `empty` when there is no point.
struct ScanWindow {
  bool empty = true;
  float x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
};
ScanWindow scan_window(const Contours& contours, const Rect& clip);

namespace detail {
struct ScannerKeys;
}

// Crossings of every edge with successive sample lines, from an active-edge
// list kept in order of the edges' top ends. The sample lines must not go
// up between calls. The result is the same list, in the same order, as
// computing every edge against the line and sorting stably by x.
class EdgeScanner {
 public:
  explicit EdgeScanner(const Contours& contours);
  // The sorted crossings with the line y = s; valid until the next call.
  std::span<const Crossing> crossings(float s);
  // The lowest y from which a later line can have crossings: the current
  // line while edges are active, the next edge's top end otherwise, +inf
  // when no edge is left.
  float next_active_y() const;

 private:
  friend struct detail::ScannerKeys;
  // Only the edges that can cross a line in [y_lo, y_hi).
  EdgeScanner(const Contours& contours, float y_lo, float y_hi);
  // The crossings as sorted keys (see keys_); valid until the next call.
  std::span<const uint64_t> sorted_keys(float s);
  // The two crossings of each of four lines, in order: x[0][k] left of
  // x[1][k] on line k, with the lower halves of their keys.
  struct LinePairs {
    float x[2][4];
    uint32_t tag[2][4];
  };
  // The crossings of four lines at once when exactly two edges cross each
  // of them (edges may end and start between the lines); else false and
  // nothing done.
  bool pair_crossings(const float (&s)[4], LinePairs& out);

  struct Edge {
    float x0, y0, x1, y1;
    float top, bottom;  // crosses lines s with top <= s < bottom
    int32_t winding;
    uint32_t tag;  // the lower half of its crossings' keys: its position, then 1 when the winding is +1
  };
  std::vector<Edge> edges_;      // in the order of the polylines' edges
  std::vector<uint32_t> order_;  // positions in edges_ by top end
  size_t next_ = 0;              // next entry of order_ to activate
  // The first live_ entries: positions in edges_, in the last line's order.
  std::vector<uint32_t> active_;
  size_t live_ = 0;
  // Sort keys of the crossings: x in total order, then the edge's position,
  // then the winding.
  std::vector<uint64_t> keys_;
  std::vector<uint64_t> merged_;
  std::vector<Crossing> out_;
  float last_s_ = 0;
};

// The plain method: every edge against the line, then a stable sort by x.
// Used to check EdgeScanner.
void crossings_plain(const Contours& contours, float s, std::vector<Crossing>& out);

// Spans of sorted crossings by the rule (non-zero: where the running winding
// sum is not 0; even-odd: crossings paired in order, a lone last one
// ignored), appended to `out` without limiting.
void crossing_spans(std::span<const Crossing> crossings, FillRule rule, std::vector<Span>& out);

// Adds weighted horizontal coverage of [x0, x1] to a coverage row whose
// first entry is column c0: column i gets clamp(min(x1, i + 1) − max(x0, i),
// 0, 1) · weight for i from floor(x0) to max(ceil(x1) − 1, floor(x0)).
void accumulate_span(std::span<float> row, int64_t c0, float x0, float x1, float weight);

// What fill_polygon_rgba draws into.
struct RgbaTarget {
  Color color;
  image::bands::BandTarget& band;
  const SpanTable* mask = nullptr;
};

// A polygon in pixels into the band, each row's runs of equal 8-bit
// coverage blended through blend_run_rgba.
void fill_polygon_rgba(const Contours& contours, bool even_odd, const Rect& clip, RgbaTarget& target);

// One run [x0, x1) of row `row` at the given coverage: the colour's alpha is
// multiplied by it. With a mask only the columns round(lo) .. round(hi) − 1
// of each overlap with the mask row's spans are blended.
void blend_run_rgba(RgbaTarget& target, int32_t row, int32_t x0, int32_t x1, float coverage);

// The part of the GPU renderer's quad builder that fills and masks use.
struct Quad {
  Rect rect;
  Vec2 uv0;  // texture coordinates of the top-left corner
  Vec2 uv1;  // and of the bottom-right one
  Color color;
  uint32_t selector = 0;
};
class QuadBatch {
 public:
  virtual ~QuadBatch() = default;
  // Exactly this rectangle in this colour, unclipped.
  virtual void push_rect(const Rect& rect, const Color& color) = 0;
  // The quad cut to the last rectangle of the clip list.
  virtual void push_clipped_quad(const Quad& quad) = 0;
  virtual void push_clip(const Rect& rect) = 0;
  virtual void pop_clip() = 0;
};

struct QuadTarget {
  Color color;
  QuadBatch& batch;
  const SpanTable* mask = nullptr;
};

// A polygon in pixels as one-pixel-high solid rectangles, one per run of
// equal coverage (one per overlap with the mask's spans under a mask).
void fill_polygon_quads(const Contours& contours, bool even_odd, const Rect& clip, QuadTarget& target);

}  // namespace gfx::raster
