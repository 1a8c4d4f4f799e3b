#pragma once
// The data table's rows prepared for filtering and sorting: made once when
// the rows change, then read on every keystroke. Each cell position (up to
// the longest row) becomes a column of codes into that column's distinct
// cells, lower-cased once and kept side by side, with the value of every
// cell that is a number and, where the sort order allows it, each cell's
// rank in that order. A low-variety column (a status) is so a handful of
// texts; a filter term is decided once per distinct cell, and only for
// cells of rows still in the running.
//
// The answers are those of the plain operations on the rows it was made
// from: filter() those of filter::filter_rows, compare() those of
// compare_cells, sort() those of a stable sort by compare_cells. A missing
// cell reads as the empty text everywhere. A prepared set keeps no
// reference to the rows.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui_components::table {

using Row = std::vector<std::string>;

// The sort comparison of two cells given lower-cased, each with its value
// when it is a number: by the numbers' total order when both are numbers
// (-0 before +0, a NaN after every number or, negative, before), else by
// the lower-cased texts byte by byte, a prefix first.
std::weak_ordering compare_cell_values(std::string_view a, std::optional<double> na, std::string_view b,
                                       std::optional<double> nb) noexcept;

class PreparedRows {
 public:
  PreparedRows() = default;
  explicit PreparedRows(std::span<const Row> rows);

  [[nodiscard]] std::size_t size() const noexcept { return rows_; }

  // The rows the query keeps, ascending (filter::filter_rows).
  [[nodiscard]] std::vector<std::size_t> filter(std::string_view query,
                                                std::span<const std::string_view> titles) const;

  // The sort comparison of two rows' cells in `column` (compare_cells).
  [[nodiscard]] std::weak_ordering compare(std::size_t column, std::size_t a, std::size_t b) const;

  // Sorts row indices by `column`, stably: ascending puts a before b when
  // compare() is less, descending when it is greater.
  void sort(std::vector<std::size_t>& rows, std::size_t column, bool ascending) const;

  // The cell lower-cased (empty when missing).
  [[nodiscard]] std::string_view lowered(std::size_t column, std::size_t row) const;

 private:
  struct Column {
    std::vector<std::uint32_t> code;      // per row: its cell's index among the distinct cells
    std::string text;                     // the distinct cells lower-cased, one after another
    std::vector<std::uint32_t> offset;    // distinct cell i is text[offset[i], offset[i + 1])
    std::vector<double> number;           // its value when a number (see is_number)
    std::vector<std::uint8_t> is_number;  //
    std::vector<std::uint64_t> mask;      // bit b % 64 set for every byte b of the cell
    std::vector<std::uint32_t> rank;      // its place in the sort order; empty when unranked
    std::uint32_t ranks = 0;              // number of distinct ranks

    [[nodiscard]] std::size_t values() const noexcept { return offset.size() - 1; }
    [[nodiscard]] std::string_view value(std::size_t i) const noexcept {
      return std::string_view(text).substr(offset[i], offset[i + 1] - offset[i]);
    }
    [[nodiscard]] std::weak_ordering compare_values(std::uint32_t a, std::uint32_t b) const;
  };

  static void rank(Column& c);
  // Narrows `alive` to the rows whose cell in `column` passes `test`, each
  // distinct cell tested at most once.
  template <class Test>
  void narrow(std::vector<std::uint32_t>& alive, const Column& column, Test test) const;

  std::size_t rows_ = 0;
  std::vector<Column> columns_;
  std::vector<std::uint8_t> has_cells_;  // per row: it has at least one cell
};

}  // namespace ui_components::table
