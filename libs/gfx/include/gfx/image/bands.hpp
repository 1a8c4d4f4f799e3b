#pragma once
// The rows of a pixel buffer that one band of the software renderer draws.

#include <cstdint>
#include <span>

namespace gfx::image::bands {

// Pixels are 0x00RRGGBB, row-major with stride `width`. `pixels` starts at
// row y_start; pixel (c, r) with 0 <= c < width and y_start <= r < y_end
// lives at index (r − y_start) × width + c. A target over a whole buffer has
// y_start 0 and y_end = height.
struct BandTarget {
  std::span<uint32_t> pixels;
  uint32_t width = 0;
  uint32_t y_start = 0;
  uint32_t y_end = 0;
};

}  // namespace gfx::image::bands
