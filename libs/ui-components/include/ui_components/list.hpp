#pragma once
// Pieces of list modals: the search input's keys, a list row (title, muted
// middle and right texts, highlighted when selected) and an indeterminate
// busy bar whose segment
// sweeps from the left end to the right end once every 1/0.9 s, easing in
// and out, then jumps back.
//
//   list::bind_search_keys(input, selected, last, activate);
//   auto rows = v.column_of(items, [&](const Item& i) {
//     return list::list_row<Msg>(v, theme, i.title, "", i.note, false);
//   });
//   column.child(list::busy_bar<Msg>(v, theme, now, 40));
//
// Edges: the bar is at least 8 cells wide with a segment of at least 4; a
// time that is not a finite number puts the segment at the left end.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>

#include "gfx/input.hpp"
#include "ui/element/element.hpp"
#include "ui/terminal_mode.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"
#include "ui_components/density.hpp"

namespace ui_components::list {

// The height of a list row: 1.5 cells (also under touch density); one whole
// row in the terminal, where rows 1.5 cells apart would leave a blank row
// after every second one.
inline float row_height() noexcept { return ui::terminal_mode() ? 1.0f : density::min_touch(1.5f); }

// A row list::row_height() high: the title (bold accent
// when selected), the middle text filling the space between, the right text;
// an empty middle or right text is left out.
template <class M>
ui::element::Element<M> list_row(ui::View<M> v, const ui::Theme& theme, std::string_view title,
                                 std::string_view middle, std::string_view right, bool selected) {
  using El = ui::element::Element<M>;
  using ui::element::Size;
  auto head = v.text(title).height(Size::fixed(1));
  if (selected) head.bold().text_color(theme.accent());
  auto row = v.row(std::move(head),
                   middle.empty() ? v.spacer().width(Size::fill(1)).height(Size::fill(1))
                                  : v.text(middle).text_color(theme.muted()).width(Size::fill(1)),
                   right.empty() ? std::optional<El>() : v.text(right).text_color(theme.muted()))
                 .height(Size::fixed(row_height()))
                 .padding(0, 1, 0, 0)
                 .gap(1)
                 .cross_align(ui::element::Align::Center);
  if (selected) row.background(theme.panel()).radius(theme.radius);
  return row;
}

// The keys of a list modal's search input, for a message type with Close,
// Select{index} and Activate{index} kinds: Escape closes, Up and Down select
// the neighbouring row of `selected` within 0 to `last`, and Enter activates
// `activate`, bound only when given (when the list has results).
template <class M>
void bind_search_keys(ui::element::Element<M>& input, std::size_t selected, std::size_t last,
                      std::optional<std::size_t> activate) {
  using Key = gfx::input::Key;
  input.on_key(Key::Escape, M{typename M::Close{}})
      .on_key(Key::Up, M{typename M::Select{selected == 0 ? 0 : selected - 1}})
      .on_key(Key::Down, M{typename M::Select{std::min(selected + 1, last)}});
  if (activate) input.on_key(Key::Enter, M{typename M::Activate{*activate}});
}

// Where the busy bar's segment starts, in cells from the bar's left end,
// for a bar `bar` cells wide with a segment `segment` wide at `time` s.
inline float busy_offset(float bar, float segment, float time) {
  const float x = time * 0.9f;
  float p = x - std::floor(x);
  if (!std::isfinite(p)) p = 0;
  const float eased = p * p * (3 - 2 * p);
  return (bar - segment) * eased;
}

// The busy bar: max(width, 8) cells wide, 0.35 high, in the panel colour
// with an accent segment of max(0.28 x width, 4) cells.
template <class M>
ui::element::Element<M> busy_bar(ui::View<M> v, const ui::Theme& theme, float time, float width) {
  using ui::element::Size;
  const float w = std::max(std::isnan(width) ? 0.0f : width, 8.0f);
  const float g = std::max(0.28f * w, 4.0f);
  return v
      .row(
          v.spacer().width(Size::fixed(busy_offset(w, g, time))).height(Size::fill(1)),
          v.row().width(Size::fixed(g)).height(Size::fill(1)).background(theme.accent()).radius(theme.radius),
          v.spacer().width(Size::fill(1)).height(Size::fill(1)))
      .width(Size::fixed(w))
      .height(Size::fixed(0.35f))
      .background(theme.panel())
      .radius(theme.radius);
}

}  // namespace ui_components::list
