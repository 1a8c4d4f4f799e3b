#pragma once
// The login card: a title, a one-line explanation, three input fields the
// caller builds, a status line and the filled submit button "login-submit",
// on a 48-cell-wide panel centred six rows below the top. The widget only
// lays these out; the caller owns the fields' messages and decides the
// status and whether the button is live.
//
//   auto card = login::login_form(v, theme, "orvex", "connect to the service manager",
//                                 {std::move(url), std::move(user), std::move(pass)},
//                                 login::LoginStatus::failed(error), "connect", Msg::submit(), false);
//
// Edges: the status line keeps its row when it is empty, so showing or
// clearing a one-line message moves nothing in the card; a longer failure
// wraps within the card, which grows by its extra rows; the card keeps its 48
// columns in a window narrower than that; a disabled button drops `submit`
// and sends nothing. Texts are copied into the frame arena.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"
#include "ui_components/button.hpp"

namespace ui_components::login {

inline constexpr float card_width = 48.0f;
inline constexpr float card_top = 6.0f;

// What the status line shows: nothing, a running attempt (accent) or a
// failure (danger). The text is read while the card is built.
struct LoginStatus {
  enum class Kind : std::uint8_t { Idle, Progress, Failed };
  Kind kind = Kind::Idle;
  std::string_view text;

  static LoginStatus idle() { return {}; }
  static LoginStatus progress(std::string_view text) { return {Kind::Progress, text}; }
  static LoginStatus failed(std::string_view text) { return {Kind::Failed, text}; }
};

template <class M>
ui::element::Element<M> login_form(ui::View<M> v, const ui::Theme& theme, std::string_view title,
                                   std::string_view subtitle, std::array<ui::element::Element<M>, 3> fields,
                                   LoginStatus status, std::string_view button_label, M submit,
                                   bool disabled) {
  using El = ui::element::Element<M>;
  using ui::element::Align;
  using ui::element::Size;

  El line = v.text(status.kind == LoginStatus::Kind::Idle ? std::string_view() : status.text);
  if (status.kind == LoginStatus::Kind::Progress) line.text_color(theme.accent());
  if (status.kind == LoginStatus::Kind::Failed) line.text_color(theme.danger());
  // A failure longer than the card's row wraps inside it; the card grows.
  const bool wraps = status.kind == LoginStatus::Kind::Failed;

  El card =
      v.column(
           v.text(title).bold().text_color(theme.accent()).height(Size::fixed(1.0f)),
           v.text(subtitle).dim().text_color(theme.muted()).height(Size::fixed(1.0f)), std::move(fields[0]),
           std::move(fields[1]), std::move(fields[2]),
           v.column(std::move(line).wrap_text(wraps)).height(wraps ? Size::automatic() : Size::fixed(1.0f)),
           v.row(button::filled_button<M>(v, theme, "login-submit", button_label,
                                          disabled ? std::nullopt : std::optional<M>(std::move(submit))))
               .height(Size::fixed(2.0f))
               .main_align(Align::End))
          .width(Size::fixed(card_width))
          .height(Size::automatic())
          .padding(1.5f, 3.0f, 1.5f, 3.0f)
          .gap(1.0f)
          .background(theme.panel())
          .border(theme.inactive())
          .radius(theme.radius);

  return v.column(std::move(card)).padding(card_top, 0.0f, 0.0f, 0.0f).cross_align(Align::Center);
}

}  // namespace ui_components::login
