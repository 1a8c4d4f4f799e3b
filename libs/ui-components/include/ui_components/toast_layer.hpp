#pragma once
// The toast layer: the cards of the toast list (ui_components/toast.hpp) in
// the window's bottom right corner, oldest at the top, newest at the bottom.
// Each card shows the level's icon in its colour (info: accent, success:
// success, error: danger), the message wrapped to the card, and a close
// icon whose click message is the toast's id. The layer is marked
// any-layer: its close icons take clicks while the page or a modal below
// keeps taking its own input. A card blocks the pointer: a press, release,
// wheel or hover anywhere on it (border and padding included) reaches
// nothing beneath it; beside the cards the layer takes nothing away.
//
//   layers.child(toast::toast_layer(app.toasts, ui::View<std::uint64_t>(v), theme)
//                    .transform([](auto e) { return std::move(e).map(Msg::dismiss_toast); }));
//
// The stack keeps to its room: it shows the newest cards that fit in it,
// whole, and leaves the older ones out until room frees (toast_stack says
// how many it shows, for Toasts::shown). A card wider than the room's
// columns waits, and so do the older ones. A newest card too tall for the room
// shows fewer rows of its message, down to one, the last ending in "…". The cards are measured as the frame
// being built lays them out (in a frame of cells, in whole rows).
//
// Edges: an empty list, or a room too small for the newest card, gives no
// element; a card is min(characters + 12, 56)
// cells wide (characters counted as Unicode scalar values), so a message of
// any length wraps inside at most 56 cells, and in at most six rows (the
// sixth ending in "…" when more would follow).

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"
#include "ui_components/toast.hpp"

namespace ui_components::toast {

inline constexpr float max_card_width = 56.0f;
// A card shows at most this many rows of its message; a longer message
// ends its last row in "…".
inline constexpr std::size_t max_card_rows = 6;

// The card width for a message of `characters` scalar values.
float card_width(std::size_t characters) noexcept;

// The room the stack may take: its height in rows and its width in
// columns from the right edge (its own padding included in both), and the
// font its texts are drawn in (none: the cell font), by which the cards
// are measured.
struct Room {
  float rows = std::numeric_limits<float>::infinity();
  std::optional<std::uint16_t> font;
  float columns = std::numeric_limits<float>::infinity();
};

// The layer and how many of the newest toasts it shows (0 with no element).
struct Stack {
  std::optional<ui::element::Element<std::uint64_t>> layer;
  std::size_t shown = 0;
};

Stack toast_stack(const Toasts& toasts, ui::View<std::uint64_t> v, const ui::Theme& theme,
                  const Room& room = {});

std::optional<ui::element::Element<std::uint64_t>> toast_layer(const Toasts& toasts,
                                                               ui::View<std::uint64_t> v,
                                                               const ui::Theme& theme, const Room& room = {});

}  // namespace ui_components::toast
