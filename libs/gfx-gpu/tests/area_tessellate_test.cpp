// Tessellating only the part of a frame that a redraw covers: a strip of
// pixels is swept across each kind of item, and at every position the item
// is either left out whole or given the very vertices of the whole frame;
// wherever the strip meets those vertices (inside the item's clip), it is
// kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gfx-gpu/tessellate.hpp"
#include "gfx/font/mono.hpp"

namespace {

namespace tess = gfx::window::gpu::tessellate;
namespace tx = gfx::window::gpu::renderer::texture;
using gfx::Color;
using gfx::Rect;
using gfx::scene::Item;
using gfx::scene::Scene;

constexpr uint32_t kZoom = 4;  // a cell is 8 × 16 pixels, unless a test says otherwise
constexpr float kW = 640, kH = 480;

struct Lists {
  std::vector<tess::Vertex> vertices;
  std::vector<uint32_t> indices;
  tess::TessState state;

  bool operator==(const Lists& o) const {
    return vertices.size() == o.vertices.size() && indices == o.indices &&
           std::memcmp(vertices.data(), o.vertices.data(), vertices.size() * sizeof(tess::Vertex)) == 0;
  }
};

struct Tessellator {
  tx::TextAtlasState atlas;
  gfx::window::gpu::images::ImageLookup images;
  tess::VideoPlacement video;
  uint32_t zoom = kZoom;

  Tessellator() {
    const std::vector<char32_t> cps{U'a', U'b', U'W', U'g'};
    atlas.cells = gfx::font::layout_cells(cps);
    atlas.rows = 1;
    atlas.scale = kZoom;
    atlas.width = 64 * kZoom;
    atlas.height = 16 * kZoom;
  }
  void whole(const Scene& s, Lists& out) {
    tess::tessellate_scene(s.items, kW, kH, zoom, atlas, images, video, out.vertices, out.indices, out.state);
  }
  void part(const Scene& s, const tess::DrawArea& area, Lists& out) {
    tess::tessellate_scene(s.items, kW, kH, zoom, atlas, images, video, out.vertices, out.indices, out.state,
                           area);
  }
};

gfx::scene::Path triangle(float x, float y, float size) {
  gfx::scene::Path p;
  p.move_to(x, y);
  p.line_to(x + size, y + size / 2);
  p.line_to(x, y + size);
  p.close();
  return p;
}

struct Case {
  const char* name;
  std::function<void(Scene&)> build;
  Rect clip{0, 0, 1000, 1000};  // cells: where the item can draw at all
};

TEST(AreaTessellateTest, AnItemIsKeptWholeWhereverItsQuadsMeetTheArea) {
  const Color c = Color::rgba(0.9f, 0.5f, 0.1f, 0.8f);
  const Case cases[] = {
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
         t.text = "abgW";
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
  Tessellator t;
  Lists whole, part;
  // The smallest zoom step leaves a quarter cell of half a pixel: the
  // margin in pixels has to hold what reaches beyond the boxes.
  for (const uint32_t zoom : {1u, 4u, 8u})
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.name) + " at zoom step " + std::to_string(zoom));
      t.zoom = zoom;
      const float sx = 2.0f * static_cast<float>(zoom), sy = 4.0f * static_cast<float>(zoom);
      Scene s;
      k.build(s);
      t.whole(s, whole);
      ASSERT_FALSE(whole.vertices.empty());
      // Where the item's quads lie, within its clip.
      float x0 = kW, y0 = kH, x1 = 0, y1 = 0;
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
            const Rect strip = columns ? Rect{p, 0, 1, kH} : Rect{0, p, kW, 1};
            t.part(s, {strip, indexed ? &index : nullptr}, part);
            const bool meets = p < hi && p + 1 > lo;
            if (part.vertices.empty() && !meets) {
              ++left_out;
              continue;
            }
            ASSERT_TRUE(part == whole) << (meets ? "the strip meets the quads" : "partly tessellated");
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
TEST(AreaTessellateTest, KeepsTheOrderOfTheItemsItKeeps) {
  Scene s;
  const Color c = Color::rgb(0.2f, 0.6f, 0.3f);
  for (int i = 0; i < 15; ++i) s.fill_rect({1, static_cast<float>(i) * 2, 10, 0.5f}, c);
  s.push_clip({0, 0, 40, 10});
  s.stroke_rounded_rect({2, 4, 8, 2}, c, 0.5f);
  s.pop_clip();
  Tessellator t;
  Lists whole, part, alone;
  t.whole(s, whole);
  const auto index = gfx::scene::resolve::CullIndex::build(s.items);
  // Pixel rows 64 to 79 (cell row 4): the rectangle there and the outline.
  t.part(s, {{0, 64, kW, 16}, &index}, part);
  Scene kept;
  kept.fill_rect({1, 4, 10, 0.5f}, c);
  kept.push_clip({0, 0, 40, 10});
  kept.stroke_rounded_rect({2, 4, 8, 2}, c, 0.5f);
  kept.pop_clip();
  t.whole(kept, alone);
  EXPECT_TRUE(part == alone);
  ASSERT_EQ(part.state.batches.size(), 2u);
  EXPECT_EQ(part.state.batches[1].first_index + part.state.batches[1].index_count, part.indices.size());
  EXPECT_LT(part.vertices.size(), whole.vertices.size());
}

}  // namespace
