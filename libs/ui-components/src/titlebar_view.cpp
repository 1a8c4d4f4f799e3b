/*
 * Builds a window's title bar as an element tree whose messages are one-byte codes. window_button
 * makes one clickable icon cell, window_buttons lines up three of them, and the two bar functions
 * put that group to use, one alone and one behind a caption. Clicks and caption presses thus reach
 * the caller through the same code type.
 */
#include "ui_components/titlebar_view.hpp"

#include <optional>

#include "ui_components/element.hpp"
#include "ui_components/titlebar.hpp"

namespace ui_components::titlebar {

namespace {

using ui::element::Align;
using ui::element::PointerEvent;
using ui::element::Size;

constexpr float button_width = 1.5f;
constexpr float icon_stroke = 1.8f;

}  // namespace

Element title_bar(ui::View<std::uint8_t> v, const ui::Theme& theme) { return window_buttons(v, theme, 1.0f); }

Element window_buttons(ui::View<std::uint8_t> v, const ui::Theme& theme, float height) {
  return v
      .row(window_button(v, "win-min", "M19 9l-7 7-7-7", kCodeMinimize, height, theme),
           window_button(v, "win-max", "M5 15l7-7 7 7", kCodeMaximize, height, theme),
           window_button(v, "win-close", "M18 6L6 18M6 6l12 12", kCodeClose, height, theme))
      .padding(0, 0, 0, 0.5f)
      .gap(0.5f)
      .cross_align(Align::Center);
}

Element window_button(ui::View<std::uint8_t> v, std::string_view id, std::string_view icon_path,
                      std::uint8_t code, float height, const ui::Theme& theme) {
  // The icon sits in an inner row of fixed height 1, so a larger `height` enlarges the clickable
  // cell around it and leaves the icon centred at its own size.
  return v
      .row(element::icon<std::uint8_t>(v, icon_path, icon_stroke)
               .text_color(theme.muted())
               .width(Size::fixed(button_width))
               .height(Size::fixed(1.0f)))
      .width(Size::fixed(button_width))
      .height(Size::fixed(height))
      .main_align(Align::Center)
      .cross_align(Align::Center)
      .id(id)
      .on_click(code);
}

Element captioned_title_bar(ui::View<std::uint8_t> v, const ui::Theme& theme, std::string_view title,
                            std::string_view subtitle) {
  // The drag area: a press on it starts moving the window.
  auto drag =
      v.row(v.text(title).text_color(theme.accent()).bold(), v.text(subtitle).text_color(theme.muted()),
            v.spacer().width(Size::fill(1)).height(Size::fixed(1.0f)))
          .width(Size::fill(1))
          .gap(2.0f)
          .cross_align(Align::Center)
          .on_pointer([](PointerEvent e) -> std::optional<std::uint8_t> {
            // Only the press phase yields a code; the other phases return nullopt, so one drag
            // gives one kCodeDrag.
            if (e.phase == PointerEvent::Press) return kCodeDrag;
            return std::nullopt;
          });
  // The drag area fills the width left over, which keeps the buttons at the right end.
  return v.row(std::move(drag), window_buttons(v, theme, 1.0f))
      .height(Size::fixed(1.0f))
      .padding(0, 0, 0, 1.0f)
      .cross_align(Align::Center)
      .background(theme.panel());
}

}  // namespace ui_components::titlebar
