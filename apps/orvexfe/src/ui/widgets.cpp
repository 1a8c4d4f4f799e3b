/*
 * Builds the small shared widgets of the pages from plain rows, columns and texts coloured by the
 * theme. Those that can be pressed take a key and a message and send that message on a click. The
 * confirm bar has its own message type, which a page maps to its own, and it measures itself to
 * choose between one row and a wrapped question.
 */
#include "orvexfe/ui/widgets.hpp"

#include "gfx/input.hpp"
#include "ui/layout/layout.hpp"

#include "ui_components/density.hpp"
#include "ui_components/element.hpp"

namespace orvexfe::ui {

namespace {

using ::ui::element::Align;
using ::ui::element::Size;

// The look shared by both text_button overloads, which differ only in the kind of key they add.
El text_button_unkeyed(::ui::View<app::Msg> v, const Theme& theme, std::string_view label,
                       gfx::Color colour) {
  return v.text(label).padding(0, 0.5f, 0, 0.5f).text_color(colour).radius(theme.radius);
}

}  // namespace

El icon_button(::ui::View<app::Msg> v, const Theme& theme, std::string_view id, std::string_view svg_path,
               std::optional<app::Msg> message, float height) {
  const bool touch = ui_components::density::is_touch();
  const float row_width = touch ? 4.0f : 3.0f;
  const float icon_width = touch ? 2.4f : 2.0f;
  const float stroke = touch ? 1.9f : 1.6f;
  const float h = ui_components::density::min_touch(height);
  // Centres the one-row icon in the button: a height of 3 leaves 1 above and 1 below. It is worked
  // out from h, after the touch minimum has been applied, so a raised button stays centred.
  const float pad = (h - 1.0f) * 0.5f;
  El row = v.row(ui_components::element::icon<app::Msg>(v, svg_path, stroke)
                     .width(Size::fixed(icon_width))
                     .height(Size::fixed(1.0f))
                     .text_color(message ? theme.muted() : theme.inactive()))
               .width(Size::fixed(row_width))
               .height(Size::fixed(h))
               .padding(pad, 0.5f, pad, 0.5f)
               .radius(theme.radius);
  // Without a message the button keeps its size, so the layout doesn't shift, but it has the
  // inactive colour and neither key nor click.
  if (!message) return row;
  return std::move(row).id(id).on_click(std::move(*message));
}

El text_button(::ui::View<app::Msg> v, const Theme& theme, std::string_view id, std::string_view label,
               gfx::Color colour, app::Msg message) {
  return text_button_unkeyed(v, theme, label, colour).id(id).on_click(std::move(message));
}

// For buttons repeated in a list: the fixed name is paired with the item's id, so that each row's
// button has its own key.
El text_button(::ui::View<app::Msg> v, const Theme& theme, std::pair<std::string_view, std::string> id,
               std::string_view label, gfx::Color colour, app::Msg message) {
  return text_button_unkeyed(v, theme, label, colour).id(id).on_click(std::move(message));
}

// Centres its two lines within whatever size the caller gives it; it sets no height of its own.
El empty_state(::ui::View<app::Msg> v, const Theme& theme, std::string_view title, std::string_view detail) {
  return v.column(v.text(title).bold(), v.text(detail).text_color(theme.muted()))
      .gap(1.0f)
      .main_align(Align::Center)
      .cross_align(Align::Center);
}

El tile(::ui::View<app::Msg> v, const Theme& theme, std::string_view label, std::string value) {
  return v
      .column(v.text(label).height(Size::fixed(1.0f)).text_color(theme.muted()),
              v.text(value).height(Size::fixed(1.0f)).bold().text_color(theme.accent()))
      .height(Size::fixed(4.0f))
      .padding(1.0f)
      .background(theme.panel())
      .radius(theme.radius);
}

El spinner(::ui::View<app::Msg> v, const Theme& theme, float size) {
  return ui_components::spinner::ring_spinner_sized<app::Msg>(v, theme, size);
}

El loading(::ui::View<app::Msg> v, const Theme& theme, std::string_view label) {
  return v.column(spinner(v, theme, 2.0f), v.text(label).text_color(theme.accent()))
      .gap(1.0f)
      .main_align(Align::Center)
      .cross_align(Align::Center);
}

::ui::element::Element<ConfirmMsg> confirm_bar(::ui::View<ConfirmMsg> v, const Theme& theme,
                                               std::string question, float width) {
  using Bar = ::ui::element::Element<ConfirmMsg>;
  // The answers take the height of the row they stand in: the bar's one
  // row, or the first row of a question that wraps.
  const auto bar = [&](Bar asked, std::optional<Bar> spacer, Size answer_height) {
    // Both layouts come from here, so the keys, the focus on "yes" and Escape answering "no" are
    // the same in each.
    return v
        .row(v.text("!").width(Size::fixed(1.0f)).bold().text_color(theme.warning()), std::move(asked),
             std::move(spacer),
             v.button("yes", ConfirmMsg::Yes)
                 .id("confirm-yes")
                 .autofocus()
                 .text_color(theme.danger())
                 .height(answer_height),
             v.button("no", ConfirmMsg::No).id("confirm-no").height(answer_height))
        .padding(1.0f)
        .gap(1.0f)
        .background(theme.panel())
        .border(theme.warning())
        .radius(theme.radius)
        .on_key(gfx::input::Key::Escape, ConfirmMsg::No);
  };
  // The one-row form is built first because its natural width decides. The question is passed
  // without a move, since the wrapped form may need it again.
  Bar one_row =
      bar(v.text(question), v.spacer().width(Size::fill(1.0f)).height(Size::fixed(1.0f)), Size::fill(1.0f))
          .height(Size::fixed(kConfirmBarRows));
  // Only a bar strictly wider than the space wraps: at a width of 60, one that measures 60 stays
  // on one row and one that measures 61 doesn't.
  if (!(::ui::layout::intrinsic_size(one_row.node()).w > width)) return one_row;
  // No fixed height here, so the bar can grow with the wrapped lines. The question itself fills
  // the width, which leaves no need for a spacer.
  return bar(v.wrapped_text(question).width(Size::fill(1.0f)), std::nullopt, Size::fixed(1.0f));
}

}  // namespace orvexfe::ui
