// The CPU renderer over a memory surface: what it redraws, fills and
// presents for each frame, its damage history, and the direct image path.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gfx-window/cpu_renderer.hpp"
#include "gfx/image/band_render.hpp"
#include "test_support/nan.hpp"

namespace {

namespace cpu = gfx::window::cpu;
namespace fb = gfx::window::cpu::framebuffer;
using gfx::Bitmap;
using gfx::Color;
using gfx::Rect;
using gfx::SharedScene;
using gfx::scene::Scene;

struct Fixture {
  fb::MemorySurface* surface;
  std::unique_ptr<cpu::CpuRenderer> renderer;
  Fixture() {
    auto s = std::make_unique<fb::MemorySurface>();
    surface = s.get();
    renderer = std::make_unique<cpu::CpuRenderer>(std::move(s));
  }
  std::span<uint32_t> pixels() { return surface->buffer().pixels; }
};

SharedScene make_scene(Color background, std::initializer_list<std::pair<Rect, Color>> rects) {
  auto s = std::make_shared<Scene>();
  s->background = background;
  for (const auto& [r, c] : rects) s->fill_rect(r, c);
  return s;
}

TEST(CpuRenderer, TheSameSceneTwicePresentsOnce) {
  Fixture f;
  const auto scene = make_scene(Color::hex(0x112233), {{{1, 1, 2, 1}, Color::hex(0xffffff)}});
  auto first = f.renderer->render(scene, 64, 48, 4);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(*first);
  EXPECT_EQ(f.surface->presents.size(), 1u);
  auto second = f.renderer->render(scene, 64, 48, 4);
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  EXPECT_EQ(f.surface->presents.size(), 1u);
  EXPECT_EQ(f.renderer->frame_counter(), 1u);
}

TEST(CpuRenderer, FirstFrameAndFramesAfterResizeOrShutdownAreDrawnWhole) {
  Fixture f;
  const auto scene = make_scene(Color::hex(0x112233), {{{1, 1, 2, 1}, Color::hex(0xffffff)}});
  const auto want = gfx::image::bands::render_scene_to_pixels(*scene, 64, 48);
  const std::vector<fb::DamageRect> whole{{0, 0, 64, 48}};
  for (int step = 0; step < 3; ++step) {
    if (step == 1) f.renderer->resize(64, 48);
    if (step == 2) f.renderer->shutdown();
    std::fill(f.pixels().begin(), f.pixels().end(), 0xdeadbe);
    ASSERT_TRUE(f.renderer->render(scene, 64, 48, 4)) << step;
    EXPECT_EQ(std::vector<uint32_t>(f.pixels().begin(), f.pixels().end()), want) << step;
    EXPECT_EQ(f.surface->presents.back(), whole) << step;
  }
}

TEST(CpuRenderer, RedrawsFillsAndPresentsOnlyTheDamage) {
  Fixture f;
  const Scene scene = *make_scene(Color::hex(0x000080), {{{0, 0, 100, 100}, Color::hex(0x00ff00)}});
  ASSERT_TRUE(f.renderer->present_frame(scene, 320, 160, 4, {0, 0, 40, 10}));
  EXPECT_EQ(f.surface->buffer().age, 1u);
  std::fill(f.pixels().begin(), f.pixels().end(), 0xdeadbe);
  // (1.2, 0.5, 3, 1) cells at zoom 4: columns floor 9.6 = 9 to ceil 33.6 =
  // 34 and rows 8 to 24, end-exclusive.
  ASSERT_TRUE(f.renderer->present_frame(scene, 320, 160, 4, {1.2f, 0.5f, 3.0f, 1.0f}));
  EXPECT_EQ(f.surface->presents.back(), (std::vector<fb::DamageRect>{{9, 8, 25, 16}}));
  for (uint32_t y = 0; y < 160; ++y)
    for (uint32_t x = 0; x < 320; ++x) {
      const bool inside = x >= 9 && x < 34 && y >= 8 && y < 24;
      // Inside: the background fill, then the green rectangle over every
      // cleared pixel, the edge column 9 (centre 9.5 < 9.6) included.
      const uint32_t want = inside ? 0x00ff00 : 0xdeadbe;
      ASSERT_EQ(f.pixels()[size_t{y} * 320 + x], want) << x << "," << y;
    }
}

// A list of rows as a table lowers it; `changed` rewrites one row's text,
// `extra` appends rows.
SharedScene table(int changed, int extra = 0) {
  auto s = std::make_shared<Scene>();
  s->background = Color::hex(0x15181c);
  for (int row = 0; row < 12 + extra; ++row) {
    const float y = 0.5f + static_cast<float>(row) * 1.2f;
    s->fill_rounded_rect({0.5f, y, 38, 1.1f}, Color::hex(0x20242a), 0.25f);
    gfx::scene::Item::Text t;
    t.text = "service " + std::to_string(row) + (row == changed ? " restarting" : " running");
    t.pos = {1, y};
    t.color = Color::hex(0xd0d4da);
    s->items.emplace_back(std::move(t));
  }
  return s;
}

// Frames drawn by damage alone end up with the same pixels as a full
// redraw of the same scene.
TEST(CpuRenderer, IncrementalFramesMatchAFullRedraw) {
  // Zoom 7 puts damage edges where cell coordinates miss pixel edges by a
  // rounding step.
  for (const uint32_t zoom : {4u, 7u}) {
    Fixture f;
    const uint32_t w = 80 * zoom, h = 60 * zoom;
    const SharedScene frames[] = {table(-1), table(3), table(7), table(-1, 2), table(-1)};
    for (size_t i = 0; i < std::size(frames); ++i) {
      auto ok = f.renderer->render(frames[i], w, h, zoom);
      ASSERT_TRUE(ok && *ok) << i;
      if (i > 0) {
        const auto& presented = f.surface->presents.back();
        ASSERT_EQ(presented.size(), 1u);
        EXPECT_LT(presented[0].h, h) << i << ": changed rows redraw part of the frame";
      }
      std::vector<uint32_t> full(size_t{w} * h, frames[i]->background.to_xrgb());
      gfx::image::bands::render_scene_at_zoom(*frames[i], full, w, h, zoom);
      EXPECT_EQ(std::vector<uint32_t>(f.pixels().begin(), f.pixels().end()), full)
          << "zoom " << zoom << " frame " << i;
    }
    if (zoom != 4) continue;
    // Row 3 changes at rows 4.1 .. 5.1 of cells: grown by a cell, 3.1 .. 6.1,
    // which is pixel rows 49 .. 98.
    auto again = f.renderer->render(table(3), w, h, 4);
    ASSERT_TRUE(again && *again);
    EXPECT_EQ(f.surface->presents.back()[0].y, 49u);
    EXPECT_EQ(f.surface->presents.back()[0].h, 49u);
  }
}

// The renderer's cull index follows the frames: an item that moved far
// away is still drawn when a later frame damages its new place, through
// frames whose diff names the changed items and frames that change the
// list's length.
TEST(CpuRenderer, ItemsMovedByEarlierFramesAreRedrawnWhereTheyAreNow) {
  const auto frame = [](float moved_y, const char* last_text, bool extra) {
    auto s = std::make_shared<Scene>();
    s->background = Color::hex(0x101418);
    for (int row = 0; row < 80; ++row) {
      const float y = 0.2f + static_cast<float>(row) * 0.7f;
      s->fill_rect({1, row == 5 ? moved_y : y, 10, 0.5f}, Color::hex(0x3388cc));
    }
    gfx::scene::Item::Text t;
    t.text = last_text;
    t.pos = {2, 50};
    t.color = Color::hex(0xd0d4da);
    s->items.emplace_back(std::move(t));
    if (extra) s->fill_rect({30, 1, 2, 2}, Color::hex(0xffffff));
    return SharedScene(s);
  };
  Fixture f;
  const uint32_t w = 320, h = 58 * 16;
  const SharedScene frames[] = {frame(3.7f, "a", false), frame(49.6f, "a", false), frame(49.6f, "b", false),
                                frame(50.1f, "b", true), frame(50.1f, "c", true)};
  for (size_t i = 0; i < std::size(frames); ++i) {
    auto ok = f.renderer->render(frames[i], w, h, 4);
    ASSERT_TRUE(ok && *ok) << i;
    std::vector<uint32_t> full(size_t{w} * h, frames[i]->background.to_xrgb());
    gfx::image::bands::render_scene_at_zoom(*frames[i], full, w, h, 4);
    EXPECT_EQ(std::vector<uint32_t>(f.pixels().begin(), f.pixels().end()), full) << "frame " << i;
  }
}

TEST(CpuRenderer, BackgroundChannelsAreTruncated) {
  Fixture f;
  const auto scene = make_scene(Color::rgba(0.5f, 1.2f, -1.0f, 0.3f), {});
  ASSERT_TRUE(f.renderer->render(scene, 16, 16, 4));
  EXPECT_EQ(f.pixels()[0], 0x7fff00u);
}

TEST(CpuRenderer, AnEmptyDamageInPixelsPresentsTheWholeBuffer) {
  Fixture f;
  const Scene scene = *make_scene(Color::hex(0x101010), {});
  ASSERT_TRUE(f.renderer->present_frame(scene, 32, 32, 4, {0, 0, 4, 2}));
  ASSERT_TRUE(f.renderer->present_frame(scene, 32, 32, 4, {1, 1, 0, 0}));
  EXPECT_EQ(f.surface->presents.back(), (std::vector<fb::DamageRect>{{0, 0, 32, 32}}));
}

// One full-frame image of the frame's size, opaque and RGBA8, is copied
// straight in: it presents the whole frame whatever the damage. Anything
// else is rasterised and presents only the damage.
TEST(CpuRenderer, DirectImagePresent) {
  const uint32_t w = 640, h = 480;
  auto pixels = [](uint32_t pw, uint32_t ph, uint8_t alpha) {
    std::vector<uint8_t> rgba(size_t{pw} * ph * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = static_cast<uint8_t>(i / 4);
      rgba[i + 1] = static_cast<uint8_t>(i / 1024);
      rgba[i + 2] = 0x5a;
      rgba[i + 3] = alpha;
    }
    return rgba;
  };
  const Bitmap opaque = *Bitmap::rgba(w, h, pixels(w, h, 255));
  const Bitmap translucent = *Bitmap::rgba(w, h, pixels(w, h, 254));
  const Bitmap smaller = *Bitmap::rgba(w - 2, h, pixels(w - 2, h, 255));
  const Bitmap video = *Bitmap::nv12(w, h, std::vector<uint8_t>(size_t{w} * h, 100),
                                     std::vector<uint8_t>(size_t{w} * h / 2, 128));
  const Rect full{0, 0, 80, 30};  // 640 × 480 at zoom 4
  struct Case {
    const char* name;
    const Bitmap* bitmap;
    Rect rect;
    bool direct;
  };
  const Case cases[] = {
      {"opaque, exact", &opaque, full, true},
      {"nv12", &video, full, false},
      {"not opaque", &translucent, full, false},
      {"other size", &smaller, full, false},
      {"rectangle off by a fraction", &opaque, {0, 0, 80.01f, 30}, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    Scene scene;
    scene.image(c.rect, *c.bitmap);
    ASSERT_TRUE(f.renderer->present_frame(scene, w, h, 4, full)) << c.name;
    ASSERT_TRUE(f.renderer->present_frame(scene, w, h, 4, {1, 1, 1, 1})) << c.name;
    const std::vector<fb::DamageRect> want =
        c.direct ? std::vector<fb::DamageRect>{{0, 0, w, h}} : std::vector<fb::DamageRect>{{8, 16, 8, 16}};
    EXPECT_EQ(f.surface->presents.back(), want) << c.name;
    if (c.direct) {
      EXPECT_EQ(f.pixels()[0], 0x00005au);
      EXPECT_EQ(f.pixels()[w * h - 1],
                ((w * h - 1) & 0xff) << 16 | (((w * h - 1) / 256) & 0xff) << 8 | 0x5au);
    }
  }
}

TEST(CpuRenderer, FailuresCountTheFrameButKeepTheRest) {
  Fixture f;
  const auto scene = make_scene(Color::hex(0x202020), {});
  ASSERT_TRUE(f.renderer->render(scene, 32, 32, 4));
  const auto bad = f.renderer->render(make_scene(Color::hex(0x202020), {}), 0x80000000u, 32, 4);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().rfind("resize: ", 0), 0u) << bad.error();
  EXPECT_EQ(f.renderer->frame_counter(), 2u);
  EXPECT_EQ(f.renderer->history().size(), 1u);
  // The previous frame is still the first one.
  const auto again = f.renderer->render(scene, 32, 32, 4);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
}

// The drawing clip of a redrawn region holds exactly its pixels at every
// zoom step, although x / s × s is not always x in floats.
TEST(CellsOfPixels, MapBackOntoThePixelEdges) {
  for (uint32_t z = 4; z <= 24; ++z) {
    const float sx = 2.0f * static_cast<float>(z), sy = 4.0f * static_cast<float>(z);
    for (uint64_t p = 0; p < 3000; p += 1) {
      const Rect c = cpu::cells_of_pixels({p, p, p + 1 + p % 7, p + 2}, z);
      const float left = c.x * sx, right = (c.x + c.w) * sx;
      const float top = c.y * sy, bottom = (c.y + c.h) * sy;
      ASSERT_EQ(std::floor(left), static_cast<float>(p)) << z << " " << p;
      ASSERT_EQ(std::ceil(right), static_cast<float>(p + 1 + p % 7)) << z << " " << p;
      ASSERT_EQ(std::floor(top), static_cast<float>(p)) << z << " " << p;
      ASSERT_EQ(std::ceil(bottom), static_cast<float>(p + 2)) << z << " " << p;
      ASSERT_LT(left, static_cast<float>(p) + 0.5f);
      ASSERT_GT(right, static_cast<float>(p + p % 7) + 0.5f);
    }
  }
  EXPECT_EQ(cpu::cells_of_pixels({5, 5, 5, 9}, 4), (Rect{}));
}

TEST(DamageHistoryTest, KeepsTheLastEightFrames) {
  cpu::DamageHistory h;
  for (uint64_t i = 1; i <= 9; ++i) h.push(i, {static_cast<float>(i), 0, 1, 1});
  ASSERT_EQ(h.size(), 8u);
  EXPECT_EQ(h[0].frame, 2u);
  EXPECT_EQ(h[7].frame, 9u);
}

TEST(DamageHistoryTest, RegionForAge) {
  const Rect viewport{0, 0, 100, 50};
  const Rect current{10, 10, 2, 2};
  cpu::DamageHistory h;
  // Nothing recorded: the current damage.
  EXPECT_EQ(h.region_for_age(1, 1, current, viewport), current);
  h.push(1, {0, 0, 1, 1});
  h.push(2, {20, 5, 1, 1});
  h.push(3, {30, 30, 1, 1});
  // Presenting frame 4 into a buffer that holds frame 3: only the current damage.
  EXPECT_EQ(h.region_for_age(4, 1, current, viewport), current);
  // A buffer that holds frame 2 missed frame 3.
  EXPECT_EQ(h.region_for_age(4, 2, current, viewport), (Rect{10, 10, 21, 21}));
  // Frames 2 and 3 missed.
  EXPECT_EQ(h.region_for_age(4, 3, current, viewport), (Rect{10, 5, 21, 26}));
  // Older than the history reaches: the viewport.
  cpu::DamageHistory late;
  late.push(7, {0, 0, 1, 1});
  EXPECT_EQ(late.region_for_age(8, 3, current, viewport), viewport);
  // A NaN bound yields to the other rectangle's.
  EXPECT_EQ(cpu::union_rect({kNaN, 1, 2, 2}, {5, 5, 1, 1}), (Rect{5, 1, 1, 5}));
}

}  // namespace
