// Clip masks from clip paths and the span targets that draw through them.

#include <gtest/gtest.h>

#include <memory>

#include "composite_support.hpp"
#include "gfx/raster/mask.hpp"

namespace {

using gfx::Rect;
using gfx::raster::Contours;
using gfx::raster::Span;

std::shared_ptr<const Contours> circle(float cx, float cy, float r) {
  return std::make_shared<const Contours>(gfx::scene::Path::circle(cx, cy, r).flatten({}, 0.01f));
}

TEST(ClipMaskTest, ZeroHeightClipHasNoRows) {
  auto t = gfx::raster::path_spans(*circle(5, 5, 3), {0, 3, 10, 0});
  EXPECT_TRUE(t.rows.empty());
  EXPECT_FALSE(t.contains(5, 3));
}

TEST(ClipMaskTest, CircleHasOneSpanPerRowAndThinChordsWiden) {
  auto c = circle(20, 20, 10);
  auto t = gfx::raster::path_spans(*c, {0, 0, 40, 40});
  EXPECT_EQ(t.first_row, 0);
  ASSERT_EQ(t.rows.size(), 40u);
  for (const auto& row : t.rows) EXPECT_LE(row.size(), 1u);
  EXPECT_TRUE(t.rows[9].empty());
  // A chord of a circle of radius 10 touching y = 10.5 from below at one
  // point is narrow; it still admits one pixel.
  auto thin = gfx::raster::path_spans(*circle(20.3f, 20.499f, 10), {0, 0, 40, 40});
  // The circle's top is at 10.499, so at the row centre 10.5 the chord is only about 20.16..20.44
  // and holds no pixel centre. It is widened to the whole pixel 20..21.
  ASSERT_EQ(thin.rows[10].size(), 1u);
  EXPECT_EQ(thin.rows[10][0].x1 - thin.rows[10][0].x0, 1.0f);
  EXPECT_EQ(thin.rows[10][0].x0, 20.0f);
}

TEST(ClipMaskTest, PathsIntersectAndScale) {
  std::vector<std::shared_ptr<const Contours>> paths{circle(5, 5, 4), circle(9, 5, 4)};
  auto t = gfx::raster::clip_mask_spans(paths, 2, 4, {0, 0, 40, 40});
  auto a = gfx::raster::path_spans(gfx::raster::scale_contours(*paths[0], 2, 4), {0, 0, 40, 40});
  ASSERT_EQ(t.rows.size(), 40u);
  // Row 20 (cell y 5.125): x ∈ [2·(9−4), 2·(5+4)] roughly = [10, 18].
  ASSERT_EQ(t.rows[20].size(), 1u);
  // Scaled by 2 across, the circles cover x = 2..18 and 10..26, and their overlap is 10..18. The
  // first circle alone is about 16 wide here, which the last check uses to show that the second
  // path really cuts it.
  EXPECT_NEAR(t.rows[20][0].x0, 10, 0.1);
  EXPECT_NEAR(t.rows[20][0].x1, 18, 0.1);
  EXPECT_GT(a.rows[20][0].x1 - a.rows[20][0].x0, 15);
}

TEST(ClipMaskTest, PointTest) {
  // The table's only row is 3, so y must lie in 3 up to but not including 4. The span is half-open
  // too: 10 would be inside, 20 is outside.
  gfx::raster::SpanTable t{3, {{{10, 20}}}};
  for (auto [x, y, in] : std::vector<std::tuple<float, float, bool>>{{10.5f, 3.5f, true},
                                                                     {19.9f, 3, true},
                                                                     {9.9f, 3, false},
                                                                     {20, 3, false},
                                                                     {15, 2.9f, false},
                                                                     {15, 4, false}})
    EXPECT_EQ(t.contains(x, y), in) << x << "," << y;
}

TEST(ClipMaskTest, BlendSpansByPixelCentre) {
  composite_test::Canvas c(30, 1, 0);
  auto t = c.target();
  gfx::raster::SpanTable mask{0, {{{10.6f, 20.4f}}}};
  gfx::raster::blend_spans_rgba(mask, 0, 0, 30, t, gfx::Color::rgb(1, 1, 1));
  // Centre 10.5 lies left of 10.6 and 20.5 right of 20.4, so pixels 10 and 20 stay out although
  // the span touches them.
  for (uint32_t x = 0; x < 30; ++x) EXPECT_EQ(c.at(x, 0) != 0, x >= 11 && x <= 19) << x;
}

// Records the innermost clip in force at each clipped quad. push_clipped_quad reads the back of
// clips, so at least one clip must have been pushed before.
struct Batch : gfx::raster::QuadBatch {
  std::vector<Rect> clips, drawn;
  void push_rect(const Rect&, const gfx::Color&) override {}
  void push_clipped_quad(const gfx::raster::Quad&) override { drawn.push_back(clips.back()); }
  void push_clip(const Rect& r) override { clips.push_back(r); }
  void pop_clip() override { clips.pop_back(); }
};

TEST(ClipMaskTest, SpansToQuadsScissorsEachSpan) {
  gfx::raster::SpanTable mask{2, {{{1, 3}, {5, 9}}}};
  Batch b;
  b.clips.push_back({0, 0, 100, 100});
  gfx::raster::spans_to_quads(mask, 2, 2, 8, {0, 0, 7, 100}, b, {});
  // Columns 2..8 and the clip's right edge at 7 both cut the spans: 1..3 becomes 2..3 and 5..9
  // becomes 5..7.
  EXPECT_EQ(b.drawn, (std::vector<Rect>{{2, 2, 1, 1}, {5, 2, 2, 1}}));
  // Only the base clip is left, so each clip pushed for a span was popped again.
  EXPECT_EQ(b.clips.size(), 1u);
}

}  // namespace
