// A scene into cells: the resolve walk with the cell sink.

#include "gfx-terminal/cell_grid.hpp"
#include "gfx/scene/resolve.hpp"

namespace gfx::cells {
namespace {

namespace resolve = scene::resolve;

// The sink of one walk: the grid and the masks of the walk's clips.
struct CellSink {
  GridRef grid;
  resolve::ClipMaskCache masks;

  void operator()(resolve::DrawOp&& op, const resolve::Clip& clip) {
    const resolve::ClipMask mask = resolve::clip_mask(masks, clip, 1, 1, clip.rect);
    const ClipView view{clip.rect, mask.get()};
    std::visit([&](auto& o) { draw(o, view); }, op.base());
  }

  void draw(const resolve::DrawOp::FillRect& o, const ClipView& clip) { draw_fill(grid, o.rect, o.color, clip); }
  void draw(const resolve::DrawOp::StrokeRect& o, const ClipView& clip) {
    stroke_rect(grid.cells, o.rect, clip.rect, o.color, o.radius > 0, grid.columns, grid.rows, clip.mask);
  }
  void draw(const resolve::DrawOp::Text& o, const ClipView& clip) {
    draw_text(grid, o.text, o.pos, o.color, {o.size, o.font, o.bold, o.italic, o.underline, o.dim}, clip);
  }
  void draw(resolve::DrawOp::Polygon& o, const ClipView& clip) {
    SpanContext ctx{grid.cells, grid.columns, o.color, clip.mask};
    raster::fill_polygon_cells(o.contours, o.even_odd, clip.rect, ctx);
    o.contours = {};
  }
  void draw(const resolve::DrawOp::Image& o, const ClipView& clip) {
    if (o.bitmap) draw_image(grid, o.rect, *o.bitmap, o.opacity, clip);
  }
  void draw(const resolve::DrawOp::Shadow& o, const ClipView& clip) {
    draw_shadow(grid, o.rect, o.offset, o.blur, o.color, clip);
  }
};

}  // namespace

std::vector<Cell> CellGrid::render(const scene::Scene& scene, uint32_t columns, uint32_t rows) {
  std::vector<Cell> cells(size_t{columns} * rows, Cell::blank(scene.background));
  CellSink sink{{cells, columns, rows}, {}};
  resolve::resolve_scene(scene, Rect{0, 0, static_cast<float>(columns), static_cast<float>(rows)}, 0.2f, sink);
  return cells;
}

}  // namespace gfx::cells
