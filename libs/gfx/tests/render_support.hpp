#pragma once
// A small software renderer for tests: the resolve walk with a sink that
// scales each primitive to pixels and draws it with the compositing, text
// and polygon operations, as the band renderer does, into one buffer.

#include <cmath>
#include <cstdint>
#include <vector>

#include "gfx/image/text.hpp"
#include "gfx/num.hpp"
#include "gfx/raster/composite.hpp"
#include "gfx/raster/fill.hpp"
#include "gfx/raster/stroke.hpp"
#include "gfx/scene/resolve.hpp"

namespace render_test {

using gfx::Rect;
namespace draw = gfx::image::draw;
namespace resolve = gfx::scene::resolve;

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

inline Rect scaled(const Rect& r, float sx, float sy) { return {r.x * sx, r.y * sy, r.w * sx, r.h * sy}; }

inline Rect cut(const Rect& r, const Rect& clip) {
  const float l = gfx::num::max(r.x, clip.x), t = gfx::num::max(r.y, clip.y);
  const float rr = gfx::num::min(r.x + r.w, clip.x + clip.w), b = gfx::num::min(r.y + r.h, clip.y + clip.h);
  return {l, t, gfx::num::max(rr - l, 0.0f), gfx::num::max(b - t, 0.0f)};
}

// Draws the part of the scene inside `region` (cells) over what the frame
// holds.
inline void draw_region(const gfx::scene::Scene& scene, Frame& f, const Rect& region) {
  const float sx = static_cast<float>(2 * f.zoom), sy = static_cast<float>(4 * f.zoom);
  const float zf = static_cast<float>(f.zoom) * 0.25f;
  gfx::image::bands::BandTarget band{f.px, f.width, 0, f.height};
  resolve::ClipMaskCache cache;
  resolve::resolve_scene(scene, region, 0.05f, [&](resolve::DrawOp&& op, const resolve::Clip& k) {
    const Rect clip = scaled(k.rect, sx, sy);
    const resolve::ClipMask mask = resolve::clip_mask(cache, k, sx, sy, clip);
    const gfx::raster::SpanTable* m = mask.get();
    if (auto* o = std::get_if<resolve::DrawOp::FillRect>(&op)) {
      if (o->radius > 0) {
        draw::fill_rounded_rect(band, scaled(o->rect, sx, sy), o->radius * sy, clip, o->color, m);
      } else {
        draw::fill_rect(band, cut(scaled(o->rect, sx, sy), clip), o->color, m);
      }
    } else if (auto* o = std::get_if<resolve::DrawOp::StrokeRect>(&op)) {
      if (o->radius > 0) {
        draw::stroke_rounded_rect(band, scaled(o->rect, sx, sy), o->radius * sy, zf * 1.4f, clip, o->color, m);
      } else {
        draw::stroke_rect(band, scaled(o->rect, sx, sy), clip, o->color, m);
      }
    } else if (auto* o = std::get_if<resolve::DrawOp::Text>(&op)) {
      draw::draw_text(band, o->pos.x * sx, o->pos.y * sy, o->text, clip, o->color, f.zoom,
                      {o->size, o->font, o->bold, o->italic, o->underline}, m);
    } else if (auto* o = std::get_if<resolve::DrawOp::Polygon>(&op)) {
      gfx::raster::RgbaTarget target{o->color, band, m};
      gfx::raster::fill_polygon_rgba(gfx::raster::scale_contours(o->contours, sx, sy), o->even_odd, clip, target);
    } else if (auto* o = std::get_if<resolve::DrawOp::Image>(&op)) {
      draw::draw_image(band, scaled(o->rect, sx, sy), *o->bitmap, o->opacity, clip, m);
    } else if (auto* o = std::get_if<resolve::DrawOp::Shadow>(&op)) {
      draw::draw_shadow(band, scaled(o->rect, sx, sy), o->radius * sy, o->blur * 7.0f * zf, o->offset.x * sx,
                        o->offset.y * sy, clip, o->color, m);
    }
  });
}

// Clears the pixels of `region` (cells, widened to whole pixels) to the
// background and redraws the scene there. The walk runs over the widened
// region, so that every cleared pixel is drawn again.
inline void redraw(const gfx::scene::Scene& scene, Frame& f, const Rect& region) {
  const float sx = static_cast<float>(2 * f.zoom), sy = static_cast<float>(4 * f.zoom);
  const auto px = [](float v, uint32_t limit) {
    return std::min<uint64_t>(gfx::num::sat_cast<uint64_t>(v), limit);
  };
  const uint64_t x0 = px(std::floor(region.x * sx), f.width), x1 = px(std::ceil((region.x + region.w) * sx), f.width);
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
