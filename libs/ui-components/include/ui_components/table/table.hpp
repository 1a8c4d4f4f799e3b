#pragma once
// The data table: a query box with completion suggestions, a header of
// column titles that sort on a click, and a scrolling body that builds only
// the rows near its visible part. The caller keeps a TableState, describes
// the table with a Table on every rebuild, maps the view's TableMsg into its
// own messages and applies them with TableState::update:
//
//   const Table t{{{"name", Size::fill(1)}, {"status", Size::fixed(10)}}, "services", true, true};
//   v.column(t.view(ui::View<table::TableMsg>(v), theme, state.table, rows, prepared).map(wrap_table));
//
// The caller keeps the rows' cells prepared (PreparedRows, made again when
// the rows change); the overloads without them prepare the rows on every
// call. Prepared cells of another row count than the rows stop the program
// with a message: they were not made again after a change.
//
// Query: the filter-query language; a query that does not parse is looked
// for as plain text. Escape in the query box leaves it and keeps its text;
// the next Escape reaches the caller's bindings. Rows shorter than the columns show, filter and sort as
// empty cells. The selection is clamped to the visible rows when drawn. The
// body builds the rows of the last scroll report's window (the first 64
// before one arrives) between two spacers standing in for the others, one
// cell per row whatever the row height.

#include <compare>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"
#include "ui_components/suggest.hpp"
#include "ui_components/table/prepared.hpp"
#include "ui_components/table/state.hpp"

namespace ui_components::table {

// The quantity a cell of a formatted column stands for ("6m 41s" → 401),
// for sorting; none where the cell is no such quantity.
using SortValue = std::optional<double> (*)(std::string_view cell);

struct Column {
  std::string title;  // header text, and the field name queries use
  ui::element::Size width;
  // Sorting by this column orders cells that both have a sort value by it,
  // and the others as compare_cells does. Without one: compare_cells alone.
  SortValue sort_value = nullptr;
};

using TableElement = ui::element::Element<TableMsg>;

struct Table {
  std::vector<Column> columns;
  std::string_view key;          // first part of every element key of the table
  bool suggest = false;          // offer completions under the query box
  bool click_activates = false;  // a click activates any row (else selects, and activates the selected)

  TableElement view(ui::View<TableMsg> v, const ui::Theme& theme, const TableState& state,
                    std::span<const Row> rows, const PreparedRows& prepared) const;
  TableElement view(ui::View<TableMsg> v, const ui::Theme& theme, const TableState& state,
                    std::span<const Row> rows) const;

  [[nodiscard]] std::vector<std::string_view> titles() const;
};

// The filtered and sorted row indices; a sort is stable in both directions.
std::vector<std::size_t> visible_rows(const Table& table, const TableState& state, std::span<const Row> rows,
                                      const PreparedRows& prepared);
std::vector<std::size_t> visible_rows(const Table& table, const TableState& state, std::span<const Row> rows);

// The sort comparison of rows a and b by their cells in `column`: numbers
// by value when both cells are numbers, else the lower-cased texts.
std::weak_ordering compare_cells(std::span<const Row> rows, std::size_t column, std::size_t a, std::size_t b);

// At most five completions of the query's last word: column names ("st"
// gives "status:") or, after "field:" or "field=", the distinct values of
// that column among the first 2000 rows that start with what follows.
std::vector<suggest::Suggestion> suggestions(const Table& table, std::string_view query,
                                             std::span<const Row> rows, const PreparedRows& prepared);

// The rows the body builds, [first, end), for `count` visible rows.
struct Window {
  std::size_t first = 0;
  std::size_t end = 0;
  bool operator==(const Window&) const = default;
};
Window body_window(const TableState& state, std::size_t count);

}  // namespace ui_components::table
