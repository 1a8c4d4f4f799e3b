#include "orvexfe/ui/widgets.hpp"

#include "ui_components/density.hpp"
#include "ui_components/element.hpp"

namespace orvexfe::ui {

namespace {

using ::ui::element::Align;
using ::ui::element::Size;

El text_button_unkeyed(::ui::FrameArena& arena, const Theme& theme, std::string_view label,
                       gfx::Color colour) {
  return El::text(arena, label).padding(0, 0.5f, 0, 0.5f).text_color(colour).radius(theme.radius);
}

}  // namespace

El icon_button(::ui::FrameArena& arena, const Theme& theme, std::string_view id, std::string_view svg_path,
               std::optional<app::Msg> message, float height) {
  const bool touch = ui_components::density::is_touch();
  const float row_width = touch ? 4.0f : 3.0f;
  const float icon_width = touch ? 2.4f : 2.0f;
  const float stroke = touch ? 1.9f : 1.6f;
  const float h = ui_components::density::min_touch(height);
  const float pad = (h - 1.0f) * 0.5f;
  El row = El::row(arena)
               .width(Size::fixed(row_width))
               .height(Size::fixed(h))
               .padding(pad, 0.5f, pad, 0.5f)
               .radius(theme.radius)
               .child(ui_components::element::icon<app::Msg>(arena, svg_path, stroke)
                          .width(Size::fixed(icon_width))
                          .height(Size::fixed(1.0f))
                          .text_color(message ? theme.muted() : theme.inactive()));
  if (!message) return row;
  return std::move(row).id(id).on_click(std::move(*message));
}

El text_button(::ui::FrameArena& arena, const Theme& theme, std::string_view id, std::string_view label,
               gfx::Color colour, app::Msg message) {
  return text_button_unkeyed(arena, theme, label, colour).id(id).on_click(std::move(message));
}

El text_button(::ui::FrameArena& arena, const Theme& theme, std::pair<std::string_view, std::string> id,
               std::string_view label, gfx::Color colour, app::Msg message) {
  return text_button_unkeyed(arena, theme, label, colour).id(id).on_click(std::move(message));
}

El empty_state(::ui::FrameArena& arena, const Theme& theme, std::string_view title, std::string_view detail) {
  return El::column(arena)
      .gap(1.0f)
      .main_align(Align::Center)
      .cross_align(Align::Center)
      .child(El::text(arena, title).bold())
      .child(El::text(arena, detail).text_color(theme.muted()));
}

El tile(::ui::FrameArena& arena, const Theme& theme, std::string_view label, std::string value) {
  return El::column(arena)
      .height(Size::fixed(4.0f))
      .padding(1.0f)
      .background(theme.panel())
      .radius(theme.radius)
      .child(El::text(arena, label).height(Size::fixed(1.0f)).text_color(theme.muted()))
      .child(El::text(arena, value).height(Size::fixed(1.0f)).bold().text_color(theme.accent()));
}

El spinner(::ui::FrameArena& arena, const Theme& theme, float size) {
  return ui_components::spinner::ring_spinner_sized<app::Msg>(arena, theme, size);
}

El loading(::ui::FrameArena& arena, const Theme& theme, std::string_view label) {
  return El::column(arena)
      .gap(1.0f)
      .main_align(Align::Center)
      .cross_align(Align::Center)
      .child(spinner(arena, theme, 2.0f))
      .child(El::text(arena, label).text_color(theme.accent()));
}

::ui::element::Element<ConfirmMsg> confirm_bar(::ui::FrameArena& arena, const Theme& theme,
                                               std::string question) {
  using C = ::ui::element::Element<ConfirmMsg>;
  return C::row(arena)
      .padding(1.0f)
      .gap(1.0f)
      .background(theme.panel())
      .border(theme.warning())
      .radius(theme.radius)
      .child(C::text(arena, "!").width(Size::fixed(1.0f)).bold().text_color(theme.warning()))
      .child(C::text(arena, question))
      .child(C::spacer(arena).width(Size::fill(1.0f)).height(Size::fixed(1.0f)))
      .child(C::button(arena, "yes", ConfirmMsg::Yes)
                 .id("confirm-yes")
                 .autofocus()
                 .text_color(theme.danger())
                 .height(Size::fill(1.0f)))
      .child(C::button(arena, "no", ConfirmMsg::No).id("confirm-no").height(Size::fill(1.0f)));
}

}  // namespace orvexfe::ui
