#pragma once
// ui::App: what the runtime (ui/runtime/runtime.hpp) needs of an
// application. The runtime owns the application state and calls these on
// the UI thread only:
//
//   bool update(Msg)                      apply one message; true quits
//   Element<Msg> view(FrameArena&, float width, float height, const Theme&)
//                                         the whole tree, built in the arena;
//                                         valid until the next view call
//   bool tick(float time)                 once per frame; true quits
//   void set_active(const FrameInput&)    once per frame: focus, cell size,
//                                         frame timing of the inner frame
//   uint64_t generation() const           changes whenever what the view
//                                         shows changes
//   Theme theme() const                   the theme of the next build
//   take_window_commands()                the window commands the views
//                                         queued, handed over and emptied
//
// Msg is the application's message type, the one its elements carry.

#include <concepts>
#include <cstdint>
#include <ranges>

#include "gfx/input.hpp"
#include "ui/arena.hpp"
#include "ui/element/element.hpp"
#include "ui/theme.hpp"

namespace ui {

template <class A>
concept App = requires(A& app, const A& capp, typename A::Msg msg, FrameArena& arena, float v,
                       const Theme& theme, const gfx::input::FrameInput& in) {
  { app.update(std::move(msg)) } -> std::convertible_to<bool>;
  { app.view(arena, v, v, theme) } -> std::convertible_to<element::Element<typename A::Msg>>;
  { app.tick(v) } -> std::convertible_to<bool>;
  app.set_active(in);
  { capp.generation() } -> std::convertible_to<std::uint64_t>;
  { capp.theme() } -> std::convertible_to<Theme>;
  { app.take_window_commands() } -> std::ranges::input_range;
  requires std::convertible_to<std::ranges::range_value_t<decltype(app.take_window_commands())>,
                               gfx::input::WindowCommand>;
};

}  // namespace ui
