#pragma once
// The modal frame: what every modal is drawn in. A full-window scrim in the
// theme's scrim colour holds the panel, centred across, either at a fixed
// row from the top or at one third of the free height (the free rows are
// shared 1 : 2 above and below). The panel's wrapper fades in over 0.18 s
// while it eases up from 1.5 rows lower; the scrim fades in over 0.12 s.
// The scrim has no handler of its own; the panel, being a hit region (its
// click-outside message), makes the modal's layer the top layer, so the
// page below takes no pointer input while the modal is shown. Panels carry
// the one modal shadow, `panel_shadow`.
//
//   auto panel = v.column(modal::modal_header(v, theme, "stats", "Runtime", Msg::close_stats()), body)
//                    .on_click_outside(Msg::close_stats());
//   layers.child(modal::modal_frame(v, theme, "stats", std::nullopt, std::move(panel)));
//
// Element ids: the key (the panel's wrapper), (key, "scrim") and, in the
// title row, (key, "close"). Keys stay equal across rebuilds, so the fades
// play once. Any size is accepted; the layout resolves a panel larger than
// the window or a NaN top.

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui_components::modal {

inline constexpr float panel_fade_seconds = 0.18f;
inline constexpr float scrim_fade_seconds = 0.12f;
inline constexpr float panel_entry_rows = 1.5f;

// The shadow under a modal's panel: the scrim colour at 0.45 of its alpha,
// blurred 1.5 cells, half a row below the panel.
inline ui::element::Shadow panel_shadow(const ui::Theme& theme) {
  return {theme.scrim().with_alpha(theme.scrim().a * 0.45f), 1.5f, 0, 0.5f};
}

// The scrim with the panel on it (`top`: rows from the window's top edge).
// M comes from `panel` (the view is not deduced, so an arena passes too).
template <class M>
ui::element::Element<M> modal_frame(std::type_identity_t<ui::View<M>> v, const ui::Theme& theme,
                                    std::string_view key, std::optional<float> top,
                                    ui::element::Element<M> panel) {
  using ui::element::Size;
  const Size above = top ? Size::fixed(*top) : Size::fill(1);
  const Size below = top ? Size::fill(1) : Size::fill(2);
  return v
      .column(v.spacer().width(Size::fill(1)).height(above),
              v.row(v.spacer().width(Size::fill(1)).height(Size::fill(1)),
                    v.column(std::move(panel))
                        .id(key)
                        .fade_in(panel_fade_seconds)
                        .slide_in(gfx::Vec2{0.0f, panel_entry_rows}),
                    v.spacer().width(Size::fill(1)).height(Size::fill(1))),
              v.spacer().width(Size::fill(1)).height(below))
      .id(key, "scrim")
      .background(theme.scrim())
      .fade_in(scrim_fade_seconds);
}

// The panel's wrapper in a frame that modal_frame built, to measure the
// panel alone (the frame itself measures as wide as the window); none for
// an element of another shape.
inline const ui::element::Node* frame_panel(const ui::element::Node& frame) noexcept {
  const auto parts = frame.children();
  if (parts.size() != 3) return nullptr;
  const auto row = parts[1].children();
  return row.size() == 3 ? &row[1] : nullptr;
}

// A modal's title row, one row high: the title in bold accent, then at the
// right edge "esc close" in muted text, keyed (key, "close"), whose click
// sends `on_close`.
template <class M>
ui::element::Element<M> modal_header(ui::View<M> v, const ui::Theme& theme, std::string_view key,
                                     std::string_view title, M on_close) {
  using ui::element::Size;
  return v
      .row(v.text(title).bold().text_color(theme.accent()),
           v.spacer().width(Size::fill(1)).height(Size::fill(1)),
           v.text("esc close").text_color(theme.muted()).id(key, "close").on_click(std::move(on_close)))
      .height(Size::fixed(1));
}

}  // namespace ui_components::modal
