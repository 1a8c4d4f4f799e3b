#pragma once
// The software framebuffer of a window: a pixel buffer that the CPU renderer
// draws into and presents, whole or by damage rectangles.
//
// Pixels are 0x00RRGGBB, row-major, stride = width. The buffer's age says
// what it holds: 0 undefined (just made, just resized, never presented), 1
// the frame presented last.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gfx/window/renderer.hpp"

struct SDL_Window;
struct SDL_Surface;

namespace gfx::window::cpu::framebuffer {

// A rectangle in pixels.
struct DamageRect {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t w = 0;
  uint32_t h = 0;
  bool operator==(const DamageRect&) const = default;
};

struct Buffer {
  std::span<uint32_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t age = 0;
};

class Surface {
 public:
  virtual ~Surface() = default;
  // A buffer of width × height pixels with undefined contents (age 0). Fails
  // when a side is 0 or exceeds 2^31 − 1.
  virtual std::expected<void, std::string> resize(uint32_t width, uint32_t height) = 0;
  // The buffer; empty before the first resize.
  virtual Buffer buffer() = 0;
  // Shows the whole buffer.
  virtual std::expected<void, std::string> present() = 0;
  // Shows these rectangles of the buffer; each must lie inside it.
  virtual std::expected<void, std::string> present_damage(std::span<const DamageRect> rects) = 0;
};

// A surface in memory that remembers what was presented: offscreen
// rendering and tests.
class MemorySurface final : public Surface {
 public:
  std::expected<void, std::string> resize(uint32_t width, uint32_t height) override;
  Buffer buffer() override;
  std::expected<void, std::string> present() override;
  std::expected<void, std::string> present_damage(std::span<const DamageRect> rects) override;

  // Every present so far, oldest first: the rectangles, or one covering the
  // whole buffer for a whole present.
  std::vector<std::vector<DamageRect>> presents;
  uint32_t resizes = 0;

 private:
  std::vector<uint32_t> pixels_;
  uint32_t width_ = 0, height_ = 0, age_ = 0;
};

// The window surface of an SDL window. The renderer draws straight into it
// when it has our pixel layout (32-bit 0x00RRGGBB, pitch = 4 × width, the
// frame's size); otherwise into a buffer of its own whose presented
// rectangles are converted or copied row by row into the window surface.
class SdlSurface final : public Surface {
 public:
  // Keeps the window handle for as long as the surface lives.
  explicit SdlSurface(std::shared_ptr<WindowHandle> window)
      : handle_(std::move(window)), window_(handle_->window) {}
  std::expected<void, std::string> resize(uint32_t width, uint32_t height) override;
  Buffer buffer() override;
  std::expected<void, std::string> present() override;
  std::expected<void, std::string> present_damage(std::span<const DamageRect> rects) override;

  // Whether the last buffer() is the window surface itself.
  bool direct() const { return direct_; }

 private:
  // Follows the window's current surface; false when SDL has none.
  bool bind();
  std::expected<void, std::string> copy_out(std::span<const DamageRect> rects);

  std::shared_ptr<WindowHandle> handle_;
  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;  // the window surface last bound
  void* surface_pixels_ = nullptr;
  bool direct_ = false;
  bool stale_ = true;  // the window surface lacks parts of our buffer
  std::vector<uint32_t> own_;
  uint32_t width_ = 0, height_ = 0, age_ = 0;
};

// The SDL surface of the window; fails with SDL's error text when the window
// has no software surface.
std::expected<std::unique_ptr<Surface>, std::string> create_surface(
    const std::shared_ptr<WindowHandle>& window);

// Copies a rectangle of 0x00RRGGBB pixels (stride `src_width`) into an SDL
// surface of any pixel format and pitch; the rectangle must lie in both.
std::expected<void, std::string> copy_to_surface(std::span<const uint32_t> src, uint32_t src_width,
                                                 SDL_Surface* dst, const DamageRect& rect);

}  // namespace gfx::window::cpu::framebuffer
