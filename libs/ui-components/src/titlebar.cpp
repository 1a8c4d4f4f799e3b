/*
 * Holds non-close window command codes in a bounded queue that take empties in one go, while push
 * reports a close code by returning true.
 */
#include "ui_components/titlebar.hpp"

#include <utility>

namespace ui_components::titlebar {

bool WindowCommands::push(std::uint8_t code) {
  if (code == kCodeClose) return true;
  if (code > kCodeMaximize || items.size() >= capacity) return false;
  items.push_back(gfx::input::WindowCommand{static_cast<gfx::input::WindowCommand::Kind>(code)});
  return false;
}

std::vector<gfx::input::WindowCommand> WindowCommands::take() { return std::exchange(items, {}); }

}  // namespace ui_components::titlebar
