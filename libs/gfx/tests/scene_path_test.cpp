// Paths: shapes, flattening, interpolation, equality and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gfx/scene/path.hpp"
#include "test_support/nan.hpp"

namespace {

using gfx::Rect;
using gfx::Transform;
using gfx::Vec2;
using gfx::scene::Contours;
using gfx::scene::Path;
using gfx::scene::PathCmd;
using Kind = gfx::scene::PathCmd::Kind;

// Exercises vector paths from building to measuring: builders append commands, flatten maps them
// through a transform and cuts curves into straight pieces, and contours_bounds boxes the
// resulting points. The number of pieces follows from the distance between the ends of a curve and
// the tolerance, so those tests compare exact counts. Lerp and equality work on the commands
// themselves, without flattening. The helpers here copy results into plain vectors so that a whole
// outline is compared at once.
std::vector<std::vector<Vec2>> lines(const Contours& c) {
  std::vector<std::vector<Vec2>> out;
  for (auto poly : c) out.emplace_back(poly.begin(), poly.end());
  return out;
}

std::vector<Kind> kinds(const Path& p) {
  std::vector<Kind> out;
  for (const auto& c : p.cmds) out.push_back(c.kind);
  return out;
}

TEST(Path, BuildersChain) {
  const Path p = Path().move_to(1, 2).line_to(3, 4).quad_to(5, 6, 7, 8).cubic_to(1, 2, 3, 4, 5, 6).close();
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p.cmds[2], PathCmd::quad_to(5, 6, 7, 8));
  EXPECT_EQ(p.cmds[3].end(), (Vec2{5, 6}));
  Path q;
  // The returned chain value is ignored here: the builders also change a named path in place.
  q.move_to(0, 0);
  q.line_to(1, 1);
  EXPECT_EQ(q.size(), 2u);
}

TEST(Path, Shapes) {
  EXPECT_EQ(Path::rect({0, 0, 4, 2}), Path().move_to(0, 0).line_to(4, 0).line_to(4, 2).line_to(0, 2).close());

  const Path rounded = Path::rounded_rect({0, 0, 4, 2}, 5, 5);  // radii limited to (2, 1)
  // One move, four pairs of straight edge and corner curve, and a close: 1 + 8 + 1.
  ASSERT_EQ(rounded.size(), 10u);
  EXPECT_EQ(rounded.cmds[0], PathCmd::move_to(2, 0));
  EXPECT_EQ(rounded.cmds[1], PathCmd::line_to(2, 0));  // zero-length straight piece stays
  EXPECT_EQ(rounded.cmds[2].end(), (Vec2{4, 1}));
  EXPECT_EQ(rounded.cmds[9].kind, Kind::Close);
  // Zero or negative on either axis turns off rounding altogether, whatever the other radius is.
  for (float r : {0.0f, -1.0f}) {
    EXPECT_EQ(Path::rounded_rect({0, 0, 4, 2}, r, 1), Path::rect({0, 0, 4, 2}));
    EXPECT_EQ(Path::rounded_rect({0, 0, 4, 2}, 1, r), Path::rect({0, 0, 4, 2}));
  }
  // A NaN radius is ignored by the limit: it becomes half the side.
  EXPECT_EQ(Path::rounded_rect({0, 0, 4, 2}, kNaN, 5), Path::rounded_rect({0, 0, 4, 2}, 2, 1));

  // A zero radius keeps the full command list, with every point collapsed onto the centre.
  const Path circle = Path::circle(3, 4, 0);
  EXPECT_EQ(kinds(circle), (std::vector<Kind>{Kind::MoveTo, Kind::CubicTo, Kind::CubicTo, Kind::CubicTo,
                                              Kind::CubicTo, Kind::Close}));
  for (const auto& c : circle.cmds) {
    // arity counts floats, so the step of 2 visits points. Close has none and skips the loop.
    for (size_t i = 0; i < c.arity(); i += 2) EXPECT_EQ((Vec2{c.v[i], c.v[i + 1]}), (Vec2{3, 4}));
  }
  const Path ellipse = Path::ellipse(0, 0, 2, 1);
  EXPECT_EQ(ellipse.cmds[1].end(), (Vec2{0, 1}));  // first quarter ends at the bottom point
  EXPECT_EQ(ellipse.cmds[4].end(), (Vec2{2, 0}));

  EXPECT_EQ(Path::polygon({}), Path().close());
  const std::vector<Vec2> tri{{0, 0}, {1, 0}, {0, 1}};
  EXPECT_EQ(Path::polygon(tri), Path().move_to(0, 0).line_to(1, 0).line_to(0, 1).close());
}

TEST(Path, FlattenLinesAndSubpaths) {
  const Transform id;
  EXPECT_TRUE(Path().flatten(id, 0.1f).empty());
  EXPECT_TRUE(Path().move_to(1, 1).flatten(id, 0.1f).empty());
  EXPECT_TRUE(Path::polygon({}).flatten(id, 0.1f).empty());
  // A move alone gives no contour, but a close after it adds the start point again, which makes a
  // polyline of two equal points.
  EXPECT_EQ(lines(Path().move_to(1, 2).close().flatten(id, 0.1f)),
            (std::vector<std::vector<Vec2>>{{{1, 2}, {1, 2}}}));
  // The second move replaces the first, so 9,9 leaves no trace.
  EXPECT_EQ(lines(Path().move_to(9, 9).move_to(1, 1).line_to(2, 2).flatten(id, 0.1f)),
            (std::vector<std::vector<Vec2>>{{{1, 1}, {2, 2}}}));
  // Without a current point the first line only sets the start at its own end; no edge is drawn
  // from the origin.
  EXPECT_EQ(lines(Path().line_to(1, 1).line_to(2, 2).flatten(id, 0.1f)),
            (std::vector<std::vector<Vec2>>{{{1, 1}, {2, 2}}}));
  // Closing repeats the first point, so four corners give five points.
  EXPECT_EQ(lines(Path::rect({0, 0, 4, 2}).flatten(id, 0.1f)),
            (std::vector<std::vector<Vec2>>{{{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}}}));
  // A close does not finish the polyline: a later line continues it.
  EXPECT_EQ(
      lines(Path().move_to(0, 0).line_to(1, 0).close().line_to(5, 5).move_to(7, 7).line_to(8, 8).flatten(
          id, 0.1f)),
      (std::vector<std::vector<Vec2>>{{{0, 0}, {1, 0}, {0, 0}, {5, 5}}, {{7, 7}, {8, 8}}}));
  // Points are mapped; the tolerance is in output units.
  EXPECT_EQ(lines(Path().move_to(1, 1).line_to(2, 0).flatten({2, 0, 0, 4, 10, 20}, 0.1f)),
            (std::vector<std::vector<Vec2>>{{{12, 24}, {14, 20}}}));
}

// Pieces are one fewer than points because the start is emitted too. The control point always has
// y = 3, yet the counts depend on the chord to end alone.
size_t quad_points(Vec2 end, float tol, Transform t = {}) {
  const Contours c = Path().move_to(0, 0).quad_to(end.x / 2, 3, end.x, end.y).flatten(t, tol);
  return c.empty() ? 0 : c[0].size() - 1;
}

TEST(Path, FlattenPieceCounts) {
  // Pieces are the square root of chord over tolerance, rounded up: sqrt(10 / 0.05) = 14.1 gives
  // 15, and with 0.2 it is 7.07, giving 8.
  EXPECT_EQ(quad_points({10, 0}, 0.05f), 15u);
  EXPECT_EQ(quad_points({10, 0}, 0.2f), 8u);
  // sqrt(0.01 / 0.05) is about 0.45, raised to the minimum of 2.
  EXPECT_EQ(quad_points({0.01f, 0}, 0.05f), 2u);
  // sqrt(1000 / 0.05) is about 141, cut to the maximum of 64.
  EXPECT_EQ(quad_points({1000, 0}, 0.05f), 64u);
  // The tolerance is at least 0.001: sqrt(1 / 0.001) = 31.6.
  for (float tol : {0.0f, -1.0f, kNaN}) EXPECT_EQ(quad_points({1, 0}, tol), 32u);
  // A NaN chord gives 2 pieces.
  EXPECT_EQ(quad_points({kNaN, 0}, 0.05f), 2u);
  // The tolerance is measured after the transform.
  EXPECT_EQ(quad_points({10, 0}, 0.05f, Transform::scale(0.1f, 0.1f)), 5u);

  const Contours c = Path().move_to(0, 0).cubic_to(0, 10, 10, 10, 10, 0).flatten({}, 0.05f);
  ASSERT_EQ(c.size(), 1u);
  // The chord is 10 again, so the cubic gets the same 15 pieces, and 16 points with the start.
  ASSERT_EQ(c[0].size(), 16u);
  EXPECT_EQ(c[0].back(), (Vec2{10, 0}));
  EXPECT_NEAR(c[0][8].y, 30 * (8.0f / 15) * (7.0f / 15), 1e-4f);  // B(8/15) of the arch
}

TEST(Path, FlattenCurveWithoutStartPoint) {
  // Starts at its control point, which is not emitted; pieces are counted
  // from the origin: sqrt(2 / 0.05) = 6.32 -> 7.
  const Contours c = Path().quad_to(1, 1, 2, 0).flatten({}, 0.05f);
  ASSERT_EQ(c.size(), 1u);
  ASSERT_EQ(c[0].size(), 7u);
  for (int i = 1; i <= 7; ++i) {
    // The start is missing from the output, so the end of piece i sits at index i - 1. Its first
    // weight applies to 1,1, the control point standing in for the start.
    const float t = static_cast<float>(i) / 7.0f, m = 1 - t;
    EXPECT_FLOAT_EQ(c[0][i - 1].x, m * m * 1 + 2 * m * t * 1 + t * t * 2);
    EXPECT_FLOAT_EQ(c[0][i - 1].y, m * m * 1 + 2 * m * t * 1);
  }
}

TEST(Path, FlattenIntoReusesStorage) {
  Contours out;
  Path::rect({0, 0, 1, 1}).flatten_into({}, 0.1f, out);
  // The second call appends instead of replacing: two contours of five points each. A caller that
  // wants only the new shape must clear first, as done below.
  Path::rect({5, 5, 1, 1}).flatten_into({}, 0.1f, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1][0], (Vec2{5, 5}));
  EXPECT_EQ(out.points().size(), 10u);
  out.clear();
  EXPECT_TRUE(out.empty());
}

TEST(Path, Lerp) {
  const Path a = Path().move_to(0, 0).line_to(10, 0).close();
  const Path b = Path().move_to(10, 10).line_to(20, 10).close();
  EXPECT_EQ(Path::lerp(a, b, 0.5f), Path().move_to(5, 5).line_to(15, 5).close());

  const Path shorter = Path().move_to(1, 1);
  // Paths with different command counts cannot be blended, so the result switches from a to b at
  // 0.5. NaN takes the b side, as a failed "less than 0.5" test would.
  EXPECT_EQ(Path::lerp(a, shorter, 0.49f), a);
  EXPECT_EQ(Path::lerp(a, shorter, 0.5f), shorter);
  EXPECT_EQ(Path::lerp(a, shorter, kNaN), shorter);

  // Equal counts are not enough: commands of different kinds also switch instead of blending.
  const Path mixed_a = Path().line_to(1, 2);
  const Path mixed_b = Path().move_to(5, 6);
  EXPECT_EQ(Path::lerp(mixed_a, mixed_b, 0.25f), mixed_a);
  EXPECT_EQ(Path::lerp(mixed_a, mixed_b, 0.75f), mixed_b);
}

TEST(Path, EqualityLooksAtUsedCoordinatesOnly) {
  PathCmd close_a = PathCmd::close();
  PathCmd close_b = PathCmd::close();
  close_b.v = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(close_a, close_b);
  PathCmd line = PathCmd::line_to(1, 2);
  PathCmd line_junk = line;
  // A line uses only the first two of its coordinates, so the fifth must not affect equality.
  line_junk.v[4] = 9;
  EXPECT_EQ(line, line_junk);
  EXPECT_NE(PathCmd::line_to(1, 2), PathCmd::move_to(1, 2));
  const Path with_nan = Path().move_to(kNaN, 0);
  EXPECT_NE(with_nan, with_nan);
  EXPECT_EQ(Path().move_to(0, 0), Path().move_to(-0.0f, 0));
  EXPECT_NE(Path().move_to(0, 0), Path().move_to(0, 0).close());
}

TEST(Path, Bounds) {
  EXPECT_EQ(gfx::scene::contours_bounds(Contours()), (Rect{0, 0, 0, 0}));
  Contours only_nan;
  // Every x is NaN, so there is no horizontal extent and the result is the zero rectangle,
  // although the y values are usable.
  only_nan.add(std::vector<Vec2>{{kNaN, 1}, {kNaN, 2}});
  EXPECT_EQ(gfx::scene::contours_bounds(only_nan), (Rect{0, 0, 0, 0}));
  Contours c;
  // NaN is skipped per coordinate, not per point: the 9 beside it still counts. x runs from -4 to
  // 3 and y from -2 to 9, giving width 7 and height 11.
  c.add(std::vector<Vec2>{{1, 5}, {kNaN, 9}, {3, -2}});
  c.add(std::vector<Vec2>{{-4, 0}, {0, 1}});
  EXPECT_EQ(gfx::scene::contours_bounds(c), (Rect{-4, -2, 7, 11}));
}

}  // namespace
