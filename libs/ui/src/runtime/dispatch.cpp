/*
 * Routes a batch of input events, in order, to the key, text or pointer handling, all against the
 * same regions and top layer.
 */
#include "ui/runtime/dispatch.hpp"

#include "ui/runtime/editing.hpp"
#include "ui/runtime/keys.hpp"
#include "ui/runtime/pointer.hpp"

namespace ui::runtime {

using gfx::input::InputEvent;

void dispatch_input(State& state, std::span<const hit::HitRegion> regions,
                    std::span<const lower::FocusEntry> focus_order, std::span<const InputEvent> events,
                    std::vector<element::MsgBox>& out) {
  const std::uint32_t top = state.hit_grid.top_layer_of(regions);
  state.scroll_activity.clear();
  // Shared by the whole batch: the regions still hold the values from before it, so a second typed
  // character must build on the text the first one left here.
  Edited edited;
  for (const InputEvent& event : events) {
    if (const auto* k = event.get_if<InputEvent::Key>(); k != nullptr && k->key == gfx::input::Key::Escape) {
      state.selection.reset();
    }
    switch (event.kind()) {
      case InputEvent::Kind::Char:
      case InputEvent::Kind::Key:
      case InputEvent::Kind::Paste:
        // The order is a priority: the first handler that returns true ends the event.
        if (keys::unseen_press(state, event, regions, top)) break;
        if (keys::raw_key_event(state, event, regions, top, out)) break;
        keys::route_key(state, event, regions, focus_order, top, edited, out);
        break;
      case InputEvent::Kind::SetText: {
        const auto& s = *event.get_if<InputEvent::SetText>();
        editing::replace_text(state, s.caret, s.text, regions, top, edited, out);
        break;
      }
      default:
        pointer::dispatch(state, event, regions, top, out);
        break;
    }
  }
  // Runs once after the batch, so its messages follow those of the events.
  focus_messages(state, regions, out);
}

}  // namespace ui::runtime
