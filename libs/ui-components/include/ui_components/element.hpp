#pragma once
// The element builders of the widget library, for widgets that build trees
// of their own message type M (a title-bar code, a toast id, a palette or
// table message) and hand them to the page through map(). Each builds
// through the view of M; every text and input value is copied into the
// frame arena.
//
//   auto x = element::icon<std::uint64_t>(v, "M18 6L6 18M6 6l12 12", 1.6f);
//
// Edges: path data that does not parse gives an icon that draws nothing
// (no message, no log), in cells so does a path without a character; an
// icon is 4 x 2 cells until the caller sizes it.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ui/element/element.hpp"
#include "ui/view.hpp"
#include "ui_components/icons.hpp"

namespace ui_components::element {

// SVG path data in a 24-unit box, stroked when stroke > 0, else filled; in
// terminal cells the icon's character from ui_components/icons.hpp (none
// for a path that is not there).
template <class M>
ui::element::Element<M> icon(ui::View<M> v, std::string_view path, float stroke) {
  return v.icon(path, stroke).cell_char(icons::cell_char(path));
}

// One line of text (broken only at line feeds).
template <class M>
ui::element::Element<M> text(ui::View<M> v, std::string_view text) {
  return v.text(text);
}
// The owned string is copied into the arena and released.
template <class M>
ui::element::Element<M> text_owned(ui::View<M> v, std::string text) {
  return v.text(text);
}

// Text word-wrapped at the available width.
template <class M>
ui::element::Element<M> wrapped_text(ui::View<M> v, std::string_view text) {
  return v.wrapped_text(text);
}
template <class M>
ui::element::Element<M> wrapped_text_owned(ui::View<M> v, std::string text) {
  return v.wrapped_text(text);
}

// A one-line text input showing `value`, no placeholder, no mask; every
// edit sends on_change(whole new text).
template <class M, class F>
  requires std::is_invocable_r_v<M, F&, std::string>
ui::element::Element<M> text_input(ui::View<M> v, std::string_view value, F on_change) {
  return v.text_input(value, std::move(on_change));
}

// A scroll area around `child`, scroll bar shown.
template <class M>
ui::element::Element<M> scroll(ui::View<M> v, ui::element::Element<M> child) {
  return v.scroll(std::move(child));
}

}  // namespace ui_components::element
