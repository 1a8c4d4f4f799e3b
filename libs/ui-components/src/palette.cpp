#include "ui_components/palette.hpp"

#include <utility>

namespace ui_components::palette {

std::optional<std::size_t> PaletteState::update(PaletteMsg message) {
  struct Apply {
    PaletteState& s;
    std::optional<std::size_t> operator()(PaletteMsg::SetQuery& m) const {
      s.query = std::move(m.text);
      s.selected = 0;
      return std::nullopt;
    }
    std::optional<std::size_t> operator()(PaletteMsg::Select& m) const {
      s.selected = m.index;
      return std::nullopt;
    }
    std::optional<std::size_t> operator()(PaletteMsg::Activate& m) const {
      s.open = false;
      return m.index;
    }
    std::optional<std::size_t> operator()(PaletteMsg::Close&) const {
      s.open = false;
      return std::nullopt;
    }
  };
  return std::visit(Apply{*this}, message.kind);
}

}  // namespace ui_components::palette
