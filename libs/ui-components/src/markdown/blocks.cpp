/*
 * Lays out text in columns of fixed width, as for a table. column_widths chooses the widths,
 * wrap_cells breaks each cell to fit, row_height finds the tallest cell, and pad_cell fills a line
 * out to its column. Widths count Unicode scalars, not bytes, so every cut goes through
 * scalar_prefix.
 */
#include "ui_components/markdown/blocks.hpp"

#include <algorithm>

#include "text/utf8.hpp"

namespace ui_components::markdown::blocks {

std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
  // A width of 0 would make the splitting loop below cut nothing and never end.
  const std::size_t w = std::max<std::size_t>(width, 1);
  std::vector<std::string> lines;
  std::string line;
  std::size_t line_len = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // Only the space character separates words, and runs of spaces collapse into one.
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::string_view word = text.substr(at, end - at);
    at = end;
    std::size_t len = text::scalar_count(word);
    if (len <= w) {
      if (line_len == 0) {
        line.assign(word);
        line_len = len;
      } else if (line_len + 1 + len > w) {
        lines.push_back(std::move(line));
        line.assign(word);
        line_len = len;
      } else {
        line += ' ';
        line += word;
        line_len += 1 + len;
      }
      continue;
    }
    if (line_len > 0) lines.push_back(std::move(line));
    // Width 4 splits "abcdefghij" into "abcd" and "efgh"; the remaining "ij" stays open so that
    // the next word can join it.
    while (len > w) {
      const std::size_t cut = text::scalar_prefix(word, w);
      lines.emplace_back(word.substr(0, cut));
      word.remove_prefix(cut);
      len -= w;
    }
    line.assign(word);
    line_len = len;
  }
  // Empty text still yields one empty line, so a cell is never without lines.
  lines.push_back(std::move(line));
  return lines;
}

std::vector<std::vector<std::string>> wrap_cells(std::span<const std::string> cells,
                                                 std::span<const std::size_t> widths) {
  std::vector<std::vector<std::string>> out;
  out.reserve(widths.size());
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // The widths decide the number of cells: missing ones become a single empty line and surplus
    // ones are dropped.
    out.push_back(wrap_words(i < cells.size() ? std::string_view(cells[i]) : std::string_view(), widths[i]));
  }
  return out;
}

std::size_t row_height(std::span<const std::vector<std::string>> wrapped, std::size_t minimum) {
  std::size_t h = minimum;
  for (const auto& cell : wrapped) h = std::max(h, cell.size());
  return h;
}

std::vector<std::size_t> column_widths(std::span<const std::string> header,
                                       std::span<const std::vector<std::string>> rows, std::size_t columns,
                                       std::size_t available) {
  std::vector<std::size_t> widths;
  widths.reserve(header.size());
  for (const std::string& h : header) widths.push_back(std::min(text::scalar_count(h), available));
  columns = std::min(columns, widths.size());
  for (const auto& row : rows) {
    for (std::size_t j = 0; j < columns && j < row.size(); ++j) {
      widths[j] = std::max(widths[j], std::min(text::scalar_count(row[j]), available));
    }
  }
  std::size_t sum = 0;
  for (const std::size_t w : widths) sum += w;
  // Takes one unit at a time from the widest column, the rightmost on a tie, and never shrinks a
  // column below 6. With 14 available, 10 and 8 become 7 and 7. If no column has 7 or more left,
  // the total stays above the limit.
  while (sum > available) {
    std::size_t widest = widths.size();
    for (std::size_t j = 0; j < widths.size(); ++j) {
      if (widths[j] >= 7 && (widest == widths.size() || widths[j] >= widths[widest])) widest = j;
    }
    if (widest == widths.size()) break;
    --widths[widest];
    --sum;
  }
  return widths;
}

std::string pad_cell(std::string_view text, std::size_t width, std::uint8_t alignment) {
  const std::size_t len = text::scalar_count(text);
  // Text longer than the width is returned whole. When centring, the odd space goes after the
  // text: length 2 in width 5 gets 1 before and 2 after.
  const std::size_t p = width > len ? width - len : 0;
  std::size_t before = 0;
  if (alignment == 2) {
    before = p / 2;
  } else if (alignment == 3) {
    before = p;
  }
  std::string out(before, ' ');
  out += text;
  out.append(p - before, ' ');
  return out;
}

std::size_t char_boundary(std::string_view text, std::size_t n) { return text::scalar_prefix(text, n); }

}  // namespace ui_components::markdown::blocks
