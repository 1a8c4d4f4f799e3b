#pragma once
// The window's own controls, as elements whose messages are title-bar codes
// (ui_components/titlebar.hpp: 0 drag, 1 minimize, 2 toggle maximize,
// 3 close): the three window buttons "win-min", "win-max" and "win-close",
// and a complete captioned title bar (title, subtitle, a drag area that
// sends 0 on a press, the buttons) for applications that want one. The page
// frame maps the codes into its own message and hands them to
// WindowCommands::push.
//
//   page_top.child(titlebar::title_bar(ui::View<std::uint8_t>(v), theme).map(Msg::title_bar)
//                      .width(Size::fixed(6.5f)));
//
// Geometry: the buttons' row is 6.0 cells wide (0.5 left padding, three
// buttons of 1.5, two gaps of 0.5); each icon is 1.5 x 1.0, centred in its
// button, in muted text colour. The buttons have no background.

#include <cstdint>
#include <string_view>

#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui_components::titlebar {

using Element = ui::element::Element<std::uint8_t>;

// The window buttons one row high.
Element title_bar(ui::View<std::uint8_t> v, const ui::Theme& theme);
// The row of the three buttons, each `height` high.
Element window_buttons(ui::View<std::uint8_t> v, const ui::Theme& theme, float height);
// One button keyed `id` that sends `code` when clicked.
Element window_button(ui::View<std::uint8_t> v, std::string_view id, std::string_view icon_path,
                      std::uint8_t code, float height, const ui::Theme& theme);

// The bar: title (bold, accent) and subtitle (muted) in a drag area that
// fills the width, then the window buttons; one row high on the panel colour.
Element captioned_title_bar(ui::View<std::uint8_t> v, const ui::Theme& theme, std::string_view title,
                            std::string_view subtitle);

struct TitleBarProps {
  ui::Theme theme;
  std::string_view title;
  std::string_view subtitle;

  Element view(ui::View<std::uint8_t> v) const { return captioned_title_bar(v, theme, title, subtitle); }
};

}  // namespace ui_components::titlebar
