#pragma once
// The command palette's state: a modal search list over entries that the
// caller builds each frame. The state keeps the query, the selected position
// among the current matches (clamped when drawn, never here) and whether the
// palette is shown; update applies one message of the palette's view.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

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

}  // namespace ui_components::palette
