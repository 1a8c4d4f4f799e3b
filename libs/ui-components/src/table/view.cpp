/*
 * Builds the table's element tree and computes what it shows: the visible rows, the query
 * suggestions and the slice of rows to lay out. The view filters and sorts through PreparedRows,
 * clamps the selection to the result, and creates elements only for the rows in body_window, with
 * spacers for the rest. It changes no state itself; clicks, keys and scrolling become TableMsg
 * values. Two kinds of index run through the code: a row's index in `rows`, and its position among
 * the visible rows. PreparedRows must have been built from the same rows.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ranges>
#include <unordered_set>

#include "filter_query/number.hpp"
#include "gfx/input.hpp"
#include "text/case.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"
#include "ui/hash.hpp"
#include "ui/layout/text.hpp"
#include "ui_components/density.hpp"
#include "ui_components/modal.hpp"
#include "ui_components/table/table.hpp"

namespace ui_components::table {

namespace {

using ui::element::Align;
using ui::element::Size;
using Key = gfx::input::Key;

constexpr std::size_t kMaxSuggestions = 5;
// Bounds the work of looking for value suggestions in a large table: values that first occur in
// later rows are not offered.
constexpr std::size_t kValueScanRows = 2000;

TableMsg msg(auto kind) { return TableMsg{std::move(kind)}; }

// The byte just past the query's last white-space character (0 when none).
std::size_t after_last_space(std::string_view query) {
  std::size_t cut = 0;
  for (std::size_t i = 0; i < query.size();) {
    const text::Decoded d = text::decode(query, i);
    i += d.len;
    // Taking the cut after the advance puts it past the space: "status:ok na" gives 10, leaving
    // "na" as the last token. Bytes that do not decode never count as space.
    if (d.ok && text::is_white_space(d.cp)) cut = i;
  }
  return cut;
}

// A row shorter than the table reads as empty text in its missing columns. `row` itself must be in
// range, and the view borrows from `rows`.
std::string_view cell(std::span<const Row> rows, std::size_t row, std::size_t column) {
  const Row& r = rows[row];
  return column < r.size() ? std::string_view(r[column]) : std::string_view();
}

// Everything a body row shows and does, as one number: the key under which
// its layout and its lowered subtree are kept between frames. `r` is the
// row's index in `rows`, `p` its position among the visible rows.
std::uint64_t body_row_key(const Table& table, std::span<const Row> rows, std::size_t r, std::size_t p,
                           bool selected) {
  ui::hash::SipHasher13 h;
  h.write_str("table-row");
  h.write_str(table.key);
  h.write_u64(r);
  h.write_u64(p);
  // Bit 0 is the selection and bit 1 is click_activates, so both together give 3. Both belong in
  // the key because they change the message a click sends.
  h.write_u8(static_cast<std::uint8_t>(selected | table.click_activates << 1));
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    h.write_u8(static_cast<std::uint8_t>(table.columns[c].width.tag));
    h.write_f32(table.columns[c].width.value);
    h.write_str(cell(rows, r, c));
  }
  return h.finish();
}

float row_height() { return density::is_touch() ? 1.5f : 1.0f; }

}  // namespace

std::vector<std::string_view> Table::titles() const {
  std::vector<std::string_view> out;
  out.reserve(columns.size());
  for (const Column& c : columns) out.push_back(c.title);
  return out;
}

// Lowers and parses both cells on every call, whereas PreparedRows::compare uses results stored
// beforehand.
std::weak_ordering compare_cells(std::span<const Row> rows, std::size_t column, std::size_t a,
                                 std::size_t b) {
  const std::string_view x = cell(rows, a, column), y = cell(rows, b, column);
  return compare_cell_values(text::lower(x), filter_query::parse_number(x), text::lower(y),
                             filter_query::parse_number(y));
}

namespace {

// Sorts rows by the column's sort values where both cells have one (by the
// numbers' total order), else as compare_cells; stable.
void sort_by_values(std::vector<std::size_t>& v, std::span<const Row> rows, std::size_t column,
                    bool ascending, SortValue by, const PreparedRows& prepared) {
  // Indexed by row index, not by position in `v`, hence sized for all rows. Each value is computed
  // once here instead of in every comparison.
  std::vector<std::optional<double>> value(rows.size());
  for (std::size_t r : v) {
    if (column < rows[r].size()) value[r] = by(rows[r][column]);
  }
  // Descending order tests for greater instead of reversing the result, so equal rows keep their
  // earlier order in both directions.
  std::stable_sort(v.begin(), v.end(), [&](std::size_t a, std::size_t b) {
    const std::weak_ordering o =
        value[a] && value[b] ? std::weak_order(*value[a], *value[b]) : prepared.compare(column, a, b);
    return ascending ? std::is_lt(o) : std::is_gt(o);
  });
}

}  // namespace

std::vector<std::size_t> visible_rows(const Table& table, const TableState& state, std::span<const Row> rows,
                                      const PreparedRows& prepared) {
  // The prepared codes are indexed by row, so a different count would read out of range or miss
  // rows. Only the count is checked: changed cells with the same count go unnoticed.
  if (prepared.size() != rows.size()) {
    fmt::print(stderr, "table: prepared rows ({}) do not match the rows ({})\n", prepared.size(),
               rows.size());
    std::abort();
  }
  const auto titles = table.titles();
  std::vector<std::size_t> v = prepared.filter(state.query, titles);
  // The filter returns rows in their original order, which is the unsorted order and also the
  // order in which the sorts below leave ties.
  if (state.sort_dir == SortDir::Unsorted) return v;
  const bool ascending = state.sort_dir == SortDir::Ascending;
  // The index is checked because the sort column comes from the state and may lie past the table's
  // columns; such a column has no sort_value.
  const SortValue by =
      state.sort_column < table.columns.size() ? table.columns[state.sort_column].sort_value : nullptr;
  if (by == nullptr) {
    prepared.sort(v, state.sort_column, ascending);
  } else {
    sort_by_values(v, rows, state.sort_column, ascending, by, prepared);
  }
  return v;
}

// Prepares all the rows for this one call; callers that ask repeatedly for unchanged rows should
// keep a PreparedRows and use the other overload.
std::vector<std::size_t> visible_rows(const Table& table, const TableState& state,
                                      std::span<const Row> rows) {
  return visible_rows(table, state, rows, PreparedRows(rows));
}

// Completes only the query's last token, and each completion holds the whole new query. With a
// column "Status", "open sta" gives the label "Status:" and the completion "open Status:".
std::vector<suggest::Suggestion> suggestions(const Table& table, std::string_view query,
                                             std::span<const Row> rows, const PreparedRows& prepared) {
  std::vector<suggest::Suggestion> out;
  const std::size_t cut = after_last_space(query);
  const std::string_view prefix = query.substr(0, cut), token = query.substr(cut);
  // Nothing is offered for an empty query or just after a space.
  if (token.empty()) return out;
  const std::size_t k = token.find_first_of("=:");
  if (k == std::string_view::npos) {
    const std::string lowered = text::lower(token);
    for (const Column& c : table.columns) {
      const std::string title = text::lower(c.title);
      // A title already typed in full is not offered, as only the colon would be added.
      if (!title.starts_with(lowered) || title == lowered) continue;
      out.push_back({c.title + ":", fmt::format("{}{}:", prefix, c.title)});
      if (out.size() == kMaxSuggestions) break;
    }
    return out;
  }
  // For "status!=op", k is 7 and the field starts as "status!"; dropping the '!' leaves "status"
  // to look up. `head` below keeps "status!=", so the completion preserves the operator.
  std::string_view field = token.substr(0, k);
  while (!field.empty() && field.back() == '!') field.remove_suffix(1);
  const std::string lowered_field = text::lower(field);
  const std::string value_prefix = text::lower(token.substr(k + 1));
  // The column count stands for "not found" until a title matches.
  std::size_t column = table.columns.size();
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (text::lower(table.columns[i].title) == lowered_field) {
      column = i;
      break;
    }
  }
  if (column == table.columns.size()) return out;
  // Holds views into the prepared column text, which outlives this call, so no strings are copied.
  std::unordered_set<std::string_view> seen;
  const std::string_view head = token.substr(0, k + 1);
  for (std::size_t r = 0; r < std::min(rows.size(), kValueScanRows) && out.size() < kMaxSuggestions; ++r) {
    const std::string_view lowered = prepared.lowered(column, r);
    // Skips empty cells and a value that is already typed in full, since completing it would add
    // nothing.
    if (lowered.empty() || !lowered.starts_with(value_prefix) || lowered == value_prefix) continue;
    // Duplicates are judged in lower case, so "Open" and "open" are offered once, in the spelling
    // of the first row that has it.
    if (!seen.insert(lowered).second) continue;
    const std::string_view raw = cell(rows, r, column);
    out.push_back({std::string(raw), fmt::format("{}{}{}", prefix, head, raw)});
  }
  return out;
}

Window body_window(const TableState& state, std::size_t count) {
  // Until the first scroll report the viewport is unknown, so up to 64 rows are built.
  if (!state.scroll) return {0, std::min<std::size_t>(64, count)};
  const float y = state.scroll->offset.y;
  // Saturating conversions; NaN counts as 0.
  const auto to_index = [](float f) -> std::size_t {
    // Written as a negated test so that NaN, which fails every comparison, ends up here with zero
    // and the negatives.
    if (!(f > 0)) return 0;
    // Converting a float beyond the range of size_t is undefined; this bound lies just below 2^64.
    if (f >= 1.8e19f) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(f);
  };
  const std::size_t first = std::min(to_index(y), count);
  const std::size_t span = to_index(std::ceil(state.scroll->viewport.y));
  const std::size_t room = std::numeric_limits<std::size_t>::max() - first;
  // The extra one makes up for the fraction dropped from `first`: offset 10.9 and viewport 20.2
  // give first 10, span 21 and end 32. Comparing with `room` beforehand keeps the sum from
  // overflowing.
  const std::size_t end = span >= room ? count : std::min(first + span + 1, count);
  return {first, end};
}

TableElement Table::view(ui::View<TableMsg> v, const ui::Theme& theme, const TableState& state,
                         std::span<const Row> rows) const {
  return view(v, theme, state, rows, PreparedRows(rows));
}

TableElement Table::view(ui::View<TableMsg> v, const ui::Theme& theme, const TableState& state,
                         std::span<const Row> rows, const PreparedRows& prepared) const {
  using E = TableElement;
  const std::vector<std::size_t> visible = visible_rows(*this, state, rows, prepared);
  const std::size_t n = visible.size();
  std::optional<std::size_t> s;
  // The selection is a position, so a narrower filter can leave it past the end: 9 with 4 visible
  // rows becomes 3. The state keeps 9, and `s` is empty when no row is visible.
  if (state.selected && n > 0) s = std::min(*state.selected, n - 1);
  const std::vector<suggest::Suggestion> offered =
      suggest ? suggestions(*this, state.query, rows, prepared) : std::vector<suggest::Suggestion>{};
  const auto column_indices = std::views::iota(std::size_t{0}, columns.size());

  // Filter bar: the query box and the position.
  auto query = v.text_input(state.query, [](std::string t) { return msg(TableMsg::SetQuery{std::move(t)}); })
                   .id(key, "query")
                   .placeholder("filter  \u00b7  field:value  \u00b7  press / to focus")
                   .focus_on(state.focus)
                   .blur_on_escape()
                   .width(Size::fill(1));
  // Tab is bound only while there is something to complete, and takes the first suggestion, the
  // entry marked "tab" in the panel.
  if (!offered.empty()) query.on_key(Key::Tab, msg(TableMsg::SetQuery{offered.front().completion}));
  auto bar =
      v.row(std::move(query),
            v.text(fmt::format("{} / {}", n, rows.size())).height(Size::fixed(1)).text_color(theme.color(2)))
          .height(Size::fixed(3))
          .gap(2)
          .cross_align(Align::Center);

  // Header.
  const float line = row_height();
  auto header = v.row_of(column_indices,
                         [&](std::size_t i) {
                           // The column index alone is not enough, because sort_column holds some
                           // value even while the table is unsorted.
                           const bool sorted = i == state.sort_column && state.sort_dir != SortDir::Unsorted;
                           const std::string title =
                               !sorted
                                   ? columns[i].title
                                   : fmt::format("{} {}", columns[i].title,
                                                 state.sort_dir == SortDir::Descending ? "\u25bc" : "\u25b2");
                           return v.text(title)
                               .bold()
                               .width(columns[i].width)
                               .text_color(theme.color(sorted ? 3 : 2))
                               .id(key, "sort", i)
                               .on_click(msg(TableMsg::Sort{i}));
                         })
                    .height(Size::fixed(line))
                    .gap(1);

  // Body: the window's rows between two spacers.
  const Window w = body_window(state, n);
  auto content = v.column();
  {
    auto list = content.children_mut();
    // Two more for the spacers. body_window keeps first <= end <= n, so neither this difference
    // nor n - w.end can wrap.
    list.reserve(w.end - w.first + 2);
    list.push(v.spacer().width(Size::fixed(0)).height(Size::fixed(static_cast<float>(w.first))));
    const gfx::Color stripe = theme.color(9).with_alpha(theme.color(9).a * 0.45f);
    for (std::size_t p = w.first; p < w.end; ++p) {
      // With visible rows {7, 2}, position 1 is row 2. Cells, element id and Activate use r; the
      // stripe, the selection and Select use p.
      const std::size_t r = visible[p];
      const bool selected = s && *s == p;
      auto row = v.row_of(column_indices,
                          [&](std::size_t c) {
                            auto text = v.text(cell(rows, r, c)).width(columns[c].width);
                            if (selected) text.text_color(theme.color(3));
                            return text;
                          })
                     .height(Size::fixed(line))
                     .gap(1)
                     .id(key, "row", r)
                     .cache_key(body_row_key(*this, rows, r, p, selected));
      if (selected) {
        row.background(theme.color(10));
      } else if (p % 2 == 1) {
        row.background(stripe);
      }
      // A first click selects by position and a click on the selected row activates it; with
      // click_activates, any click activates at once.
      row.on_click(selected || click_activates ? msg(TableMsg::Activate{r}) : msg(TableMsg::Select{p}));
      list.push(std::move(row));
    }
    list.push(v.spacer().width(Size::fixed(0)).height(Size::fixed(static_cast<float>(n - w.end))));
  }
  auto body = v.scroll(std::move(content))
                  .id(key, "body")
                  .height(Size::fill(1))
                  .on_scroll([](ui::element::ScrollInfo info) { return msg(TableMsg::Scrolled{info}); });
  // Select sets `follow` and Scrolled clears it, so the user's own scrolling is not pulled back to
  // the selection.
  if (state.follow && s) body.scroll_to(ui::element::ScrollTarget::reveal(0, static_cast<float>(*s), 1, 1));

  // Without a selection both keys pick position 0. Otherwise they stop at the ends, and n - 1
  // cannot wrap because `s` is set only when n > 0.
  const std::size_t up = s ? (*s == 0 ? 0 : *s - 1) : 0;
  const std::size_t down = s ? std::min(*s + 1, n - 1) : 0;
  auto nav = v.column(std::move(body))
                 .id(key, "nav")
                 .height(Size::fill(1))
                 .focus_ring()
                 .on_key(Key::Up, msg(TableMsg::Select{up}))
                 .on_key(Key::Down, msg(TableMsg::Select{down}));
  // Enter sends the index in `rows`, not the position, and is bound only while a row is selected.
  if (s) nav.on_key(Key::Enter, msg(TableMsg::Activate{visible[*s]}));

  auto main = v.column(std::move(bar), std::move(header), std::move(nav)).gap(1);
  if (offered.empty()) return main;

  // Suggestions: a panel three rows down, over the header and the first rows.
  float widest = 0;
  // The panel is 10 wider than the widest label, which counts as at least 16: a widest label of 20
  // gives 30, one of 5 gives 26.
  for (const auto& o : offered) widest = std::max(widest, ui::layout::text::text_width(o.label, 0));
  auto panel = v.column_of(std::views::iota(std::size_t{0}, offered.size()),
                           [&](std::size_t i) {
                             auto label = v.text(offered[i].label).width(Size::fill(1));
                             // Stays empty for the later entries.
                             std::optional<E> hint;  // on the first entry, which Tab takes
                             if (i == 0) {
                               label.text_color(theme.color(3));
                               hint = v.text("tab").text_color(theme.color(2));
                             }
                             return v.row(std::move(label), std::move(hint))
                                 .height(Size::fixed(1))
                                 .gap(1)
                                 .id(key, "suggest", i)
                                 .on_click(msg(TableMsg::SetQuery{offered[i].completion}));
                           })
                   .padding(0, 1, 0, 1)
                   .background(theme.color(10))
                   .border(theme.color(8))
                   .shadow(modal::panel_shadow(theme))
                   .fade_in(0.12f)
                   .radius(theme.radius)
                   .width(Size::fixed(std::max(widest, 16.0f) + 10));
  // The first spacer's height equals the filter bar's, which keeps the query box uncovered; change
  // the two together. The other spacers take up the space beside and below the panel.
  auto layer = v.column(v.spacer().width(Size::fill(1)).height(Size::fixed(3)),
                        v.row(std::move(panel), v.spacer().width(Size::fill(1)).height(Size::fill(1))),
                        v.spacer().width(Size::fill(1)).height(Size::fill(1)))
                   .any_layer();
  return v.layers(std::move(main), std::move(layer));
}

}  // namespace ui_components::table
