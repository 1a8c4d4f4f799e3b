#pragma once
// The desktop front end: a window over SDL2 that turns window-system events
// into frames of the application, carries out its window commands and
// presents the returned scene through a renderer (with an optional fallback
// renderer when the first choice cannot be created).

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "gfx/app.hpp"
#include "gfx/platform.hpp"
#include "gfx/window/renderer.hpp"
#include "gfx/window/settings.hpp"

namespace gfx::window::app {

// The window system's event loop. One may exist at a time in a process.
class EventLoop {
 public:
  EventLoop(EventLoop&& other) noexcept : wake_type_(std::exchange(other.wake_type_, 0)) {}
  EventLoop& operator=(EventLoop&&) = delete;
  ~EventLoop();

  uint32_t wake_event_type() const { return wake_type_; }

 private:
  friend std::expected<EventLoop, std::string> create_event_loop();
  explicit EventLoop(uint32_t wake_type) : wake_type_(wake_type) {}
  uint32_t wake_type_ = 0;  // 0 when moved from
};

// "event loop: ..." when the window system is unavailable or a loop exists.
std::expected<EventLoop, std::string> create_event_loop();

using FrameFn = std::move_only_function<SharedScene(const input::FrameInput&)>;

// Runs the window until it is closed, the application quits (returns no
// scene) or something fails; the error text tells what failed. While it
// runs, the process's clipboard is SDL's (gfx-window/clipboard.hpp).
std::expected<void, std::string> run_frames(EventLoop loop, WindowConfig config, FrameFn app, Backend primary,
                                            std::optional<Backend> fallback);

template <App A>
std::expected<void, std::string> run(EventLoop loop, WindowConfig config, A app, Backend primary,
                                     std::optional<Backend> fallback = std::nullopt) {
  return run_frames(
      std::move(loop), std::move(config),
      [app = std::move(app)](const input::FrameInput& in) mutable -> SharedScene { return app.frame(in); },
      std::move(primary), std::move(fallback));
}

// Installing Android packages is not a thing on this platform.
using gfx::platform::install_apk;

}  // namespace gfx::window::app
