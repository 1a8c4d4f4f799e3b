#pragma once
// The real window of the benchmarks that draw through one: SDL's video on the
// X display DISPLAY names and a shown window of the asked size, both undone
// when the value goes.
//
// Without an X server that takes clients, SDL does not fail: it falls back to
// its offscreen driver, whose windows have no native handle, and a renderer
// then fails with "That operation is not supported". An X server started just
// before the benchmark (Xvfb on a loaded machine) may take seconds to take
// clients, so the X11 driver is asked for by name (SDL_VIDEODRIVER, when set,
// still decides) and starting it is retried until the display answers or
// `patience` has passed; only then is it an error.

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "gfx/window/renderer.hpp"

namespace bench_support {

class BenchWindow {
 public:
  static std::expected<std::unique_ptr<BenchWindow>, std::string> open(
      int width, int height, std::chrono::seconds patience = std::chrono::seconds(30)) {
    if (!std::getenv("DISPLAY")) return std::unexpected(std::string("no DISPLAY"));
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      if (std::chrono::steady_clock::now() > deadline) return std::unexpected(std::string(SDL_GetError()));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::unique_ptr<BenchWindow> w(new BenchWindow());
    w->window_ = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_SHOWN);
    if (!w->window_) return std::unexpected(std::string(SDL_GetError()));
    w->handle_ = std::make_shared<gfx::window::WindowHandle>(gfx::window::WindowHandle{w->window_});
    return w;
  }

  ~BenchWindow() {
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  BenchWindow(const BenchWindow&) = delete;
  BenchWindow& operator=(const BenchWindow&) = delete;

  // The handle a renderer takes; the renderer must go before this window.
  const std::shared_ptr<gfx::window::WindowHandle>& handle() const { return handle_; }

 private:
  BenchWindow() = default;
  SDL_Window* window_ = nullptr;
  std::shared_ptr<gfx::window::WindowHandle> handle_;
};

}  // namespace bench_support
