#pragma once
// Keyboard focus: the requests that lowering applies, and the focus and
// blur messages that announce a changed focus to the application.

#include <cstdint>
#include <span>
#include <vector>

#include "ui/element/message.hpp"
#include "ui/runtime/hit.hpp"
#include "ui/runtime/state.hpp"

namespace ui::runtime::keys {

// Records `token` for `id`. When a different token was recorded for it
// before, `id` takes the focus with its caret at `text_length` characters
// and its selection anchor removed; the first token seen moves nothing.
void apply_focus_token(State& state, std::uint64_t id, std::uint64_t token, std::uint64_t text_length);

}  // namespace ui::runtime::keys

namespace ui::runtime {

// When the focus differs from the one last announced: announces it (sets
// notified_focus) and appends the `on_blur` message of the first region
// with the old id, then the `on_focus` message of the first region with
// the new one, each when there is one.
void focus_messages(State& state, std::span<const hit::HitRegion> regions, std::vector<element::MsgBox>& out);

}  // namespace ui::runtime
