/*
 * Draws scenes in software into a window's framebuffer and presents them, redrawing no more than
 * the changed region where it can. A call to render compares the scene with the last presented one
 * to get a damage rectangle in cells, brings the cull index in line with the scene and passes both
 * to present_frame. That clears and redraws the region, or copies a lone full-frame image instead.
 * The damage is then stored under the frame's number, so that a buffer last drawn some frames ago
 * can be caught up. Resetting previous_ leaves the next render without a frame to compare with.
 */
#include "gfx-window/cpu_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "gfx/image/composite.hpp"
#include "gfx/window/damage.hpp"

namespace gfx::window::cpu {
namespace {

// One Image item exactly covering the frame with an opaque RGBA8 bitmap of
// the frame's size: copied straight into the buffer.
const Bitmap* direct_image(const scene::Scene& scene, uint32_t width, uint32_t height, uint32_t zoom) {
  if (scene.items.size() != 1) return nullptr;
  const auto* image = scene.items.front().get_if<scene::Item::Image>();
  if (!image) return nullptr;
  // A cell is 2 × zoom pixels wide and 4 × zoom high. At zoom 4 that is 8 by 16, so a 960 by 720
  // frame is covered by a rect of 120 by 45 cells.
  const float sx = static_cast<float>(zoom) * 2.0f, sy = static_cast<float>(zoom) * 4.0f;
  const Rect& r = image->rect;
  const Rect px{r.x * sx, r.y * sy, r.w * sx, r.h * sy};
  if (!(px == Rect{0, 0, static_cast<float>(width), static_cast<float>(height)})) return nullptr;
  const Bitmap& b = image->bitmap;
  // copy_image neither scales nor blends, so the bitmap must match the frame's size and hide the
  // background completely. Anything else takes the normal drawing path.
  if (!b.opaque() || b.is_nv12() || b.width() != width || b.height() != height) return nullptr;
  return &b;
}

void copy_image(const Bitmap& image, std::span<uint32_t> pixels) {
  // direct_image already turns NV12 bitmaps away. Reaching this means a caller broke that rule,
  // and the process stops rather than read the planes as RGBA.
  if (image.is_nv12()) {
    std::fputs("gfx: direct present is RGBA-only\n", stderr);
    std::abort();
  }
  const auto rgba = image.pixels();
  const size_t n = std::min(rgba.size() / 4, pixels.size());
  const uint8_t* p = rgba.data();
  // Alpha is dropped and the top byte stays zero: the bytes 12 34 56 FF (hex) become 0x00123456.
  for (size_t i = 0; i < n; ++i, p += 4)
    pixels[i] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | uint32_t{p[2]};
}

}  // namespace

// Turns pixel bounds back into cells. At zoom 4, pixels 8 to 24 across and 16 to 48 down give {1,
// 1, 2, 2}. The result must not reach beyond the given pixels, or drawing would touch pixels that
// were not cleared.
Rect cells_of_pixels(const PixelBounds& pb, uint32_t zoom) {
  const float sx = static_cast<float>(zoom) * 2.0f, sy = static_cast<float>(zoom) * 4.0f;
  // x / s × s need not give x back in floats: nudge each edge inwards until
  // it maps onto or inside its pixel edge.
  const auto low = [](uint64_t p, float s) {
    const float want = static_cast<float>(p);
    float c = want / s;
    while (c * s < want) c = std::nextafter(c, std::numeric_limits<float>::infinity());
    return c;
  };
  // The size likewise: consumers add it to the origin.
  const auto size = [](float origin, uint64_t p, float s) {
    const float want = static_cast<float>(p);
    float w = want / s - origin;
    while ((origin + w) * s > want) w = std::nextafter(w, -std::numeric_limits<float>::infinity());
    return w;
  };
  // Empty bounds give a zero-sized rect, which present_frame takes as nothing to draw.
  if (pb.right <= pb.left || pb.bottom <= pb.top) return {};
  const float x0 = low(pb.left, sx), y0 = low(pb.top, sy);
  return {x0, y0, size(x0, pb.right, sx), size(y0, pb.bottom, sy)};
}

CpuRenderer::CpuRenderer(std::unique_ptr<framebuffer::Surface> surface, image::bands::BandPool& pool)
    : surface_(std::move(surface)), pool_(pool) {}

std::expected<std::unique_ptr<CpuRenderer>, std::string> CpuRenderer::create(
    const std::shared_ptr<WindowHandle>& window) {
  auto surface = framebuffer::create_surface(window);
  if (!surface) return std::unexpected(fmt::format("software framebuffer: {}", surface.error()));
  std::fputs("gfx: renderer: cpu (software raster)\n", stderr);
  return std::make_unique<CpuRenderer>(std::move(*surface));
}

Backend cpu_backend() {
  return [](const std::shared_ptr<WindowHandle>& window)
             -> std::expected<std::unique_ptr<Renderer>, std::string> {
    auto r = CpuRenderer::create(window);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::unique_ptr<Renderer>(std::move(*r));
  };
}

std::expected<bool, std::string> CpuRenderer::render(const SharedScene& scene, uint32_t width,
                                                     uint32_t height, uint32_t zoom) {
  const Rect viewport{0, 0, static_cast<float>(width) / (2.0f * static_cast<float>(zoom)),
                      static_cast<float>(height) / (4.0f * static_cast<float>(zoom))};
  const damage::Damage d = damage::frame_damage(previous_, scene, width, height, zoom, viewport, &changed_);
  // Nothing is presented and no state is advanced, so the next scene is still compared with the
  // last one shown.
  if (d.is_none()) return false;
  const Rect damage = d.is_rect() ? d.rect : viewport;
  // The index follows the scene: updated where the diff names the changed
  // items of the scene it describes, built anew otherwise. Known changes
  // imply a previous frame and a scene.
  if (changed_.known && indexed_ == previous_->scene) {
    cull_index_.update(scene->items, changed_.positions);
  } else {
    cull_index_.rebuild(scene->items);
  }
  // Set before presenting, while previous_ is set only after success. If presenting a new scene
  // fails, the two differ and the next damaged frame rebuilds the index instead of applying a diff
  // made against an older scene.
  indexed_ = scene;
  if (auto ok = present_frame(*scene, width, height, zoom, damage, &cull_index_); !ok)
    return std::unexpected(std::move(ok.error()));
  // present_frame has advanced counter_, so the damage is filed under the number of the frame just
  // shown.
  history_.push(counter_, damage);
  previous_ = damage::PreviousFrame{scene, width, height, zoom};
  return true;
}

std::expected<void, std::string> CpuRenderer::present_frame(const scene::Scene& scene, uint32_t width,
                                                            uint32_t height, uint32_t zoom,
                                                            const Rect& damage,
                                                            const scene::resolve::CullIndex* index) {
  const float sx = static_cast<float>(zoom) * 2.0f, sy = static_cast<float>(zoom) * 4.0f;
  const Rect viewport{0, 0, static_cast<float>(width) / sx, static_cast<float>(height) / sy};
  const uint32_t background = scene.background.to_xrgb();
  const Bitmap* direct = direct_image(scene, width, height, zoom);
  ++counter_;
  return framebuffer::present(*surface_, width, height, [&](const framebuffer::Buffer& b) {
    // The product is taken in size_t, as two 32-bit sizes could overflow.
    const std::span<uint32_t> px = b.pixels.first(size_t{width} * height);
    // A direct copy overwrites the whole frame, so the buffer's age does not matter and the full
    // viewport is reported as changed.
    if (direct) {
      copy_image(*direct, px);
      return pixel_bounds(viewport, zoom, width, height);
    }
    // Age 0 means the old content cannot be built upon, so everything is redrawn. Otherwise the
    // region must also cover what changed since this buffer was last drawn, not just this frame's
    // damage.
    const Rect region = b.age == 0 ? viewport : history_.region_for_age(counter_, b.age, damage, viewport);
    const PixelBounds pb = pixel_bounds(region, zoom, width, height);
    if (pb.right > pb.left)
      for (uint64_t y = pb.top; y < pb.bottom; ++y)
        image::draw::fill_pixels(px.subspan(y * width + pb.left, pb.right - pb.left), background);
    // Redraw exactly the pixels just cleared: a region in cells whose edges
    // fall inside pixels would leave the cleared edge pixels outside the
    // drawing clip, as stripes of background.
    const Rect cells = cells_of_pixels(pb, zoom);
    if (cells.w > 0 && cells.h > 0)
      image::bands::render_bands(scene, px, width, height, zoom, cells, pool_, index);
    return pb;
  });
}

// The sizes are ignored because render receives the current size with each frame.
void CpuRenderer::resize(uint32_t, uint32_t) { previous_.reset(); }

// Lets go of the scenes held for comparison and of the index describing them. The surface itself
// stays until the renderer is destroyed.
void CpuRenderer::shutdown() {
  previous_.reset();
  indexed_.reset();
  cull_index_ = {};
}

// Shows the last frame again without drawing. This works only while the buffer still has content
// of the previous frame's size. Otherwise previous_ is dropped and success is returned with
// nothing presented, leaving the picture to the next render.
std::expected<void, std::string> CpuRenderer::expose() {
  const framebuffer::Buffer b = surface_->buffer();
  if (!previous_ || b.pixels.empty() || b.age == 0 || b.width != previous_->width ||
      b.height != previous_->height) {
    previous_.reset();
    return {};
  }
  if (auto ok = surface_->present(); !ok) return std::unexpected(fmt::format("present: {}", ok.error()));
  return {};
}

}  // namespace gfx::window::cpu
