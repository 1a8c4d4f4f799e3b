/*
 * Checks the polygons drawn for formula boxes by measuring their geometry rather than comparing
 * pictures. Each test builds a MathBox or renders a whole formula, lets draw_box append to a
 * polygon list, and then inspects bounds, distances between points or the sign of the shoelace
 * area. Coordinates are in em with y pointing down. Several checks run on a thread where the math
 * face is disabled, because the drawing then falls back to strokes and box outlines.
 */
#include "ui_components/math/draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "math_fixture.hpp"
#include "ui_components/math/render.hpp"

namespace mdraw = ui_components::math::draw;
namespace ml = ui_components::math::layout;
using gfx::Vec2;
using ml::MathBox;

namespace {

// Side 0 is the opening form and 1 the closing one; the last value handed to shape_box is fixed at
// half the height.
MathBox shape(ml::ShapeKind k, std::uint8_t side, float t, float w, float h) {
  return ml::shape_box(k, side, t, w, h, h / 2);
}

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Starts inverted so that the first point sets all four edges; with no points it stays inverted.
struct Bounds {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};
Bounds bounds(const mdraw::Polygons& ps) {
  Bounds b;
  for (const auto& p : ps)
    for (const Vec2 q : p) {
      b.x0 = std::min(b.x0, q.x), b.y0 = std::min(b.y0, q.y);
      b.x1 = std::max(b.x1, q.x), b.y1 = std::max(b.y1, q.y);
    }
  return b;
}

TEST(MathDraw, RuleIsOneRectangle) {
  MathBox rule;
  rule.kind = MathBox::Rule;
  rule.width = 2;
  rule.height = 0.062f;
  mdraw::Polygons out;
  mdraw::draw_box(rule, 1, 0.5f, out);
  ASSERT_EQ(out.size(), 1u);
  // The corners are compared by index, so their order matters as well: starting at the top left
  // and going right first gives a non-negative shoelace area when y points down.
  const std::vector<Vec2> want{{1, 0.5f}, {3, 0.5f}, {3, 0.562f}, {1, 0.562f}};
  ASSERT_EQ(out[0].size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(out[0][i].x, want[i].x);
    EXPECT_FLOAT_EQ(out[0][i].y, want[i].y);
  }
  EXPECT_GE(mdraw::shoelace(out[0]), 0.0f);
}

TEST(MathDraw, GlyphRuns) {
  // A space draws nothing; a missing glyph draws its stroked box outline.
  const MathBox space = ml::layout_text(" ", 2, false);
  mdraw::Polygons none;
  mdraw::draw_box(space, 0, 0, none);
  EXPECT_TRUE(none.empty());

  math_fixture::with_and_without_font([](bool font) {
    // The face has no glyph for this private-use code point, and without the face even "x" is
    // missing, so both passes reach the same fallback box.
    MathBox missing = ml::layout_text(font ? "\xee\x80\x80" : "x", 2, false);  // U+E000 / no face
    mdraw::Polygons out;
    mdraw::draw_box(missing, 1, 0, out);
    ASSERT_FALSE(out.empty());
    const Bounds b = bounds(out);
    // At size 2 the stroke is 0.112 wide and Y is 1.584. The box's centre line runs from x = 1.2
    // to 2.2, so half a stroke more on each side puts the outer edges at 1.144 and 2.256.
    const float s = 2, w = 0.05f * s + 0.012f, Y = 0.792f * s;
    EXPECT_NEAR(b.x0, 1 + 0.1f * s - w / 2, 1e-4);
    EXPECT_NEAR(b.x1, 1 + 0.6f * s + w / 2, 1e-4);
    EXPECT_NEAR(b.y0, Y - 0.6f * s - w / 2, 1e-4);
    EXPECT_NEAR(b.y1, Y + w / 2, 1e-4);
    for (const auto& p : out) EXPECT_GE(mdraw::shoelace(p), 0.0f);
  });

  // An italic request served by the upright digit is slanted by 0.21 per em
  // above the baseline.
  MathBox upright = ml::layout_text("1", 1.5f, false), slanted = upright;
  // The flag is set after layout, so both boxes share the same glyph and position, and their
  // points can be compared one by one.
  slanted.glyphs[0].italic = true;
  mdraw::Polygons a, b;
  mdraw::draw_box(upright, 0, 0, a);
  mdraw::draw_box(slanted, 0, 0, b);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  const float Y = upright.baseline;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < a[i].size(); ++j) {
      EXPECT_FLOAT_EQ(a[i][j].y, b[i][j].y);
      // The shift grows with height: a point one em above the baseline moves right by 0.21, and
      // one below it moves left.
      EXPECT_NEAR(b[i][j].x - a[i][j].x, 0.21f * (Y - a[i][j].y), 1e-4);
    }
}

TEST(MathDraw, ClosingDelimitersMirrorOpeningOnes) {
  math_fixture::with_and_without_font([](bool) {
    for (const auto k :
         {ml::ShapeKind::Paren, ml::ShapeKind::Bracket, ml::ShapeKind::Brace, ml::ShapeKind::Floor,
          ml::ShapeKind::Ceil, ml::ShapeKind::Bar, ml::ShapeKind::DoubleBar}) {
      SCOPED_TRACE(static_cast<int>(k));
      mdraw::Polygons open, close;
      mdraw::draw_box(shape(k, 0, 0.062f, 0.4f, 2.5f), 0, 0, open);
      mdraw::draw_box(shape(k, 1, 0.062f, 0.4f, 2.5f), 0, 0, close);
      std::vector<std::pair<float, float>> o, c;
      // Reflects the opening shape about its box width of 0.4, so x = 0.1 must match 0.3 in the
      // closing one. Scaling and rounding makes coordinates comparable to about 1e-4.
      for (const auto& p : open)
        for (const Vec2 q : p) o.emplace_back(std::round((0.4f - q.x) * 1e4f), std::round(q.y * 1e4f));
      for (const auto& p : close)
        for (const Vec2 q : p) c.emplace_back(std::round(q.x * 1e4f), std::round(q.y * 1e4f));
      // Mirroring may change the order in which points are listed, so both sets are sorted before
      // comparison.
      std::ranges::sort(o);
      std::ranges::sort(c);
      EXPECT_EQ(o, c);
      math_fixture::save_png_on_failure(close, "math_mirror");
    }
  });
}

TEST(MathDraw, StrokeWidthsAndOrientation) {
  // Tapered parenthesis: 0.3·t at both ends; radical 0.375·t at its free ends.
  const float t = 0.1f;
  mdraw::Polygons paren;
  mdraw::draw_box(shape(ml::ShapeKind::Paren, 0, t, 0.4f, 2), 0, 0, paren);
  ASSERT_EQ(paren.size(), 1u);
  const auto& p = paren[0];
  // A stroke outline runs along one side and returns along the other, so the first and last points
  // face each other across one end, and points n - 1 and n across the other. A half width of 0.3·t
  // on each side gives 0.06 here.
  EXPECT_NEAR(distance(p.front(), p.back()), 0.6f * t, 1e-5);
  const std::size_t n = p.size() / 2;
  EXPECT_NEAR(distance(p[n - 1], p[n]), 0.6f * t, 1e-5);
  mdraw::Polygons radical;
  mdraw::draw_box(shape(ml::ShapeKind::Radical, 0, t, 0.5f, 1.2f), 0, 0, radical);
  ASSERT_EQ(radical.size(), 2u);
  // The radical is two strokes; only the start of the first and the end of the second are free, so
  // those are the ends measured.
  EXPECT_NEAR(distance(radical[0].front(), radical[0].back()), 0.75f * t, 1e-5);
  const auto& second = radical[1];
  EXPECT_NEAR(distance(second[second.size() / 2 - 1], second[second.size() / 2]), 0.75f * t, 1e-5);

  // Thin strokes keep their minimum widths: tapered half width 0.0075,
  // uniform width 0.02.
  mdraw::Polygons thin;
  mdraw::draw_box(shape(ml::ShapeKind::Brace, 0, 0.001f, 0.4f, 2), 0, 0, thin);
  ASSERT_EQ(thin.size(), 1u);
  // Pairs each point with the one opposite it on the returning side. Scaled from t = 0.001 the
  // ends would be only 0.0006 wide, so the minimum of twice 0.0075 must apply along the whole
  // stroke.
  for (std::size_t i = 0; i < thin[0].size() / 2; ++i)
    EXPECT_GE(distance(thin[0][i], thin[0][thin[0].size() - 1 - i]), 0.015f - 1e-6f);
  mdraw::Polygons bar;
  mdraw::draw_box(shape(ml::ShapeKind::Bar, 0, 0.001f, 0.4f, 2), 0, 0, bar);
  const Bounds bb = bounds(bar);
  EXPECT_NEAR(bb.x1 - bb.x0, 0.02f, 1e-5);

  // Without the face every polygon of a formula is a rule or a stroke
  // outline: none winds the other way.
  math_fixture::on_thread_without_font([] {
    for (const char* source : {"sqrt(x) + root(3, y)", "sum(k, 1, n) * prod(k, 1, n)",
                               "int(f, a, b) + oint(g)", "[[1, 2], [3, 4], [5, 6]]", "{(1/2/3/4)}",
                               "abs(1/2/3) + norm(1/2/3)", "floor(1/2/3) - ceil(1/2/3)", "binom(n, k)"}) {
      SCOPED_TRACE(source);
      const auto f = ui_components::math::render(source);
      // A failed ASSERT returns from the lambda, so the remaining formulas are then skipped.
      ASSERT_TRUE(f->ok);
      // The small negative allowance absorbs rounding in polygons with almost no area.
      for (const auto& poly : f->contours) EXPECT_GE(mdraw::shoelace(poly), -1e-6f);
      math_fixture::save_png_on_failure(f->contours, "math_orientation");
    }
  });
}

}  // namespace
