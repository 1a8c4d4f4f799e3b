#pragma once
// Small form pieces of dialogs and pages: a caption in muted text, a section
// header (bold title, then a trailing element at the right edge) and a
// labelled field (the label above the field, which fills the width). Every
// text is copied into the frame arena.
//
//   form::labelled(arena, theme, "name", v.text_input(name, Msg::set_name), 2.0f)
//
// Edges: the field's height goes through the touch minimum, so a field built
// 1.0 high is 1.5 high under touch density and 2.0 stays 2.0; any text,
// empty too, gives its Text element.

#include <string_view>
#include <utility>

#include "ui/arena.hpp"
#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui_components/density.hpp"

namespace ui_components::form {

template <class M>
ui::element::Element<M> caption(ui::FrameArena& arena, const ui::Theme& theme, std::string_view text) {
  return ui::element::Element<M>::text(arena, text).text_color(theme.muted());
}

// One row: the title in bold text colour, free space, `trailing`.
template <class M>
ui::element::Element<M> section_header(ui::FrameArena& arena, const ui::Theme& theme, std::string_view title,
                                       ui::element::Element<M> trailing) {
  using El = ui::element::Element<M>;
  using ui::element::Size;
  return El::row(arena)
      .height(Size::fixed(1))
      .gap(1)
      .child(El::text(arena, title).bold().text_color(theme.text()))
      .child(El::spacer(arena).width(Size::fill(1)).height(Size::fill(1)))
      .child(std::move(trailing));
}

// The label (muted, one row) above the field, which gets the full width and
// the height min_touch(height).
template <class M>
ui::element::Element<M> labelled(ui::FrameArena& arena, const ui::Theme& theme, std::string_view label,
                                 ui::element::Element<M> field, float height) {
  using El = ui::element::Element<M>;
  using ui::element::Size;
  return El::column(arena)
      .gap(0.5f)
      .child(El::text(arena, label).text_color(theme.muted()).height(Size::fixed(1)))
      .child(std::move(field).width(Size::fill(1)).height(Size::fixed(density::min_touch(height))));
}

}  // namespace ui_components::form
