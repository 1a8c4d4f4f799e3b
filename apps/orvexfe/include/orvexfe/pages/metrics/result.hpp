#pragma once
// The metrics console's result table: a count line ("1 row", "25 rows")
// above a vertically scrolling grid with a bold header row and one row of
// text cells per result row, and the helpers that turn a result's JSON
// values into cell texts and choose the column widths. Pure views and
// functions over the answered table.
//
//   El result = metrics::result_view(v, table, theme, page_width);
//
// Edges: a table without rows is the single muted line "no rows", whatever
// its columns. A row that lacks a column shows an empty cell there. null
// reads "--", a string itself (never cut: the column's width bounds what is
// shown), anything else its compact JSON text (object keys in byte order),
// cut to its first 39 bytes and "…" when longer than 40 bytes; a cut never
// splits a character (it moves back to where that character starts). A
// column is as wide as its name or its longest cell text plus 2, within 8
// to 40 cells, then at most half of (page width − 6); a NaN half leaves it.
// The grid keeps room for its header and up to ten rows however little
// height the page leaves it (the page then scrolls).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "orvexfe/api/records/metrics.hpp"
#include "orvexfe/app/msg.hpp"
#include "orvexfe/theme/theme.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace orvexfe::pages::metrics {

using El = ::ui::element::Element<app::Msg>;
using theme::Theme;

// The cell text of one JSON value.
std::string format_value(const json::Value& value);

// The cell text of the row's value under `column` (exact, case-sensitive
// name); none when the row has no such column.
std::optional<std::string> lookup_value(const api::MetricsRow& row, std::string_view column);

// Cell texts: one list per row, in row order, one text per column in
// column order (none where the row lacks the column).
using CellTexts = std::vector<std::vector<std::optional<std::string>>>;

// The cell texts of every row of `table`.
CellTexts cell_texts(const api::MetricsTable& table);

// One width per column, in column order, for a page `page_width` cells wide.
std::vector<float> result_columns(const api::MetricsTable& table, float page_width);

// The Text of one cell: the row's text under `column`, or empty, `width` wide.
El result_cell(::ui::View<app::Msg> v, std::string_view column, float width, const api::MetricsRow& row);

// The Row of one result row: one cell per column of `table`, widths[i] wide.
El result_row(::ui::View<app::Msg> v, const api::MetricsTable& table, const std::vector<float>& widths,
              const api::MetricsRow& row);

// The whole result area of an answered query.
El result_view(::ui::View<app::Msg> v, const api::MetricsTable& table, const Theme& theme, float page_width);
// The same from the table's cell texts formatted earlier (`texts` must be
// cell_texts(table)): what the page shows without formatting every value
// on every rebuild.
El result_view(::ui::View<app::Msg> v, const api::MetricsTable& table, const CellTexts& texts,
               const Theme& theme, float page_width);

}  // namespace orvexfe::pages::metrics
