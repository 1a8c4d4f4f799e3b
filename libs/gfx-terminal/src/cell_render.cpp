// A scene into cells: the resolve walk with the cell sink.

#include <variant>

#include "gfx-terminal/cell_grid.hpp"
#include "gfx/scene/resolve.hpp"

namespace gfx::cells {
namespace {

namespace resolve = scene::resolve;

struct Draw {
  const GridRef& grid;
  const ClipView& clip;

  void operator()(const resolve::DrawOp::FillRect& o) const { draw_fill(grid, o.rect, o.color, clip); }
  void operator()(const resolve::DrawOp::StrokeRect& o) const {
    // A radius above 0 only selects the round corner characters; its size plays no further part.
    stroke_rect(grid.cells, o.rect, clip.rect, o.color, o.radius > 0, grid.columns, grid.rows, clip.mask);
  }
  void operator()(const resolve::DrawOp::Text& o) const { draw_text(grid, o.text, o.pos, o.color, o, clip); }
  // Takes the op by mutable reference, unlike the other overloads, because the contours are
  // emptied once they are filled. A second visit of the same op would draw nothing.
  void operator()(resolve::DrawOp::Polygon& o) const {
    SpanContext ctx{grid.cells, grid.columns, o.color, clip.mask};
    raster::fill_polygon_cells(o.contours, o.even_odd, clip.rect, ctx);
    o.contours = {};
  }
  void operator()(const resolve::DrawOp::Image& o) const {
    if (o.bitmap) draw_image(grid, o.rect, *o.bitmap, o.opacity, clip);
  }
  void operator()(const resolve::DrawOp::Shadow& o) const {
    draw_shadow(grid, o.rect, o.offset, o.blur, o.color, clip);
  }
};

}  // namespace

void draw_primitive(SinkContext& ctx, resolve::DrawOp&& op, const resolve::Clip& clip) {
  // The view keeps a bare pointer from mask, so mask has to live until the visit ends. A null
  // pointer leaves the clip rectangle as the only test.
  const resolve::ClipMask mask = resolve::clip_mask(ctx.masks, clip, 1, 1, clip.rect);
  const ClipView view{clip.rect, mask.get()};
  std::visit(Draw{ctx.grid, view}, op.base());
}

std::vector<Cell> CellGrid::render(const scene::Scene& scene, uint32_t columns, uint32_t rows) {
  // Widened before the product: 65536 columns by 65536 rows would wrap to 0 in 32 bits.
  std::vector<Cell> cells(size_t{columns} * rows, Cell::blank(scene.background));
  // The context refers to the storage of cells, so the vector must not be resized during the walk.
  SinkContext ctx{{cells, columns, rows}, {}};
  resolve::resolve_scene(
      scene, Rect{0, 0, static_cast<float>(columns), static_cast<float>(rows)}, 0.2f,
      [&](resolve::DrawOp&& op, const resolve::Clip& clip) { draw_primitive(ctx, std::move(op), clip); });
  return cells;
}

}  // namespace gfx::cells
