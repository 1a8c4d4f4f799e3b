#pragma once
// Banded rasterisation: a scene drawn into a CPU pixel buffer within a region
// in cells, the region's rows cut into horizontal bands that draw at once on
// the band workers (band_pool.hpp).
//
// Pixels are 0x00RRGGBB, row-major with stride = width. One cell is 2z × 4z
// pixels at zoom step z (4 is zoom 1.0, a cell of 8 × 16 pixels).

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "gfx/geom.hpp"
#include "gfx/image/band_pool.hpp"
#include "gfx/image/bands.hpp"
#include "gfx/scene/resolve.hpp"
#include "gfx/scene/scene.hpp"

namespace gfx::image::bands {

// Pixels per band unit: a region gets one band per 524,288 pixels of its
// rows, and bands only when it holds two units or more.
inline constexpr unsigned kBandUnitShift = 19;

// How the rows of a region are cut. Rows y0..y1 − 1 of the buffer are drawn
// in `count` bands of `rows_per_band` rows (the last one possibly shorter).
// One band draws the whole region over the whole buffer on the calling
// thread.
struct BandLayout {
  uint32_t y0 = 0;
  uint32_t y1 = 0;
  uint32_t count = 1;
  uint32_t rows_per_band = 0;

  // Rows of band k.
  uint32_t first_row(uint32_t k) const { return y0 + k * rows_per_band; }
  uint32_t end_row(uint32_t k) const {
    const uint64_t e = uint64_t{y0} + uint64_t{k + 1} * rows_per_band;
    return e < y1 ? static_cast<uint32_t>(e) : y1;
  }
  bool operator==(const BandLayout&) const = default;
};

// The rows of `region` (cells) at zoom step z: floor(y × 4z) and ceil((y +
// h) × 4z) as 32-bit integers (NaN 0, saturating), limited to 0..height with
// y1 >= y0; the band count min(threads, rows × width >> 19, 16), 1 when that
// quotient is 0. Bands that would hold no row are not counted.
BandLayout band_layout(uint32_t width, uint32_t height, uint32_t zoom, const Rect& region, unsigned threads);

// The part of `region` that the band of rows first..end − 1 resolves: its
// rows widened by one pixel row at each end, in cells (cell_height = 4z
// pixels), and never beyond the region; x and width unchanged (width at
// least 0). A NaN bound keeps the band's own value.
Rect band_region(uint64_t first_row, uint64_t end_row, const Rect& region, float cell_height);

// One band of a call, handed to its worker.
struct BandJob {
  std::span<uint32_t> pixels;  // rows first_row .. end_row − 1 of the target
  const scene::Scene* scene = nullptr;
  uint32_t width = 0;
  uint64_t first_row = 0;
  uint64_t end_row = 0;
  Rect region;             // the region of the whole call, cells
  float cell_height = 16;  // 4z pixels
  uint32_t zoom = 4;
  const scene::resolve::CullIndex* index = nullptr;  // the scene's, or none
};

// Draws one band: the scene resolved within band_region of the job into the
// job's rows.
void run_band(const BandJob& job);

// Draws the part of the scene inside `region` (cells) into the band's rows:
// the scene resolved over the region with tolerance 0.05, each primitive
// scaled to pixels and composited, stepping over the runs of the scene's
// cull index that miss it when one is given. Nothing for a region without
// area.
void render_band(const scene::Scene& scene, BandTarget& target, uint32_t zoom, const Rect& region,
                 const scene::resolve::CullIndex* index = nullptr);

// Draws the part of the scene inside `region` into a buffer of width ×
// height pixels (its first width × height entries; fewer rows when the span
// is shorter), cut into bands by band_layout, on the pool's workers (the
// process's pool unless another is given), with the scene's cull index when
// one is given. Returns when every band is done.
void render_bands(const scene::Scene& scene, std::span<uint32_t> pixels, uint32_t width, uint32_t height,
                  uint32_t zoom, const Rect& region, BandPool& pool = BandPool::shared(),
                  const scene::resolve::CullIndex* index = nullptr);

// The sink of one band: each resolved primitive scaled from cells to pixels
// (2z × 4z a cell) and drawn by the compositing operations, through the clip
// rectangle and, for clips with paths, the band's cached clip mask.
class BandSink {
 public:
  BandSink(BandTarget& target, uint32_t zoom);
  void operator()(scene::resolve::DrawOp&& op, const scene::resolve::Clip& clip);
  // Whether nothing in `box` (cells) reaches the clip's rectangle, which
  // never reaches beyond the band; a quarter cell of slack on every side.
  bool misses(const Rect& box, const scene::resolve::Clip& clip) const {
    const Rect& k = clip.rect;
    return beyond(box.y, box.y + box.h, k.y, k.h) || beyond(box.x, box.x + box.w, k.x, k.w);
  }

  // The slack of every culling test: the outline of a rounded rectangle
  // reaches a fraction of a pixel outside it.
  static constexpr float kMargin = 0.25f;  // cells
  // Whether the span from a0 to a1 (either way round) lies wholly before or
  // after [start, start + size], by more than the margin.
  static bool beyond(float a0, float a1, float start, float size) {
    const float lo = std::min(a0, a1), hi = std::max(a0, a1);
    return hi + kMargin <= start || lo - kMargin >= start + size;
  }

 private:
  BandTarget& target_;
  uint32_t zoom_;
  float sx_, sy_, zf_;
  scene::resolve::ClipMaskCache masks_;
  scene::Contours scaled_;
};

// ---- Offscreen rendering into a caller's buffer ----
// Sides that do not fit 31 bits draw nothing.

// The whole scene at zoom 1.0 (8 × 16 pixels a cell).
void render_scene(const scene::Scene& scene, std::span<uint32_t> pixels, uint64_t width, uint64_t height);
// The whole scene at zoom step z.
void render_scene_at_zoom(const scene::Scene& scene, std::span<uint32_t> pixels, uint64_t width,
                          uint64_t height, uint32_t zoom);
// Only the part inside `region` (cells), cut to the viewport.
void render_scene_region(const scene::Scene& scene, std::span<uint32_t> pixels, uint64_t width,
                         uint64_t height, uint32_t zoom, const Rect& region);
// A new buffer of width × height pixels cleared to the scene's background
// (its alpha ignored) with the scene drawn at zoom 1.0. Empty when the size
// cannot be held.
std::vector<uint32_t> render_scene_to_pixels(const scene::Scene& scene, uint64_t width, uint64_t height);

}  // namespace gfx::image::bands

namespace gfx::window::cpu {

// Pixel bounds of a rectangle in cells at zoom step z, end-exclusive.
struct PixelBounds {
  uint64_t left = 0;
  uint64_t top = 0;
  uint64_t right = 0;
  uint64_t bottom = 0;
  bool operator==(const PixelBounds&) const = default;
};

// left = floor(x × 2z), top = floor(y × 4z), right = ceil((x + w) × 2z),
// bottom = ceil((y + h) × 4z), each negative or NaN value 0, saturating,
// and limited to the buffer's width or height.
PixelBounds pixel_bounds(const Rect& cells, uint32_t zoom, uint64_t width, uint64_t height);

}  // namespace gfx::window::cpu
