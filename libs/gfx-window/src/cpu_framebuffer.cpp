/*
 * Provides the pixel buffers the renderer draws into, one kept in memory that records its presents
 * and one backed by an SDL window. A frame takes buffer(), draws, then calls present() or
 * present_damage(); for the window, buffer() also rebinds to SDL's current surface, which the
 * present calls then rely on. Two pieces of state steer the window path: the age tells the
 * renderer whether the last frame is still in the buffer, and the stale flag tells the next
 * present that the window surface needs everything, not just the damage.
 */
#include "gfx-window/cpu_framebuffer.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace gfx::window::cpu::framebuffer {
namespace {

// SDL takes sides and coordinates as int; a larger value would turn negative in the casts further
// down.
constexpr uint32_t kMaxSide = std::numeric_limits<int32_t>::max();

std::expected<void, std::string> check_size(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
    return std::unexpected(fmt::format("surface size {}x{} out of range", width, height));
  return {};
}

std::expected<void, std::string> check_rects(std::span<const DamageRect> rects, uint32_t width,
                                             uint32_t height) {
  for (const DamageRect& r : rects) {
    // Compares against the remaining room instead of adding, since x + w could wrap around in 32
    // bits. Testing x first keeps width - x from underflowing: with width 100, x 90 and w 20, 20 >
    // 10 is rejected.
    if (r.x > width || r.y > height || r.w > width - r.x || r.h > height - r.y)
      return std::unexpected(fmt::format("damage rectangle {},{} {}x{} outside the {}x{} buffer", r.x, r.y,
                                         r.w, r.h, width, height));
  }
  return {};
}

std::string sdl_error(const char* what) { return fmt::format("{}: {}", what, SDL_GetError()); }

}  // namespace

// ---- memory ----

std::expected<void, std::string> MemorySurface::resize(uint32_t width, uint32_t height) {
  if (auto ok = check_size(width, height); !ok) return ok;
  pixels_.assign(size_t{width} * height, 0);
  width_ = width;
  height_ = height;
  age_ = 0;
  ++resizes;
  return {};
}

Buffer MemorySurface::buffer() { return {pixels_, width_, height_, age_}; }

std::expected<void, std::string> MemorySurface::present() {
  presents.push_back({{0, 0, width_, height_}});
  age_ = 1;
  return {};
}

std::expected<void, std::string> MemorySurface::present_damage(std::span<const DamageRect> rects) {
  if (auto ok = check_rects(rects, width_, height_); !ok) return ok;
  // Recorded as given, even when the list is empty; the age becomes 1 either way.
  presents.emplace_back(rects.begin(), rects.end());
  age_ = 1;
  return {};
}

// ---- SDL ----

std::expected<void, std::string> copy_to_surface(std::span<const uint32_t> src, uint32_t src_width,
                                                 SDL_Surface* dst, const DamageRect& rect) {
  if (rect.w == 0 || rect.h == 0) return {};
  const auto* from = src.data() + size_t{rect.y} * src_width + rect.x;
  // The pitch counts bytes while src_width counts pixels. At x 10, y 2 with pitch 1024 and 2 bytes
  // per pixel the offset is 2 * 1024 + 10 * 2 = 2068.
  auto* to = static_cast<uint8_t*>(dst->pixels) + size_t(rect.y) * size_t(dst->pitch) +
             size_t{rect.x} * dst->format->BytesPerPixel;
  // Same pixel layout, so rows are copied unchanged, one at a time because the pitch may differ
  // from the source stride.
  if (dst->format->format == SDL_PIXELFORMAT_RGB888) {
    for (uint32_t r = 0; r < rect.h; ++r)
      std::memcpy(to + size_t{r} * size_t(dst->pitch), from + size_t{r} * src_width, size_t{rect.w} * 4);
    return {};
  }
  if (SDL_ConvertPixels(static_cast<int>(rect.w), static_cast<int>(rect.h), SDL_PIXELFORMAT_RGB888, from,
                        static_cast<int>(src_width * 4), dst->format->format, to, dst->pitch) != 0)
    return std::unexpected(sdl_error("convert pixels"));
  return {};
}

// Called from resize() and buffer(). Besides finding the surface, it decides whether drawing goes
// straight into it, and resets the age whenever the pixels handed out next no longer hold the last
// frame.
bool SdlSurface::bind() {
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return false;
  // The pixel pointer is compared too, as a surface at the same address may have new memory behind
  // it.
  if (s != surface_ || s->pixels != surface_pixels_) {
    // A new window surface (SDL makes one after the window's size changed):
    // it holds none of our frame.
    surface_ = s;
    surface_pixels_ = s->pixels;
    stale_ = true;
    // Our own buffer survives a change of window surface, so its age stands unless we were drawing
    // directly.
    if (direct_) age_ = 0;
  }
  // Buffer promises a stride equal to the width, so padded rows rule out direct drawing: a width
  // of 800 needs a pitch of exactly 3200. A surface that must be locked is ruled out as well.
  const bool fits = s->w == static_cast<int>(width_) && s->h == static_cast<int>(height_) &&
                    s->format->format == SDL_PIXELFORMAT_RGB888 && s->pitch == static_cast<int>(width_ * 4) &&
                    !SDL_MUSTLOCK(s);
  if (fits != direct_) {
    // Our pixels move between the window surface and our own buffer.
    direct_ = fits;
    age_ = 0;
    stale_ = true;
  }
  if (!direct_ && own_.size() != size_t{width_} * height_) {
    own_.assign(size_t{width_} * height_, 0);
    age_ = 0;
  }
  return true;
}

std::expected<void, std::string> SdlSurface::resize(uint32_t width, uint32_t height) {
  if (auto ok = check_size(width, height); !ok) return ok;
  width_ = width;
  height_ = height;
  age_ = 0;
  // Emptied before bind(), which allocates it again only if the window surface cannot be drawn
  // into directly.
  own_.clear();
  if (!bind()) return std::unexpected(sdl_error("window surface"));
  return {};
}

Buffer SdlSurface::buffer() {
  // An empty buffer makes framebuffer::present() call resize(), which reports the error if SDL
  // still has no surface.
  if (width_ == 0 || !bind()) return {};
  if (direct_)
    return {{static_cast<uint32_t*>(surface_->pixels), size_t{width_} * height_}, width_, height_, age_};
  return {own_, width_, height_, age_};
}

std::expected<void, std::string> SdlSurface::copy_out(std::span<const DamageRect> rects) {
  if (direct_) return {};
  // The window surface may be smaller or larger than the frame while a
  // resize is under way: copy what both hold.
  const auto w = static_cast<uint32_t>(surface_->w < 0 ? 0 : surface_->w);
  const auto h = static_cast<uint32_t>(surface_->h < 0 ? 0 : surface_->h);
  // Clips to the smaller of frame and surface. With a frame 800 wide and a surface 750 wide, x 700
  // and w 100 leave w 50; x 760 leaves w 0, which copy_to_surface() skips.
  const auto cut = [&](DamageRect r) {
    const uint32_t x1 = std::min(r.x + r.w, std::min(w, width_));
    const uint32_t y1 = std::min(r.y + r.h, std::min(h, height_));
    r.w = x1 > r.x ? x1 - r.x : 0;
    r.h = y1 > r.y ? y1 - r.y : 0;
    return r;
  };
  // The surface also lacks areas drawn in earlier frames, so the whole buffer is copied and the
  // given rectangles are ignored.
  if (stale_) {
    if (auto ok = copy_to_surface(own_, width_, surface_, cut({0, 0, width_, height_})); !ok) return ok;
    stale_ = false;
    return {};
  }
  for (const DamageRect& r : rects)
    if (auto ok = copy_to_surface(own_, width_, surface_, cut(r)); !ok) return ok;
  return {};
}

std::expected<void, std::string> SdlSurface::present() {
  if (!surface_) return std::unexpected(std::string("no window surface"));
  if (auto ok = copy_out(std::array{DamageRect{0, 0, width_, height_}}); !ok) return ok;
  if (SDL_UpdateWindowSurface(window_) != 0) return std::unexpected(sdl_error("update window surface"));
  stale_ = false;
  age_ = 1;
  return {};
}

std::expected<void, std::string> SdlSurface::present_damage(std::span<const DamageRect> rects) {
  if (auto ok = check_rects(rects, width_, height_); !ok) return ok;
  if (!surface_) return std::unexpected(std::string("no window surface"));
  // Read before copy_out(), which clears the flag after a full copy; the whole window then has to
  // be shown, not only the damage.
  const bool whole = stale_;
  if (auto ok = copy_out(rects); !ok) return ok;
  if (whole) {
    if (SDL_UpdateWindowSurface(window_) != 0) return std::unexpected(sdl_error("update window surface"));
  } else {
    std::vector<SDL_Rect> list;
    list.reserve(rects.size());
    for (const DamageRect& r : rects)
      if (r.w && r.h)
        list.push_back(
            {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w), static_cast<int>(r.h)});
    // Empty rectangles were left out above; if none remain, SDL is not called, yet the frame still
    // counts as presented.
    if (!list.empty() &&
        SDL_UpdateWindowSurfaceRects(window_, list.data(), static_cast<int>(list.size())) != 0)
      return std::unexpected(sdl_error("update window surface"));
  }
  stale_ = false;
  age_ = 1;
  return {};
}

std::expected<std::unique_ptr<Surface>, std::string> create_surface(
    const std::shared_ptr<WindowHandle>& handle) {
  if (!handle || !handle->window) return std::unexpected(std::string("no window"));
  SDL_Window* window = handle->window;
  // SDL would otherwise back the window surface with a texture of its GPU
  // renderer, uploading and presenting the whole surface for every update
  // and ignoring damage rectangles. The X11 framebuffer (shared memory)
  // copies only the rectangles. SDL_FRAMEBUFFER_ACCELERATION in the
  // environment still wins.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  // SDL chooses the kind of framebuffer when the surface is first requested, so the hint has to be
  // set before this call. Asking here also makes a window without a surface fail at creation
  // instead of at the first resize().
  if (!SDL_GetWindowSurface(window)) return std::unexpected(sdl_error("window surface"));
  return std::make_unique<SdlSurface>(handle);
}

}  // namespace gfx::window::cpu::framebuffer
