#pragma once
// A presentation backend of the window shell: it draws the application's
// scene into the window. The shell owns one through a box, obtained from a
// Backend factory (the CPU and the GPU renderer each provide one).

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gfx/app.hpp"

struct SDL_Window;

namespace gfx::window {

// The window a renderer draws into. The shell creates the platform window,
// keeps it alive for as long as any handle exists, and hands this record to
// the backend factory; a renderer keeps the shared handle.
struct WindowHandle {
  SDL_Window* window = nullptr;
};

// Drawable size in pixels.
struct PixelSize {
  uint32_t w = 0;
  uint32_t h = 0;
  constexpr bool operator==(const PixelSize&) const = default;
};

class Renderer {
 public:
  virtual ~Renderer() = default;

  // Draws the scene into a drawable of width × height pixels (never 0) at
  // zoom step 4..24 (one cell is 2z × 4z pixels). Answers whether a new
  // frame was handled (false: nothing changed since the previous render and
  // nothing was presented), or an error text.
  virtual std::expected<bool, std::string> render(const SharedScene& scene, uint32_t width, uint32_t height,
                                                  uint32_t zoom_step) = 0;
  // The window's inner size changed; the next render redraws everything.
  virtual void resize(uint32_t width, uint32_t height) = 0;
  // The backend's own drawable size, when it has one; absent: the window's
  // inner size is used.
  virtual std::optional<PixelSize> surface_size() const = 0;
  // Releases what presentation holds on the device or the window (on
  // suspend and when the event loop exits); the destructor follows later.
  virtual void shutdown() = 0;
};

// A renderer for the given window, or the reason there is none. Callable any
// number of times.
using Backend = std::function<std::expected<std::unique_ptr<Renderer>, std::string>(
    const std::shared_ptr<WindowHandle>&)>;

}  // namespace gfx::window
