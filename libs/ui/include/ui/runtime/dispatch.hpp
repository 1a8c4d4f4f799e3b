#pragma once
// Input dispatch: turns input events into application messages against the
// hit regions and the focus order of the last build (never the element
// tree), changing the runtime's interaction state on the way.
//
// One call: the top layer is computed once (ui/runtime/hit.hpp), the
// scroll-activity set is emptied and a fresh map of edited text values is
// started, so that several events of one call build on each other's edits.
// Then, for each event in turn: Escape removes the screen text selection;
// a character, named key or paste is offered to the focused element's raw
// key callback first and, when that declines, routed (ui/runtime/keys.hpp);
// a text replacement goes to the focused text input. Pointer events go to
// the pointer dispatcher. After the last event the focus-change messages
// are appended.
//
// Nothing here fails: events for regions that are gone produce nothing.

#include <span>
#include <vector>

#include "gfx/input.hpp"
#include "ui/element/message.hpp"
#include "ui/runtime/hit.hpp"
#include "ui/runtime/lower.hpp"
#include "ui/runtime/state.hpp"

namespace ui::runtime {

// The messages of `events`, appended to `out` in the order they arose.
void dispatch_input(State& state, std::span<const hit::HitRegion> regions,
                    std::span<const lower::FocusEntry> focus_order,
                    std::span<const gfx::input::InputEvent> events, std::vector<element::MsgBox>& out);

// The same for one event (what the frame operation passes).
inline void dispatch_input(State& state, std::span<const hit::HitRegion> regions,
                           std::span<const lower::FocusEntry> focus_order,
                           const gfx::input::InputEvent& event, std::vector<element::MsgBox>& out) {
  dispatch_input(state, regions, focus_order, std::span(&event, 1), out);
}

}  // namespace ui::runtime
