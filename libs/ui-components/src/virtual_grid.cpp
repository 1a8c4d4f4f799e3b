/*
 * Lays out a scrollable grid of numbered items with section headings, building elements only for
 * the part near the viewport. metrics turns a width into columns and cell sizes, layout_window
 * picks the entries to build and the blank space above and below them, and view turns that into
 * elements. Messages from those elements go through GridState::update, which stores the scroll
 * position, selection and follow flag that the next view reads. item_rect has to place rows
 * exactly as layout_window does, or revealing the selection would scroll to the wrong spot.
 */
#include "ui_components/virtual_grid.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "gfx/input.hpp"
#include "gfx/num.hpp"
#include "ui/element/id.hpp"

namespace ui_components::virtual_grid {

namespace {

constexpr std::uint64_t kMaxIndex = std::numeric_limits<std::uint64_t>::max();

GridMsg msg(auto kind) { return GridMsg{std::move(kind)}; }

float heading_pitch(const GridConfig& config) { return config.gap + config.header_height; }

// A heading the walk shows: the row it stands above and its section.
struct Heading {
  std::uint64_t row = 0;
  std::size_t section = 0;
};

// The row a section's heading stands above: the row its first item starts,
// when it starts one of the `rows` rows; a section starting mid-row or past
// the last row gets no heading.
std::optional<std::uint64_t> heading_row(const GridSection& section, std::uint64_t cols, std::uint64_t rows) {
  // With 4 columns, a section whose first item is 8 gets its heading above row 2, while one
  // starting at item 10 would begin mid-row and gets none.
  if (section.first % cols != 0 || section.first / cols >= rows) return std::nullopt;
  return section.first / cols;
}

// The sections whose first item starts one of the `rows` rows, ordered by
// row and, within a row, in the order of `sections` (the walk's order).
std::vector<Heading> row_headings(std::span<const GridSection> sections, std::uint64_t cols,
                                  std::uint64_t rows) {
  std::vector<Heading> out;
  bool sorted = true;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const auto row = heading_row(sections[i], cols, rows);
    if (!row) continue;
    if (!out.empty() && out.back().row > *row) sorted = false;
    out.push_back({*row, i});
  }
  // Sorting is needed only when a section was listed out of order. It must be stable, since empty
  // sections can share a row with the next one and have to keep their given order.
  if (!sorted)
    std::stable_sort(out.begin(), out.end(),
                     [](const Heading& a, const Heading& b) { return a.row < b.row; });
  return out;
}

// The number of headings standing above row `row` or above an earlier one.
std::uint64_t headings_through(const std::vector<Heading>& headings, std::uint64_t row) {
  // upper_bound also counts the headings on `row` itself. For headings on rows 0, 2 and 2, row 1
  // gives 1 and row 2 gives 3.
  const auto it = std::upper_bound(headings.begin(), headings.end(), row,
                                   [](std::uint64_t r, const Heading& h) { return r < h.row; });
  return static_cast<std::uint64_t>(it - headings.begin());
}

}  // namespace

GridOutcome GridState::update(GridMsg message) {
  struct Apply {
    GridState& s;
    GridOutcome operator()(GridMsg::Scrolled& m) const {
      s.scroll = m.info;
      // Scrolling ends following; otherwise view would keep pulling the area back to the selected
      // item.
      s.follow = false;
      return {GridOutcome::Scrolled{}};
    }
    GridOutcome operator()(GridMsg::Select& m) const {
      s.selected = m.index;
      s.follow = true;
      return {GridOutcome::SelectionChanged{m.index}};
    }
    GridOutcome operator()(GridMsg::Activate& m) const { return {GridOutcome::Activated{m.index}}; }
    GridOutcome operator()(GridMsg::Move& m) const {
      // With nothing selected a move starts from item 0, so a step of 1 selects item 1. The item
      // count is not known here, so the result is limited only by the range of the index type;
      // view checks it against the count.
      const std::uint64_t from = s.selected.value_or(0);
      std::uint64_t to;
      if (m.delta < 0) {
        // The magnitude of a negative 64-bit number, INT64_MIN included.
        const std::uint64_t back = 0 - static_cast<std::uint64_t>(m.delta);
        to = back > from ? 0 : from - back;
      } else {
        const auto ahead = static_cast<std::uint64_t>(m.delta);
        // Comparing with the room left up to kMaxIndex avoids an addition that could wrap round to
        // a small index.
        to = ahead > kMaxIndex - from ? kMaxIndex : from + ahead;
      }
      s.selected = to;
      s.follow = true;
      return {GridOutcome::SelectionChanged{to}};
    }
  };
  return std::visit(Apply{*this}, message.kind);
}

GridMetrics metrics(const GridConfig& config, float width) {
  const float w = gfx::num::max(width, 1.0f);
  const float m = gfx::num::max(config.min_cell_width, 1.0f);
  GridMetrics out;
  // n cells need n * m + (n - 1) * gap, which fits w when n <= (gap + w) / (gap + m). For a width
  // of 100, a minimum of 30 and a gap of 5 that is 105 / 35 = 3 columns, each (100 - 10) / 3 = 30
  // wide.
  out.cols = gfx::num::sat_cast<std::uint64_t>(std::floor((config.gap + w) / (config.gap + m)));
  // A width below the minimum cell width can round down to 0, and the column count is a divisor
  // from here on.
  if (out.cols == 0) out.cols = 1;
  // Rounds up without adding to count first, which could overflow: 10 items in 3 columns make 4
  // rows.
  out.rows = config.count / out.cols + (config.count % out.cols != 0 ? 1 : 0);
  const auto cols = static_cast<float>(out.cols);
  out.cell_width = gfx::num::max((w - (cols - 1) * config.gap) / cols, 1.0f);
  out.cell_height = out.cell_width / gfx::num::max(config.aspect, 0.1f);
  out.row_pitch = config.gap + out.cell_height;
  return out;
}

GridWindow layout_window(const GridConfig& config, const std::optional<ui::element::ScrollInfo>& scroll) {
  GridWindow win;
  // Until the first scroll message arrives, the configured width and a height of four rows stand
  // in for the viewport.
  const float width = scroll ? scroll->viewport.x : config.width;
  win.metrics = metrics(config, width);
  const GridMetrics& gm = win.metrics;
  if (gm.rows == 0) return win;

  const double rp = gm.row_pitch;
  const double hp = heading_pitch(config);
  const std::vector<Heading> headings = row_headings(config.sections, gm.cols, gm.rows);
  const double total = static_cast<double>(headings.size()) * hp + static_cast<double>(gm.rows) * rp;
  win.total = gfx::num::max(static_cast<float>(total), 0.0f);
  win.bottom = win.total;
  // The search below needs row starts that increase. The negated comparisons also catch NaN, and
  // the window then has no entries, only blank space of the total height.
  if (!(rp > 0) || !(hp >= 0)) return win;

  const float vh = scroll ? scroll->viewport.y : 4 * gm.row_pitch;
  const float y0 = scroll ? scroll->offset.y : 0.0f;
  const double content = static_cast<double>(config.sections.size()) * hp + static_cast<double>(gm.rows) * rp;
  // The range to build reaches one viewport height beyond the visible part on both sides: offset
  // 500 with height 200 gives 300 to 900.
  const double lo = gfx::num::max(y0 - vh, 0.0f);
  const double hi = gfx::num::min(y0 + 2 * vh, static_cast<float>(content));

  // Row r starts below every heading through row r and the rows before it.
  const auto row_start = [&](std::uint64_t r) {
    return static_cast<double>(headings_through(headings, r)) * hp + static_cast<double>(r) * rp;
  };
  // The first row reaching down to lo; no earlier heading does (each ends
  // where a later entry starts, at or above that row's end).
  std::uint64_t a = 0, b = gm.rows;
  // Binary search for the first row whose end reaches lo, so the cost of finding it grows only
  // slowly with the number of rows.
  while (a < b) {
    const std::uint64_t mid = a + (b - a) / 2;
    if (row_start(mid) + rp >= lo) {
      b = mid;
    } else {
      a = mid + 1;
    }
  }
  std::uint64_t row = a;
  // k is the index of the next heading and also the number of headings already passed, which is
  // why k * hp + row * rp gives the start of either kind of entry.
  std::size_t k =
      static_cast<std::size_t>(std::lower_bound(headings.begin(), headings.end(), row,
                                                [](const Heading& h, std::uint64_t r) { return h.row < r; }) -
                               headings.begin());
  double first_start = 0, last_end = 0;
  const auto append = [&](GridEntry entry, double start, double end) {
    if (win.entries.empty()) first_start = start;
    last_end = end;
    win.entries.push_back(std::move(entry));
  };
  while (row < gm.rows) {
    for (; k < headings.size() && headings[k].row == row; ++k) {
      const double start = static_cast<double>(k) * hp + static_cast<double>(row) * rp;
      if (start > hi) goto done;
      // The first row can reach into the range while a heading above it ends before lo; such a
      // heading is skipped but still counted in k.
      if (start + hp >= lo) append({GridEntry::Header{headings[k].section}}, start, start + hp);
    }
    {
      const double start = static_cast<double>(k) * hp + static_cast<double>(row) * rp;
      if (start > hi) break;
      const std::uint64_t first = row * gm.cols;
      // The last row may hold fewer items than there are columns, so its end is cut at the item
      // count.
      const std::uint64_t end = first + std::min(gm.cols, config.count - first);
      append({GridEntry::Row{row, first, end}}, start, start + rp);
    }
    ++row;
  }
done:
  if (!win.entries.empty()) {
    // The space before the first entry and after the last one replaces what was not built, so the
    // scrollable height stays close to the total.
    win.top = static_cast<float>(first_start);
    win.bottom = gfx::num::max(win.total - static_cast<float>(last_end), 0.0f);
  }
  return win;
}

gfx::Rect item_rect(std::uint64_t index, const GridMetrics& metrics, std::span<const GridSection> sections,
                    float header_height, float gap) {
  const std::uint64_t row = index / metrics.cols;
  const std::uint64_t col = index % metrics.cols;
  // The headings the walk shows above this row or an earlier one.
  std::uint64_t above = 0;
  // Uses the same heading_row rule as the walk, so sections without a heading add no height here
  // either.
  for (const GridSection& s : sections)
    if (const auto r = heading_row(s, metrics.cols, metrics.rows); r && *r <= row) ++above;
  const double y = static_cast<double>(above) * (gap + header_height) +
                   static_cast<double>(row) * static_cast<double>(metrics.row_pitch);
  return {static_cast<float>(col) * (gap + metrics.cell_width), static_cast<float>(y), metrics.cell_width,
          metrics.cell_height};
}

std::uint64_t memo_key(std::string_view prefix, std::uint64_t a, std::uint64_t b) {
  return ui::element::key_id(prefix, a, b);
}

GridElement view(const GridState& state, ui::View<GridMsg> v, const ui::Theme& theme,
                 const GridConfig& config) {
  using Key = gfx::input::Key;
  using ui::element::Size;
  const GridWindow win = layout_window(config, state.scroll);
  const GridMetrics& gm = win.metrics;
  const float hp = heading_pitch(config);
  // The selected item when it is one of the grid's.
  const bool has_selected = state.selected && *state.selected < config.count;
  const std::uint64_t selected = state.selected.value_or(0);

  auto content = v.column();
  content.children_mut().reserve(win.entries.size() + 2);
  content.child(v.spacer().width(Size::fixed(0)).height(Size::fixed(win.top)));
  for (const GridEntry& entry : win.entries) {
    if (const auto* h = std::get_if<GridEntry::Header>(&entry.kind)) {
      // kMaxIndex as the last key part separates headings from rows, which put their column count
      // there.
      content.child(v.text(config.sections[h->section].title)
                        .bold()
                        .text_color(theme.accent())
                        .height(Size::fixed(hp))
                        .id(config.key, "section", h->section)
                        .cache_key(memo_key(config.key, h->section, kMaxIndex)));
      continue;
    }
    const auto& r = std::get<GridEntry::Row>(entry.kind);
    auto row = v.row().gap(config.gap).height(Size::fixed(gm.row_pitch)).id(config.key, "row", r.row);
    // The runtime replays a memoised row's drawing too: the row holding the
    // highlighted cell goes without, so the highlight follows the selection.
    if (!(has_selected && selected >= r.first && selected < r.end))
      row.cache_key(memo_key(config.key, r.row, gm.cols));
    // The column count can be huge for extreme widths, so the reservation is capped; further cells
    // still get added.
    row.children_mut().reserve(static_cast<std::size_t>(std::min<std::uint64_t>(gm.cols, 4096)));
    for (std::uint64_t item = r.first; item < r.end; ++item) {
      const bool lit = has_selected && item == selected;
      row.child(v.column(v.text(lit ? fmt::format("item {}", item) : fmt::format("{}", item)))
                    .main_align(ui::element::Align::Center)
                    .cross_align(ui::element::Align::Center)
                    .background(theme.color(lit ? 10 : 9))
                    .radius(theme.radius)
                    .width(Size::fixed(gm.cell_width))
                    .height(Size::fixed(gm.cell_height))
                    .id(config.key, "cell", item));
    }
    // Blank cells fill up a short last row: with 4 columns and 10 items, row 2 has two cells and
    // two spacers.
    for (std::uint64_t n = r.end - r.first; n < gm.cols; ++n)
      row.child(v.spacer().width(Size::fixed(gm.cell_width)).height(Size::fixed(0)));
    content.child(std::move(row));
  }
  content.child(v.spacer().width(Size::fixed(0)).height(Size::fixed(win.bottom)));

  auto area = v.scroll(std::move(content))
                  .height(Size::fill(1))
                  .id(config.key, "scroll")
                  .on_scroll([](ui::element::ScrollInfo info) { return msg(GridMsg::Scrolled{info}); });
  if (state.follow && has_selected) {
    // The target is computed from the index alone, so it also works when the selected row lies
    // outside the built window.
    const gfx::Rect r = item_rect(selected, gm, config.sections, config.header_height, config.gap);
    area.scroll_to(ui::element::ScrollTarget::reveal(r.x, r.y, gm.cell_width, gm.cell_height));
  }
  // Up and Down move by one row, that is by the column count, limited to the signed range so that
  // negating it is defined.
  const auto step = static_cast<std::int64_t>(
      std::min<std::uint64_t>(gm.cols, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  auto nav = v.column(std::move(area))
                 .id(config.key, "nav")
                 .focus_ring()
                 .on_key(Key::Left, msg(GridMsg::Move{-1}))
                 .on_key(Key::Right, msg(GridMsg::Move{1}))
                 .on_key(Key::Up, msg(GridMsg::Move{-step}))
                 .on_key(Key::Down, msg(GridMsg::Move{step}));
  // Enter is bound only while the selection names an existing item, so this view cannot send
  // Activate for an index past the end.
  if (has_selected) nav.on_key(Key::Enter, msg(GridMsg::Activate{selected}));
  return nav;
}

}  // namespace ui_components::virtual_grid
