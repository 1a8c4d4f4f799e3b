#pragma once
// The software renderer of the window: each frame is diffed against the one
// presented last, only the damaged pixels are cleared, rasterised in bands
// and presented, through the window's software framebuffer.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "gfx-window/cpu_framebuffer.hpp"
#include "gfx/geom.hpp"
#include "gfx/image/band_pool.hpp"
#include "gfx/image/band_render.hpp"
#include "gfx/window/damage.hpp"
#include "gfx/window/renderer.hpp"

namespace gfx::window::cpu {

using damage::DamageHistory;
using damage::union_rect;

// The region in cells whose drawing clip covers exactly these pixels: every
// pixel of the bounds has its centre inside, and each edge maps onto or
// inside its pixel edge (floats cannot always hit it exactly).
Rect cells_of_pixels(const PixelBounds& pb, uint32_t zoom);

class CpuRenderer final : public Renderer {
 public:
  // Draws into the given surface; bands run on `pool`.
  explicit CpuRenderer(std::unique_ptr<framebuffer::Surface> surface,
                       image::bands::BandPool& pool = image::bands::BandPool::shared());

  // The renderer of an SDL window: its software framebuffer, or the reason
  // there is none. Announces itself on standard error.
  static std::expected<std::unique_ptr<CpuRenderer>, std::string> create(
      const std::shared_ptr<WindowHandle>& window);

  std::expected<bool, std::string> render(const SharedScene& scene, uint32_t width, uint32_t height,
                                          uint32_t zoom_step) override;
  void resize(uint32_t width, uint32_t height) override;
  std::optional<PixelSize> surface_size() const override { return std::nullopt; }
  void shutdown() override;

  // The window was exposed and the window system kept none of its contents:
  // shows the last frame whole again, or, when the buffer does not hold it,
  // makes the next render draw everything.
  std::expected<void, std::string> expose();

  // Draws and presents a frame whose damage (cells) is known: the step of
  // render after the diff. `index`, when given, is the cull index of
  // `scene`; without one every item is tested. Counts the frame even when
  // presenting fails.
  std::expected<void, std::string> present_frame(const scene::Scene& scene, uint32_t width, uint32_t height,
                                                 uint32_t zoom, const Rect& damage,
                                                 const scene::resolve::CullIndex* index = nullptr);

  uint64_t frame_counter() const { return counter_; }
  const DamageHistory& history() const { return history_; }
  framebuffer::Surface& surface() { return *surface_; }

 private:
  DamageHistory history_;
  std::unique_ptr<framebuffer::Surface> surface_;
  std::optional<damage::PreviousFrame> previous_;
  uint64_t counter_ = 0;
  image::bands::BandPool& pool_;
  // The cull index of `indexed_` (the scene presented last), updated from
  // each frame's changed positions where the diff knows them.
  scene::resolve::CullIndex cull_index_;
  std::shared_ptr<const scene::Scene> indexed_;
  damage::ChangedItems changed_;
};

// The CPU backend of the window shell.
Backend cpu_backend();

}  // namespace gfx::window::cpu

namespace gfx::window::cpu::framebuffer {

// Sizes the surface to width × height when it has no buffer or another size,
// lets `draw` fill the buffer (given the pixels and the buffer's age) and
// name the pixel rectangle it changed, and presents that rectangle, or the
// whole buffer when the rectangle is empty. Errors: "resize: {}" and
// "present: {}" around the surface's text.
template <class Draw>
std::expected<void, std::string> present(Surface& surface, uint32_t width, uint32_t height, Draw&& draw);

}  // namespace gfx::window::cpu::framebuffer

// ---- Template definitions ----

#include <fmt/format.h>

#include "gfx/image/band_render.hpp"

template <class Draw>
std::expected<void, std::string> gfx::window::cpu::framebuffer::present(Surface& surface, uint32_t width,
                                                                        uint32_t height, Draw&& draw) {
  Buffer b = surface.buffer();
  if (b.pixels.empty() || b.width != width || b.height != height) {
    if (auto ok = surface.resize(width, height); !ok)
      return std::unexpected(fmt::format("resize: {}", ok.error()));
    b = surface.buffer();
  }
  const PixelBounds r = draw(b);
  auto ok = r.right > r.left && r.bottom > r.top
                ? surface.present_damage(std::array{DamageRect{
                      static_cast<uint32_t>(r.left), static_cast<uint32_t>(r.top),
                      static_cast<uint32_t>(r.right - r.left), static_cast<uint32_t>(r.bottom - r.top)}})
                : surface.present();
  if (!ok) return std::unexpected(fmt::format("present: {}", ok.error()));
  return {};
}
