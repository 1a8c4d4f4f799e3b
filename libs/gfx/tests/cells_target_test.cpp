/*
 * Draws polygons and mask spans into small character grids and checks which cells change. A test
 * builds a Grid, takes a context from it, passes that to a raster function and reads the cells
 * back. The context writes straight into the grid's storage, so the grid must outlive it. Plain
 * polygon and span drawing changes backgrounds only, while the masked rectangle fill can also
 * erase or tint the glyph.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gfx/cells.hpp"

namespace {

using gfx::Color;
using gfx::Rect;
using gfx::Vec2;
using gfx::cells::Cell;
using gfx::cells::SpanContext;

struct Grid {
  uint32_t columns;
  uint32_t rows;
  std::vector<Cell> cells;
  Grid(uint32_t c, uint32_t r, Color bg = Color::rgb(0, 0, 0))
      : columns(c), rows(r), cells(c * r, Cell::blank(bg)) {}
  Cell& at(uint32_t x, uint32_t y) { return cells[y * columns + x]; }
  SpanContext ctx(Color color, const gfx::raster::SpanTable* mask = nullptr) {
    return {cells, columns, color, mask};
  }
  Rect all() const { return {0, 0, float(columns), float(rows)}; }
  // Columns of row y whose background is not the given one.
  std::vector<uint32_t> tinted(uint32_t y, Color bg = Color::rgb(0, 0, 0)) {
    std::vector<uint32_t> out;
    for (uint32_t x = 0; x < columns; ++x)
      if (!(at(x, y).bg == bg)) out.push_back(x);
    return out;
  }
};

gfx::scene::Contours rect_contour(float x0, float y0, float x1, float y1) {
  gfx::scene::Contours c;
  // The first point is repeated at the end to close the outline.
  const Vec2 pts[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
  c.add(pts);
  return c;
}

TEST(CellTarget, ThinPolygonColoursTheCellOfItsMidpoint) {
  Grid g(8, 4);
  auto ctx = g.ctx(Color::rgb(1, 0, 0));
  // No cell centre lies between 3.2 and 3.4, so going by centres would lose the shape; its
  // midpoint 3.3 picks column 3. Rows 1 to 3 qualify because 1.5, 2.5 and 3.5 lie within 1.0..3.6.
  gfx::raster::fill_polygon_cells(rect_contour(3.2f, 1.0f, 3.4f, 3.6f), false, g.all(), ctx);
  EXPECT_TRUE(g.tinted(0).empty());
  for (uint32_t y = 1; y < 4; ++y) EXPECT_EQ(g.tinted(y), std::vector<uint32_t>{3}) << y;
  EXPECT_EQ(g.at(3, 1).bg, Color::rgb(1, 0, 0));
}

TEST(CellTarget, PolygonFillsWholeCellsByTheirCentres) {
  Grid g(8, 4);
  auto ctx = g.ctx(Color::rgb(0, 1, 0));
  // Covers the centres of columns 2..4 and rows 1..2.
  gfx::raster::fill_polygon_cells(rect_contour(1.6f, 0.7f, 5.4f, 2.6f), false, g.all(), ctx);
  EXPECT_TRUE(g.tinted(0).empty());
  // Columns 1 and 5 are included although their centres, 1.5 and 5.5, lie outside 1.6..5.4: partly
  // covered columns count. Rows go by centre, so row 0 (0.5) and row 3 (3.5) stay empty.
  EXPECT_EQ(g.tinted(1), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(g.tinted(2), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(g.tinted(3).empty());
}

TEST(CellTarget, PolygonsOnlyTintBackgrounds) {
  Grid g(4, 1);
  g.at(1, 0).ch = U'x';
  g.at(1, 0).bold = 1;
  auto ctx = g.ctx(Color::rgb(0, 0, 1));
  gfx::raster::fill_polygon_cells(rect_contour(0, 0, 4, 1), false, g.all(), ctx);
  EXPECT_EQ(g.at(1, 0).ch, U'x');
  EXPECT_EQ(g.at(1, 0).bold, 1);
  EXPECT_EQ(g.at(1, 0).bg, Color::rgb(0, 0, 1));
  EXPECT_EQ(g.at(1, 0).fg, Color::rgb(1, 1, 1));
}

TEST(CellTarget, PolygonOutsideTheGridOrClipDrawsNothing) {
  Grid g(4, 2);
  auto ctx = g.ctx(Color::rgb(1, 1, 1));
  // Three ways to miss: above the grid, below it, and inside it but with a clip that starts right
  // of the last column.
  gfx::raster::fill_polygon_cells(rect_contour(0, -5, 4, -1), false, g.all(), ctx);
  gfx::raster::fill_polygon_cells(rect_contour(0, 3, 4, 9), false, g.all(), ctx);
  gfx::raster::fill_polygon_cells(rect_contour(0, 0, 4, 2), false, Rect{10, 0, 2, 2}, ctx);
  EXPECT_TRUE(g.tinted(0).empty());
  EXPECT_TRUE(g.tinted(1).empty());
}

TEST(CellTarget, MaskSpanAdmitsTheColumnsItTouches) {
  Grid g(30, 1);
  gfx::raster::SpanTable mask{0, {{{10.6f, 20.4f}}}};
  auto ctx = g.ctx(Color::rgb(1, 1, 1), &mask);
  gfx::raster::blend_spans_cells(mask, 0, 0, 30, ctx);
  std::vector<uint32_t> want;
  for (uint32_t x = 10; x <= 20; ++x) want.push_back(x);
  EXPECT_EQ(g.tinted(0), want);
  // A row outside the mask, and fill_span routed through the mask.
  gfx::raster::blend_spans_cells(mask, 1, 0, 30, ctx);
  Grid h(30, 1);
  auto hctx = h.ctx(Color::rgb(1, 1, 1), &mask);
  // The requested columns 15..29 meet the mask's 10..20, which leaves 15..20.
  gfx::cells::fill_span(&mask, 0, 15, 30, hctx);
  EXPECT_EQ(h.tinted(0).front(), 15u);
  EXPECT_EQ(h.tinted(0).back(), 20u);
}

TEST(CellTarget, MaskedRectangleFillBlanksOrTints) {
  gfx::raster::SpanTable mask{0, {{{0, 2}}}};
  struct Case {
    float alpha;
    char32_t ch;
    Color fg;
    Color bg;
  };
  // Full alpha replaces the glyph with a blank that has the fill as background. Half alpha keeps
  // the glyph and mixes red into both colours: white becomes (1, 0.5, 0.5) and black (0.5, 0, 0).
  // Zero alpha changes nothing.
  const Case cases[] = {
      {1.0f, U' ', Color::rgb(1, 1, 1), Color::rgb(1, 0, 0)},
      {0.5f, U'x', Color::rgba(1, 0.5f, 0.5f, 1), Color::rgba(0.5f, 0, 0, 1)},
      {0.0f, U'x', Color::rgb(1, 1, 1), Color::rgb(0, 0, 0)},
  };
  for (const auto& c : cases) {
    Grid g(3, 1);
    for (uint32_t x = 0; x < 3; ++x) {
      g.at(x, 0).ch = U'x';
      g.at(x, 0).underline = 1;
    }
    auto ctx = g.ctx(Color::rgba(1, 0, 0, c.alpha), &mask);
    gfx::raster::fill_spans_cells(mask, 0, 0, 3, ctx);
    EXPECT_EQ(g.at(0, 0).ch, c.ch) << c.alpha;
    // The underline goes together with the glyph when the cell is blanked.
    EXPECT_EQ(g.at(1, 0).underline, c.ch == U'x' ? 1 : 0) << c.alpha;
    EXPECT_EQ(g.at(1, 0).fg, c.fg) << c.alpha;
    EXPECT_EQ(g.at(1, 0).bg, c.bg) << c.alpha;
    EXPECT_EQ(g.at(2, 0).ch, U'x') << "outside the mask";
  }
}

}  // namespace
