// The frame's vertex, index and batch lists on the CPU: counts of rounded
// shapes, clipping with texture coordinates, batching by clip rectangle,
// text placement, clip paths, images, the trace line, hostile scenes, and
// partial frames that leave out what cannot reach their area.

#include "gfx-gpu/tessellate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "../../gfx/tests/font_support.hpp"
#include "gfx-gpu/shaders.hpp"
#include "gfx/font/font.hpp"
#include "gfx/font/mono.hpp"
#include "gfx/svg.hpp"
#include "test_support/nan.hpp"

namespace {

namespace tess = gfx::window::gpu::tessellate;
namespace tx = gfx::window::gpu::renderer::texture;
using gfx::Color;
using gfx::Rect;
using gfx::Vec2;
using gfx::scene::Item;
using gfx::scene::Scene;

constexpr uint32_t kCellZoom = 4;  // a cell is 8 × 16 pixels
constexpr float kInf = std::numeric_limits<float>::infinity();
const Color kWhite = Color::rgb(1, 1, 1);

gfx::font::FontId sans() { return font_test::sans_id(); }

void add_sized_text(Scene& s, float x, float y, std::string t, float size = 1, uint16_t font = 0,
                    uint8_t underline = 0) {
  Item::Text item;
  item.text = t;
  item.pos = {x, y};
  item.color = kWhite;
  item.size = size;
  item.font = font;
  item.underline = underline;
  s.items.emplace_back(std::move(item));
}

gfx::Bitmap pixel() { return *gfx::Bitmap::rgba(2, 2, std::vector<uint8_t>(16, 255)); }

// One frame's lists over a 640 × 480 framebuffer at `zoom`, with an atlas
// whose cell region holds a, b, c and W (zoom step 4, one cell row per style
// block).
struct Frame {
  std::vector<tess::Vertex> vertices;
  std::vector<uint32_t> indices;
  tess::TessState state;
  tx::TextAtlasState atlas;
  gfx::window::gpu::images::ImageLookup images;
  tess::VideoPlacement video;
  uint32_t zoom = kCellZoom;

  Frame() {
    const std::vector<char32_t> cps{U'a', U'b', U'c', U'W'};
    atlas.cells = gfx::font::layout_cells(cps);
    atlas.rows = 1;
    atlas.scale = kCellZoom;
    atlas.width = 64 * kCellZoom;
    atlas.height = 16 * kCellZoom + 64;  // the cell blocks, then 64 rows of glyphs
  }

  void run(const Scene& s) {
    tess::tessellate_scene(s.items, 640, 480, zoom, atlas, images, video, vertices, indices, state);
  }
  // Only what can reach `area`.
  void run(const Scene& s, const tess::DrawArea& area) {
    tess::tessellate_scene(s.items, 640, 480, zoom, atlas, images, video, vertices, indices, state, area);
  }
  // The same vertices, byte for byte, and the same indices.
  bool same_lists(const Frame& o) const {
    return vertices.size() == o.vertices.size() && indices == o.indices &&
           std::memcmp(vertices.data(), o.vertices.data(), vertices.size() * sizeof(tess::Vertex)) == 0;
  }

  // Every index names a vertex; the batches tile the index list in order.
  void expect_sound() const {
    for (uint32_t i : indices) ASSERT_LT(i, vertices.size());
    ASSERT_EQ(indices.size() % 3, 0u);
    uint32_t next = 0;
    for (const auto& b : state.batches) {
      EXPECT_EQ(b.first_index, next);
      ASSERT_LE(uint64_t{b.first_index} + b.index_count, indices.size());
      next = b.first_index + b.index_count;
    }
    EXPECT_EQ(next, indices.size());
  }

  std::vector<Rect> quads() const {
    std::vector<Rect> out;
    for (size_t i = 0; i + 3 < vertices.size(); i += 4)
      out.push_back({vertices[i].pos.x, vertices[i].pos.y, vertices[i + 2].pos.x - vertices[i].pos.x,
                     vertices[i + 2].pos.y - vertices[i].pos.y});
    return out;
  }
};

TEST(TessellateTest, VertexLayoutMatchesThePipeline) {
  EXPECT_EQ(sizeof(tess::Vertex), 52u);
  const auto vert = gfx::window::gpu::shaders::quad_vertex();
  const auto frag = gfx::window::gpu::shaders::quad_fragment();
  ASSERT_GT(vert.size(), 5u);
  ASSERT_GT(frag.size(), 5u);
  EXPECT_EQ(vert[0], 0x07230203u);  // SPIR-V magic
  EXPECT_EQ(frag[0], 0x07230203u);
  EXPECT_EQ(vert[1], 0x00010000u);  // version 1.0
}

// Fan of 4(n + 1) triangles and a fringe ring of 4(n + 1) quads.
TEST(TessellateTest, RoundedShapesByCornerSegments) {
  struct Case {
    Rect rect;     // cells
    float radius;  // cells
    uint32_t n;
  };
  const Case cases[] = {
      {{1, 1, 10, 4}, 0.5f, 3},       // 8 pixels
      {{1, 1, 10, 4}, 0.125f, 2},     // 2 pixels
      {{0, 0, 300, 200}, 62.5f, 24},  // 1,000 pixels
  };
  for (const Case& c : cases) {
    Frame f;
    Scene s;
    s.fill_rounded_rect(c.rect, kWhite, c.radius);
    f.run(s);
    EXPECT_EQ(f.vertices.size(), 1 + 12 * (c.n + 1)) << c.radius;
    EXPECT_EQ(f.indices.size(), 36 * (c.n + 1)) << c.radius;
    f.expect_sound();
  }
  Frame f;
  Scene s;
  s.fill_rounded_rect({1, 1, 10, 4}, kWhite, 0.5f);
  f.run(s);
  EXPECT_EQ(f.vertices.size(), 49u);
  EXPECT_EQ(f.indices.size(), 144u);
  // The shape stays inside its rectangle; the outer ring is transparent.
  for (const auto& v : f.vertices) {
    EXPECT_GE(v.pos.x, 8 - 1e-3f);
    EXPECT_LE(v.pos.x, 88 + 1e-3f);
  }
  EXPECT_EQ(f.vertices.back().color.a, 0.0f);

  // Outlines take n from half the line width (0.7) plus the radius: 8.7
  // and 4.2 pixels give 3 (3.5 alone would give 2).
  for (const float radius : {0.5f, 3.5f / 16}) {
    Frame o;
    Scene so;
    so.stroke_rounded_rect({1, 1, 10, 4}, kWhite, radius);
    o.run(so);
    EXPECT_EQ(o.vertices.size(), 24u * 4) << radius;
    EXPECT_EQ(o.indices.size(), 72u * 4) << radius;
    o.expect_sound();
  }
}

TEST(TessellateTest, SquareOutlineIsFourPixelEdges) {
  Frame f;
  Scene s;
  s.stroke_rect({1, 1, 2, 1}, kWhite);
  f.run(s);
  EXPECT_EQ(f.quads(), (std::vector<Rect>{{8, 16, 16, 1}, {8, 31, 16, 1}, {8, 16, 1, 16}, {23, 16, 1, 16}}));
}

TEST(TessellateTest, ClippedQuadsKeepTheirTextureCut) {
  Frame f;
  const gfx::Bitmap known = pixel(), unknown = pixel();
  f.images[known.id()] = {0, 0, 1, 1};
  Scene s;
  s.push_clip({0, 0, 1, 2});        // 8 × 32 pixels
  s.image({0, 0, 2, 1}, known);     // half outside
  s.image({3, 0, 2, 1}, known);     // wholly outside
  s.image({0.5f, 0, 0, 1}, known);  // zero width
  s.image({0, 0, 1, 1}, unknown);   // in no table
  s.pop_clip();
  f.run(s);
  ASSERT_EQ(f.vertices.size(), 4u);
  EXPECT_EQ(f.vertices[0].pos.x, 0);
  EXPECT_EQ(f.vertices[1].pos.x, 8);
  EXPECT_FLOAT_EQ(f.vertices[1].uv.x, 0.5f);
  EXPECT_FLOAT_EQ(f.vertices[2].uv.y, 1.0f);
  EXPECT_EQ(f.vertices[0].tex, tess::kSelectImage);
  EXPECT_EQ(f.vertices[0].color.a, 1.0f);

  // The video's own coordinates and selector.
  Frame v;
  v.video = {{0.1f, 0.2f}, {0.9f, 0.8f}, unknown.id(), tess::VideoPlacement::kNv12};
  Scene sv;
  sv.image({0, 0, 1, 1}, unknown);
  v.run(sv);
  ASSERT_EQ(v.vertices.size(), 4u);
  EXPECT_EQ(v.vertices[0].tex, tess::kSelectNv12);
  EXPECT_EQ(v.vertices[2].uv.x, 0.9f);
}

TEST(TessellateTest, BatchesFollowClipRectangles) {
  Frame f;
  Scene s;
  const auto under = [&](const Rect& clip, int rects) {
    s.push_clip(clip);
    for (int i = 0; i < rects; ++i) s.fill_rect({0, 0, 4, 4}, kWhite);
    s.pop_clip();
  };
  under({0, 0, 2, 2}, 2);  // A: one batch for both
  under({1, 1, 2, 2}, 1);  // B
  under({0, 0, 2, 2}, 1);  // A again
  f.run(s);
  ASSERT_EQ(f.state.batches.size(), 3u);
  EXPECT_EQ(f.state.batches[0].clip, (Rect{0, 0, 16, 32}));
  EXPECT_EQ(f.state.batches[0].index_count, 12u);
  EXPECT_EQ(f.state.batches[1].clip, (Rect{8, 16, 16, 32}));
  EXPECT_EQ(f.state.batches[2].index_count, 6u);
  f.expect_sound();
}

TEST(TessellateTest, MonospaceTextPlacement) {
  Frame f;
  Scene s;
  add_sized_text(s, 1, 2, "a xb", 0.5f);  // space and a missing glyph advance the pen
  f.run(s);
  const auto q = f.quads();
  ASSERT_EQ(q.size(), 2u);
  // Half a row high, on the bottom of the row; 4 pixels per character.
  EXPECT_EQ(q[0], (Rect{8, 40, 4, 8}));
  EXPECT_EQ(q[1], (Rect{8 + 3 * 4, 40, 4, 8}));
  // Slot 1 ('a') at column 1, regular block; 'b' at column 2.
  EXPECT_FLOAT_EQ(f.vertices[0].uv.x, 8.0f / 256);
  EXPECT_FLOAT_EQ(f.vertices[2].uv.x, 16.0f / 256);
  EXPECT_FLOAT_EQ(f.vertices[2].uv.y, 16.0f / 128);
  EXPECT_EQ(f.vertices[0].tex, tess::kSelectText);

  // Bold italic picks block 3; an underline two thicknesses above the row's
  // bottom, as wide as the advances.
  Frame u;
  Scene su;
  Item::Text item;
  item.text = "ab";
  item.bold = 1;
  item.italic = 1;
  item.underline = 1;
  item.color = kWhite;
  su.items.emplace_back(std::move(item));
  u.run(su);
  const auto uq = u.quads();
  ASSERT_EQ(uq.size(), 3u);
  EXPECT_FLOAT_EQ(u.vertices[0].uv.y, 3 * 16.0f / 128);
  EXPECT_EQ(uq[2], (Rect{0, 14, 16, 1}));
}

TEST(TessellateTest, ProportionalSizeKeysAndScale) {
  const auto font = sans();
  if (font == 0) GTEST_SKIP() << "no DejaVu Sans";
  struct Case {
    float size;
    uint16_t key;
    float scale;
  };
  for (const Case c : {Case{0.75f, 8, 0.75f}, Case{1.5f, 12, 1.0f}}) {
    Frame f;
    for (uint32_t phase = 0; phase < 4; ++phase)
      f.atlas.placements[{U'H', 0, 0, font, c.key, phase}] = {10, 70, 8, 12, 1, 2};
    Scene s;
    add_sized_text(s, 2, 1, "HH H", c.size, font);
    f.run(s);
    const auto q = f.quads();
    ASSERT_EQ(q.size(), 3u) << c.size;
    EXPECT_FLOAT_EQ(q[0].x, 16 + 1 * c.scale);
    EXPECT_FLOAT_EQ(q[0].y, 16 + 2 * c.scale);
    EXPECT_FLOAT_EQ(q[0].w, 8 * c.scale);
    EXPECT_FLOAT_EQ(q[0].h, 12 * c.scale);
    EXPECT_FLOAT_EQ(f.vertices[0].uv.x, 10.0f / 256);
    EXPECT_FLOAT_EQ(f.vertices[2].uv.y, 82.0f / 128);
    // The pen advances by the face's advances (the space included).
    const float adv = gfx::font::glyph_advance(font, U'H') * c.size * 8;
    const float space = gfx::font::glyph_advance(font, U' ') * c.size * 8;
    EXPECT_FLOAT_EQ(q[2].x, std::floor(16 + 2 * adv + space) + 1 * c.scale) << c.size;
  }
}

TEST(TessellateTest, ClipPathsGoThroughTheMask) {
  gfx::scene::Path tri;
  tri.move_to(0, 0);
  tri.line_to(10, 0);
  tri.line_to(0, 10);
  tri.close();
  Frame f;
  Scene s;
  s.push_clip_path(tri);
  s.shadow({1, 1, 4, 2}, Color::rgba(0, 0, 0, 0.5f), 0.3f, 1.0f, 0, 0);
  s.pop_clip();
  f.run(s);
  ASSERT_FALSE(f.vertices.empty());
  // A sharp fill in the shadow colour: solid one-pixel rows, no shadow selector.
  for (const auto& v : f.vertices) {
    EXPECT_EQ(v.tex, tess::kSelectText);
    EXPECT_EQ(v.color.r, 0);
  }
  for (const Rect& q : f.quads()) EXPECT_EQ(q.h, 1);

  // An image is cut into one-pixel pieces inside the triangle.
  Frame g;
  const gfx::Bitmap image = pixel();
  g.images[image.id()] = {0, 0, 1, 1};
  Scene si;
  si.push_clip_path(tri);
  si.image({0, 0, 4, 2}, image);
  si.pop_clip();
  g.run(si);
  const auto pieces = g.quads();
  ASSERT_FALSE(pieces.empty());
  for (const Rect& q : pieces) {
    EXPECT_LE(q.h, 1);
    EXPECT_LE(q.x + q.w + q.y * 0.5f, 80 + 2);  // inside x/8 + y/16 <= 10
  }
  EXPECT_EQ(g.vertices[0].tex, tess::kSelectImage);
  g.expect_sound();
}

TEST(TessellateTest, ShadowQuadOutsideAClipPath) {
  Frame f;
  Scene s;
  s.shadow({2, 2, 4, 2}, Color::rgba(0, 0, 0, 0.5f), 0.25f, 0.0f, 1, 0);
  f.run(s);
  ASSERT_EQ(f.vertices.size(), 4u);
  const auto& v = f.vertices[0];
  EXPECT_EQ(v.tex, tess::kSelectShadow);
  EXPECT_EQ(v.uv, (Vec2{4, 0.6f}));  // radius 4 pixels, sigma raised to 0.6
  EXPECT_FLOAT_EQ(v.pos.x, 24 - 1.8f);
  EXPECT_EQ(v.extra[0], 24 + 16);
  EXPECT_EQ(v.extra[3], 16);
}

TEST(TessellateTest, TraceCountsPerCategory) {
  Frame f;
  Scene s;
  s.fill_rounded_rect({1, 1, 10, 4}, kWhite, 0.5f);
  add_sized_text(s, 1, 6, "ab");
  f.run(s);
  const auto& c = f.state.counts;
  EXPECT_EQ(c.prims[tess::TessCounts::Rect], 1u);
  EXPECT_EQ(c.prims[tess::TessCounts::Text], 1u);
  EXPECT_EQ(c.verts[tess::TessCounts::Text], 8u);
  EXPECT_EQ(tess::trace_line(c, f.vertices.size()),
            "tess: rect=1(49v) border=0(0v) text=1(8v) poly=0(0v) image=0(0v) -> 57 verts");
}

TEST(TessellateTest, PushRectIsExactlyItsRectangle) {
  Frame f;
  std::vector<Rect> clips{{0, 0, 1, 1}};  // never consulted
  tess::QuadScratch scratch;
  tess::QuadContext ctx(f.vertices, f.indices, clips, f.atlas, f.images, f.video, kCellZoom, scratch);
  static_cast<gfx::raster::QuadBatch&>(ctx).push_rect({-5, 3, 20, 1}, kWhite);
  EXPECT_EQ(f.quads(), (std::vector<Rect>{{-5, 3, 20, 1}}));
  EXPECT_EQ(f.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST(TessellateTest, SteadyFramesKeepTheListsInPlace) {
  Frame f;
  Scene s;
  for (int i = 0; i < 50; ++i) {
    s.fill_rounded_rect({1, static_cast<float>(i), 10, 1}, kWhite, 0.3f);
    add_sized_text(s, 1, static_cast<float>(i), "abc W");
  }
  f.run(s);
  const auto* v = f.vertices.data();
  const auto* ix = f.indices.data();
  const auto* b = f.state.batches.data();
  const size_t n = f.vertices.size();
  f.run(s);
  EXPECT_EQ(f.vertices.size(), n);
  EXPECT_EQ(f.vertices.data(), v);
  EXPECT_EQ(f.indices.data(), ix);
  EXPECT_EQ(f.state.batches.data(), b);
}

// Bytes of the drawing core's fuzz corpus as clip paths, paths and texts,
// among items with NaN, infinite and huge values.
TEST(TessellateTest, HostileScenesStayInsideTheLists) {
  const gfx::Bitmap image = pixel(), video = pixel();
  Scene s;
  const float bad[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 0};
  for (float v : bad) {
    s.fill_rect({v, 1, 2, v}, kWhite);
    s.fill_rounded_rect({1, v, v, 2}, kWhite, v);
    s.stroke_rounded_rect({v, v, 3, 3}, kWhite, 0.5f);
    s.stroke_rect({1, 1, v, 1}, kWhite);
    s.shadow({v, 1, 2, 2}, kWhite, v, v, v, 0);
    s.image({v, 0, 1e30f, v}, image);
    s.image({0, v, v, 1e30f}, video);
    add_sized_text(s, v, 1, "ab W", v);
    add_sized_text(s, 1, v, "ab", 1, sans(), 1);
    s.push_clip({v, 0, 5, v});
    s.fill_rect({0, 0, 4, 4}, kWhite);
    s.pop_clip();
    s.push_transform(gfx::Transform{v, 0, 0, 1, 0, 0});
    s.fill_rounded_rect({1, 1, 2, 2}, kWhite, 0.2f);
    s.pop_transform();
  }
  const std::filesystem::path corpus = std::filesystem::path(ORVEX_SOURCE_DIR) / "libs/gfx/fuzz/corpus";
  size_t files = 0;
  for (const char* dir : {"svg_path", "text_draw"}) {
    for (const auto& e : std::filesystem::directory_iterator(corpus / dir)) {
      const auto raw = font_test::read_file(e.path().string());
      const std::string bytes(raw.begin(), raw.end());
      ++files;
      if (auto path = gfx::svg::parse_path(bytes)) {
        s.push_clip_path(*path);
        s.fill_rect({0, 0, 50, 30}, kWhite);
        s.shadow({1, 1, 5, 5}, kWhite, 1, 1, 0, 0);
        s.stroke_rect({1, 1, 5, 5}, kWhite);
        add_sized_text(s, 0, 0, "abc", 1e6f);
        s.fill_path(*path, kWhite);
        s.pop_clip();
        s.stroke_path(*path, 0.3f, kWhite);
      }
      add_sized_text(s, 1, 1, bytes, 1, 0, 1);
      add_sized_text(s, 1, 2, bytes, 0.5f, sans(), 1);
      add_sized_text(s, 1, 3, bytes, 1.5f, 99);  // a font that was never registered
    }
  }
  EXPECT_GT(files, 0u);
  Frame f;
  f.images[image.id()] = {0, 0, 1, 1};
  f.video = {{0, 0}, {1, 1}, video.id(), tess::VideoPlacement::kRgba};
  f.run(s);
  f.expect_sound();
  for (const auto& v : f.vertices) {
    EXPECT_FALSE(std::isnan(v.tex));
  }
}

}  // namespace

namespace {

// A square outline is four one-pixel rectangles in pixels: top, bottom,
// left, right (cells of 8 × 16 at zoom step 4).
TEST(TessellateTest, SquareOutlinesAreFourOnePixelRectangles) {
  const struct {
    Rect cells;
    std::vector<Rect> want;
  } cases[] = {
      {{1, 1, 2, 1}, {{8, 16, 16, 1}, {8, 31, 16, 1}, {8, 16, 1, 16}, {23, 16, 1, 16}}},
      {{0.5f, 0.25f, 1, 1}, {{4, 4, 8, 1}, {4, 19, 8, 1}, {4, 4, 1, 16}, {11, 4, 1, 16}}},
  };
  for (const auto& c : cases) {
    Scene s;
    s.items.emplace_back(Item::StrokeRect{c.cells, kWhite});
    Frame f;
    f.run(s);
    f.expect_sound();
    EXPECT_EQ(f.quads(), c.want) << c.cells.x;
  }
}

// Tessellating only the part of a frame that a redraw covers: a strip of
// pixels is swept across each kind of item, and at every position the item
// is either left out whole or given the very vertices of the whole frame;
// wherever the strip meets those vertices (inside the item's clip), it is
// kept.
gfx::scene::Path triangle(float x, float y, float size) {
  gfx::scene::Path p;
  p.move_to(x, y);
  p.line_to(x + size, y + size / 2);
  p.line_to(x, y + size);
  p.close();
  return p;
}

struct AreaCase {
  const char* name;
  std::function<void(Scene&)> build;
  Rect clip{0, 0, 1000, 1000};  // cells: where the item can draw at all
};

TEST(TessellateTest, PartialFrameKeepsAnItemWholeWhereverItsQuadsMeetTheArea) {
  const Color c = Color::rgba(0.9f, 0.5f, 0.1f, 0.8f);
  const AreaCase cases[] = {
      {"square fill",
       [&](Scene& s) {
         s.fill_rect({20, 10, 6, 3}, c);
       }},
      {"rounded fill",
       [&](Scene& s) {
         s.fill_rounded_rect({20, 10, 6, 3}, c, 1);
       }},
      {"square outline",
       [&](Scene& s) {
         s.stroke_rect({20, 10, 6, 3}, c);
       }},
      {"rounded outline",
       [&](Scene& s) {
         s.stroke_rounded_rect({20, 10, 6, 3}, c, 1);
       }},
      {"sharp shadow",
       [&](Scene& s) {
         s.shadow({20, 10, 6, 3}, c, 0, 0, 0.5f, 0.5f);
       }},
      {"blurred shadow",
       [&](Scene& s) {
         s.shadow({20, 10, 6, 3}, c, 1, 2, 1, 0.5f);
       }},
      {"cell text",
       [&](Scene& s) {
         Item::Text t;
         t.text = "abcW";
         t.pos = {20, 10};
         t.color = c;
         t.size = 2;
         s.items.emplace_back(std::move(t));
       }},
      {"stroked path",
       [&](Scene& s) { s.fill_stroke_path(triangle(20, 10, 4), c, gfx::scene::Stroke::solid(c, 0.6f)); }},
      {"turned rectangle",
       [&](Scene& s) {
         const float a = 0.5f;
         s.push_transform({std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 22, 9});
         s.fill_rect({0, 0, 6, 3}, c);
         s.pop_transform();
       }},
      {"under a clip path",
       [&](Scene& s) {
         s.push_clip_path(triangle(18, 8, 8));
         s.fill_rounded_rect({20, 10, 6, 3}, c, 1);
         s.pop_clip();
       }},
      {"under a clip rectangle",
       [&](Scene& s) {
         s.push_clip({21, 10.5f, 3, 2});
         s.stroke_rounded_rect({20, 10, 6, 3}, c, 1);
         s.pop_clip();
       },
       {21, 10.5f, 3, 2}},
  };
  Frame whole, part;
  // The smallest zoom step leaves a quarter cell of half a pixel: the
  // margin in pixels has to hold what reaches beyond the boxes.
  for (const uint32_t zoom : {1u, 4u, 8u})
    for (const AreaCase& k : cases) {
      SCOPED_TRACE(std::string(k.name) + " at zoom step " + std::to_string(zoom));
      whole.zoom = part.zoom = zoom;
      const float sx = 2.0f * static_cast<float>(zoom), sy = 4.0f * static_cast<float>(zoom);
      Scene s;
      k.build(s);
      whole.run(s);
      ASSERT_FALSE(whole.vertices.empty());
      // Where the item's quads lie, within its clip.
      float x0 = 640, y0 = 480, x1 = 0, y1 = 0;
      for (const tess::Vertex& v : whole.vertices) {
        x0 = std::min(x0, v.pos.x), x1 = std::max(x1, v.pos.x);
        y0 = std::min(y0, v.pos.y), y1 = std::max(y1, v.pos.y);
      }
      x0 = std::max(x0, k.clip.x * sx), x1 = std::min(x1, (k.clip.x + k.clip.w) * sx);
      y0 = std::max(y0, k.clip.y * sy), y1 = std::min(y1, (k.clip.y + k.clip.h) * sy);
      const gfx::scene::resolve::CullIndex index = gfx::scene::resolve::CullIndex::build(s.items);
      for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "with the cull index" : "item by item");
        int kept = 0, left_out = 0;
        // One-pixel columns, then one-pixel rows, from 80 pixels before the
        // quads to 80 after.
        for (const bool columns : {true, false}) {
          const float lo = columns ? x0 : y0, hi = columns ? x1 : y1;
          for (float p = std::floor(lo) - 80; p <= std::ceil(hi) + 80; ++p) {
            SCOPED_TRACE((columns ? "column " : "row ") + std::to_string(p));
            const Rect strip = columns ? Rect{p, 0, 1, 480} : Rect{0, p, 640, 1};
            part.run(s, {strip, indexed ? &index : nullptr});
            const bool meets = p < hi && p + 1 > lo;
            if (part.vertices.empty() && !meets) {
              ++left_out;
              continue;
            }
            ASSERT_TRUE(part.same_lists(whole))
                << (meets ? "the strip meets the quads" : "partly tessellated");
            ++kept;
          }
        }
        EXPECT_GT(kept, 0);
        EXPECT_GT(left_out, 0) << "nothing was ever left out";
      }
    }
}

// Several items: those beyond the area are left out, the others keep their
// order and vertices, and the batches still tile the index list.
TEST(TessellateTest, PartialFrameKeepsTheOrderOfTheItemsItKeeps) {
  Scene s;
  const Color c = Color::rgb(0.2f, 0.6f, 0.3f);
  for (int i = 0; i < 15; ++i) s.fill_rect({1, static_cast<float>(i) * 2, 10, 0.5f}, c);
  s.push_clip({0, 0, 40, 10});
  s.stroke_rounded_rect({2, 4, 8, 2}, c, 0.5f);
  s.pop_clip();
  Frame whole, part, alone;
  whole.run(s);
  const auto index = gfx::scene::resolve::CullIndex::build(s.items);
  // Pixel rows 64 to 79 (cell row 4): the rectangle there and the outline.
  part.run(s, {{0, 64, 640, 16}, &index});
  Scene kept;
  kept.fill_rect({1, 4, 10, 0.5f}, c);
  kept.push_clip({0, 0, 40, 10});
  kept.stroke_rounded_rect({2, 4, 8, 2}, c, 0.5f);
  kept.pop_clip();
  alone.run(kept);
  EXPECT_TRUE(part.same_lists(alone));
  ASSERT_EQ(part.state.batches.size(), 2u);
  EXPECT_EQ(part.state.batches[1].first_index + part.state.batches[1].index_count, part.indices.size());
  EXPECT_LT(part.vertices.size(), whole.vertices.size());
}

}  // namespace
