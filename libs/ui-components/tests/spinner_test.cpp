// The ring spinner's geometry and painting.

#include "ui_components/spinner.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "gfx/scene/path.hpp"
#include "ui/arena.hpp"

namespace {

using ui_components::spinner::ring_geometry;
using ui_components::spinner::ring_spinner_paint;
using Item = gfx::scene::Item;

// The rows fit a stroke of 0.15 times the side, held between 0.15 and 0.6, and a radius that keeps
// the stroke's outer edge 0.05 inside half the side. For 2.0 that is 0.3 and 1.0 - 0.15 - 0.05 =
// 0.8; for 5.0 the stroke would be 0.75 and is cut to 0.6. The radius stops at 0.25, so zero,
// negative and NaN sides give the smallest ring.
TEST(RingGeometry, WorkedValuesAndBounds) {
  struct Case {
    float s, stroke, radius;
  };
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  for (const Case c :
       {Case{1.0f, 0.15f, 0.375f}, Case{2.0f, 0.3f, 0.8f}, Case{5.0f, 0.6f, 2.15f}, Case{0.2f, 0.15f, 0.25f},
        Case{0.0f, 0.15f, 0.25f}, Case{-3.0f, 0.15f, 0.25f}, Case{nan, 0.15f, 0.25f}}) {
    const auto g = ring_geometry(c.s);
    EXPECT_FLOAT_EQ(g.stroke, c.stroke) << c.s;
    EXPECT_FLOAT_EQ(g.radius, c.radius) << c.s;
  }
  // An infinite side lands on the stroke's cap itself, so the comparison is exact.
  EXPECT_EQ(ring_geometry(inf).stroke, 0.6f);
}

struct Painted {
  gfx::scene::Path ring, arc;
  float ring_width = 0, arc_width = 0;
  gfx::Color ring_color, arc_color;
};

// Paints into a scene of its own and hands back values, as the pointers from get_if dangle once
// the scene is destroyed on return. With fewer than two items at() throws, which fails the test.
Painted paint(float w, float h, float t) {
  gfx::scene::Scene scene;
  ring_spinner_paint(scene, {gfx::Color::hex(0x333333), gfx::Color::hex(0x3399ff)}, w, h, t);
  EXPECT_EQ(scene.items.size(), 2u);
  const auto* ring = scene.items.at(0).get_if<Item::Path>();
  const auto* arc = scene.items.at(1).get_if<Item::Path>();
  // A function that returns a value can't use the ASSERT macros, so a wrong item is recorded as a
  // failure and an empty Painted goes back.
  if (ring == nullptr || arc == nullptr || !ring->stroke || !arc->stroke) {
    ADD_FAILURE() << "two stroked paths expected";
    return {};
  }
  return {ring->path,         arc->path,           ring->stroke->width,
          arc->stroke->width, ring->stroke->color, arc->stroke->color};
}

gfx::Vec2 point(const gfx::scene::PathCmd& c) { return {c.v[0], c.v[1]}; }

TEST(RingSpinner, TrackThenArcOfThreeHundredDegreesFromTheRight) {
  const Painted p = paint(2.0f, 1.0f, 0.0f);
  EXPECT_EQ(p.ring, gfx::scene::Path::circle(1.0f, 0.5f, 0.375f));
  EXPECT_FLOAT_EQ(p.ring_width, 0.15f);
  EXPECT_FLOAT_EQ(p.arc_width, 0.15f);
  EXPECT_EQ(p.ring_color, gfx::Color::hex(0x333333));
  EXPECT_EQ(p.arc_color, gfx::Color::hex(0x3399ff));
  // One MoveTo and 24 LineTo: 12.5 degrees a segment if the 300 are split evenly. The assert
  // guards the fixed indexes below.
  ASSERT_EQ(p.arc.size(), 25u);
  EXPECT_EQ(p.arc.cmds.front().kind, gfx::scene::PathCmd::Kind::MoveTo);
  for (std::size_t i = 1; i < 25; ++i) EXPECT_EQ(p.arc.cmds[i].kind, gfx::scene::PathCmd::Kind::LineTo);
  EXPECT_NEAR(point(p.arc.cmds.front()).x, 1.375f, 1e-5f);
  EXPECT_NEAR(point(p.arc.cmds.front()).y, 0.5f, 1e-5f);
  // 300 degrees on, clockwise on screen (y down): above and right of the centre.
  const float end = 300.0f * std::numbers::pi_v<float> / 180.0f;
  // cos 300° is 0.5 and sin 300° is -0.866, so the arc ends near (1.1875, 0.175).
  EXPECT_NEAR(point(p.arc.cmds.back()).x, 1.0f + 0.375f * std::cos(end), 1e-5f);
  EXPECT_NEAR(point(p.arc.cmds.back()).y, 0.5f + 0.375f * std::sin(end), 1e-5f);
  EXPECT_LT(point(p.arc.cmds.back()).y, 0.5f);
  // Every point lies on the ring.
  for (const auto& c : p.arc.cmds) EXPECT_NEAR(std::hypot(c.v[0] - 1.0f, c.v[1] - 0.5f), 0.375f, 1e-5f);
}

TEST(RingSpinner, TurnsPointSixOfATurnInHalfASecond) {
  const Painted p = paint(2.0f, 1.0f, 0.5f);
  // 0.6 of 360 degrees is 216, a rate of 1.2 turns a second; the arc then starts left of and above
  // the centre, near (0.697, 0.280).
  const float start = 216.0f * std::numbers::pi_v<float> / 180.0f;
  EXPECT_NEAR(point(p.arc.cmds.front()).x, 1.0f + 0.375f * std::cos(start), 1e-4f);
  EXPECT_NEAR(point(p.arc.cmds.front()).y, 0.5f + 0.375f * std::sin(start), 1e-4f);
}

TEST(RingSpinner, DegenerateCanvasesStillDrawAValidRing) {
  // A NaN side counts as the other; an empty canvas gets the smallest ring.
  const Painted nan_width = paint(std::numeric_limits<float>::quiet_NaN(), 2.0f, 0.0f);
  EXPECT_FLOAT_EQ(nan_width.ring_width, 0.3f);
  const Painted empty = paint(0.0f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(empty.ring_width, 0.15f);
  EXPECT_EQ(empty.ring, gfx::scene::Path::circle(0.0f, 0.0f, 0.25f));
}

TEST(RingSpinner, IsAnAnimatedCanvasOfAutomaticSize) {
  ui::FrameArena arena;
  const auto e = ui_components::spinner::ring_spinner<int>(arena, {});
  const auto& n = e.node();
  EXPECT_EQ(n.kind, ui::element::ElementKind::Canvas);
  EXPECT_EQ(n.width, ui::element::Size::automatic());
  EXPECT_EQ(n.height, ui::element::Size::automatic());
  const auto* canvas = n.get_if<ui::element::CanvasData>();
  ASSERT_NE(canvas, nullptr);
  // The arc's place depends on the time handed to the painter, so the canvas must not be marked
  // static.
  EXPECT_FALSE(canvas->static_paint);
  gfx::scene::Scene scene;
  canvas->painter(scene, 2.0f, 1.0f, 0.0f);
  EXPECT_EQ(scene.items.size(), 2u);
}

}  // namespace
