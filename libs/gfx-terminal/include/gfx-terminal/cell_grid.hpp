#pragma once
// The terminal's drawing target: a scene rendered into a row-major grid of
// character cells, one per terminal character. Filled rectangles become
// backgrounds (an opaque fill wipes out the text below it), outlines become
// box-drawing characters, text lands in cells by display width, polygons
// tint backgrounds, images become upper-half blocks with two colours per
// cell, and a thin vertical bar (the text caret) becomes a one-eighth block
// in a blank cell or, over a character, a block: the character shown in
// the cell's old background on the caret colour, so a caret always shows.
// Scene units are cells already, so everything works at scale 1.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/bitmap.hpp"
#include "gfx/cells.hpp"
#include "gfx/raster/span_table.hpp"
#include "gfx/scene/resolve.hpp"
#include "gfx/scene/scene.hpp"

namespace gfx::cells {

// The cells one drawing call writes into, with the grid's size.
struct GridRef {
  std::span<Cell> cells;
  uint32_t columns = 0;
  uint32_t rows = 0;
  Cell& at(int64_t x, int64_t y) const {
    return cells[static_cast<size_t>(y) * columns + static_cast<size_t>(x)];
  }
};

// The clip a primitive is drawn under: its rectangle and, for clips with
// paths, the mask of cells whose centres lie inside.
struct ClipView {
  Rect rect;
  const raster::SpanTable* mask = nullptr;
};

class CellGrid {
 public:
  // columns × rows cells of the scene, on blank cells of its background.
  static std::vector<Cell> render(const scene::Scene& scene, uint32_t columns, uint32_t rows);

  // The characters of each row of `columns` cells (the last row may be
  // shorter), skipping right halves, trailing white space removed, each
  // followed by a line break. `columns` must be at least 1.
  static std::string to_text(std::span<const Cell> cells, uint32_t columns);
};

// What the cell sink of one walk draws into: the grid and the masks of the
// walk's clips, each built once and reused for every primitive under it.
struct SinkContext {
  GridRef grid;
  scene::resolve::ClipMaskCache masks;
};

// The sink of the walk: one primitive under its clip. It takes over and
// releases the contours of a polygon.
void draw_primitive(SinkContext& ctx, scene::resolve::DrawOp&& op, const scene::resolve::Clip& clip);

// Fills the cells a rectangle (already clipped) touches, even partly: an
// opaque colour blanks them to it, a translucent one tints both colours.
// With a mask only the admitted columns of each row.
void fill_rect(std::span<Cell> cells, const Rect& rect, const Color& color, uint32_t columns, uint32_t rows,
               const raster::SpanTable* mask);

// A rectangle outline in box-drawing characters, rounded or square corners;
// needs at least two columns and two rows. Only cells inside the clip
// rectangle (by their top-left corner) and the mask are placed.
void stroke_rect(std::span<Cell> cells, const Rect& rect, const Rect& clip, const Color& color, bool rounded,
                 uint32_t columns, uint32_t rows, const raster::SpanTable* mask);

// A rectangle fill as the sink draws it: a thin vertical bar becomes the
// caret (a bar in a blank cell, a block over a character), anything else is
// clipped and filled.
void draw_fill(const GridRef& grid, const Rect& rect, const Color& color, const ClipView& clip);

// A text run from the cell holding `pos`, by the width rule of
// text/width.hpp, so a text takes the cells that layout measures for it;
// characters outside the clip still advance. A character that joins a
// cluster (a combining mark, a zero-width character, the rest of a ZWJ
// sequence or flag) takes no cell of its own: it joins the cell of the
// cluster (none when that one was not written), and one that widens the
// cluster makes the cell to its right the cluster's right half. A format
// control that joins (a bidirectional control, U+200B, U+FEFF, a tag
// character, a joiner outside an emoji cluster) is dropped. A control
// character shows as its picture (U+240A for a line feed), a tab as a
// space, a line separator as U+2424 and any other format control that
// takes a cell as U+FFFD, so no character from the text can lay out or
// reorder what the terminal shows. A wholly transparent run (alpha not
// above 0) writes nothing.
void draw_text(const GridRef& grid, std::string_view text, Vec2 pos, const Color& color,
               const TextStyle& style, const ClipView& clip);

// An image into upper-half blocks: the upper pixel in the character, the
// lower one in the background, both blended over the old background.
void draw_image(const GridRef& grid, const Rect& rect, const Bitmap& bitmap, float opacity,
                const ClipView& clip);

// A shadow: its rectangle grown by min(blur / 4, 1), filled without softening.
void draw_shadow(const GridRef& grid, const Rect& rect, Vec2 offset, float blur, const Color& color,
                 const ClipView& clip);

}  // namespace gfx::cells
