#pragma once
// Rendering for the damage tests: whole frames, and redraws of a region
// widened to whole pixels, through the band renderer.

#include <cmath>
#include <cstdint>
#include <vector>

#include "gfx/image/band_render.hpp"
#include "gfx/num.hpp"
#include "gfx/scene/scene.hpp"

namespace render_test {

using gfx::Rect;

struct Frame {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t zoom = 4;
  std::vector<uint32_t> px;

  Frame(uint32_t w, uint32_t h, uint32_t z) : width(w), height(h), zoom(z), px(size_t{w} * h, 0) {}
  Rect viewport() const {
    return {0, 0, static_cast<float>(width) / static_cast<float>(2 * zoom),
            static_cast<float>(height) / static_cast<float>(4 * zoom)};
  }
};

// Draws the part of the scene inside `region` (cells) over what the frame
// holds, with the band renderer's sink, in one band.
inline void draw_region(const gfx::scene::Scene& scene, Frame& f, const Rect& region) {
  gfx::image::bands::BandTarget band{f.px, f.width, 0, f.height};
  gfx::image::bands::render_band(scene, band, f.zoom, region);
}

// Clears the pixels of `region` (cells, widened to whole pixels) to the
// background and redraws the scene there. The walk runs over the widened
// region, so that every cleared pixel is drawn again.
inline void redraw(const gfx::scene::Scene& scene, Frame& f, const Rect& region) {
  const float sx = static_cast<float>(2 * f.zoom), sy = static_cast<float>(4 * f.zoom);
  const auto px = [](float v, uint32_t limit) {
    return std::min<uint64_t>(gfx::num::sat_cast<uint64_t>(v), limit);
  };
  const uint64_t x0 = px(std::floor(region.x * sx), f.width),
                 x1 = px(std::ceil((region.x + region.w) * sx), f.width);
  const uint64_t y0 = px(std::floor(region.y * sy), f.height),
                 y1 = px(std::ceil((region.y + region.h) * sy), f.height);
  const uint32_t bg = scene.background.to_xrgb();
  for (uint64_t r = y0; r < y1; ++r)
    for (uint64_t c = x0; c < x1; ++c) f.px[r * f.width + c] = bg;
  if (x0 >= x1 || y0 >= y1) return;
  draw_region(scene, f,
              {static_cast<float>(x0) / sx, static_cast<float>(y0) / sy, static_cast<float>(x1 - x0) / sx,
               static_cast<float>(y1 - y0) / sy});
}

inline void render(const gfx::scene::Scene& scene, Frame& f) { redraw(scene, f, f.viewport()); }

}  // namespace render_test
