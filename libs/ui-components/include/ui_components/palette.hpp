#pragma once
// The command palette: a modal search list over entries that the caller
// builds each frame. The state keeps the query, the selected position among
// the current matches (clamped when drawn, never in the state) and whether
// the palette is shown; update applies one message of the palette's view.
//
// The view shows the entries whose title or subtitle holds the query's
// characters in order (any case), in item order, the first ten of them as
// rows; the selection may move past the tenth, and Enter still opens it.
// Its keys sit on the search input: Escape closes, Up and Down move (never
// past either end), Enter activates the selected match (bound only when
// there is one). A click on a row activates it.
//
//   const ui::View<palette::PaletteMsg> pv(v);
//   if (auto p = palette::Palette::view(state.palette, pv, theme, items, w, h))
//     layers.child(std::move(*p).map(wrap_palette));

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui_components::palette {

// One entry, matched on both texts.
struct PaletteItem {
  std::string title;
  std::string subtitle;
};

struct PaletteMsg {
  struct SetQuery {
    std::string text;
  };
  struct Select {
    std::size_t index = 0;  // position among the matches
  };
  struct Activate {
    std::size_t index = 0;  // index into the caller's items
  };
  struct Close {};

  std::variant<SetQuery, Select, Activate, Close> kind;
};

struct PaletteState {
  std::string query;
  std::size_t selected = 0;
  bool open = false;

  // SetQuery: new query, selection back to the first match. Select: moves
  // the selection. Activate: closes and returns the item index (which the
  // caller checks against its items). Close: closes.
  std::optional<std::size_t> update(PaletteMsg message);
};

using PaletteElement = ui::element::Element<PaletteMsg>;

// Indices of the items the query matches, in item order; all for an empty query.
std::vector<std::size_t> matching_indices(std::string_view query, std::span<const PaletteItem> items);

struct Palette {
  // The palette on its scrim, 2 rows from the top, centred; none while closed.
  // The panel is max(min(viewport width - 8, 52), 20) cells wide.
  static std::optional<PaletteElement> view(const PaletteState& state, ui::View<PaletteMsg> v,
                                            const ui::Theme& theme, std::span<const PaletteItem> items,
                                            float viewport_width, float viewport_height);
};

}  // namespace ui_components::palette
