/*
 * Works out how a frame is cut into horizontal bands, which part of the scene each band draws, and
 * which pixels a rectangle of cells covers. A cell is 2 * zoom pixels wide and 4 * zoom high
 * throughout. Pixel bounds round outward, down at the start and up at the end, so partly covered
 * rows are kept.
 */
#include <algorithm>
#include <cmath>

#include "gfx/image/band_pool.hpp"
#include "gfx/image/band_render.hpp"
#include "gfx/num.hpp"

namespace gfx::image::bands {

BandLayout band_layout(uint32_t width, uint32_t height, uint32_t zoom, const Rect& region, unsigned threads) {
  const float sy = static_cast<float>(zoom) * 4.0f;
  const int64_t top = num::sat_cast<int32_t>(std::floor(region.y * sy));
  const int64_t bottom = num::sat_cast<int32_t>(std::ceil((region.y + region.h) * sy));
  BandLayout l;
  l.y0 = static_cast<uint32_t>(std::clamp<int64_t>(top, 0, height));
  l.y1 = static_cast<uint32_t>(std::clamp<int64_t>(bottom, l.y0, height));
  const uint32_t rows = l.y1 - l.y0;
  const uint64_t units = (uint64_t{rows} * width) >> kBandUnitShift;
  uint64_t count =
      units == 0 ? 1 : std::min<uint64_t>({threads == 0 ? 1 : threads, units, BandPool::kMaxThreads});
  l.rows_per_band = rows == 0 ? 0 : static_cast<uint32_t>((rows + count - 1) / count);
  // Rounding up can leave fewer bands than asked: 9 rows for 4 bands give 3 rows each, which fill
  // only 3 bands.
  if (rows != 0) count = (rows + l.rows_per_band - 1) / l.rows_per_band;
  l.count = static_cast<uint32_t>(count);
  if (l.count == 1) l.rows_per_band = rows;
  return l;
}

Rect band_region(uint64_t first_row, uint64_t end_row, const Rect& region, float cell_height) {
  // Reaches one row beyond the band on each side, within the region: rows 16 to 32 at cell height
  // 16 give 0.9375 to 2.0625.
  const float top = num::max((static_cast<float>(first_row) - 1.0f) / cell_height, region.y);
  const float bottom = num::min((static_cast<float>(end_row) + 1.0f) / cell_height, region.y + region.h);
  const float w = num::max(region.x + region.w - region.x, 0.0f);
  return {region.x, top, w, num::max(bottom - top, 0.0f)};
}

}  // namespace gfx::image::bands

namespace gfx::window::cpu {

PixelBounds pixel_bounds(const Rect& cells, uint32_t zoom, uint64_t width, uint64_t height) {
  const float sx = static_cast<float>(zoom) * 2.0f;
  const float sy = static_cast<float>(zoom) * 4.0f;
  const auto px = [](float v, uint64_t limit) { return std::min(num::sat_cast<uint64_t>(v), limit); };
  return {px(std::floor(cells.x * sx), width), px(std::floor(cells.y * sy), height),
          px(std::ceil((cells.x + cells.w) * sx), width), px(std::ceil((cells.y + cells.h) * sy), height)};
}

}  // namespace gfx::window::cpu
