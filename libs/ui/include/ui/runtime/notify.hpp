#pragma once
// What the runtime tells the application and the window after a build
// without being asked: scroll reports to `on_scroll` handlers, whether a
// focus message or a scroll report is due (a reason to build although
// nothing else changed), the pointer shape and whether the input method may
// run. Everything here reads the region list of the last build.
//
// A region's scroll information is its stored offset ((0, 0) when none),
// its content size and its rect's size. Reports compare all six numbers as
// floats, so a NaN is never equal; the runtime keeps NaN out of them.

#include <cstdint>
#include <span>
#include <vector>

#include "ui/element/handlers.hpp"
#include "ui/element/message.hpp"
#include "ui/runtime/hit.hpp"
#include "ui/runtime/state.hpp"

namespace ui::runtime {

// The scroll information of one region now.
[[nodiscard]] element::ScrollInfo scroll_info(const State& state, const hit::HitRegion& region);

// For every region with an `on_scroll` handler, in region order, whose
// information differs from the last report: stores the new information,
// then calls the handler and appends its message, if any.
void scroll_reports(State& state, std::span<const hit::HitRegion> regions, std::vector<element::MsgBox>& out);

// True when a focus or blur message or a scroll report is due.
[[nodiscard]] bool notifications_pending(const State& state, std::span<const hit::HitRegion> regions);

// The pointer shape for the pointer position: 0 default, 1 pointer, 2 text.
[[nodiscard]] std::uint8_t cursor_icon(const State& state, std::span<const hit::HitRegion> regions);

// Whether the focused region (the first live region with the focus id)
// takes text: a TextInput or a region with `on_key_event`.
struct FocusText {
  bool accepts = false;
  std::uint64_t focused = 0;  // the focus id, 0 without focus
};
[[nodiscard]] FocusText focus_accepts_text(std::optional<std::uint64_t> focus,
                                           std::span<const hit::HitRegion> regions);

// What the IME command depends on: allowed, the focused id, ime_serial.
struct ImeState {
  bool allowed = false;
  std::uint64_t focused = 0;
  std::uint64_t serial = 0;
  friend bool operator==(const ImeState&, const ImeState&) = default;
};
[[nodiscard]] ImeState ime_state(const State& state, std::span<const hit::HitRegion> regions);

}  // namespace ui::runtime
