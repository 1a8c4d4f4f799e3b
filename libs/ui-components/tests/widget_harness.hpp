#pragma once
// A widget view (or any application) run by the real runtime without a
// front end: frames with synthetic input events at chosen times, the
// messages the application received, and the screen as the terminal's cell
// grid shows it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx-terminal/cell_grid.hpp"
#include "gfx/input.hpp"
#include "text/utf8.hpp"
#include "ui/arena.hpp"
#include "ui/element/element.hpp"
#include "ui/runtime/runtime.hpp"
#include "ui/theme.hpp"

namespace widget_test {

// The column (in characters) at which `text` starts on a screen line, or
// npos.
inline std::size_t column_of(std::string_view line, std::string_view text) {
  const std::size_t at = line.find(text);
  return at == std::string_view::npos ? at : text::scalar_count(line.substr(0, at));
}

template <class M>
struct HarnessApp {
  using Msg = M;
  using El = ui::element::Element<M>;
  std::function<El(ui::FrameArena&, const ui::Theme&, float, float)> build;
  // Acts on a message and answers whether it quits; none: logs only.
  std::function<bool(const M&)> handle;
  // Per-frame work; true when it changed what the view shows.
  std::function<bool(float)> on_tick;
  std::vector<M> log;
  std::vector<gfx::input::WindowCommand> commands;
  std::uint64_t gen = 0;

  bool update(M m) {
    log.push_back(std::move(m));
    ++gen;
    return handle && handle(log.back());
  }
  El view(ui::FrameArena& a, float w, float h, const ui::Theme& theme) const { return build(a, theme, w, h); }
  bool tick(float t) {
    if (on_tick && on_tick(t)) ++gen;
    return false;
  }
  void set_active(const gfx::input::FrameInput&) {}
  std::uint64_t generation() const { return gen; }
  ui::Theme theme() const { return {}; }
  std::vector<gfx::input::WindowCommand> take_window_commands() { return std::exchange(commands, {}); }
};

// The runtime part, for any application type: frames at chosen times over
// a fixed viewport, input, and the screen the last frame drew.
template <class App>
class AppHarness {
 public:
  AppHarness(float width, float height, App app) : rt_(std::move(app)), width_(width), height_(height) {}

  // One frame at time `t` carrying `events`; false when the application quit.
  bool frame(float t, std::vector<gfx::input::InputEvent> events = {}) {
    gfx::input::FrameInput in;
    in.viewport = {width_, height_};
    in.cell_px = gfx::input::Extent{8, 16};
    in.time = t;
    in.events = events;
    scene_ = rt_.frame(in);
    const auto queued = in.commands.items();
    commands_.assign(queued.begin(), queued.end());
    return scene_ != nullptr;
  }
  // A click (press and release) at a cell's centre.
  bool click(float t, float x, float y) {
    return frame(t, {gfx::input::InputEvent::MouseDown{{x + 0.5f, y + 0.5f}},
                     gfx::input::InputEvent::MouseUp{{x + 0.5f, y + 0.5f}}});
  }
  bool key(float t, gfx::input::Key k) { return frame(t, {gfx::input::InputEvent::Key{k, 0, {}}}); }

  // The last frame's scene in terminal cells, one line per row.
  std::string screen() const {
    const auto w = static_cast<std::uint32_t>(width_), h = static_cast<std::uint32_t>(height_);
    return gfx::cells::CellGrid::to_text(gfx::cells::CellGrid::render(*scene_, w, h), w);
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::string s = screen();
    for (std::size_t at = 0; at < s.size();) {
      const std::size_t nl = s.find('\n', at);
      out.push_back(s.substr(at, nl - at));
      at = nl + 1;
    }
    return out;
  }
  // The rectangle of the hit region with this key, if one was registered.
  std::optional<gfx::Rect> region(std::uint64_t id) const {
    for (const auto& r : rt_.regions())
      if (r.id == id) return r.rect;
    return std::nullopt;
  }

  App& app() { return rt_.app(); }
  const gfx::SharedScene& scene() const { return scene_; }
  const std::vector<gfx::input::WindowCommand>& commands() const { return commands_; }
  ui::runtime::Runtime<App>& runtime() { return rt_; }

 private:
  ui::runtime::Runtime<App> rt_;
  float width_;
  float height_;
  gfx::SharedScene scene_;
  std::vector<gfx::input::WindowCommand> commands_;
};

// A view built by a function, its messages logged.
template <class M>
class Harness : public AppHarness<HarnessApp<M>> {
 public:
  using El = ui::element::Element<M>;

  Harness(float width, float height, std::function<El(ui::FrameArena&, const ui::Theme&, float, float)> build)
      : AppHarness<HarnessApp<M>>(width, height, HarnessApp<M>{std::move(build), {}, {}, {}, {}, 0}) {}
};

}  // namespace widget_test
