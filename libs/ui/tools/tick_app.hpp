#pragma once
// A small application for the front ends' end-to-end tests: its tick
// changes a text once a second ("seconds 0", "seconds 1", ...); nothing
// else ever changes, so every other frame reuses the scene.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/input.hpp"
#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui::demo {

struct TickApp {
  using Msg = int;
  using El = element::Element<Msg>;

  std::int64_t seconds = 0;
  std::uint64_t gen = 0;

  bool update(Msg) { return false; }
  El view(View<Msg> v, float, float, const Theme&) const {
    return v.column(v.text("seconds " + std::to_string(seconds))).padding(1);
  }
  bool tick(float time) {
    const auto now = static_cast<std::int64_t>(std::floor(time));
    if (now != seconds) {
      seconds = now;
      ++gen;
    }
    return false;
  }
  void set_active(const gfx::input::FrameInput&) {}
  std::uint64_t generation() const { return gen; }
  Theme theme() const { return {}; }
  // The next frame is wanted when the next second begins: an idle window
  // draws no frame of its own.
  std::vector<gfx::input::WindowCommand> take_window_commands() {
    return {gfx::input::WindowCommand::animate(static_cast<float>(seconds + 1))};
  }
};

}  // namespace ui::demo
