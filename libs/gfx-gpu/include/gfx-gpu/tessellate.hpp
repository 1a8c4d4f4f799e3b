#pragma once
// Tessellation of a frame for the GPU renderer: the display list becomes one
// list of 52-byte vertices, one list of u32 indices (triangle list, absolute
// vertex numbers) and a list of draw batches, one per run of primitives under
// the same clip rectangle. Coordinates are framebuffer pixels (origin top
// left, y down); a cell is 2s × 4s pixels at zoom step s.
//
// Anti-aliasing comes from geometry: rounded shapes get transparent fringe
// strips 0.8 pixels wide, polygons become one-pixel-high coverage runs, and
// shadows are computed per fragment (selector 2). Quads are cut to the clip
// rectangle on the CPU with their texture coordinates; the fans and strips of
// rounded shapes are left to the batch's scissor. Under a clip path, solid
// shapes become polygons filled through the mask and textured quads are cut
// into one-pixel-high pieces along its spans; a shadow there is a sharp fill.
//
// At the edges: nothing reports an error. Missing glyphs and cell slots,
// unknown image ids, quads clipped to nothing, rings of fewer than two
// points and fans of fewer than three append nothing; NaN coordinates are
// ignored by every minimum and maximum (the other operand is taken), so a
// hostile scene draws less, never out of the lists: every index names an
// existing vertex and every batch lies inside the index list. A shadow sigma
// below 0.6 (NaN included) is raised to 0.6. An emitter that finds the clip
// rectangle list empty stops the program ("tessellation without a clip
// rectangle").
//
// The lists and the state are reused from frame to frame: only their lengths
// are reset, so a steady frame of rectangles, outlines, text and images
// allocates nothing here (polygons and clip paths bring the drawing core's
// own scratch). With GFX_DEBUG_TESS in the environment (read once per
// process) every frame writes its "tess: ..." line to standard error.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gfx-gpu/buffers.hpp"
#include "gfx-gpu/images.hpp"
#include "gfx-gpu/text_atlas.hpp"
#include "gfx/color.hpp"
#include "gfx/geom.hpp"
#include "gfx/raster/fill.hpp"
#include "gfx/scene/path.hpp"
#include "gfx/scene/resolve.hpp"
#include "gfx/scene/scene.hpp"
#include "gfx/text_style.hpp"

namespace gfx::window::gpu::tessellate {

// Texture selectors, stored as floats in the vertex.
inline constexpr float kSelectText = 0;    // text atlas coverage (and solid fills at uv 0, 0)
inline constexpr float kSelectImage = 1;   // image atlas
inline constexpr float kSelectShadow = 2;  // analytic shadow
inline constexpr float kSelectVideo = 3;   // RGBA video texture
inline constexpr float kSelectNv12 = 4;    // NV12 video planes

// One vertex as the device reads it: binding 0, stride 52, per vertex.
struct Vertex {
  Vec2 pos;                       // location 0, framebuffer pixels
  Vec2 uv;                        // location 1; shadows: corner radius and sigma
  Color color;                    // location 2, straight alpha
  float tex = 0;                  // location 3, selector
  float extra[4] = {0, 0, 0, 0};  // location 4; shadows: centre x, y, half width, height
};
static_assert(sizeof(Vertex) == 52 && sizeof(Vertex) == renderer::kVertexStride);
static_assert(offsetof(Vertex, pos) == 0 && offsetof(Vertex, uv) == 8 && offsetof(Vertex, color) == 16 &&
              offsetof(Vertex, tex) == 32 && offsetof(Vertex, extra) == 36);

// The uniform block of the vertex program (set 0, binding 0).
struct Ubo {
  Vec2 screen_size;
  Vec2 rot_a{1, 0};
  Vec2 rot_b{0, 1};
  Vec2 rot_t{0, 0};
};
static_assert(sizeof(Ubo) == 32 && offsetof(Ubo, rot_b) == 16 && offsetof(Ubo, rot_t) == 24);

// One indexed draw under a scissor made from `clip`.
struct DrawBatch {
  Rect clip;
  uint32_t first_index = 0;
  uint32_t index_count = 0;
};
static_assert(sizeof(DrawBatch) == 24);

// The frame's video: texture coordinates of its corners, the bitmap shown as
// video, and its kind.
struct VideoPlacement {
  static constexpr uint8_t kRgba = 0, kNv12 = 1, kNone = 2;
  Vec2 uv0;
  Vec2 uv1{1, 1};
  uint64_t image_id = 0;
  uint8_t kind = kNone;
};

// Primitives and vertices per category of the last frame (rect = FillRect
// and Shadow, border = StrokeRect, text, poly = Polygon, image).
struct TessCounts {
  enum Category : size_t { Rect, Border, Text, Poly, Image, Count };
  uint64_t prims[Count] = {};
  uint64_t verts[Count] = {};
};
// "tess: rect=1(49v) border=0(0v) text=1(8v) poly=0(0v) image=0(0v) -> 57 verts"
std::string trace_line(const TessCounts& counts, uint64_t total_vertices);

// Scratch of the emitters, reused from frame to frame.
struct QuadScratch {
  std::vector<Vec2> ring[4];  // rounded-rectangle polygons
  scene::Contours shape;      // a rectangle as a polygon under a clip path
};

// What the renderer keeps between frames.
struct TessState {
  std::vector<DrawBatch> batches;
  std::vector<Rect> clips;  // the last entry is what push_clipped_quad cuts against
  scene::resolve::ClipMaskCache masks;
  scene::resolve::WalkState walk;
  scene::Contours polygon;  // the current polygon in pixels
  QuadScratch scratch;
  TessCounts counts;  // of the last frame
};

// The frame as the emitters see it. Also the quad batch of the drawing
// core's polygon filler and span emitter.
class QuadContext final : public raster::QuadBatch {
 public:
  QuadContext(std::vector<Vertex>& vertices, std::vector<uint32_t>& indices, std::vector<Rect>& clips,
              const renderer::texture::TextAtlasState& text, const images::ImageLookup& images,
              const VideoPlacement& video, uint32_t zoom, QuadScratch& scratch)
      : vertices(vertices),
        indices(indices),
        clips(clips),
        text(text),
        images(images),
        video(video),
        zoom(zoom),
        scratch(scratch) {}

  void push_rect(const Rect& rect, const Color& color) override;
  void push_clipped_quad(const raster::Quad& quad) override;
  void push_clip(const Rect& rect) override { clips.push_back(rect); }
  void pop_clip() override { clips.pop_back(); }

  std::vector<Vertex>& vertices;
  std::vector<uint32_t>& indices;
  std::vector<Rect>& clips;
  const renderer::texture::TextAtlasState& text;
  const images::ImageLookup& images;
  VideoPlacement video;
  scene::resolve::ClipMask mask;  // of the current primitive's clip
  uint32_t zoom = 4;
  QuadScratch& scratch;
};

// The frame: resets the lists (capacities stay), walks the items over the
// viewport (0, 0, width / 2s, height / 4s) in cells and closes the last
// batch.
void tessellate_scene(std::span<const scene::Item> items, float width, float height, uint32_t zoom,
                      const renderer::texture::TextAtlasState& text, const images::ImageLookup& images,
                      const VideoPlacement& video, std::vector<Vertex>& vertices,
                      std::vector<uint32_t>& indices, TessState& state);

// The part of the image a frame redraws: framebuffer pixels, and the cull
// index of the items (or none).
struct DrawArea {
  Rect pixels;
  const scene::resolve::CullIndex* index = nullptr;
};
// How far beyond an item's culling box its quads may reach, in pixels, on
// top of a quarter cell: a rounded outline's fringe reaches 0.8 pixels and
// half its line width beyond the rectangle, a shadow's at least three times
// its smallest sigma.
inline constexpr float kCullMarginPixels = 4;

// The frame as above, leaving out every item whose culling box (or whose
// clip rectangle) lies more than a quarter cell plus kCullMarginPixels
// beyond the area: the items it keeps get the very vertices of the whole
// frame, in the same order, so drawn under scissors inside the area they
// give the whole frame's pixels there. An area with a NaN edge leaves out
// nothing.
void tessellate_scene(std::span<const scene::Item> items, float width, float height, uint32_t zoom,
                      const renderer::texture::TextAtlasState& text, const images::ImageLookup& images,
                      const VideoPlacement& video, std::vector<Vertex>& vertices,
                      std::vector<uint32_t>& indices, TessState& state, const DrawArea& area);

}  // namespace gfx::window::gpu::tessellate

// The emitters. Rectangles in framebuffer pixels; `clip` the primitive's
// clip rectangle.
namespace gfx::window::gpu::tessellate::quads {

// The rectangle cut to the last clip rectangle, texture coordinates cut in
// the same proportion; nothing when the cut is empty.
void push_clipped_quad(QuadContext& ctx, const Rect& rect, Vec2 uv0, Vec2 uv1, const Color& color,
                       float selector);
// Exactly this rectangle, solid, unclipped.
void push_rect(QuadContext& ctx, const Rect& rect, const Color& color);
void fill_rect(QuadContext& ctx, const Rect& rect, const Color& color);
// Four one-pixel edges: top, bottom, left, right.
void stroke_rect_edges(QuadContext& ctx, const Rect& rect, const Color& color);
void fill_rounded_rect(QuadContext& ctx, const Rect& rect, float radius, const Rect& clip,
                       const Color& color);
void stroke_rounded_rect(QuadContext& ctx, const Rect& rect, float radius, float line_width, const Rect& clip,
                         const Color& color);
// Strip between two point rings, alpha scaled by the factors on each side.
void push_ring(std::vector<Vertex>& vertices, std::vector<uint32_t>& indices, std::span<const Vec2> inner,
               std::span<const Vec2> outer, float inner_alpha, float outer_alpha, const Color& color);
void push_shadow(QuadContext& ctx, const Rect& rect, float radius, float sigma, const Rect& clip,
                 const Color& color);
void push_image(QuadContext& ctx, const Rect& rect, uint64_t image_id, float opacity);
// Text with its top-left corner at (x, y).
void push_text(QuadContext& ctx, float x, float y, std::string_view text, const Color& color,
               const TextStyle& style);
void fill_polygon(QuadContext& ctx, const scene::Contours& contours, bool even_odd, const Rect& clip,
                  const Color& color);

}  // namespace gfx::window::gpu::tessellate::quads
