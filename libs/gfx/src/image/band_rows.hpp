#pragma once
// The rows of a band target that its pixel slice really holds, shared by the
// compositing and the text drawing code.

#include <algorithm>
#include <cstdint>

#include "gfx/image/bands.hpp"

namespace gfx::image::draw::detail {

using bands::BandTarget;

// The band as the operations see it: the row range is cut to the rows the
// pixel slice really holds.
struct Band {
  uint32_t* px;
  int64_t width;
  int64_t y0;
  int64_t y1;

  explicit Band(BandTarget& t) : px(t.pixels.data()), width(t.width), y0(t.y_start), y1(t.y_start) {
    if (t.width > 0 && t.y_end > t.y_start) {
      const int64_t held = static_cast<int64_t>(t.pixels.size() / t.width);
      y1 = t.y_start + std::min<int64_t>(int64_t{t.y_end} - t.y_start, held);
    }
  }
  bool empty() const { return width <= 0 || y1 <= y0; }
  uint32_t* row(int64_t r) const { return px + (r - y0) * width; }
  bool has(int64_t c, int64_t r) const { return c >= 0 && c < width && r >= y0 && r < y1; }
};

}  // namespace gfx::image::draw::detail
