// The GPU frame's pure rules: batch scissors, the uniform block per surface
// transform, redraw regions in pixels, glyph and bitmap collection, stage
// timing texts and list trimming.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "gfx-gpu/gpu_renderer.hpp"
#include "gfx-gpu/pipeline.hpp"
#include "test_support/nan.hpp"

namespace gpu = gfx::window::gpu;
using gfx::Rect;
using gfx::Vec2;
using gfx::scene::Item;
using gfx::scene::Scene;

namespace {

// The Vulkan structure has no comparison of its own.
bool operator==(const VkRect2D& a, const VkRect2D& b) {
  return a.offset.x == b.offset.x && a.offset.y == b.offset.y && a.extent.width == b.extent.width &&
         a.extent.height == b.extent.height;
}

// Comparing texts makes a failed case print both rectangles, and gives an empty result a form that
// no rectangle has.
std::string show(const std::optional<VkRect2D>& r) {
  if (!r) return "none";
  return std::to_string(r->offset.x) + "," + std::to_string(r->offset.y) + " " +
         std::to_string(r->extent.width) + "x" + std::to_string(r->extent.height);
}

// The near edges round down and the far edges up, so no partly covered pixel is lost. In the first
// case x runs from 10.5 to 40.5, giving 10 to 41 and a width of 31; y runs from 20.25 to 60.25,
// giving 20 to 61 and a height of 41. An overlap with no area gives no scissor at all.
TEST(BatchScissorTest, WholePixelsInsideTheExtentAndTheFrame) {
  const VkExtent2D extent{800, 600};
  const VkRect2D whole{{0, 0}, extent};
  const VkRect2D part{{100, 100}, {200, 100}};
  const struct {
    Rect clip;
    VkRect2D frame;
    std::optional<VkRect2D> want;
  } cases[] = {
      {{10.5f, 20.25f, 30, 40}, whole, VkRect2D{{10, 20}, {31, 41}}},
      {{-50, -50, 100, 100}, whole, VkRect2D{{0, 0}, {50, 50}}},
      {{750, 550, 100, 100}, whole, VkRect2D{{750, 550}, {50, 50}}},
      {{900, 0, 10, 10}, whole, std::nullopt},  // right of the extent
      {{0, 0, 0, 0}, whole, std::nullopt},
      {{kNaN, kNaN, 10, 10}, whole, std::nullopt},  // NaN corners: 0, and so is the far side
      {{kNaN, 5, kNaN, 10}, whole, std::nullopt},
      {{0, 0, 800, 600}, part, part},
      {{0, 0, 50, 50}, part, std::nullopt},  // outside the frame rectangle
      {{250, 150, 100, 100}, part, VkRect2D{{250, 150}, {50, 50}}},
  };
  for (const auto& c : cases) {
    const std::optional<VkRect2D> got = gpu::batch_scissor(c.clip, extent, c.frame);
    EXPECT_EQ(show(got), show(c.want)) << c.clip.x << "," << c.clip.y << " " << c.clip.w << "x" << c.clip.h;
  }
}

// A window point (x, y) lands at rot_a * x + rot_b * y + rot_t. For 90 degrees the bottom-right
// corner (800, 600) becomes (600, -800) + (0, 800) = (600, 0), inside the 600x800 framebuffer. The
// mirror case expects the same values as identity.
TEST(UniformBlockTest, PerSurfaceTransform) {
  const struct {
    VkSurfaceTransformFlagBitsKHR t;
    VkExtent2D extent;
    Vec2 screen, a, b, tr;
  } cases[] = {
      {VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR, {800, 600}, {800, 600}, {1, 0}, {0, 1}, {0, 0}},
      {VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR, {600, 800}, {600, 800}, {0, -1}, {1, 0}, {0, 800}},
      {VK_SURFACE_TRANSFORM_ROTATE_180_BIT_KHR, {800, 600}, {800, 600}, {-1, 0}, {0, -1}, {800, 600}},
      {VK_SURFACE_TRANSFORM_ROTATE_270_BIT_KHR, {600, 800}, {600, 800}, {0, 1}, {-1, 0}, {600, 0}},
      {VK_SURFACE_TRANSFORM_HORIZONTAL_MIRROR_BIT_KHR, {800, 600}, {800, 600}, {1, 0}, {0, 1}, {0, 0}},
  };
  for (const auto& c : cases) {
    const gpu::tessellate::Ubo u = gpu::uniform_block(c.t, c.extent, 800, 600);
    EXPECT_EQ(u.screen_size, c.screen) << c.t;
    EXPECT_EQ(u.rot_a, c.a) << c.t;
    EXPECT_EQ(u.rot_b, c.b) << c.t;
    EXPECT_EQ(u.rot_t, c.tr) << c.t;
  }
  // Rotated by 90°, the window's top-left pixel lands at framebuffer (0, 800).
  const gpu::tessellate::Ubo u =
      gpu::uniform_block(VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR, {600, 800}, 800, 600);
  // At x = 0 and y = 0 both rotation terms vanish, which leaves the translation.
  const Vec2 p{u.rot_a.x * 0 + u.rot_b.x * 0 + u.rot_t.x, u.rot_a.y * 0 + u.rot_b.y * 0 + u.rot_t.y};
  EXPECT_EQ(p, (Vec2{0, 800}));
}

// A cell is 8x16 pixels here. The second case runs from 4 to 12 across and from 4 to 20 down, so
// it keeps its 8x16 size. The result is never empty: a region past the end is pulled back to the
// last pixel (191, 127), and one of no size or with NaN corners still covers one pixel.
TEST(RegionPixelsTest, OutwardToWholePixelsWithinTheExtent) {
  const VkExtent2D extent{192, 128};  // 24 × 8 cells at zoom step 4
  const struct {
    Rect cells;
    VkRect2D want;
  } cases[] = {
      {{1, 1, 2, 1}, {{8, 16}, {16, 16}}},    {{0.5f, 0.25f, 1, 1}, {{4, 4}, {8, 16}}},
      {{-3, -1, 5, 3}, {{0, 0}, {16, 32}}},   {{20, 6, 10, 10}, {{160, 96}, {32, 32}}},
      {{kNaN, kNaN, 1, 1}, {{0, 0}, {1, 1}}}, {{30, 9, 1, 1}, {{191, 127}, {1, 1}}},
      {{2, 2, 0, 0}, {{16, 32}, {1, 1}}},
  };
  for (const auto& c : cases) EXPECT_TRUE(gpu::region_pixels(c.cells, 4, extent) == c.want) << c.cells.x;
}

TEST(CollectGlyphsTest, DistinctInFirstOrderWithoutSpaces) {
  Scene s;
  const auto text = [&](std::string t, uint16_t font, float size = 1, bool bold = false) {
    Item::Text item;
    item.text = t;
    item.font = font;
    item.size = size;
    item.bold = bold;
    s.items.emplace_back(std::move(item));
  };
  text("b a b", 0);
  s.items.emplace_back(Item::FillRect{{0, 0, 1, 1}, {}});
  text("éa", 0);
  text("x x", 3, 0.5f);       // size key 8 below 0.999
  text("x", 3, 1.25f, true);  // round(10)
  text("x", 3, 100.0f);       // limited to 64
  text("x", 3, 0.9f);         // the same key as the first
  gpu::GlyphsNeeded g;
  gpu::collect_glyphs(s.items, g);
  EXPECT_EQ(g.codepoints, (std::vector<char32_t>{U'b', U'a', U'é'}));
  const std::vector<gfx::font::GlyphKey> want = {
      {'x', 0, 0, 3, 8, 0},
      {'x', 1, 0, 3, 10, 0},
      {'x', 0, 0, 3, 64, 0},
  };
  EXPECT_EQ(g.keys, want);
}

TEST(SceneBitmapsTest, DistinctByIdInFirstOrder) {
  const gfx::Bitmap a = *gfx::Bitmap::rgba(1, 1, std::vector<uint8_t>(4, 255));
  const gfx::Bitmap b = *gfx::Bitmap::rgba(2, 1, std::vector<uint8_t>(8, 255));
  Scene s;
  // The items hold copies, which keep the id of their bitmap, so four images come down to two with
  // b first.
  for (const gfx::Bitmap& bm : {b, a, b, a}) s.items.emplace_back(Item::Image{{0, 0, 1, 1}, bm});
  const std::vector<gfx::Bitmap> got = gpu::scene_bitmaps(s);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id(), b.id());
  EXPECT_EQ(got[1].id(), a.id());
}

// A record holds a name, whole seconds and nanoseconds: 2 s and 250,000,000 ns make 2250.0 ms. The
// last value, 49,999 ns, lies just under 0.05 ms and so rounds down to 0.0.
TEST(FrameRecordsTest, MillisecondsWithOneDecimal) {
  const gpu::StageRecord records[] = {{"acquire", 0, 1'500'000},
                                      {"atlas+images", 2, 250'000'000},
                                      {"record", 0, 0},
                                      {"submit+present", 0, 49'999}};
  EXPECT_EQ(gpu::collect_frame_records(records),
            (std::vector<std::string>{"acquire 1.5ms", "atlas+images 2250.0ms", "record 0.0ms",
                                      "submit+present 0.0ms"}));
}

// A list shrinks when its capacity is more than four times the peak, to the peak's next power of
// two or to the length if that is larger. With capacity 1024 and peak 100 that is 128, but 300
// when 300 elements are in use.
TEST(TrimListTest, ShrinksOnlyWhatIsFourTimesTooLarge) {
  const struct {
    size_t capacity, length, peak, want;
  } cases[] = {
      {1024, 10, 100, 128},                  // 1024 > 400: down to the power of two of 100
      {400, 10, 100, 400},                   // exactly four times: kept
      {401, 10, 100, 128},   {64, 0, 0, 1},  // peak 0 counts as 1
      {1024, 300, 100, 300},                 // never below the length
      {16, 16, 100, 16},
  };
  for (const auto& c : cases) {
    std::vector<int> v;
    v.reserve(c.capacity);
    v.resize(c.length, 7);
    const size_t before = v.capacity();
    gpu::trim_list(v, c.peak);
    EXPECT_EQ(v.capacity(), c.want == before ? before : c.want) << c.capacity << " " << c.peak;
    // Shrinking moves the elements to new storage, so their number and values are checked as well.
    EXPECT_EQ(v, std::vector<int>(c.length, 7));
  }
}

}  // namespace
