#pragma once
// Keyboard focus requests that lowering applies.

#include <cstdint>

#include "ui/runtime/state.hpp"

namespace ui::runtime::keys {

// Records `token` for `id`. When a different token was recorded for it
// before, `id` takes the focus with its caret at `text_length` characters
// and its selection anchor removed; the first token seen moves nothing.
void apply_focus_token(State& state, std::uint64_t id, std::uint64_t token, std::uint64_t text_length);

}  // namespace ui::runtime::keys
