#pragma once
// The login card: a title, a one-line explanation, three input fields the
// caller builds, a status line and the filled submit button "login-submit",
// on a 48-cell-wide panel centred six rows below the top. The widget only
// lays these out; the caller owns the fields' messages and decides the
// status and whether the button is live.
//
//   auto card = login::login_form(v, theme, "orvex", "connect to the service manager",
//                                 {std::move(url), std::move(user), std::move(pass)},
//                                 login::LoginStatus::failed(error), "connect", Msg::submit(), false,
//                                 frame_height);
//
// Edges: the status line is one row whether it holds a text or not, so
// showing or clearing a message moves nothing in the card; a text longer
// than the row is cut, ending in "…". In a frame (given its height in rows)
// shorter than the six rows and the card down to its button row, the space
// above the card gives way first, down to none, so that the status line and
// the button stay in view; the card's foot below the button may be cut. The card keeps its 48
// columns in a window narrower than that; a disabled button drops `submit`
// and sends nothing. Texts are copied into the frame arena.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "gfx/num.hpp"
#include "ui/element/element.hpp"
#include "ui/layout/layout.hpp"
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
                                   LoginStatus status, std::string_view button_label, M submit, bool disabled,
                                   float frame_height = std::numeric_limits<float>::infinity()) {
  using El = ui::element::Element<M>;
  using ui::element::Align;
  using ui::element::Size;

  // As wide as the card's inside, so that a longer text is cut at its edge.
  El line = v.text(status.kind == LoginStatus::Kind::Idle ? std::string_view() : status.text)
                .width(Size::fill(1.0f));
  if (status.kind == LoginStatus::Kind::Progress) line.text_color(theme.accent());
  if (status.kind == LoginStatus::Kind::Failed) line.text_color(theme.danger());

  El card =
      v.column(v.text(title).bold().text_color(theme.accent()).height(Size::fixed(1.0f)),
               v.text(subtitle).dim().text_color(theme.muted()).height(Size::fixed(1.0f)),
               std::move(fields[0]), std::move(fields[1]), std::move(fields[2]),
               v.column(std::move(line)).height(Size::fixed(1.0f)),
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

  // The rows above the card that the frame can spare, so that the card
  // shows whole down to its button row (a NaN height spares them all).
  const float needed =
      ui::layout::layout_measure(card.node(), card_width).h - ui::layout::padding_of(card.node()).bottom;
  const float top = gfx::num::max(0.0f, gfx::num::min(frame_height - needed, card_top));
  return v.column(std::move(card)).padding(top, 0.0f, 0.0f, 0.0f).cross_align(Align::Center);
}

}  // namespace ui_components::login
