#pragma once
// The character-cell target of the drawing core: the cell record the
// terminal's grid is made of, and the span operations through which polygon
// fills and masked fills reach cells. Cells are row-major: the cell of
// column x and row y of a grid of c columns is at index y·c + x.
//
// Only red, green and blue of a cell's colours reach the terminal; alpha is
// carried but never shown.

#include <array>
#include <cstdint>
#include <span>

#include "gfx/color.hpp"
#include "gfx/geom.hpp"
#include "gfx/raster/fill.hpp"
#include "gfx/raster/span_table.hpp"
#include "gfx/text_style.hpp"

namespace gfx::cells {

struct Cell {
  // The character; ' ' for a blank cell, 0 for the right half of a
  // double-width character written in the cell to its left.
  char32_t ch = U' ';
  // The characters that join the cluster of the character (text/width.hpp:
  // combining marks, zero-width characters, the rest of a ZWJ sequence or a
  // flag), in order, the unused places 0; further ones are dropped.
  std::array<char32_t, 7> marks{};
  // Text size in rows and font id of the character.
  float size = 1;
  uint16_t font = 0;
  uint8_t bold = 0;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t dim = 0;
  Color fg = Color::rgba(1, 1, 1, 1);
  Color bg;

  // A blank cell on the given background.
  static constexpr Cell blank(Color background) {
    Cell c;
    c.bg = background;
    return c;
  }

  // Every field equal; floats compare as numbers, so a NaN always differs.
  constexpr bool operator==(const Cell&) const = default;

  constexpr TextStyle style() const { return {size, font, bold, italic, underline, dim}; }
  constexpr void set_style(const TextStyle& s) {
    size = s.size;
    font = s.font;
    bold = s.bold;
    italic = s.italic;
    underline = s.underline;
    dim = s.dim;
  }

  // A new character in the cell: the marks of the old one go.
  constexpr void set_char(char32_t c) {
    ch = c;
    marks = {};
  }
  // Adds a mark after those the character has; false when all places are taken.
  constexpr bool add_mark(char32_t m) {
    for (auto& slot : marks) {
      if (slot == 0) {
        slot = m;
        return true;
      }
    }
    return false;
  }

  // Makes the cell blank (space, size 1, font 0, no flags); colours stay.
  constexpr void clear_glyph() {
    set_char(U' ');
    set_style({});
  }
};

// What the span operations draw into: the cells of a grid, its column
// count, the fill colour and the mask of the current clip, if any.
struct SpanContext {
  std::span<Cell> cells;
  uint32_t columns = 0;
  Color color;
  const raster::SpanTable* mask = nullptr;
};

// Blends the fill colour into the backgrounds of row y from column
// floor(max(x0, 0)) up to min(ceil(x1), columns): bg = bg·(1 − α) + colour·α
// on red, green and blue with α = clamp(alpha, 0, 1), alpha 1. Characters,
// styles and foregrounds stay. With a mask, blend_spans_cells does it.
void fill_span(const raster::SpanTable* mask, int32_t y, float x0, float x1, SpanContext& ctx);

}  // namespace gfx::cells

namespace gfx::raster {

// A polygon in cells: one sample line per row at its middle, whole cells
// filled or not. A span that holds no cell centre becomes the cell of its
// midpoint, so thin shapes still colour one cell per row. Only backgrounds
// are tinted: even an opaque polygon keeps the characters below it.
void fill_polygon_cells(const Contours& contours, bool even_odd, const Rect& clip, cells::SpanContext& ctx);

// The background blend of fill_span on the columns of mask row `row` within
// [a, b): floor(lo) (at least 0) up to min(ceil(hi), columns) of each overlap.
void blend_spans_cells(const SpanTable& mask, int32_t row, float a, float b, cells::SpanContext& ctx);

// A rectangle fill on the same columns: the background blend, then an
// opaque colour blanks the cell, a translucent one tints its foreground.
void fill_spans_cells(const SpanTable& mask, int32_t row, float a, float b, cells::SpanContext& ctx);

}  // namespace gfx::raster
