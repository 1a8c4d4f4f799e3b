// The metrics console's result table and its cell texts.

#include "orvexfe/pages/metrics/result.hpp"

#include <algorithm>
#include <ranges>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "orvexfe/pages/format.hpp"
#include "orvexfe/pages/lists.hpp"

namespace orvexfe::pages::metrics {

namespace {

using app::Msg;
using ::ui::element::Size;

constexpr std::size_t kLongestValue = 40;
// One less than the limit, leaving a column for the ellipsis, so a cut ASCII value is again 40
// characters wide.
constexpr std::size_t kCutValue = 39;
constexpr std::string_view kEllipsis = "\u2026";
// What the table leaves of the page width for the columns before halving.
constexpr float kPageMargin = 6.0f;
// The result keeps room for its header and this many rows, even when the
// page must scroll to show it.
constexpr std::size_t kResultRowsKept = 10;

El cell(::ui::View<Msg> v, std::string_view text, float width) {
  return v.text(text).width(Size::fixed(width));
}

// One line of the table: `n` cells, cell_at(i) the i-th.
template <class F>
El table_line(::ui::View<Msg> v, std::size_t n, F cell_at) {
  return v.row_of(std::views::iota(std::size_t{0}, n), cell_at).height(Size::fixed(1.0f)).gap(1.0f);
}

std::vector<float> widths_of(const api::MetricsTable& table, const CellTexts& texts, float page_width) {
  // The margin comes off before column_widths() halves the width: a page of 66 leaves 60, so no
  // column is wider than 30.
  return column_widths(table.columns, texts, page_width - kPageMargin);
}

}  // namespace

// Strings come back whole and without quotes, null as "--", and other values as their JSON text,
// cut when longer than 40 bytes.
std::string format_value(const json::Value& value) {
  if (value.is_null()) return "--";
  if (const std::string* s = value.as_string()) return *s;
  std::string text = value.dump();
  if (text.size() <= kLongestValue) return text;
  // cut_bytes() steps back to a character boundary, so fewer than 39 bytes may remain before the
  // ellipsis.
  std::string out(cut_bytes(text, kCutValue));
  out += kEllipsis;
  return out;
}

// A column missing from the row gives nullopt and draws as a blank cell, while a null stored under
// it gives "--".
std::optional<std::string> lookup_value(const api::MetricsRow& row, std::string_view column) {
  const auto it = row.find(column);
  if (it == row.end()) return std::nullopt;
  return format_value(it->second);
}

// Each row gets one entry per column, in the order of table.columns. Missing values keep their
// place as nullopt, so index i means the same column in the texts, the widths and the header.
CellTexts cell_texts(const api::MetricsTable& table) {
  CellTexts out;
  out.reserve(table.rows.size());
  for (const api::MetricsRow& row : table.rows) {
    auto& texts = out.emplace_back();
    texts.reserve(table.columns.size());
    for (const std::string& column : table.columns) texts.push_back(lookup_value(row, column));
  }
  return out;
}

// Formats the whole table just to measure it. A caller that also draws the cells can keep the
// texts and use the result_view() overload that takes them.
std::vector<float> result_columns(const api::MetricsTable& table, float page_width) {
  return widths_of(table, cell_texts(table), page_width);
}

El result_cell(::ui::View<Msg> v, std::string_view column, float width, const api::MetricsRow& row) {
  const std::optional<std::string> text = lookup_value(row, column);
  return cell(v, text ? std::string_view(*text) : std::string_view(), width);
}

// `widths` needs an entry for each column of `table`, as result_columns() returns; it is indexed
// without a check.
El result_row(::ui::View<Msg> v, const api::MetricsTable& table, const std::vector<float>& widths,
              const api::MetricsRow& row) {
  return table_line(v, table.columns.size(),
                    [&](std::size_t i) { return result_cell(v, table.columns[i], widths[i], row); });
}

El result_view(::ui::View<Msg> v, const api::MetricsTable& table, const Theme& theme, float page_width) {
  // Every value is formatted once: the widths and the cells read the same texts.
  return result_view(v, table, cell_texts(table), theme, page_width);
}

// `texts` must be what cell_texts() gives for this table. Body rows are drawn from `texts`, the
// count and header from `table`, and a text row longer than the column list would read past the
// end of `widths`.
El result_view(::ui::View<Msg> v, const api::MetricsTable& table, const CellTexts& texts, const Theme& theme,
               float page_width) {
  // Without rows the header is left out too, even if the table names columns.
  if (table.rows.empty()) return v.text("no rows").text_color(theme.muted()).height(Size::fixed(1.0f));

  const std::vector<float> widths = widths_of(table, texts, page_width);
  const std::size_t n = table.rows.size();
  const auto header = [&](std::size_t i) {
    return v.text(table.columns[i]).width(Size::fixed(widths[i])).text_color(theme.muted()).bold();
  };
  const auto row = [&](const std::vector<std::optional<std::string>>& row_texts) {
    return table_line(v, row_texts.size(), [&](std::size_t i) {
      return cell(v, row_texts[i] ? std::string_view(*row_texts[i]) : std::string_view(), widths[i]);
    });
  };

  // The header sits inside the scroll area and moves with the rows. The minimum height is one line
  // for it plus up to ten rows: 3 rows ask for 4 lines, 50 rows for 11.
  return v
      .column(v.text(fmt::format("{} row{}", n, n == 1 ? "" : "s"))
                  .text_color(theme.muted())
                  .height(Size::fixed(1.0f)),
              v.scroll(v.column(table_line(v, table.columns.size(), header), v.column_of(texts, row)))
                  .id("metrics-result")
                  .height(Size::fill(1.0f))
                  .min_height(1.0f + static_cast<float>(std::min<std::size_t>(n, kResultRowsKept))))
      .height(Size::fill(1.0f))
      .gap(0.5f);
}

}  // namespace orvexfe::pages::metrics
