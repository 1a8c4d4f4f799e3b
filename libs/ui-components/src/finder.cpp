/*
 * Runs a search dialog and works out paging for lists. FinderState::update applies messages to the
 * query, selection and open flag, and returns an outcome when the owner has something to do. view
 * turns that state and the owner's result groups into a modal card whose input and rows send
 * messages back. Results are addressed by one flat index that runs across the finished groups in
 * order, so whoever handles an activation must count them the same way.
 */
#include "ui_components/finder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "gfx/num.hpp"
#include "text/space.hpp"
#include "ui_components/list.hpp"
#include "ui_components/modal.hpp"

namespace ui_components::finder {

namespace {

FinderMsg msg(auto kind) { return FinderMsg{std::move(kind)}; }

// Counts only finished groups, matching the rows that view numbers with k; if the two differed,
// the selection clamp would be wrong.
std::size_t result_count(std::span<const FinderGroup> groups) {
  std::size_t n = 0;
  for (const FinderGroup& g : groups)
    if (const auto* done = std::get_if<FinderGroup::Done>(&g.status)) n += done->results.size();
  return n;
}

}  // namespace

std::optional<FinderOutcome> FinderState::update(FinderMsg message) {
  struct Apply {
    FinderState& s;
    std::optional<FinderOutcome> operator()(FinderMsg::SetQuery& m) const {
      // The selection returns to the top even when the text is unchanged, but only a real change
      // is reported to the owner.
      s.selected = 0;
      if (m.text == s.query) return std::nullopt;
      // The text is copied into the state before the outcome takes it by move; the other order
      // would store a moved-from string.
      s.query = m.text;
      return FinderOutcome{FinderOutcome::QueryChanged{std::move(m.text)}};
    }
    std::optional<FinderOutcome> operator()(FinderMsg::Select& m) const {
      // Stored without a range check, since the number of results isn't known here; view clamps
      // it.
      s.selected = m.index;
      return std::nullopt;
    }
    std::optional<FinderOutcome> operator()(FinderMsg::Activate& m) const {
      // Only the flag changes, so the query and selection are still there if the finder is opened
      // again.
      s.open = false;
      return FinderOutcome{FinderOutcome::Activated{m.index}};
    }
    std::optional<FinderOutcome> operator()(FinderMsg::Close&) const {
      s.open = false;
      return std::nullopt;
    }
  };
  return std::visit(Apply{*this}, message.kind);
}

std::optional<FinderElement> view(const FinderState& state, ui::View<FinderMsg> v, const ui::Theme& theme,
                                  std::span<const FinderGroup> groups, bool busy, float viewport_width,
                                  float viewport_height, float time) {
  using E = FinderElement;
  using ui::element::Size;
  if (!state.open) return std::nullopt;
  const std::size_t total = result_count(groups);
  const std::size_t last = total == 0 ? 0 : total - 1;
  // Results can shrink after a selection was made. The state is const here, so the clamped index
  // lives only in this local, and the drawing and key bindings must use it instead of
  // state.selected.
  const std::size_t s = std::min(state.selected, last);
  // A viewport 60 wide gives 52, one of 100 stops at 72, and one of 24 is held at 20, wider than
  // the margin would allow.
  const float width = gfx::num::max(gfx::num::min(viewport_width - 8, 72.0f), 20.0f);

  auto input = v.text_input(state.query, [](std::string t) { return msg(FinderMsg::SetQuery{std::move(t)}); })
                   .id("finder-input")
                   .placeholder("search everything\u2026")
                   .autofocus()
                   .width(Size::fill(1))
                   .height(Size::fixed(1.5f));
  list::bind_search_keys(input, s, last, total > 0 ? std::optional(s) : std::nullopt);

  std::optional<E> busy_row;
  if (busy) {
    busy_row = v.column(list::busy_bar<FinderMsg>(v, theme, time, width - 2))
                   .height(Size::fixed(1))
                   .main_align(ui::element::Align::Center);
  }

  // The groups' results (a heading, then a row per result; a failure line
  // for a failed group), or the line that stands in for them.
  const auto results = [&]() -> std::optional<E> {
    // A blank query hides failure lines too, but results that are already present are still
    // listed.
    if (text::trim(state.query).empty() && total == 0)
      return v.text("type to search").text_color(theme.muted()).height(Size::fixed(1));
    auto list = v.column();
    // y must grow by the exact height of each child added, 1 for a heading or failure line and
    // row_height() for a result, because both the scroll target and the list height come from it.
    float y = 0;
    float selected_top = 0;
    std::size_t k = 0;
    bool searching = false;
    for (const FinderGroup& g : groups) {
      if (std::holds_alternative<FinderGroup::Searching>(g.status)) {
        searching = true;
      } else if (const auto* failed = std::get_if<FinderGroup::Failed>(&g.status)) {
        list.child(v.text(fmt::format("\u2715 {}: failed: {}", g.name, failed->error))
                       .text_color(theme.danger())
                       .height(Size::fixed(1)));
        y += 1;
      } else if (const auto& done = std::get<FinderGroup::Done>(g.status); !done.results.empty()) {
        list.child(v.text(g.name).bold().height(Size::fixed(1)));
        y += 1;
        for (const FinderResult& r : done.results) {
          const bool selected = k == s;
          if (selected) selected_top = y;
          auto row = list::list_row<FinderMsg>(v, theme, r.title, r.middle, r.right, selected)
                         .id("finder-row", k)
                         .on_click(msg(FinderMsg::Activate{k}));
          if (selected) row.no_hover();
          list.child(std::move(row));
          y += list::row_height();
          ++k;
        }
      }
    }
    // Failure lines alone are enough to show the list. With a viewport 30 high, 12 units of
    // content get a height of 12, while 50 units are held to 20 and scroll.
    if (y > 0) {
      return v.scroll(std::move(list))
          .id("finder-rows")
          .hide_scrollbar()
          .height(Size::fixed(gfx::num::min(y, gfx::num::max(viewport_height - 10, 3.0f))))
          .scroll_to(ui::element::ScrollTarget::reveal(0, selected_top, 1, list::row_height()));
    }
    // "no matches" waits until no group is still searching; until then the card simply has no
    // results element.
    if (!busy && !searching && total == 0)
      return v.text("no matches").text_color(theme.muted()).height(Size::fixed(1));
    return std::nullopt;
  };

  const std::string status =
      total == 0 && busy ? std::string("searching\u2026") : fmt::format("{} results", total);
  auto card =
      v.column(std::move(input), std::move(busy_row), results(),
               v.row(v.text(width < 44 ? "esc close" : "\u2191\u2193 move \u00b7 enter open \u00b7 esc close")
                         .text_color(theme.muted()),
                     v.spacer().width(Size::fill(1)).height(Size::fill(1)),
                     v.text(status).text_color(theme.muted()))
                   .height(Size::fixed(1)))
          .width(Size::fixed(width))
          .padding(1)
          .gap(1)
          .background(theme.color(10))
          .border(theme.color(8))
          .shadow(modal::panel_shadow(theme))
          .radius(theme.radius)
          .on_click_outside(msg(FinderMsg::Close{}));
  return modal::modal_frame(v, theme, "finder-modal", 2.0f, std::move(card));
}

FinderElement view_entry(const FinderState& state, ui::View<FinderMsg> v, const FinderFrame& frame) {
  using ui::element::Size;
  if (auto e = view(state, v, frame.theme, frame.groups, frame.busy, frame.viewport_width,
                    frame.viewport_height, frame.time))
    return std::move(*e);
  // A closed finder becomes a zero-sized spacer, so callers that need an element always get one.
  return v.spacer().width(Size::fixed(0)).height(Size::fixed(0));
}

PageMetrics page_metrics(std::size_t count, float available, float item, float gap, std::size_t selected,
                         float minimum, bool too_small) {
  PageMetrics m;
  // n items need n * item + (n - 1) * gap, which is why one gap is added to the available space.
  // With 20 available, items of 3 and a gap of 1, 21 / 4 rounds down to 5 per page. The minimum of
  // 1 keeps the divisions below from dividing by zero.
  m.per_page = std::max<std::size_t>(
      gfx::num::sat_cast<std::size_t>(std::floor((available + gap) / (gfx::num::max(item, 1.0f) + gap))), 1);
  // An empty list still has one page. With 5 per page, 12 items make 3 pages, and selecting index
  // 11 gives page 2, as pages count from 0.
  const std::size_t n = std::max<std::size_t>(count, 1);
  m.pages = n / m.per_page + (n % m.per_page != 0 ? 1 : 0);
  m.selected = count == 0 ? 0 : std::min(selected, count - 1);
  m.page = m.selected / m.per_page;
  m.too_small = too_small || minimum > available;
  return m;
}

}  // namespace ui_components::finder
