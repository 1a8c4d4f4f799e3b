#pragma once
// Keyboard focus and key routing. The runtime keeps one focused element;
// characters, named keys and pastes go first to it and then, in a fixed
// order, to the key bindings of the top layer's elements (route_key).
// Focus moves with Tab and Shift+Tab within the top layer, with Up and Down
// outside text inputs, with clicks on focusable regions, with autofocus and
// with changed focus tokens (applied by lowering); every move but a click
// asks the next layout to bring the element into view (State::reveal).
// Enter, and Space outside a text input, act on the focused element only
// while it stands whole in view (hit::stands_in_view): one that a Scroll
// moved out of sight, that a smaller frame cut off or left no room takes
// no such key, and the key does nothing at all (unseen_press).
// Escape leaves a text input that asked for it. Page Up and Page Down outside a multi-line
// text input (a single-line one has no use for them), when no binding
// takes them, scroll the largest Scroll of the top layer whose content
// overflows by its height less one row. Changes of the focus are announced
// by on_blur and on_focus messages (focus_messages).
//
// At the edges: a focus id without a region on the top layer (or any
// layer) behaves as no focus for routing but stays stored; Up and Down
// still cycle. With no focusable element on the top layer Tab does
// nothing; with no focus, or a focus elsewhere, Tab and Shift+Tab both
// start at the first element. Ctrl + a named key never reaches a binding.
// Nothing here fails: an unmatched key produces nothing.

#include <cstdint>
#include <span>
#include <vector>

#include "gfx/input.hpp"
#include "ui/element/handlers.hpp"
#include "ui/element/message.hpp"
#include "ui/runtime/editing.hpp"
#include "ui/runtime/hit.hpp"
#include "ui/runtime/lower.hpp"
#include "ui/runtime/state.hpp"

namespace ui::runtime::keys {

// Records `token` for `id`. When a different token was recorded for it
// before, `id` takes the focus with its caret at `text_length` characters
// and its selection anchor removed; the first token seen moves nothing.
void apply_focus_token(State& state, std::uint64_t id, std::uint64_t token, std::uint64_t text_length);

// Moves the focus by `step` (+1 or -1, wrapping) among the focus-order
// entries on `layer`; from no focus, or a focus not among them, to the
// first entry whatever the step.
void cycle_focus(State& state, std::span<const lower::FocusEntry> focus_order, std::uint32_t layer, int step);

// The first region with the focus id that is live on the top layer (on it,
// or any-layer); null without a focus or such a region.
[[nodiscard]] const hit::HitRegion* focused_region(const State& state,
                                                   std::span<const hit::HitRegion> regions,
                                                   std::uint32_t top);

// Whether `event` is an Enter key, or a Space typed outside a text input,
// while the focused region is live on the top layer but does not stand
// whole in view: such a key must do nothing.
[[nodiscard]] bool unseen_press(const State& state, const gfx::input::InputEvent& event,
                                std::span<const hit::HitRegion> regions, std::uint32_t top);

// Routes one character, named key or paste (after the focused element's
// raw callback declined it, see raw_key_event): the focused text input's
// editing, the focused element's bindings and click, the top layer's
// bindings, then focus traversal. Other events do nothing.
void route_key(State& state, const gfx::input::InputEvent& event, std::span<const hit::HitRegion> regions,
               std::span<const lower::FocusEntry> focus_order, std::uint32_t top, Edited& edited,
               std::vector<element::MsgBox>& out);

// Offers a character, named key or paste to the focused region's
// on_key_event first; true when it answered a message (appended), which
// ends the event. Ctrl+V on a region that is not a text input first offers
// the clipboard's text as a paste event.
bool raw_key_event(const State& state, const gfx::input::InputEvent& event,
                   std::span<const hit::HitRegion> regions, std::uint32_t top,
                   std::vector<element::MsgBox>& out);

}  // namespace ui::runtime::keys

namespace ui::runtime {

// Looks for binding `b`: first among the bindings of the focused region
// (when it is live on the top layer), then over the regions of the top
// layer from the last to the first, leaving out text inputs and regions
// with a focus ring (any-layer regions take part only through the focus).
// On a match appends its message and answers true.
bool match_key_binding(std::optional<std::uint64_t> focus, element::KeyBinding b,
                       std::span<const hit::HitRegion> regions, std::uint32_t top,
                       std::vector<element::MsgBox>& out);

// When the focus differs from the one last announced: announces it (sets
// notified_focus) and appends the `on_blur` message of the first region
// with the old id, then the `on_focus` message of the first region with
// the new one, each when there is one.
void focus_messages(State& state, std::span<const hit::HitRegion> regions, std::vector<element::MsgBox>& out);

}  // namespace ui::runtime
