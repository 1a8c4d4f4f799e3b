// Banded rasterisation: whole scenes against expected pixels, one band
// against many byte for byte, and the offscreen entry points.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "composite_support.hpp"
#include "gfx/image/band_render.hpp"
#include "gfx/image/composite.hpp"
#include "gfx/scene/path.hpp"
#include "test_support/nan.hpp"

namespace {

namespace bands = gfx::image::bands;
namespace draw = gfx::image::draw;
using composite_test::Canvas;
using gfx::Bitmap;
using gfx::Color;
using gfx::Rect;
using gfx::Transform;
using gfx::scene::Scene;

void fill(Canvas& c, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t px) {
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x) c.px[size_t{y} * c.width + x] = px;
}

// Where two canvases differ first, for a readable failure.
::testing::AssertionResult same_pixels(const Canvas& got, const Canvas& want) {
  for (uint32_t y = 0; y < want.height; ++y)
    for (uint32_t x = 0; x < want.width; ++x)
      if (got.at(x, y) != want.at(x, y))
        return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << "): got "
                                             << std::hex << got.at(x, y) << ", want " << want.at(x, y);
  return ::testing::AssertionSuccess();
}

TEST(RenderBands, ClipTransformAndOpacityGiveTheExpectedPixels) {
  // Zoom 4: a cell is 8 × 16 pixels. 10 × 4 cells.
  Scene s;
  s.fill_rect({1, 0, 2, 1}, Color::hex(0xff0000));     // pixels x 8..24, y 0..16
  s.push_clip({0, 1, 10, 1});                          // rows 16..32 only
  s.fill_rect({0, 0.5f, 1, 3}, Color::hex(0x00ff00));  // clipped to y 16..32
  s.pop_clip();
  s.push_transform(Transform::translate(5, 2));
  s.fill_rect({0, 0, 1, 1}, Color::hex(0x0000ff));  // x 40..48, y 32..48
  s.pop_transform();
  s.push_opacity(0.5f);
  s.fill_rect({7, 0, 2, 1}, Color::rgb(1, 1, 1));  // 0.5 × 255 truncated: 127 on black
  s.pop_opacity();
  s.stroke_rect({6, 2, 3, 2}, Color::hex(0xffff00));  // one-pixel outline inside x 48..72, y 32..64
  s.pop_clip();                                       // surplus pops are ignored
  Canvas got(80, 64);
  bands::render_bands(s, got.px, 80, 64, 4, {0, 0, 10, 4});

  Canvas want(80, 64);
  fill(want, 8, 0, 24, 16, 0xff0000);
  fill(want, 0, 16, 8, 32, 0x00ff00);
  fill(want, 40, 32, 48, 48, 0x0000ff);
  fill(want, 56, 0, 72, 16, 0x7f7f7f);
  fill(want, 48, 32, 72, 33, 0xffff00);
  fill(want, 48, 63, 72, 64, 0xffff00);
  fill(want, 48, 32, 49, 64, 0xffff00);
  fill(want, 71, 32, 72, 64, 0xffff00);
  EXPECT_TRUE(same_pixels(got, want));
}

TEST(RenderBands, DrawsOnlyInsideTheRegion) {
  Scene s;
  s.fill_rect({0, 0, 10, 4}, Color::hex(0x336699));
  Canvas got(80, 64);
  bands::render_bands(s, got.px, 80, 64, 4, {2, 1, 3, 2});
  Canvas want(80, 64);
  fill(want, 16, 16, 40, 48, 0x336699);
  EXPECT_TRUE(same_pixels(got, want));
}

// Radii scale by the row height, outline widths by the zoom factor: the band
// draws what the compositing operation draws with the scaled values.
TEST(RenderBands, ScalesRadiiAndLineWidths) {
  const Color c = Color::rgba(0.9f, 0.4f, 0.1f, 0.8f);
  struct Case {
    const char* name;
    uint32_t zoom;
    void (*build)(Scene&, const Color&);
    void (*reference)(bands::BandTarget&, const Color&);
  };
  const Case cases[] = {
      {"rounded fill, radius 0.5 at zoom 4 is 8 pixels", 4,
       [](Scene& s, const Color& c) {
         s.fill_rounded_rect({1, 1, 4, 2}, c, 0.5f);
       },
       [](bands::BandTarget& t, const Color& c) {
         draw::fill_rounded_rect(t, {8, 16, 32, 32}, 8, {0, 0, 80, 64}, c, nullptr);
       }},
      {"plain outline at radius 0", 4,
       [](Scene& s, const Color& c) {
         s.stroke_rect({1, 1, 4, 2}, c);
       },
       [](bands::BandTarget& t, const Color& c) {
         draw::stroke_rect(t, {8, 16, 32, 32}, {0, 0, 80, 64}, c, nullptr);
       }},
      {"rounded outline 1.4 pixels wide at zoom 4", 4,
       [](Scene& s, const Color& c) {
         s.stroke_rounded_rect({1, 1, 4, 2}, c, 0.25f);
       },
       [](bands::BandTarget& t, const Color& c) {
         draw::stroke_rounded_rect(t, {8, 16, 32, 32}, 4, 1.4f, {0, 0, 80, 64}, c, nullptr);
       }},
      {"rounded outline 2.1 pixels wide at zoom 6", 6,
       [](Scene& s, const Color& c) {
         s.stroke_rounded_rect({1, 0.5f, 4, 1}, c, 0.25f);
       },
       [](bands::BandTarget& t, const Color& c) {
         draw::stroke_rounded_rect(t, {12, 12, 48, 24}, 6, 1.4f * 1.5f, {0, 0, 120, 96}, c, nullptr);
       }},
      {"shadow: blur × 7 × zoom factor, offset in cells", 4,
       [](Scene& s, const Color& c) {
         s.shadow({2, 1, 4, 2}, c, 0.25f, 0.5f, 0.5f, 0.25f);
       },
       [](bands::BandTarget& t, const Color& c) {
         draw::draw_shadow(t, {16, 16, 32, 32}, 4, 3.5f, 4, 4, {0, 0, 80, 64}, c, nullptr);
       }},
  };
  for (const Case& k : cases) {
    const uint32_t w = 20 * k.zoom, h = 16 * k.zoom;
    Scene s;
    k.build(s, c);
    Canvas got(w, h, 0x202020), want(w, h, 0x202020);
    bands::render_bands(s, got.px, w, h, k.zoom, {0, 0, 10, 4});
    auto t = want.target();
    k.reference(t, c);
    EXPECT_TRUE(same_pixels(got, want)) << k.name;
    EXPECT_NE(got.px, Canvas(w, h, 0x202020).px) << k.name << ": drew nothing";
  }
}

// Everything the sink handles, over a window-sized buffer: banding on
// several workers must not change a byte.
Scene busy_scene() {
  Scene s;
  s.background = Color::hex(0x101418);
  std::vector<uint8_t> rgba(16 * 8 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 37 + (i % 4 == 3 ? 255 : 0));
  auto bitmap = Bitmap::rgba(16, 8, std::move(rgba));
  for (int row = 0; row < 60; ++row) {
    const float y = static_cast<float>(row) * 1.1f + 0.3f;
    s.fill_rounded_rect({1.5f, y, 200, 1}, Color::rgba(0.2f, 0.3f + 0.01f * row, 0.4f, 0.9f), 0.3f);
    s.stroke_rounded_rect({2, y, 60, 0.9f}, Color::hex(0x88aaff), 0.25f);
    s.shadow({70, y, 20, 0.8f}, Color::rgba(0, 0, 0, 0.5f), 0.2f, 0.5f, 0.2f, 0.3f);
    s.stroke_rect({100, y, 10, 1}, Color::hex(0xff8800));
    // Text of every size class, some lines across band boundaries.
    gfx::scene::Item::Text text;
    text.text = "row " + std::to_string(row) + " \xe2\x94\x82 status: running \xe6\x97\xa5\xe6\x9c\xac";
    text.pos = {112.3f, y - 0.35f};
    text.color = Color::rgba(0.9f, 0.9f, 0.8f, row % 4 ? 1.0f : 0.7f);
    text.size = row % 3 == 0 ? 1.0f : (row % 3 == 1 ? 0.5f : 1.5f);
    text.underline = row % 5 == 0;
    text.bold = row % 7 == 0;
    s.items.emplace_back(std::move(text));
  }
  s.push_clip_path(gfx::scene::Path::rounded_rect({120, 5, 80, 50}, 6, 3));
  s.push_opacity(0.7f);
  gfx::scene::Path star;
  star.move_to(160, 8).line_to(190, 50).line_to(125, 22).line_to(195, 22).line_to(130, 50).close();
  s.fill_path_even_odd(star, Color::hex(0x44ff88));
  s.stroke_path(star, 0.4f, Color::hex(0xffffff));
  if (bitmap) s.image({150, 30, 30, 20}, *bitmap);
  s.pop_opacity();
  s.pop_clip();
  s.push_transform({0.8f, 0.6f, -0.6f, 0.8f, 60, 20});
  s.fill_rect({0, 0, 30, 8}, Color::rgba(1, 0.2f, 0.2f, 0.6f));
  s.shadow({0, 10, 20, 5}, Color::rgba(0.1f, 0.1f, 0.9f, 0.7f), 0, 2, 0, 0);
  s.pop_transform();
  return s;
}

TEST(RenderBands, OneBandAndManyBandsAgreeByteForByte) {
  const Scene s = busy_scene();
  const uint32_t w = 1920, h = 1080;
  struct Region {
    const char* name;
    Rect r;
  };
  const Region regions[] = {{"whole", {0, 0, 240, 67.5f}}, {"part", {3.3f, 7.7f, 180.2f, 51.1f}}};
  bands::BandPool one(1);
  for (const Region& region : regions) {
    Canvas base(w, h, 0x101418);
    bands::render_bands(s, base.px, w, h, 4, region.r, one);
    ASSERT_NE(base.px, Canvas(w, h, 0x101418).px);
    for (unsigned threads : {2u, 3u, 8u, 16u}) {
      bands::BandPool pool(threads);
      const auto layout = bands::band_layout(w, h, 4, region.r, threads);
      ASSERT_GT(layout.count, 1u) << region.name;
      Canvas got(w, h, 0x101418);
      bands::render_bands(s, got.px, w, h, 4, region.r, pool);
      EXPECT_TRUE(same_pixels(got, base)) << region.name << " on " << threads << " threads";
    }
  }
}

// Bands skip the paths whose box misses them: sharp zigzags, whose miter
// spikes reach far beyond their points, and curves across many band edges
// still come out as one band draws them.
TEST(RenderBands, PathsCulledByTheirBoxAgreeAcrossBands) {
  Scene s;
  s.background = Color::hex(0x101418);
  for (int k = 0; k < 12; ++k) {
    const float y = 3.0f + static_cast<float>(k) * 5.3f;
    gfx::scene::Path zig;
    zig.move_to(4, y);
    for (int i = 1; i < 24; ++i) zig.line_to(4 + static_cast<float>(i) * 0.4f, y + (i % 2 ? 1.5f : 0.0f));
    s.stroke_path(std::move(zig), 0.5f + 0.1f * static_cast<float>(k % 4), Color::rgba(1, 0.8f, 0.2f, 0.8f));
    s.fill_path(gfx::scene::Path::ellipse(90 + static_cast<float>(k) * 9, y, 4, 2.2f),
                Color::rgba(0.3f, 0.6f, 1, 0.6f));
  }
  const uint32_t w = 1920, h = 1080;
  const Rect region{0, 0, 240, 67.5f};
  bands::BandPool one(1), many(16);
  Canvas base(w, h, 0x101418), got(w, h, 0x101418);
  bands::render_bands(s, base.px, w, h, 4, region, one);
  ASSERT_NE(base.px, Canvas(w, h, 0x101418).px);
  bands::render_bands(s, got.px, w, h, 4, region, many);
  EXPECT_TRUE(same_pixels(got, base));
}

// A small region redrawn over a full frame gives the full frame's pixels:
// what the walk culls by its box before drawing must never reach into the
// region. Tiles of whole pixels cover the frame; the scene adds what reaches
// farthest beyond its own geometry (wide shadow blurs, shadows under a
// scaling transform whose offset and blur stay unscaled, large and styled
// text, rounded outlines) to the busy scene.
TEST(RenderBands, ASmallRegionRedrawsTheFullFramesPixels) {
  Scene s = busy_scene();
  s.shadow({20, 62, 12, 2}, Color::rgba(0, 0, 0, 0.8f), 0.5f, 3, 1.5f, 0.7f);
  s.shadow({140, 60, 6, 1}, Color::rgba(0.9f, 0.2f, 0, 0.9f), 0, 0.05f, -0.3f, 0);
  s.push_transform({2, 0, 0, 1.5f, -40, -10});
  s.shadow({60, 45, 5, 2}, Color::rgba(0.2f, 0.9f, 0.3f, 0.7f), 0.4f, 1.2f, 2, -1);
  s.stroke_rounded_rect({70, 44, 6, 2}, Color::hex(0xffffff), 0.5f);
  s.pop_transform();
  for (int k = 0; k < 4; ++k) {
    gfx::scene::Item::Text text;
    text.text = "Wide \xe6\x97\xa5 text";
    text.pos = {30.6f + 41 * static_cast<float>(k), 63.4f - 0.3f * static_cast<float>(k)};
    text.color = Color::rgba(1, 0.9f, 0.5f, 0.9f);
    text.size = 0.75f + 0.8f * static_cast<float>(k);
    text.italic = k % 2;
    text.bold = k > 1;
    text.underline = k != 2;
    s.items.emplace_back(std::move(text));
  }
  // Runs of the cull index: a rotated group, and a run with an item that
  // cannot be bounded.
  s.push_transform({0.6f, -0.8f, 0.8f, 0.6f, 150, 40});
  for (int k = 0; k < 40; ++k)
    s.fill_rect({static_cast<float>(k) * 0.7f, static_cast<float>(k % 7), 0.5f, 0.5f}, Color::hex(0x33ccaa));
  s.pop_transform();
  s.fill_rect({10, 20, 4, 2}, Color::hex(0xcc3355));
  s.fill_rect({kNaN, 1, 2, 2}, Color::hex(0xffffff));
  s.fill_rect({200, 60, 4, 2}, Color::hex(0x3355cc));
  const uint32_t w = 1920, h = 1080, bg = 0x101418;
  Canvas full(w, h, bg);
  bands::render_scene_at_zoom(s, full.px, w, h, 4);
  const auto index = gfx::scene::resolve::CullIndex::build(s.items);
  // Tiles of 5 × 3 cells (40 × 48 pixels) at odd offsets, drawn walking
  // every item and stepping over the index's runs.
  for (const auto* with : {static_cast<const gfx::scene::resolve::CullIndex*>(nullptr), &index}) {
    Canvas got = full;
    int differing = 0;
    for (uint32_t y0 = 8; y0 + 48 <= h; y0 += 48) {
      for (uint32_t x0 = 4; x0 + 40 <= w; x0 += 40) {
        fill(got, x0, y0, x0 + 40, y0 + 48, bg);
        bands::render_bands(s, got.px, w, h, 4,
                            {static_cast<float>(x0) / 8, static_cast<float>(y0) / 16, 5, 3},
                            bands::BandPool::shared(), with);
        for (uint32_t y = y0; y < y0 + 48; ++y)
          for (uint32_t x = x0; x < x0 + 40; ++x)
            if (got.at(x, y) != full.at(x, y) && differing++ == 0)
              ADD_FAILURE() << "tile at (" << x0 << ", " << y0 << ") differs first at (" << x << ", " << y
                            << ")" << (with ? " with the index" : "");
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(RenderBands, AShortBufferOrEmptyRegionIsSafe) {
  Scene s;
  s.fill_rect({0, 0, 100, 100}, Color::hex(0xffffff));
  // The span holds 3 of the 4 rows claimed.
  std::vector<uint32_t> px(8 * 3, 0);
  bands::render_bands(s, px, 8, 4, 4, {0, 0, 1, 1});
  EXPECT_EQ(px, std::vector<uint32_t>(24, 0xffffff));
  std::vector<uint32_t> untouched(64, 7);
  for (const Rect r : {Rect{0, 0, 1, 0}, Rect{0, kNaN, 1, 1}, Rect{0, 0, kNaN, 1}, Rect{0, 0, -1, 1}})
    bands::render_bands(s, untouched, 8, 8, 4, r);
  EXPECT_EQ(untouched, std::vector<uint32_t>(64, 7));
}

TEST(Offscreen, EntryPoints) {
  Scene s;
  s.background = Color::rgba(1, 0.5f, 0, 1);
  // The background alone: red 255, green 127 (0.5 × 255 truncated), blue 0.
  EXPECT_EQ(bands::render_scene_to_pixels(s, 3, 2), std::vector<uint32_t>(6, 0xff7f00));

  s.fill_rect({0, 0, 1, 1}, Color::hex(0x0000ff));
  // 7 × 16 pixels is 0.875 × 1 cells: still drawn.
  std::vector<uint32_t> narrow(7 * 16, 0);
  bands::render_scene(s, narrow, 7, 16);
  EXPECT_EQ(narrow, std::vector<uint32_t>(7 * 16, 0x0000ff));
  std::vector<uint32_t> none(16, 0);
  bands::render_scene(s, none, 16, 0);
  EXPECT_EQ(none, std::vector<uint32_t>(16, 0));

  const auto px = bands::render_scene_to_pixels(s, 16, 16);
  ASSERT_EQ(px.size(), 256u);
  EXPECT_EQ(px[0], 0x0000ffu);
  EXPECT_EQ(px[8], 0xff7f00u);

  // Zoom 8: the cell is 16 × 32 pixels.
  std::vector<uint32_t> zoomed(32 * 32, 0);
  bands::render_scene_at_zoom(s, zoomed, 32, 32, 8);
  EXPECT_EQ(zoomed[31 * 32 + 15], 0x0000ffu);
  EXPECT_EQ(zoomed[31 * 32 + 16], 0u);

  // A region left of the viewport draws nothing; one across its edge is cut.
  std::vector<uint32_t> region(16 * 16, 0);
  bands::render_scene_region(s, region, 16, 16, 4, {-5, 0, 3, 1});
  EXPECT_EQ(region, std::vector<uint32_t>(256, 0));
  bands::render_scene_region(s, region, 16, 16, 4, {-5, 0, 5.5f, 0.5f});
  EXPECT_EQ(region[0], 0x0000ffu);
  EXPECT_EQ(region[3], 0x0000ffu);
  EXPECT_EQ(region[4], 0u);
  EXPECT_EQ(region[8 * 16], 0u);
}

}  // namespace
