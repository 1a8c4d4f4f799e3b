/*
 * Filters items by a typed query and shows the matches in a modal panel with a search field, a row
 * list and a match counter. The view reads the state and emits messages; update applies them to
 * the state and hands back an item index when a row is activated. The selection is a position
 * among the current matches, while activation carries an index into the full item list, so the two
 * must not be mixed.
 */
#include "ui_components/palette.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ranges>
#include <utility>

#include "fuzzy/fuzzy.hpp"
#include "ui/hash.hpp"
#include "ui_components/list.hpp"
#include "ui_components/modal.hpp"

namespace ui_components::palette {

std::optional<std::size_t> PaletteState::update(PaletteMsg message) {
  struct Apply {
    PaletteState& s;
    std::optional<std::size_t> operator()(PaletteMsg::SetQuery& m) const {
      s.query = std::move(m.text);
      // The old position referred to the previous matches, so a new query starts again at the
      // first one.
      s.selected = 0;
      return std::nullopt;
    }
    std::optional<std::size_t> operator()(PaletteMsg::Select& m) const {
      // The index is stored unchecked; view limits it to the matches it finds when it draws.
      s.selected = m.index;
      return std::nullopt;
    }
    std::optional<std::size_t> operator()(PaletteMsg::Activate& m) const {
      s.open = false;
      return m.index;
    }
    std::optional<std::size_t> operator()(PaletteMsg::Close&) const {
      s.open = false;
      return std::nullopt;
    }
  };
  // The message is this function's own parameter, so the handlers can take its parts by reference
  // and move the query text out.
  return std::visit(Apply{*this}, message.kind);
}

}  // namespace ui_components::palette

namespace ui_components::palette {

namespace {

constexpr std::size_t kShownRows = 10;

PaletteMsg msg(auto kind) { return PaletteMsg{std::move(kind)}; }

}  // namespace

// Returns indices into items, in item order rather than by match quality. An item counts if its
// title or its subtitle matches, and an empty query keeps every item.
std::vector<std::size_t> matching_indices(std::string_view query, std::span<const PaletteItem> items) {
  std::vector<std::size_t> m;
  m.reserve(4);
  for (std::size_t i = 0; i < items.size(); ++i)
    if (query.empty() || fuzzy::matches(query, items[i].title) || fuzzy::matches(query, items[i].subtitle))
      m.push_back(i);
  return m;
}

std::optional<PaletteElement> Palette::view(const PaletteState& state, ui::View<PaletteMsg> v,
                                            const ui::Theme& theme, std::span<const PaletteItem> items,
                                            float viewport_width, float viewport_height) {
  using E = PaletteElement;
  using ui::element::Size;
  if (!state.open) return std::nullopt;
  const std::vector<std::size_t> m = matching_indices(state.query, items);
  const std::size_t n = m.size();
  // Raising n to 1 first keeps the unsigned subtraction from wrapping when nothing matches. With 3
  // matches and a selected value of 7, s becomes 2; with none, both last and s are 0.
  const std::size_t last = std::max<std::size_t>(n, 1) - 1;
  const std::size_t s = std::min(state.selected, last);

  auto input =
      v.text_input(state.query, [](std::string t) { return msg(PaletteMsg::SetQuery{std::move(t)}); })
          .id("palette-input")
          .placeholder("search\u2026")
          .autofocus();
  // With no matches m is empty and m[s] would read past its end, so no index is passed.
  list::bind_search_keys(input, s, last, n > 0 ? std::optional(m[s]) : std::nullopt);

  // The first rows of the matches, scrolled to reveal the selected one.
  const auto rows = [&]() -> E {
    if (n == 0) return v.text("no matches").text_color(theme.muted()).height(Size::fixed(1));
    const std::size_t shown = std::min(n, kShownRows);
    // The list is as tall as its rows, but leaves 10 of the viewport height free and does not
    // shrink below 3. A viewport height of 24 allows at most 14.
    const float area =
        std::min(static_cast<float>(shown) * list::row_height(), std::max(viewport_height - 10, 3.0f));
    const float band = static_cast<float>(s) * list::row_height();
    return v
        .scroll(v.column_of(std::views::iota(std::size_t{0}, shown),
                            [&](std::size_t p) {
                              const PaletteItem& item = items[m[p]];
                              // What the row shows and does: the key of its layout and lowered subtree.
                              ui::hash::SipHasher13 key;
                              key.write_str("palette-item");
                              key.write_str(item.title);
                              key.write_str(item.subtitle);
                              // The click message carries the item index, so two rows with equal
                              // text still need different keys.
                              key.write_u64(m[p]);
                              key.write_u8(p == s ? 1 : 0);
                              return list::list_row<PaletteMsg>(v, theme, item.title, "", item.subtitle,
                                                                p == s)
                                  .cache_key(key.finish())
                                  .id("palette-item", m[p])
                                  .on_click(msg(PaletteMsg::Activate{m[p]}));
                            }))
        .id("palette-rows")
        .hide_scrollbar()
        .height(Size::fixed(area))
        .scroll_to(ui::element::ScrollTarget::reveal(0, band, 0, list::row_height()));
  };
  const std::string counter =
      state.query.empty() ? fmt::format("{}", items.size()) : fmt::format("{} of {}", n, items.size());

  // Leaves a margin of 8 and stays within 20 to 52, so a viewport width of 40 gives 32. A NaN
  // width passes through both std::min and std::max, because their comparisons are false and they
  // return the first argument; the isnan test below turns it into 20.
  const float width = std::max(std::min(viewport_width - 8, 52.0f), 20.0f);
  auto panel = v.column(std::move(input), rows(),
                        v.row(v.text("\u2191\u2193 move \u00b7 enter open \u00b7 esc close").dim(),
                              v.spacer().width(Size::fill(1)), v.text(counter).dim())
                            .height(Size::fixed(1)))
                   .padding(1)
                   .gap(1)
                   .background(theme.color(11))
                   .border(theme.color(12))
                   .shadow(modal::panel_shadow(theme))
                   .radius(theme.radius)
                   .on_click_outside(msg(PaletteMsg::Close{}))
                   .width(Size::fixed(std::isnan(width) ? 20.0f : width));
  return modal::modal_frame(v, theme, "palette-modal", 2.0f, std::move(panel));
}

}  // namespace ui_components::palette
