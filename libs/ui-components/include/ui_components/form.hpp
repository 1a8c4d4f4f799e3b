#pragma once
// Small form pieces of dialogs and pages: a caption in muted text, a section
// header (bold title, then a trailing element at the right edge) and a
// labelled field (the label above the field, which fills the width). Every
// text is copied into the frame arena of the view.
//
//   form::labelled(v, theme, "name", v.text_input(name, Msg::set_name), 2.0f)
//
// Edges: the field's height goes through the touch minimum, so a field built
// 1.0 high is 1.5 high under touch density and 2.0 stays 2.0; any text,
// empty too, gives its Text element.

#include <string_view>
#include <type_traits>
#include <utility>

#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"
#include "ui_components/density.hpp"

namespace ui_components::form {

template <class M>
ui::element::Element<M> caption(ui::View<M> v, const ui::Theme& theme, std::string_view text) {
  return v.text(text).text_color(theme.muted());
}

// One row: the title in bold text colour, free space, `trailing`. M comes
// from `trailing` (the view is not deduced, so an arena passes too).
template <class M>
ui::element::Element<M> section_header(std::type_identity_t<ui::View<M>> v, const ui::Theme& theme,
                                       std::string_view title, ui::element::Element<M> trailing) {
  using ui::element::Size;
  return v
      .row(v.text(title).bold().text_color(theme.text()),
           v.spacer().width(Size::fill(1)).height(Size::fill(1)), std::move(trailing))
      .height(Size::fixed(1))
      .gap(1);
}

// The label (muted, one row) above the field, which gets the full width and
// the height min_touch(height). M comes from `field`.
template <class M>
ui::element::Element<M> labelled(std::type_identity_t<ui::View<M>> v, const ui::Theme& theme,
                                 std::string_view label, ui::element::Element<M> field, float height) {
  using ui::element::Size;
  return v
      .column(v.text(label).text_color(theme.muted()).height(Size::fixed(1)),
              std::move(field).width(Size::fill(1)).height(Size::fixed(density::min_touch(height))))
      .gap(0.5f);
}

}  // namespace ui_components::form
