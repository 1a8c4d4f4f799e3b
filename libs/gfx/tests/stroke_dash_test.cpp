// Stroke outlines, joins, caps and dash patterns.

#include <gtest/gtest.h>

#include <vector>

#include "gfx/raster/dash.hpp"
#include "gfx/raster/stroke.hpp"

namespace {

using gfx::Vec2;
using gfx::raster::Contours;
using gfx::raster::LineCap;

Contours line(std::vector<Vec2> pts) {
  Contours c;
  c.add(pts);
  return c;
}

std::vector<std::vector<Vec2>> polys(const Contours& c) {
  std::vector<std::vector<Vec2>> out;
  for (auto p : c) out.emplace_back(p.begin(), p.end());
  return out;
}

TEST(StrokeTest, HorizontalLineButtAndSquare) {
  Contours out;
  const std::vector<Vec2> pts{{0, 0}, {4, 0}};
  gfx::raster::stroke_polyline(pts, 0.5f, LineCap::Butt, out);
  EXPECT_EQ(polys(out),
            (std::vector<std::vector<Vec2>>{{{0, 0.5f}, {4, 0.5f}, {4, -0.5f}, {0, -0.5f}, {0, 0.5f}}}));
  out.clear();
  gfx::raster::stroke_polyline(pts, 0.5f, LineCap::Square, out);
  EXPECT_EQ(polys(out), (std::vector<std::vector<Vec2>>{
                            {{-0.5f, 0.5f}, {4.5f, 0.5f}, {4.5f, -0.5f}, {-0.5f, -0.5f}, {-0.5f, 0.5f}}}));
}

TEST(StrokeTest, DegenerateInputsAndWidths) {
  for (auto cap : {LineCap::Butt, LineCap::Square, LineCap::Round}) {
    Contours out;
    gfx::raster::stroke_polyline(std::vector<Vec2>{{1, 1}}, 1, cap, out);
    gfx::raster::stroke_polyline(std::vector<Vec2>{{1, 1}, {1, 1}, {1, 1}}, 1, cap, out);
    EXPECT_TRUE(out.empty());
  }
  for (float w : {0.0f, -3.0f, std::nanf("")}) {
    auto out = gfx::raster::stroke_polylines(line({{0, 0}, {4, 0}}), w);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0][0].y, 0.005f);
  }
}

TEST(StrokeTest, JoinsByTurn) {
  auto count = [](std::vector<Vec2> pts) {
    Contours out;
    gfx::raster::stroke_polyline(pts, 1, LineCap::Butt, out);
    return polys(out);
  };
  auto right = count({{0, 0}, {4, 0}, {4, 4}});
  ASSERT_EQ(right.size(), 4u);  // two quads, miter on each side
  EXPECT_EQ(right[2].size(), 5u);
  // Right turn: the miter tip lies at hw·√2 from the corner.
  bool tip = false;
  for (const auto& p : {right[2], right[3]})
    for (Vec2 v : p) tip |= std::abs(std::hypot(v.x - 4, v.y) - 1.41421f) < 1e-4f;
  EXPECT_TRUE(tip);
  const float a = 170.0f * 3.14159265f / 180.0f;
  auto sharp = count({{0, 0}, {4, 0}, {4 + 4 * std::cos(a), 4 * std::sin(a)}});
  ASSERT_EQ(sharp.size(), 4u);
  EXPECT_EQ(sharp[2].size(), 4u);                         // bevel triangles
  EXPECT_EQ(count({{0, 0}, {4, 0}, {0, 0}}).size(), 2u);  // reversal, closed: no joins
  EXPECT_EQ(count({{0, 0}, {4, 0}, {8, 0}}).size(), 2u);  // collinear
  // All emitted polygons wind the same way (negative shoelace sum).
  for (const auto& p : right) {
    float s = 0;
    for (size_t i = 0; i + 1 < p.size(); ++i) s += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
    EXPECT_LT(s, 0);
  }
}

TEST(StrokeTest, ClosedAndRound) {
  Contours out;
  gfx::raster::stroke_polyline(std::vector<Vec2>{{0, 0}, {1, 0}, {0, 0}}, 0.5f, LineCap::Square, out);
  ASSERT_EQ(out.size(), 2u);  // closed: two edges, no extension
  EXPECT_EQ(out[1][0], (Vec2{1, -0.5f}));
  out.clear();
  gfx::raster::stroke_polyline(std::vector<Vec2>{{0, 0}, {4, 0}, {4, 4}}, 1, LineCap::Round, out);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[2].size(), 17u);
  // A short middle edge is skipped without shifting the others.
  out.clear();
  gfx::raster::stroke_polyline(std::vector<Vec2>{{0, 0}, {4, 0}, {4, 0}, {4, 4}}, 1, LineCap::Butt, out);
  EXPECT_EQ(out[1][0], (Vec2{3, 0}));
}

TEST(StrokeTest, CornerSegmentsAndRoundedRect) {
  for (auto [r, n] : std::vector<std::pair<float, uint32_t>>{
           {1, 2}, {2.4f, 2}, {4, 3}, {16, 5}, {100, 11}, {600, 24}, {1e6f, 24}})
    EXPECT_EQ(gfx::raster::corner_segments(r), n) << r;
  auto poly = gfx::raster::rounded_rect_polygon({10, 20, 10, 4}, 5, 2);
  ASSERT_EQ(poly.size(), 12u);
  EXPECT_NEAR(poly[0].x, 18, 1e-5);
  EXPECT_NEAR(poly[0].y, 20, 1e-5);
}

// Dash lengths measured along a straight line from x = 0.
std::vector<std::pair<float, float>> dashes(std::vector<float> pattern, float offset, float len = 20) {
  auto out = gfx::raster::stroke_dashed(line({{0, 0}, {len, 0}}), 1, LineCap::Butt, pattern, offset);
  std::vector<std::pair<float, float>> r;
  for (auto p : out) r.push_back({std::round(p[0].x * 1000) / 1000, std::round(p[1].x * 1000) / 1000});
  return r;
}

TEST(DashTest, Patterns) {
  using D = std::vector<std::pair<float, float>>;
  EXPECT_EQ(dashes({}, 0), (D{{0, 20}}));
  EXPECT_EQ(dashes({0, 0}, 0), (D{{0, 20}}));
  EXPECT_EQ(dashes({2, -3}, 0), (D{{0, 20}}));
  EXPECT_EQ(dashes({2}, 0, 9), (D{{0, 2}, {4, 6}, {8, 9}}));
  EXPECT_EQ(dashes({3, 1, 1}, 0), (D{{0, 3}, {4, 5}, {8, 9}, {10, 13}, {14, 15}, {18, 19}}));
  EXPECT_EQ(dashes({3, 1, 1}, 10), dashes({3, 1, 1}, 0));
  EXPECT_EQ(dashes({3, 1, 1}, -10), dashes({3, 1, 1}, 0));
  EXPECT_EQ(dashes({2, 1}, 2, 6), (D{{1, 3}, {4, 6}}));
}

TEST(DashTest, CutOnVertexAndFinePatternsEnd) {
  // The boundary at the inner vertex (4, 0): the dash ends with it twice and
  // the zero-length last edge is dropped by the stroker.
  auto out = gfx::raster::stroke_dashed(line({{0, 0}, {4, 0}, {4, 4}}), 1, LineCap::Butt,
                                        std::vector<float>{4, 2}, 0);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0][1].x, 4);
  EXPECT_EQ(out[1][0], (Vec2{3.5f, 2}));
  // A pattern of 1e-6 along a long line stops cutting instead of hanging.
  auto fine =
      gfx::raster::stroke_dashed(line({{0, 0}, {1e7f, 0}}), 1, LineCap::Butt, std::vector<float>{1e-9f}, 0);
  EXPECT_GT(fine.size(), 0u);
}

}  // namespace
