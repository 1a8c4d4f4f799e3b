/*
 * Turns a list of scene items into one vertex list, one index list and a run of batches, each
 * batch holding the index range drawn under one clip rectangle. walk_frame resets the lists and
 * starts the resolve walk; the sink scales each operation it receives from cells to pixels, sets
 * the clip and mask in the QuadContext, then calls an emitter in the quads namespace. Emitters
 * read that clip and mask, so both must be set first. Without a mask, shapes become clipped quads,
 * fans and rings; with one, shapes go through the polygon rasterizer and textured quads are split
 * into row spans.
 */
#include "gfx-gpu/tessellate.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <variant>

#include "broken.hpp"
#include "gfx/font/font.hpp"
#include "gfx/font/prop.hpp"
#include "gfx/num.hpp"
#include "gfx/raster/mask.hpp"
#include "gfx/raster/stroke.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

namespace gfx::window::gpu::tessellate {
namespace {

using scene::resolve::Clip;
using scene::resolve::DrawOp;

uint32_t vertex_count(const QuadContext& ctx) { return static_cast<uint32_t>(ctx.vertices.size()); }

void push_vertex(std::vector<Vertex>& v, Vec2 pos, Vec2 uv, const Color& color, float tex) {
  v.push_back(Vertex{pos, uv, color, tex, {0, 0, 0, 0}});
}

// Four corners (top-left, top-right, bottom-right, bottom-left) and the six
// quad indices, each list grown once.
void push_quad(QuadContext& ctx, float l, float t, float r, float b, Vec2 uv_lt, Vec2 uv_rb,
               const Color& color, float tex) {
  // Read before the insertion below, since the indices are offsets from the first of the four new
  // vertices.
  const uint32_t n = vertex_count(ctx);
  // The two mixed corners take u from one end and v from the other, so the texture stays axis
  // aligned. The trailing zeros are the extra field, which push_shadow fills in afterwards.
  const Vertex v[4] = {{{l, t}, uv_lt, color, tex, {0, 0, 0, 0}},
                       {{r, t}, {uv_rb.x, uv_lt.y}, color, tex, {0, 0, 0, 0}},
                       {{r, b}, uv_rb, color, tex, {0, 0, 0, 0}},
                       {{l, b}, {uv_lt.x, uv_rb.y}, color, tex, {0, 0, 0, 0}}};
  ctx.vertices.insert(ctx.vertices.end(), v, v + 4);
  // Two triangles share the diagonal from top left to bottom right: with n = 8 the indices are 8 9
  // 10 and 8 10 11.
  const uint32_t q[6] = {n, n + 1, n + 2, n, n + 2, n + 3};
  ctx.indices.insert(ctx.indices.end(), q, q + 6);
}

// The reference points into ctx.clips and holds only until that list changes; draw_primitive
// replaces its content for each operation.
const Rect& current_clip(const QuadContext& ctx) {
  if (ctx.clips.empty()) broken("tessellation without a clip rectangle");
  return ctx.clips.back();
}

// a cut by b, a NaN operand of every min and max ignored.
struct Cut {
  float left, top, right, bottom;
};
// Rectangles that don't overlap give an inverted result: 0..10 cut by 20..30 has left 20 and right
// 10. Callers must therefore test the extent before drawing.
Cut cut(const Rect& a, const Rect& b) {
  return {num::max(a.x, b.x), num::max(a.y, b.y), num::min(a.x + a.w, b.x + b.w),
          num::min(a.y + a.h, b.y + b.h)};
}

// The pixel rows a quad covers, within the mask's rows, each through the
// span emitter: one clipped piece per inside span.
void masked_quad(QuadContext& ctx, const raster::SpanTable& mask, const raster::Quad& quad) {
  const Rect& r = quad.rect;
  // Partly covered rows count: y 2.3 with height 1.5 ends at 3.8, so the rows run from 2 up to,
  // but not including, 4.
  int64_t first = num::floor_i64(r.y);
  int64_t end = num::ceil_i64(r.y + r.h);
  // Limiting the range to the mask's rows bounds the loop however tall the quad is. The sums are
  // done in 64 bits so that first_row plus the row count can't overflow.
  first = std::max<int64_t>(first, mask.first_row);
  end = std::min<int64_t>(end, int64_t{mask.first_row} + static_cast<int64_t>(mask.rows.size()));
  const Rect clip = current_clip(ctx);
  for (int64_t row = first; row < end; ++row)
    raster::spans_to_quads(mask, static_cast<int32_t>(row), r.x, r.x + r.w, clip, ctx, quad);
}

// A textured quad, cut by the clip rectangle, or by the mask under a clip path.
void textured(QuadContext& ctx, const Rect& rect, Vec2 uv0, Vec2 uv1, const Color& color, float selector) {
  // The local copy keeps the mask held while the spans are emitted. The selector passes through
  // raster::Quad as an integer, so it has to be a whole number to survive the trip.
  if (const auto mask = ctx.mask) {
    masked_quad(ctx, *mask, raster::Quad{rect, uv0, uv1, color, static_cast<uint32_t>(selector)});
  } else {
    quads::push_clipped_quad(ctx, rect, uv0, uv1, color, selector);
  }
}

// A rounded rectangle of n corner segments (the rectangle's size floored at 0).
std::span<const Vec2> ring(QuadContext& ctx, int k, const Rect& r, float radius, uint32_t n) {
  // The returned span views scratch slot k, and another call with the same k overwrites it. Rings
  // that are in use together need different slots, and the same n if push_ring is to pair their
  // points.
  auto& out = ctx.scratch.ring[k];
  raster::rounded_rect_polygon({r.x, r.y, num::max(r.w, 0.0f), num::max(r.h, 0.0f)}, radius, n, out);
  return out;
}

// Monospace text: cells of the atlas's monochrome region.
float mono_text(QuadContext& ctx, float x, float y, std::string_view text, const Color& color,
                const TextStyle& st) {
  const auto& atlas = ctx.text;
  const float s = static_cast<float>(ctx.zoom);
  const float cell_w = 2 * s, cell_h = 4 * s;
  // Glyphs of other sizes keep the bottom edge of the cell row. At zoom 4 a cell is 16 pixels
  // high: size 0.5 gives a height of 8 starting at y + 8, size 2 a height of 32 starting at y -
  // 16.
  const float glyph_h = st.size * cell_h;
  const float top = y + cell_h - glyph_h;
  // Texture coordinates follow the atlas's own cell size.
  const float acell_w = 2 * static_cast<float>(atlas.scale), acell_h = 4 * static_cast<float>(atlas.scale);
  // An atlas without cells or with a zero dimension draws nothing, which also keeps the divisions
  // below from dividing by zero. The pen still advances, so the returned width stays right for the
  // underline.
  const bool drawable =
      !atlas.cells.cells.empty() && atlas.columns != 0 && atlas.width != 0 && atlas.height != 0;
  const float aw = static_cast<float>(atlas.width), ah = static_cast<float>(atlas.height);
  // Picks one of four vertical blocks of atlas rows: 0 plain, 1 bold, 2 italic, 3 both.
  const uint32_t style_block = uint32_t{st.italic != 0} * 2 + uint32_t{st.bold != 0};
  float pen = x;
  float total = 0;
  ::text::CellWidths widths;
  ::text::for_each(text, [&](char32_t c) {
    // A character that joins its cluster only adds the cells it adds.
    const auto step = widths.next(c);
    const uint32_t width = step.cells;
    const float advance = cell_w * static_cast<float>(width) * st.size;
    if (!step.joins && c != U' ' && drawable) {
      if (const auto slot = atlas.cells.cell_of(c)) {
        // With 16 columns, 10 rows per block and bold text, slot 37 lands in column 5 and row 2 +
        // 10 = 12.
        const uint32_t column = *slot % atlas.columns;
        const uint32_t row = *slot / atlas.columns + style_block * atlas.rows;
        const Vec2 uv0{static_cast<float>(column) * acell_w / aw, static_cast<float>(row) * acell_h / ah};
        // A character of two cells also takes two atlas columns, so its texture range widens along
        // with its advance.
        const Vec2 uv1{static_cast<float>(column + width) * acell_w / aw,
                       static_cast<float>(row + 1) * acell_h / ah};
        textured(ctx, {pen, top, advance, glyph_h}, uv0, uv1, color, kSelectText);
      }
    }
    pen += advance;
    total += advance;
  });
  // The advance in pixels, spaces and undrawn characters included; push_text uses it as the
  // underline's width.
  return total;
}

// Registered faces: glyph placements at quarter-pixel phases.
void face_text(QuadContext& ctx, float x, float y, std::string_view text, const Color& color,
               const TextStyle& st) {
  const auto& atlas = ctx.text;
  const float cell_w = 2 * static_cast<float>(ctx.zoom);
  const uint16_t key = font::prop::size_key(st.size);
  // Below 0.999 the placement's offsets and dimensions are shrunk by the style's size; from there
  // up they are used pixel for pixel, and the size acts through the lookup key and the advance.
  const float scale = st.size < 0.999f ? st.size : 1.0f;
  const float aw = static_cast<float>(atlas.width), ah = static_cast<float>(atlas.height);
  float sum = 0;
  ::text::for_each(text, [&](char32_t c) {
    const float advance = font::char_width(c, st.font);
    // The pen is worked out afresh from x and the sum of advances in cells, so the rounding of the
    // quad's position never feeds into the next glyph.
    const float pen = x + sum * cell_w;
    // The pen's fraction selects the phase: 10.6 gives 0.6 * 4 = 2.4, so phase 2, while the quad
    // itself is placed from the whole pixel 10. A fraction that isn't above 0 gives phase 0.
    const float frac = (pen - std::trunc(pen)) * 4;
    const uint32_t phase = (frac > 0 ? num::sat_cast<uint32_t>(frac) : 0) % 4;
    const auto it = atlas.placements.find(
        font::GlyphKey{static_cast<uint32_t>(c), st.bold, st.italic, st.font, key, phase});
    // A glyph without a placement is skipped but still advances the pen, so the text after it
    // keeps its place.
    if (it != atlas.placements.end() && aw > 0 && ah > 0) {
      const auto& p = it->second;
      const float gw = static_cast<float>(p.width), gh = static_cast<float>(p.height);
      const Rect quad{std::floor(pen) + static_cast<float>(p.x_offset) * scale,
                      y + static_cast<float>(p.y_offset) * scale, gw * scale, gh * scale};
      const Vec2 uv0{static_cast<float>(p.x) / aw, static_cast<float>(p.y) / ah};
      const Vec2 uv1{(static_cast<float>(p.x) + gw) / aw, (static_cast<float>(p.y) + gh) / ah};
      textured(ctx, quad, uv0, uv1, color, kSelectText);
    }
    sum += advance * st.size;
  });
}

// The GPU sink of the resolve walk.
struct Sink {
  QuadContext& ctx;
  TessState& state;
  // Pixels per cell across and down, and the factor for line widths and blur. At zoom 4 they are
  // 8, 16 and 1.
  float sx, sy, zf;

  void operator()(DrawOp&& op, const Clip& clip) { draw_primitive(std::move(op), clip); }

  // Extends or opens a batch, sets the clip and mask, and only then emits, because the emitters
  // read both from ctx. The batch must be opened first too, as its first index is the list's size
  // before this operation.
  void draw_primitive(DrawOp&& op, const Clip& clip) {
    const Rect cr{clip.rect.x * sx, clip.rect.y * sy, clip.rect.w * sx, clip.rect.h * sy};
    auto& batches = state.batches;
    const auto index_count = static_cast<uint32_t>(ctx.indices.size());
    // Only an exactly equal clip continues the current batch. A new one closes its predecessor: if
    // the first batch starts at 0 and the clip changes at 36 indices, it gets a count of 36 and
    // the next starts at 36. The open batch keeps a count of 0 until then, or until walk_frame
    // closes it.
    if (batches.empty() || !(batches.back().clip.x == cr.x && batches.back().clip.y == cr.y &&
                             batches.back().clip.w == cr.w && batches.back().clip.h == cr.h)) {
      if (!batches.empty()) batches.back().index_count = index_count - batches.back().first_index;
      batches.push_back({cr, index_count, 0});
    }
    ctx.clips.clear();
    ctx.clips.push_back(cr);
    ctx.mask = scene::resolve::clip_mask(state.masks, clip, sx, sy, cr);
    const size_t before = ctx.vertices.size();
    // Overload resolution picks the emitter for the operation's type, and the emitter returns the
    // category it is counted under. Shadows count as rectangles.
    const size_t category = std::visit([&](auto& p) { return emit(p, cr); }, op.base());
    state.counts.prims[category] += 1;
    state.counts.verts[category] += ctx.vertices.size() - before;
  }

  Rect px(const Rect& r) const { return {r.x * sx, r.y * sy, r.w * sx, r.h * sy}; }

  size_t emit(DrawOp::FillRect& p, const Rect& clip) {
    if (p.radius > 0) {
      // The radius is scaled by sy alone: a cell is twice as high as wide, and a single factor
      // keeps the corners circular in pixels.
      quads::fill_rounded_rect(ctx, px(p.rect), p.radius * sy, clip, p.color);
    } else {
      quads::fill_rect(ctx, px(p.rect), p.color);
    }
    return TessCounts::Rect;
  }
  size_t emit(DrawOp::StrokeRect& p, const Rect& clip) {
    if (p.radius > 0) {
      quads::stroke_rounded_rect(ctx, px(p.rect), p.radius * sy, 1.4f * zf, clip, p.color);
    } else {
      quads::stroke_rect_edges(ctx, px(p.rect), p.color);
    }
    return TessCounts::Border;
  }
  size_t emit(DrawOp::Text& p, const Rect&) {
    // The operation itself is passed as the TextStyle.
    quads::push_text(ctx, p.pos.x * sx, p.pos.y * sy, p.text, p.color, p);
    return TessCounts::Text;
  }
  size_t emit(DrawOp::Polygon& p, const Rect& clip) {
    auto& poly = state.polygon;
    poly.clear();
    // Each contour is finished separately, so that separate outlines, such as a hole in a shape,
    // aren't joined by an edge.
    for (auto line : p.contours) {
      for (const Vec2& v : line) poly.push({v.x * sx, v.y * sy});
      poly.finish();
    }
    quads::fill_polygon(ctx, poly, p.even_odd, clip, p.color);
    return TessCounts::Poly;
  }
  size_t emit(DrawOp::Image& p, const Rect&) {
    // An operation without a bitmap emits no vertices but still counts as one image in the trace.
    if (p.bitmap) quads::push_image(ctx, px(p.rect), p.bitmap->id(), p.opacity);
    return TessCounts::Image;
  }
  size_t emit(DrawOp::Shadow& p, const Rect& clip) {
    const Rect r{(p.rect.x + p.offset.x) * sx, (p.rect.y + p.offset.y) * sy, p.rect.w * sx, p.rect.h * sy};
    // Blur becomes a sigma in pixels: at zoom 4 a blur of 1 gives 7.
    quads::push_shadow(ctx, r, p.radius * sy, p.blur * 7 * zf, clip, p.color);
    return TessCounts::Rect;
  }
};

// Whether the span a0..a1 lies wholly before b0 or wholly after b1 (false
// when any bound is NaN).
bool apart(float a0, float a1, float b0, float b1) { return (a0 < b0 && a1 < b0) || (a0 > b1 && a1 > b1); }

// The GPU sink of a frame that redraws part of the image: it misses what
// lies wholly beyond the area (cells, grown by the margin).
struct AreaSink : Sink {
  Rect cells;

  // An operation is missed when its box or its clip rectangle lies beyond the area along either
  // axis. Both are in cells, as is the area, so no scaling is applied. Through apart, a NaN bound
  // never causes a miss, and the operation is drawn.
  bool misses(const Rect& box, const Clip& clip) const {
    const auto beyond = [&](const Rect& r) {
      return apart(r.x, r.x + r.w, cells.x, cells.x + cells.w) ||
             apart(r.y, r.y + r.h, cells.y, cells.y + cells.h);
    };
    return beyond(box) || beyond(clip.rect);
  }
};

bool trace_enabled() {
  static std::once_flag once;
  static bool on = false;
  // The environment is read once per process, so a later change has no effect. The variable only
  // has to exist; its value isn't looked at.
  std::call_once(once, [] { on = std::getenv("GFX_DEBUG_TESS") != nullptr; });
  return on;
}

}  // namespace

std::string trace_line(const TessCounts& c, uint64_t total) {
  return fmt::format("tess: rect={}({}v) border={}({}v) text={}({}v) poly={}({}v) image={}({}v) -> {} verts",
                     c.prims[TessCounts::Rect], c.verts[TessCounts::Rect], c.prims[TessCounts::Border],
                     c.verts[TessCounts::Border], c.prims[TessCounts::Text], c.verts[TessCounts::Text],
                     c.prims[TessCounts::Poly], c.verts[TessCounts::Poly], c.prims[TessCounts::Image],
                     c.verts[TessCounts::Image], total);
}

void QuadContext::push_rect(const Rect& rect, const Color& color) { quads::push_rect(*this, rect, color); }

// Turns the integer selector of raster::Quad back into the float that the vertices carry.
void QuadContext::push_clipped_quad(const raster::Quad& q) {
  quads::push_clipped_quad(*this, q.rect, q.uv0, q.uv1, q.color, static_cast<float>(q.selector));
}

namespace {

// The walk of a frame through `sink`, from the lists' reset to the closing
// of the last batch.
template <class MakeSink>
void walk_frame(std::span<const scene::Item> items, float width, float height, uint32_t zoom,
                const renderer::texture::TextAtlasState& text, const images::ImageLookup& images,
                const VideoPlacement& video, std::vector<Vertex>& vertices, std::vector<uint32_t>& indices,
                TessState& state, const scene::resolve::CullIndex* index, MakeSink&& make_sink) {
  // The caller's lists and the state are reused from frame to frame, so whatever the last frame
  // left must go before the first operation, or batches would point at old indices.
  vertices.clear();
  indices.clear();
  state.batches.clear();
  state.clips.clear();
  state.masks.clear();
  state.counts = {};
  const float cell_w = 2 * static_cast<float>(zoom), cell_h = 4 * static_cast<float>(zoom);
  const float zf = static_cast<float>(zoom) * 0.25f;
  // The walk works in cells: 800 by 600 pixels at zoom 4, with cells of 8 by 16, is a viewport of
  // 100 by 37.5.
  const Rect viewport{0, 0, width / cell_w, height / cell_h};
  QuadContext ctx(vertices, indices, state.clips, text, images, video, zoom, state.scratch);
  // make_sink returns the plain sink or wraps it in a derived one. The sink holds references to
  // ctx and state, so it mustn't outlive this call.
  auto sink = make_sink(Sink{ctx, state, cell_w, cell_h, zf});
  scene::resolve::resolve_items(items, viewport, 0.05f, state.walk, sink, index);
  // draw_primitive closes a batch only when the next one opens, so the last is closed here. A
  // frame that drew nothing has no batch to close.
  if (!state.batches.empty()) {
    auto& last = state.batches.back();
    last.index_count = static_cast<uint32_t>(indices.size()) - last.first_index;
  }
  ctx.mask.reset();
  if (trace_enabled()) {
    const std::string line = trace_line(state.counts, vertices.size());
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace

void tessellate_scene(std::span<const scene::Item> items, float width, float height, uint32_t zoom,
                      const renderer::texture::TextAtlasState& text, const images::ImageLookup& images,
                      const VideoPlacement& video, std::vector<Vertex>& vertices,
                      std::vector<uint32_t>& indices, TessState& state) {
  // A whole frame: no cull index, and a sink without an area test.
  walk_frame(items, width, height, zoom, text, images, video, vertices, indices, state, nullptr,
             [](Sink sink) { return sink; });
}

void tessellate_scene(std::span<const scene::Item> items, float width, float height, uint32_t zoom,
                      const renderer::texture::TextAtlasState& text, const images::ImageLookup& images,
                      const VideoPlacement& video, std::vector<Vertex>& vertices,
                      std::vector<uint32_t>& indices, TessState& state, const DrawArea& area) {
  const float sx = 2 * static_cast<float>(zoom), sy = 4 * static_cast<float>(zoom);
  // The margin is a quarter cell plus a fixed number of pixels converted to cells, worked out per
  // axis because cells aren't square.
  const float mx = 0.25f + kCullMarginPixels / sx, my = 0.25f + kCullMarginPixels / sy;
  const Rect& a = area.pixels;
  // The area moves out by the margin on both sides, hence twice the margin in the size. At zoom 4,
  // x 80 and width 160 become 10 - mx and 20 + 2 * mx. The viewport stays that of the full frame,
  // so positions don't shift.
  const Rect cells{a.x / sx - mx, a.y / sy - my, a.w / sx + 2 * mx, a.h / sy + 2 * my};
  walk_frame(items, width, height, zoom, text, images, video, vertices, indices, state, area.index,
             [&](Sink sink) {
               return AreaSink{sink, cells};
             });
}

}  // namespace gfx::window::gpu::tessellate

namespace gfx::window::gpu::tessellate::quads {

void push_clipped_quad(QuadContext& ctx, const Rect& rect, Vec2 uv0, Vec2 uv1, const Color& color,
                       float selector) {
  const Cut c = cut(rect, current_clip(ctx));
  // An inverted cut is floored to 0 and dropped, so a quad wholly outside the clip adds no
  // vertices.
  const float cw = num::max(c.right - c.left, 0.0f);
  const float ch = num::max(c.bottom - c.top, 0.0f);
  if (!(cw > 0) || !(ch > 0)) return;
  // The texture range shrinks with the quad. For x 10, width 20 and a clip starting at 15, fx0 is
  // 5 / 20 = 0.25, so the left u moves a quarter of the way from uv0 to uv1. The defaults keep the
  // full range when the size isn't above 0, as with a NaN width, and no division takes place.
  float fx0 = 0, fx1 = 1, fy0 = 0, fy1 = 1;
  if (rect.w > 0) {
    fx0 = (c.left - rect.x) / rect.w;
    fx1 = (c.right - rect.x) / rect.w;
  }
  if (rect.h > 0) {
    fy0 = (c.top - rect.y) / rect.h;
    fy1 = (c.bottom - rect.y) / rect.h;
  }
  const float ul = uv0.x + (uv1.x - uv0.x) * fx0, ur = uv0.x + (uv1.x - uv0.x) * fx1;
  const float vt = uv0.y + (uv1.y - uv0.y) * fy0, vb = uv0.y + (uv1.y - uv0.y) * fy1;
  push_quad(ctx, c.left, c.top, c.right, c.bottom, {ul, vt}, {ur, vb}, color, selector);
}

// Applies neither clip nor mask, so the caller has to pass a rectangle that is already cut.
void push_rect(QuadContext& ctx, const Rect& r, const Color& color) {
  push_quad(ctx, r.x, r.y, r.x + r.w, r.y + r.h, {}, {}, color, kSelectText);
}

void fill_rect(QuadContext& ctx, const Rect& r, const Color& color) {
  if (!ctx.mask) {
    push_clipped_quad(ctx, r, {}, {}, color, kSelectText);
    return;
  }
  // Under a mask the rectangle becomes a contour, so that fill_polygon can apply the mask. The
  // fifth point repeats the first to close it.
  auto& shape = ctx.scratch.shape;
  shape.clear();
  for (Vec2 p : {Vec2{r.x, r.y}, Vec2{r.x + r.w, r.y}, Vec2{r.x + r.w, r.y + r.h}, Vec2{r.x, r.y + r.h},
                 Vec2{r.x, r.y}})
    shape.push(p);
  shape.finish();
  fill_polygon(ctx, shape, false, current_clip(ctx), color);
}

void stroke_rect_edges(QuadContext& ctx, const Rect& r, const Color& color) {
  // The strips are one pixel thick at any zoom and lie inside the rectangle: with y 0 and height
  // 10 the bottom one covers 9 to 10.
  fill_rect(ctx, {r.x, r.y, r.w, 1}, color);
  fill_rect(ctx, {r.x, r.y + r.h - 1, r.w, 1}, color);
  fill_rect(ctx, {r.x, r.y, 1, r.h}, color);
  fill_rect(ctx, {r.x + r.w - 1, r.y, 1, r.h}, color);
}

// Without a mask this builds a solid fan set 0.8 pixels inside the edge, and a ring that fades
// from full alpha there to 0 at the edge, which smooths the outline. The clip parameter matters
// only under a mask; otherwise the geometry is left uncut and the batch carries the clip.
void fill_rounded_rect(QuadContext& ctx, const Rect& rect, float radius, const Rect& clip,
                       const Color& color) {
  if (ctx.mask) {
    fill_polygon(ctx, raster::rounded_rect_contours(rect, radius), false, clip, color);
    return;
  }
  // Corners can't exceed half of the shorter side: radius 5 on a 10 by 4 rectangle becomes 2.
  const float r = num::min(radius, rect.w / 2, rect.h / 2);
  const uint32_t n = raster::corner_segments(r);
  // Moving each side in by 0.8 takes 1.6 off the size, and taking 0.8 off the radius keeps both
  // corner arcs on the same centre.
  const auto inner =
      ring(ctx, 0, {rect.x + 0.8f, rect.y + 0.8f, rect.w - 1.6f, rect.h - 1.6f}, num::max(r - 0.8f, 0.0f), n);
  const auto outer = ring(ctx, 1, rect, r, n);
  if (inner.size() >= 3) {
    const uint32_t centre = vertex_count(ctx);
    // The outline is convex, so the mean of its points lies inside and can serve as the hub of the
    // fan.
    Vec2 mean{0, 0};
    for (const Vec2& p : inner) mean = mean + p;
    mean = mean * (1.0f / static_cast<float>(inner.size()));
    push_vertex(ctx.vertices, mean, {}, color, kSelectText);
    for (const Vec2& p : inner) push_vertex(ctx.vertices, p, {}, color, kSelectText);
    const auto count = static_cast<uint32_t>(inner.size());
    for (uint32_t j = 0; j < count; ++j) {
      // The modulo closes the fan: with 4 points the last triangle joins the fourth back to the
      // first.
      const uint32_t t[3] = {centre, centre + 1 + j, centre + 1 + (j + 1) % count};
      ctx.indices.insert(ctx.indices.end(), t, t + 3);
    }
  }
  push_ring(ctx.vertices, ctx.indices, inner, outer, 1.0f, 0.0f, color);
}

// Without a mask the border is three joined bands: a solid one centred on the rectangle's edge and
// a 0.8 pixel fade on either side of it. Under a mask the outline is turned into a polygon
// instead, and the mask is applied by fill_polygon.
void stroke_rounded_rect(QuadContext& ctx, const Rect& rect, float radius, float line_width, const Rect& clip,
                         const Color& color) {
  if (ctx.mask) {
    const scene::Contours outline =
        raster::stroke_polylines(raster::rounded_rect_contours(rect, radius), line_width);
    fill_polygon(ctx, outline, false, clip, color);
    return;
  }
  const float half = line_width / 2;
  const float r = num::min(radius, rect.w / 2, rect.h / 2);
  // One segment count, taken from the outer edge's radius, serves all four rings, because
  // push_ring joins points by their index.
  const uint32_t n = raster::corner_segments(half + r);
  const float a = half + 0.8f;
  const float inner_r = num::max(r - half, 0.0f);
  const auto grown = [&](float d) { return Rect{rect.x - d, rect.y - d, rect.w + 2 * d, rect.h + 2 * d}; };
  // Slots 0 to 3 run from outside to inside. With radius 8 and line width 1.4 the corner radii are
  // 9.5, 8.7, 7.3 and 6.5.
  const auto outer_fringe = ring(ctx, 0, grown(a), half + r + 0.8f, n);
  const auto outer_edge = ring(ctx, 1, grown(half), half + r, n);
  const auto inner_edge = ring(ctx, 2, grown(-half), inner_r, n);
  const auto inner_fringe = ring(ctx, 3, grown(-a), num::max(inner_r - 0.8f, 0.0f), n);
  push_ring(ctx.vertices, ctx.indices, outer_edge, outer_fringe, 1.0f, 0.0f, color);
  push_ring(ctx.vertices, ctx.indices, inner_edge, outer_edge, 1.0f, 1.0f, color);
  push_ring(ctx.vertices, ctx.indices, inner_fringe, inner_edge, 0.0f, 1.0f, color);
}

// Joins two outlines into a closed band of triangles, with alpha running from inner_alpha to
// outer_alpha across it. Points are paired by index, so both outlines must start at the same
// corner and run the same way; surplus points of the longer one are ignored, and fewer than two
// pairs draw nothing.
void push_ring(std::vector<Vertex>& vertices, std::vector<uint32_t>& indices, std::span<const Vec2> inner,
               std::span<const Vec2> outer, float inner_alpha, float outer_alpha, const Color& color) {
  const size_t n = std::min(inner.size(), outer.size());
  if (n < 2) return;
  const auto base = static_cast<uint32_t>(vertices.size());
  const Color ci = color.with_alpha(color.a * inner_alpha);
  const Color co = color.with_alpha(color.a * outer_alpha);
  for (size_t i = 0; i < n; ++i) {
    // Inner and outer points alternate, so pair i sits at base + 2 * i and base + 2 * i + 1, which
    // is what strip relies on.
    push_vertex(vertices, inner[i], {}, ci, kSelectText);
    push_vertex(vertices, outer[i], {}, co, kSelectText);
  }
  const auto m = static_cast<uint32_t>(n);
  const auto strip = [&](uint32_t i, uint32_t j) {
    const uint32_t t[6] = {base + 2 * i,     base + 2 * i + 1, base + 2 * j,
                           base + 2 * i + 1, base + 2 * j + 1, base + 2 * j};
    indices.insert(indices.end(), t, t + 6);
  };
  for (uint32_t i = 0; i + 1 < m; ++i) strip(i, i + 1);
  // The last pair connects back to the first; without this the band would have a gap.
  strip(m - 1, 0);
}

// Emits a single quad and leaves the shape to the shader selected by kSelectShadow, passing the
// radius, sigma, centre and half size in the vertices. Under a mask the shadow is a plain rounded
// rectangle without blur.
void push_shadow(QuadContext& ctx, const Rect& rect, float radius, float sigma, const Rect& clip,
                 const Color& color) {
  if (ctx.mask) {
    fill_polygon(ctx, raster::rounded_rect_contours(rect, radius), false, clip, color);
    return;
  }
  // The floor keeps sigma above 0. The quad then reaches three sigma past each side, so a width of
  // 100 with sigma 7 grows to 142.
  const float s = num::max(sigma, 0.6f);
  const Rect grown{rect.x - 3 * s, rect.y - 3 * s, num::max(rect.w + 6 * s, 0.0f),
                   num::max(rect.h + 6 * s, 0.0f)};
  const Cut c = cut(grown, clip);
  if (!(c.right - c.left > 0) || !(c.bottom - c.top > 0)) return;
  const float r = num::min(radius, rect.w / 2, rect.h / 2);
  // Centre and half size of the uncut rectangle, so cutting the quad by the clip doesn't move or
  // resize the shadow.
  const float extra[4] = {rect.x + rect.w / 2, rect.y + rect.h / 2, rect.w / 2, rect.h / 2};
  const size_t first = ctx.vertices.size();
  // Both uv corners are equal, so radius and sigma stay constant when interpolated over the quad.
  push_quad(ctx, c.left, c.top, c.right, c.bottom, {r, s}, {r, s}, color, kSelectShadow);
  for (size_t i = first; i < ctx.vertices.size(); ++i) std::copy(extra, extra + 4, ctx.vertices[i].extra);
}

void push_image(QuadContext& ctx, const Rect& rect, uint64_t image_id, float opacity) {
  const Color color{1, 1, 1, opacity};
  Vec2 uv0, uv1;
  float selector;
  // The video's id is checked before the image lookup, so it needs no entry in ctx.images. The
  // kind then decides between the two video selectors.
  if (ctx.video.kind != VideoPlacement::kNone && image_id == ctx.video.image_id) {
    uv0 = ctx.video.uv0;
    uv1 = ctx.video.uv1;
    selector = ctx.video.kind == VideoPlacement::kNv12 ? kSelectNv12 : kSelectVideo;
  } else {
    const auto it = ctx.images.find(image_id);
    // An image that the lookup doesn't hold is left out without an error.
    if (it == ctx.images.end()) return;
    uv0 = {it->second.u_min, it->second.v_min};
    uv1 = {it->second.u_max, it->second.v_max};
    selector = kSelectImage;
  }
  textured(ctx, rect, uv0, uv1, color, selector);
}

void push_text(QuadContext& ctx, float x, float y, std::string_view text, const Color& color,
               const TextStyle& style) {
  float width = 0;
  if (style.font == 0) {
    width = mono_text(ctx, x, y, text, color, style);
  } else {
    face_text(ctx, x, y, text, color, style);
  }
  // face_text returns no width, so the text is measured below, and only when an underline needs
  // it.
  if (!style.underline) return;
  if (style.font != 0)
    width = font::text_width(text, style.font) * 2 * static_cast<float>(ctx.zoom) * style.size;
  const float s = static_cast<float>(ctx.zoom);
  // At zoom 4 the line is 1 pixel thick and starts at y + 14 of a 16 pixel row, which leaves one
  // thickness free beneath it. Neither depends on the text's size.
  const float thick = s * 0.25f;
  fill_rect(ctx, {x, y + 4 * s - 2 * thick, width, thick}, color);
}

void fill_polygon(QuadContext& ctx, const scene::Contours& contours, bool even_odd, const Rect& clip,
                  const Color& color) {
  // The target keeps only the raw pointer, so this copy has to outlive it.
  const scene::resolve::ClipMask mask = ctx.mask;  // held for the call
  raster::QuadTarget target{color, ctx, mask.get()};
  raster::fill_polygon_quads(contours, even_odd, clip, target);
}

}  // namespace gfx::window::gpu::tessellate::quads
