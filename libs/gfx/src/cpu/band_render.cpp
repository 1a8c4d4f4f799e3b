/*
 * Draws a scene, or a region of it, into a span of pixels. The entry points turn a size in pixels
 * into a region in cells and call render_bands, which splits the rows into bands and runs them on
 * the pool, or draws directly when one band is enough. For each band, render_band walks the scene
 * against the band's clip; the sink gets the resulting draw ops, drops those whose rows miss the
 * clip, scales the others to pixels and hands them to the drawing functions. Each band has its own
 * rows of the buffer, so bands share no pixels.
 */
#include <algorithm>
#include <limits>

#include "gfx/image/band_render.hpp"
#include "gfx/image/composite.hpp"
#include "gfx/image/text.hpp"
#include "gfx/num.hpp"
#include "gfx/raster/fill.hpp"

namespace gfx::image::bands {
namespace {

namespace resolve = scene::resolve;

constexpr float kTolerance = 0.05f;
// band_layout saturates row numbers to int32_t, so no side may be larger.
constexpr uint64_t kMaxSide = std::numeric_limits<int32_t>::max();

Rect scaled(const Rect& r, float sx, float sy) { return {r.x * sx, r.y * sy, r.w * sx, r.h * sy}; }

// Whether a rectangle or image lies wholly above or below the clip: bands
// lie across the frame, so most primitives of a scene miss a band, and a
// small damage region misses most of them.
bool misses_rows(const resolve::DrawOp& op, const Rect& clip) {
  // Op types not tested below leave r null and count as not missing, so a shadow, which its offset
  // and blur can carry beyond its rectangle, is kept.
  const Rect* r = nullptr;
  Rect bounds;
  if (const auto* f = std::get_if<resolve::DrawOp::FillRect>(&op.base())) {
    r = &f->rect;
  } else if (const auto* s = std::get_if<resolve::DrawOp::StrokeRect>(&op.base())) {
    r = &s->rect;
  } else if (const auto* i = std::get_if<resolve::DrawOp::Image>(&op.base())) {
    r = &i->rect;
  } else if (const auto* p = std::get_if<resolve::DrawOp::Polygon>(&op.base())) {
    // A fill covers nothing outside its points' bounds.
    bounds = scene::contours_bounds(p->contours);
    r = &bounds;
  }
  return r && BandSink::beyond(r->y, r->y + r->h, clip.y, clip.h);
}

}  // namespace

// zf_ is 1 at zoom 4 and 2 at zoom 8, so stroke widths and blurs grow in step with the zoom.
BandSink::BandSink(BandTarget& target, uint32_t zoom)
    : target_(target),
      zoom_(zoom),
      sx_(static_cast<float>(zoom) * 2.0f),
      sy_(static_cast<float>(zoom) * 4.0f),
      zf_(static_cast<float>(zoom) * 0.25f) {}

void BandSink::operator()(resolve::DrawOp&& op, const resolve::Clip& clip) {
  if (misses_rows(op, clip.rect)) return;
  const Rect clip_px = scaled(clip.rect, sx_, sy_);
  if (const auto* text = std::get_if<resolve::DrawOp::Text>(&op.base())) {
    // Bands lie across the text lines: a line more than a row away from the
    // clip above or below has no pixel in it (glyphs never reach beyond
    // max(size, 1) rows below the line's top). Tested before the clip's
    // mask is looked up, as most lines of a frame miss a band.
    const float y0 = text->pos.y * sy_;
    // At zoom 4, where sy_ is 16, text of size 2 at y 3 starts at pixel row 48: it is skipped for
    // a clip that ends at or above row 32 or starts at or below row 96.
    const float rows = num::max(text->size, 1.0f) + 1.0f;
    if (y0 - sy_ >= clip_px.y + clip_px.h || y0 + rows * sy_ <= clip_px.y) return;
  }
  const resolve::ClipMask mask_ref = resolve::clip_mask(masks_, clip, sx_, sy_, clip_px);
  const draw::Mask mask = mask_ref.get();
  const float sx = sx_, sy = sy_;
  BandTarget& t = target_;

  struct Visitor {
    BandSink& self;
    BandTarget& t;
    const Rect& clip_px;
    draw::Mask mask;
    float sx, sy;

    void operator()(resolve::DrawOp::FillRect& r) const {
      // The radius is scaled by sy alone, so a corner has one pixel radius although cells are
      // twice as high as wide: 0.5 at zoom 4 gives 8.
      if (r.radius > 0) {
        draw::fill_rounded_rect(t, scaled(r.rect, sx, sy), r.radius * sy, clip_px, r.color, mask);
      } else {
        draw::fill_rect(t, resolve::detail::intersect_clip(clip_px, scaled(r.rect, sx, sy)), r.color, mask);
      }
    }
    void operator()(resolve::DrawOp::StrokeRect& r) const {
      if (r.radius > 0) {
        draw::stroke_rounded_rect(t, scaled(r.rect, sx, sy), r.radius * sy, self.zf_ * 1.4f, clip_px, r.color,
                                  mask);
      } else {
        draw::stroke_rect(t, scaled(r.rect, sx, sy), clip_px, r.color, mask);
      }
    }
    void operator()(resolve::DrawOp::Text& text) const {
      draw::draw_text(t, text.pos.x * sx, text.pos.y * sy, text.text, clip_px, text.color, self.zoom_, text,
                      mask);
    }
    void operator()(resolve::DrawOp::Polygon& p) const {
      // The scaled points go into a buffer that belongs to the sink and is reused by the next
      // polygon, so it is cleared first or old contours would be filled again.
      scene::Contours& out = self.scaled_;
      out.clear();
      for (const auto line : p.contours) {
        const auto dst = out.extend(line.size());
        for (size_t i = 0; i < line.size(); ++i) dst[i] = {line[i].x * sx, line[i].y * sy};
        out.finish();
      }
      raster::RgbaTarget target{p.color, t, mask};
      raster::fill_polygon_rgba(out, p.even_odd, clip_px, target);
    }
    void operator()(resolve::DrawOp::Image& im) const {
      if (im.bitmap) draw::draw_image(t, scaled(im.rect, sx, sy), *im.bitmap, im.opacity, clip_px, mask);
    }
    void operator()(resolve::DrawOp::Shadow& s) const {
      draw::draw_shadow(t, scaled(s.rect, sx, sy), s.radius * sy, s.blur * 7.0f * self.zf_, s.offset.x * sx,
                        s.offset.y * sy, clip_px, s.color, mask);
    }
  };
  std::visit(Visitor{*this, t, clip_px, mask, sx, sy}, op.base());
}

void render_band(const scene::Scene& scene, BandTarget& target, uint32_t zoom, const Rect& region,
                 const resolve::CullIndex* index) {
  // Negated so that a NaN width or height also returns.
  if (!(region.w > 0 && region.h > 0)) return;
  // Band threads live across frames: their walk state keeps its storage.
  thread_local resolve::WalkState state;
  BandSink sink(target, zoom);
  resolve::resolve_scene(scene, region, kTolerance, state, sink, index);
}

void run_band(const BandJob& job) {
  // The target covers exactly the band's rows, while the clip may reach one row further on each
  // side.
  BandTarget target{job.pixels, job.width, static_cast<uint32_t>(job.first_row),
                    static_cast<uint32_t>(job.end_row)};
  const Rect clip = band_region(job.first_row, job.end_row, job.region, job.cell_height);
  render_band(*job.scene, target, job.zoom, clip, job.index);
}

void render_bands(const scene::Scene& scene, std::span<uint32_t> pixels, uint32_t width, uint32_t height,
                  uint32_t zoom, const Rect& region, BandPool& pool, const resolve::CullIndex* index) {
  if (width == 0 || height == 0) return;
  // Rows that the span cannot hold in full are dropped: 1000 pixels at width 300 leave a height of
  // 3.
  height = static_cast<uint32_t>(std::min<uint64_t>({height, pixels.size() / width, kMaxSide}));
  if (height == 0) return;
  const BandLayout layout = band_layout(width, height, zoom, region, pool.threads());
  // No row of the buffer lies in the region (also a NaN top or height).
  if (layout.y1 <= layout.y0) return;
  // A single band is drawn on the calling thread, without waiting for another run on the pool.
  if (layout.count <= 1) {
    BandTarget whole{pixels.first(size_t{width} * height), width, 0, height};
    render_band(scene, whole, zoom, region, index);
    return;
  }
  const float cell_height = static_cast<float>(zoom) * 4.0f;
  // The lambda can capture locals by reference because run returns only after the last band has
  // finished.
  pool.run(layout.count, [&](unsigned k) {
    const uint32_t first = layout.first_row(k), end = layout.end_row(k);
    run_band({pixels.subspan(size_t{first} * width, size_t{end - first} * width), &scene, width, first, end,
              region, cell_height, zoom, index});
  });
}

// ---- Offscreen ----

void render_scene_region(const scene::Scene& scene, std::span<uint32_t> pixels, uint64_t width,
                         uint64_t height, uint32_t zoom, const Rect& region) {
  if (width > kMaxSide || height > kMaxSide || zoom == 0) return;
  // Cuts the region to the frame, in cells: 160 by 64 pixels at zoom 4 are 20 by 4 cells, so a
  // region at x -2 with width 5 keeps cells 0 to 3.
  const float vw = static_cast<float>(width) / (2.0f * static_cast<float>(zoom));
  const float vh = static_cast<float>(height) / (4.0f * static_cast<float>(zoom));
  const float left = num::max(region.x, 0.0f), top = num::max(region.y, 0.0f);
  const float right = num::min(vw, region.x + region.w), bottom = num::min(vh, region.y + region.h);
  const float w = num::max(right - left, 0.0f), h = num::max(bottom - top, 0.0f);
  if (!(w > 0 && h > 0)) return;
  render_bands(scene, pixels, static_cast<uint32_t>(width), static_cast<uint32_t>(height), zoom,
               {left, top, w, h});
}

void render_scene_at_zoom(const scene::Scene& scene, std::span<uint32_t> pixels, uint64_t width,
                          uint64_t height, uint32_t zoom) {
  if (width > kMaxSide || height > kMaxSide || zoom == 0) return;
  const float vw = static_cast<float>(width) / (2.0f * static_cast<float>(zoom));
  const float vh = static_cast<float>(height) / (4.0f * static_cast<float>(zoom));
  if (!(vw > 0 && vh > 0)) return;
  render_bands(scene, pixels, static_cast<uint32_t>(width), static_cast<uint32_t>(height), zoom,
               {0, 0, vw, vh});
}

void render_scene(const scene::Scene& scene, std::span<uint32_t> pixels, uint64_t width, uint64_t height) {
  if (width > kMaxSide || height > kMaxSide) return;
  // Zoom is fixed at 4 here, so a cell is 8 by 16 pixels and the factors are 1/8 and 1/16.
  const float vw = static_cast<float>(width) * 0.125f, vh = static_cast<float>(height) * 0.0625f;
  if (!(vw > 0 && vh > 0)) return;
  render_bands(scene, pixels, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 4, {0, 0, vw, vh});
}

std::vector<uint32_t> render_scene_to_pixels(const scene::Scene& scene, uint64_t width, uint64_t height) {
  // An empty result means that a side is zero or above kMaxSide.
  if (width > kMaxSide || height > kMaxSide) return {};
  // Only the background's red, green and blue are used, so its alpha has no effect.
  const uint32_t background =
      Color::rgb(scene.background.r, scene.background.g, scene.background.b).to_xrgb();
  std::vector<uint32_t> pixels(width * height, background);
  render_scene(scene, pixels, width, height);
  return pixels;
}

}  // namespace gfx::image::bands
