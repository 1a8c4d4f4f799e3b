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
//                                 {frame_width, frame_height, app.font});
//
// Edges: the status line is one row whether it holds a text or not, so
// showing or clearing a text that fits there moves nothing in the card. A
// longer text wraps and takes the rows it needs where the frame (its room:
// width and height in rows, and the font by which its texts are measured)
// has them: the card grows, the six rows above it giving way first. Where
// it has not, the line gets the rows the frame can spare, at least one, and
// the text keeps its end there after a "…" (an error's cause comes last).
// In a frame shorter than the six rows and the card down to its button row
// the space above the card gives way first, down to none, so that the
// status line and the button stay in view; the card's foot below the
// button may be cut. The card keeps its 48 columns in a window narrower
// than that; a disabled button drops `submit` and sends nothing. Texts are
// copied into the frame arena.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "gfx/num.hpp"
#include "ui/element/element.hpp"
#include "ui/layout/layout.hpp"
#include "ui/layout/text.hpp"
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

// The frame the card stands in: its width and height in cells, and the
// font its texts are drawn in (none: the cell font). A NaN or infinite
// extent has room for everything.
struct Room {
  float width = std::numeric_limits<float>::infinity();
  float height = std::numeric_limits<float>::infinity();
  std::optional<std::uint16_t> font;
};

template <class M>
ui::element::Element<M> login_form(ui::View<M> v, const ui::Theme& theme, std::string_view title,
                                   std::string_view subtitle, std::array<ui::element::Element<M>, 3> fields,
                                   LoginStatus status, std::string_view button_label, M submit, bool disabled,
                                   const Room& room = {}) {
  using El = ui::element::Element<M>;
  using ui::element::Align;
  using ui::element::Size;
  namespace text = ui::layout::text;

  El card = v.column(v.text(title).bold().text_color(theme.accent()).height(Size::fixed(1.0f)),
                     v.text(subtitle).dim().text_color(theme.muted()).height(Size::fixed(1.0f)),
                     std::move(fields[0]), std::move(fields[1]), std::move(fields[2]))
                .width(Size::fixed(card_width))
                .height(Size::automatic())
                .padding(1.5f, 3.0f, 1.5f, 3.0f)
                .gap(1.0f)
                .background(theme.panel())
                .border(theme.inactive())
                .radius(theme.radius);
  if (room.font) card.font(*room.font);

  El button_row =
      v.row(button::filled_button<M>(v, theme, "login-submit", button_label,
                                     disabled ? std::nullopt : std::optional<M>(std::move(submit))))
          .height(Size::fixed(2.0f))
          .main_align(Align::End);
  if (room.font) button_row.font(*room.font);

  // The rows down to the button row: the head built so far (its top
  // padding, title, subtitle and fields), the status line's rows and the
  // button row, with the gaps between them, as this frame lays them out.
  const ui::element::Padding pad = ui::layout::padding_of(card.node());
  const float gap = ui::layout::row_gap(card.node());
  const float width = gfx::num::min(card_width, room.width);
  const float inner = width - pad.left - pad.right;
  const float head = ui::layout::layout_measure(card.node(), width).h - pad.bottom;
  const float button_rows = ui::layout::layout_measure(button_row.node(), inner).h;
  const auto needed = [&](std::size_t rows) {
    return head + gap + static_cast<float>(rows) + gap + button_rows;
  };

  // The status line: one row, or the rows a longer text needs as far as
  // the frame can spare them below its top.
  const std::string_view said = status.kind == LoginStatus::Kind::Idle ? std::string_view() : status.text;
  const text::FontId font = room.font.value_or(0);
  const std::size_t wanted = text::wrap(said, inner, font)->size();
  const float spare = room.height - needed(1);
  std::size_t rows = wanted;
  if (spare < 0.0f) {
    rows = 1;
  } else if (spare + 1.0f < static_cast<float>(wanted)) {
    rows = 1 + static_cast<std::size_t>(spare);
  }
  // As wide as the card's inside, so that the text wraps, or is cut, at its edge.
  El line = wanted == 1 ? v.text(said) : v.wrapped_text(text::keep_end(said, inner, rows, font));
  line.width(Size::fill(1.0f));
  if (status.kind == LoginStatus::Kind::Progress) line.text_color(theme.accent());
  if (status.kind == LoginStatus::Kind::Failed) line.text_color(theme.danger());
  if (room.font) line.font(*room.font);

  auto children = card.children_mut();
  children.push(v.column(std::move(line)).height(Size::fixed(static_cast<float>(rows))));
  children.push(std::move(button_row));

  // The rows above the card that the frame can spare, so that the card
  // shows whole down to its button row.
  const float top = gfx::num::max(0.0f, gfx::num::min(room.height - needed(rows), card_top));
  return v.column(std::move(card)).padding(top, 0.0f, 0.0f, 0.0f).cross_align(Align::Center);
}

}  // namespace ui_components::login
