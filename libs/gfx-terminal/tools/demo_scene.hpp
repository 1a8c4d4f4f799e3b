#pragma once
// The scene of the terminal demo: a framed panel with a few lines of text,
// the last key pressed and a count of keys. Shared with the test that runs
// the demo under tmux, which renders the same scene to know what the
// terminal must show.

#include <fmt/format.h>

#include <string>

#include "gfx/scene/scene.hpp"

namespace gfx::tui::demo {

struct State {
  std::string last_key = "none";
  unsigned keys = 0;
};

inline scene::Scene build(const State& st, float columns, float rows) {
  scene::Scene s;
  s.background = Color::hex(0x101418);
  s.stroke_rounded_rect({0, 0, columns, rows}, Color::hex(0x5f87af), 1);
  s.items.emplace_back(scene::Item::Text{"Orvex terminal", {2, 1}, Color::hex(0xffffff), 1, 0, true});
  s.items.emplace_back(
      scene::Item::Text{fmt::format("last key: {}", st.last_key), {2, 3}, Color::hex(0xd0d0d0)});
  s.items.emplace_back(scene::Item::Text{fmt::format("keys: {}", st.keys), {2, 4}, Color::hex(0xd0d0d0)});
  // Text from outside may hold control characters; they show as spaces.
  s.items.emplace_back(scene::Item::Text{"tab\there\x1b[2J\x07!", {2, 5}, Color::hex(0xafaf5f)});
  s.fill_rect({2, 6, 6, 1}, Color::hex(0x303840));
  s.items.emplace_back(scene::Item::Text{"\u4e2d\u6587 ok", {2, 6}, Color::hex(0xffffff)});
  return s;
}

}  // namespace gfx::tui::demo
