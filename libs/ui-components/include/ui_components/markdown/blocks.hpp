#pragma once
// Text blocks and tables of the markdown view laid out in character cells:
// greedy word wrap, column widths, cell padding. Widths and lengths count
// characters (Unicode scalar values, one cell each), never bytes or display
// widths; pieces are cut at character boundaries.
//
// Edges: a width of 0 wraps as 1; an empty or all-space text wraps to one
// empty line; a word longer than the width is cut into pieces of exactly the
// width; a cell wider than its width is not padded or cut; column widths
// are narrowed one at a time (the widest of 7 or more, the rightmost on a
// tie) and never below 6, so a table of narrow columns may stay wider than
// the room.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui_components::markdown::blocks {

// The lines of `text` wrapped at `width`: words are runs of characters other
// than the space U+0020 (tabs and newlines are ordinary characters).
std::vector<std::string> wrap_words(std::string_view text, std::size_t width);

// For column i, `wrap_words` of cell i (empty when the row is shorter) at
// width i; cells beyond the widths are ignored.
std::vector<std::vector<std::string>> wrap_cells(std::span<const std::string> cells,
                                                 std::span<const std::size_t> widths);

// The most lines among the wrapped cells, at least `minimum`.
std::size_t row_height(std::span<const std::vector<std::string>> wrapped, std::size_t minimum);

// One width per header cell: the widest of the header cell and the first
// `columns` cells of each row (each at most `available`), then narrowed
// until the sum fits. `columns` must not exceed the header's cells.
std::vector<std::size_t> column_widths(std::span<const std::string> header,
                                       std::span<const std::vector<std::string>> rows, std::size_t columns,
                                       std::size_t available);

// `text` padded with spaces to `width`: centred for alignment 2 (the odd
// space after), right-aligned for 3, left-aligned otherwise.
std::string pad_cell(std::string_view text, std::size_t width, std::uint8_t alignment);

// The byte offset after the first `n` characters of `text` (its length when
// it has fewer).
std::size_t char_boundary(std::string_view text, std::size_t n);

}  // namespace ui_components::markdown::blocks
