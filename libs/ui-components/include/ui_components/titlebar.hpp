#pragma once
// The custom title bar's window commands: the codes its buttons and drag
// area send (0 drag, 1 minimize, 2 toggle maximize, 3 close), queued in the
// application until the next frame hands them to the window. Close never
// enters the queue: push reports it and the application quits.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/input.hpp"

namespace ui_components::titlebar {

inline constexpr std::uint8_t kCodeDrag = 0;
inline constexpr std::uint8_t kCodeMinimize = 1;
inline constexpr std::uint8_t kCodeMaximize = 2;
inline constexpr std::uint8_t kCodeClose = 3;

struct WindowCommands {
  static constexpr std::size_t capacity = 8;

  std::vector<gfx::input::WindowCommand> items;  // at most `capacity`, in push order

  // True exactly for close (3), which queues nothing. Another code is queued
  // as the window command whose tag it is while fewer than eight wait; a
  // ninth is dropped. Codes above 3 are no title-bar code and are dropped.
  bool push(std::uint8_t code);
  // Hands over the queued commands and empties the list.
  std::vector<gfx::input::WindowCommand> take();
};

}  // namespace ui_components::titlebar
