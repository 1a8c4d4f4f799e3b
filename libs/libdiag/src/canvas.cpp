// The character grid of the text renderers.

#include "libdiag/canvas.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "libdiag/parse.hpp"
#include "text/utf8.hpp"

namespace libdiag::canvas {

namespace {

// Divides the limit instead of multiplying the sizes, so the test itself cannot wrap. The factor 4
// keeps the size in bytes of the char32_t cells representable as well as their count. Width 0
// skips the division and gives 0 cells.
std::size_t cell_count(std::uint64_t width, std::uint64_t height) {
  if (width != 0 && height > std::numeric_limits<std::size_t>::max() / 4 / width) {
    std::fprintf(stderr, "libdiag canvas: %llu by %llu cells do not fit in memory\n",
                 static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
    std::abort();
  }
  return static_cast<std::size_t>(width * height);
}

// a + b, or the largest value (outside every canvas) when that overflows.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

// The four plain corners; tees are not among them, so put_corner writes a tee over a line without
// merging.
bool is_corner(char32_t ch) {
  return ch == top_left || ch == top_right || ch == bottom_left || ch == bottom_right;
}

}  // namespace

// cell_count runs before the vector is allocated, so a size that cannot be represented aborts
// here; make turns sizes above max_cells into an error first.
Canvas::Canvas(std::uint64_t width, std::uint64_t height)
    : width_(width), height_(height), cells_(cell_count(width, height), U' ') {}

std::expected<Canvas, std::string> Canvas::make(std::uint64_t width, std::uint64_t height) {
  // The product is not formed before this test, since it could wrap to a small number and pass.
  if (width != 0 && height > max_cells / width) {
    return std::unexpected(display(DiagramError(0, fmt::format("a drawing of at most {} cells", max_cells),
                                                fmt::format("{} by {} cells", width, height))));
  }
  return Canvas(width, height);
}

// Cells lie row after row: with width 10, cell (3, 2) is index 23. A position outside the grid
// reads as a space.
char32_t Canvas::at(std::uint64_t x, std::uint64_t y) const {
  return inside(x, y) ? cells_[y * width_ + x] : U' ';
}

void Canvas::put(std::uint64_t x, std::uint64_t y, char32_t ch) {
  if (inside(x, y)) cells_[y * width_ + x] = ch;
}

void Canvas::hline(std::uint64_t x, std::uint64_t y, std::uint64_t len, char32_t ch) {
  if (!inside(x, y)) return;
  // inside() has proved x < width_, so the difference is at least 1 and a longer run stops at the
  // right edge instead of spilling into the next row.
  const std::uint64_t n = std::min(len, width_ - x);
  const auto row = cells_.begin() + static_cast<std::ptrdiff_t>(y * width_ + x);
  std::fill(row, row + static_cast<std::ptrdiff_t>(n), ch);
}

void Canvas::vline(std::uint64_t x, std::uint64_t y, std::uint64_t len, char32_t ch) {
  if (!inside(x, y)) return;
  const std::uint64_t n = std::min(len, height_ - y);
  for (std::uint64_t i = 0; i < n; ++i) cells_[(y + i) * width_ + x] = ch;
}

// Both ends are included: 2 to 4 draws 3 cells. A reversed range draws nothing, which the edge
// router uses when two corners touch and no line fits between them.
void Canvas::hspan(std::uint64_t x0, std::uint64_t x1, std::uint64_t y, char32_t ch) {
  // With x0 < width_ the grid is not empty, so width_ - 1 cannot wrap; cutting x1 to it also keeps
  // the + 1 below from overflowing.
  if (x0 > x1 || x0 >= width_) return;
  hline(x0, y, std::min(x1, width_ - 1) - x0 + 1, ch);
}

// The vertical twin of hspan, with the same inclusive ends and empty reversed range; vline checks
// the column.
void Canvas::vspan(std::uint64_t x, std::uint64_t y0, std::uint64_t y1, char32_t ch) {
  if (y0 > y1 || y0 >= height_) return;
  vline(x, y0, std::min(y1, height_ - 1) - y0 + 1, ch);
}

void Canvas::put_str(std::uint64_t x, std::uint64_t y, std::string_view text) {
  if (y >= height_) return;
  // next moves i past one scalar value, which may be several bytes, while x moves one cell.
  for (std::size_t i = 0; i < text.size() && x < width_; ++x) put(x, y, text::next(text, i));
}

void Canvas::outline(std::uint64_t x, std::uint64_t y, std::uint64_t w, std::uint64_t h, char32_t across,
                     char32_t down) {
  if (w < 2 || h < 2) return;
  // A far edge that would overflow becomes the largest value, which put and hline drop, so it does
  // not wrap round to a column near 0.
  const std::uint64_t right = add_sat(x, w - 1), bottom = add_sat(y, h - 1);
  put(x, y, top_left);
  put(right, y, top_right);
  put(x, bottom, bottom_left);
  put(right, bottom, bottom_right);
  if (w > 2) {
    hline(add_sat(x, 1), y, w - 2, across);
    hline(add_sat(x, 1), bottom, w - 2, across);
  }
  if (h > 2) {
    vline(x, add_sat(y, 1), h - 2, down);
    vline(right, add_sat(y, 1), h - 2, down);
  }
}

void Canvas::draw_box(std::uint64_t x, std::uint64_t y, std::uint64_t w, std::uint64_t h) {
  outline(x, y, w, h, h_line, v_line);
}

void Canvas::draw_dashed_box(std::uint64_t x, std::uint64_t y, std::uint64_t w, std::uint64_t h) {
  outline(x, y, w, h, U'-', U':');
}

// Joins a corner to a line already in the cell: top_left on v_line becomes tee_right, and on
// h_line tee_down. Over anything else, including another corner, the new character replaces the
// old, so the result depends on drawing order.
void Canvas::put_corner(std::uint64_t x, std::uint64_t y, char32_t ch) {
  if (!inside(x, y)) return;
  char32_t& cell = cells_[y * width_ + x];
  if (is_corner(ch) && cell == v_line) {
    cell = ch == top_left || ch == bottom_left ? tee_right : tee_left;
  } else if (is_corner(ch) && cell == h_line) {
    cell = ch == top_left || ch == top_right ? tee_down : tee_up;
  } else {
    cell = ch;
  }
}

std::string Canvas::to_text() const {
  // Each row's length without its trailing spaces; the bottom blank rows go.
  std::vector<std::uint64_t> used(height_, 0);
  std::uint64_t rows = 0;
  std::uint64_t bytes = 0;
  for (std::uint64_t y = 0; y < height_; ++y) {
    const char32_t* row = cells_.data() + y * width_;
    std::uint64_t n = width_;
    while (n > 0 && row[n - 1] == U' ') --n;
    used[y] = n;
    // Ends up one past the last row with content; blank rows above that one stay as empty lines.
    if (n > 0) rows = y + 1;
    // One byte per cell plus a newline is just a starting capacity; characters of 0x80 and up take
    // more bytes and let the string grow.
    bytes += n + 1;
  }
  std::string out;
  out.reserve(bytes);
  for (std::uint64_t y = 0; y < rows; ++y) {
    // The newline goes before each row but the first, so the text does not end in one.
    if (y > 0) out += '\n';
    const char32_t* row = cells_.data() + y * width_;
    for (std::uint64_t x = 0; x < used[y]; ++x) {
      if (row[x] < 0x80) {
        out += static_cast<char>(row[x]);
      } else {
        text::append_utf8(out, row[x]);
      }
    }
  }
  return out;
}

}  // namespace libdiag::canvas
