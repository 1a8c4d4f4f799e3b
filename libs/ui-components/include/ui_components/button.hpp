#pragma once
// The filled button of the pages and of the login form: a bold one-row
// label on a rounded panel, 3 columns wider and 2 rows taller than the
// label ("" gives 3 × 2 cells). With a message it is keyed by `id`, sends
// the message when clicked or, as a Tab stop, activated from the keyboard
// (Enter or Space), and shows a white label on the accent colour; without
// one it has neither key nor handler, is no Tab stop and shows a muted
// label on the inactive colour.

#include <optional>
#include <string_view>
#include <utility>

#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui_components::button {

template <class M>
ui::element::Element<M> filled_button(ui::View<M> v, const ui::Theme& theme, std::string_view id,
                                      std::string_view label, std::optional<M> message) {
  using ui::element::Size;
  const bool live = message.has_value();
  auto row = v.row(v.text(label)
                       .height(Size::fixed(1.0f))
                       .bold()
                       .text_color(live ? gfx::Color{1, 1, 1, 1} : theme.muted()))
                 .padding(0.5f, 1.5f, 0.5f, 1.5f)
                 .cross_align(ui::element::Align::Center)
                 .background(live ? theme.accent() : theme.inactive())
                 .radius(theme.radius);
  if (!live) return row;
  return std::move(row).id(id).on_click(std::move(*message)).tab_stop();
}

}  // namespace ui_components::button
