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

Element title_bar(ui::FrameArena& arena, const ui::Theme& theme) {
  return window_buttons(arena, theme, 1.0f);
}

Element window_buttons(ui::FrameArena& arena, const ui::Theme& theme, float height) {
  return Element::row(arena)
      .padding(0, 0, 0, 0.5f)
      .gap(0.5f)
      .cross_align(Align::Center)
      .child(window_button(arena, "win-min", "M19 9l-7 7-7-7", kCodeMinimize, height, theme))
      .child(window_button(arena, "win-max", "M5 15l7-7 7 7", kCodeMaximize, height, theme))
      .child(window_button(arena, "win-close", "M18 6L6 18M6 6l12 12", kCodeClose, height, theme));
}

Element window_button(ui::FrameArena& arena, std::string_view id, std::string_view icon_path,
                      std::uint8_t code, float height, const ui::Theme& theme) {
  return Element::row(arena)
      .width(Size::fixed(button_width))
      .height(Size::fixed(height))
      .main_align(Align::Center)
      .cross_align(Align::Center)
      .id(id)
      .on_click(code)
      .child(element::icon<std::uint8_t>(arena, icon_path, icon_stroke)
                 .text_color(theme.muted())
                 .width(Size::fixed(button_width))
                 .height(Size::fixed(1.0f)));
}

Element captioned_title_bar(ui::FrameArena& arena, const ui::Theme& theme, std::string_view title,
                            std::string_view subtitle) {
  Element drag = Element::row(arena)
                     .width(Size::fill(1))
                     .gap(2.0f)
                     .cross_align(Align::Center)
                     .on_pointer([](PointerEvent e) -> std::optional<std::uint8_t> {
                       if (e.phase == PointerEvent::Press) return kCodeDrag;
                       return std::nullopt;
                     })
                     .child(Element::text(arena, title).text_color(theme.accent()).bold())
                     .child(Element::text(arena, subtitle).text_color(theme.muted()))
                     .child(Element::spacer(arena).width(Size::fill(1)).height(Size::fixed(1.0f)));
  return Element::row(arena)
      .height(Size::fixed(1.0f))
      .padding(0, 0, 0, 1.0f)
      .cross_align(Align::Center)
      .background(theme.panel())
      .child(std::move(drag))
      .child(window_buttons(arena, theme, 1.0f));
}

}  // namespace ui_components::titlebar
