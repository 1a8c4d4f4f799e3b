// The chart painters item by item: the sparkline's baseline, line and end
// dot (also for flat series and samples that are not finite), the status
// dot, and the filled button's tree.

#include "ui_components/chart.hpp"
#include "test_support/nan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "gfx/scene/scene.hpp"
#include "ui_components/button.hpp"

namespace chart = ui_components::chart;
using gfx::scene::Item;
using gfx::scene::PathCmd;

namespace {

// The alpha is below 1 so that the tests can tell a scaled alpha from a replaced one.
const gfx::Color kLine{0.2f, 0.4f, 0.8f, 0.5f};
constexpr float kInf = std::numeric_limits<float>::infinity();

// Takes the first coordinate pair of each command, which is the whole point for the MoveTo and
// LineTo commands that a sparkline's line consists of.
std::vector<gfx::Vec2> points_of(const gfx::scene::Path& path) {
  std::vector<gfx::Vec2> out;
  for (const auto& c : path.cmds) out.push_back({c.v[0], c.v[1]});
  return out;
}

// Paints into a fresh scene, so item indices start at 0: baseline first, then the line, then the
// end dot.
gfx::scene::Scene paint(const std::vector<float>& samples, float w, float h) {
  gfx::scene::Scene scene;
  chart::paint_sparkline(samples, kLine, scene, w, h, 0.0f);
  return scene;
}

// Compares with a tolerance of a few float steps, since the coordinates come out of divisions and
// may be rounded.
void expect_point(gfx::Vec2 p, float x, float y) {
  EXPECT_FLOAT_EQ(p.x, x);
  EXPECT_FLOAT_EQ(p.y, y);
}

TEST(Sparkline, TwoSamplesExactly) {
  // [1, 3] on a canvas 4 cells wide (w = 2) and 2 high.
  const auto scene = paint({1, 3}, 2, 2);
  // Stops the test here if the count is off, because the items are indexed below.
  ASSERT_EQ(scene.items.size(), 3u);
  const auto* base = scene.items[0].get_if<Item::FillRect>();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->rect.x, 0.0f);
  // The baseline is 0.1 high and centred on the lowest sample position, y = 2 - 0.5 = 1.5, so it
  // starts at 1.45.
  EXPECT_FLOAT_EQ(base->rect.y, 1.45f);
  EXPECT_EQ(base->rect.w, 2.0f);
  EXPECT_FLOAT_EQ(base->rect.h, 0.1f);
  // The baseline keeps the line's colour but scales its alpha: 0.5 * 0.35 = 0.175.
  EXPECT_EQ(base->color, kLine.with_alpha(0.5f * 0.35f));

  const auto* line = scene.items[1].get_if<Item::Path>();
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(line->stroke);
  EXPECT_FALSE(line->fill);
  EXPECT_EQ(line->stroke->width, 0.18f);
  EXPECT_EQ(line->stroke->color, kLine);
  ASSERT_EQ(line->path.cmds.size(), 2u);
  EXPECT_EQ(line->path.cmds[0].kind, PathCmd::Kind::MoveTo);
  EXPECT_EQ(line->path.cmds[1].kind, PathCmd::Kind::LineTo);
  const auto pts = points_of(line->path);
  // Values map to heights between half a row above the bottom and half a row below the top: the
  // minimum 1 lands at 2 - 0.5 = 1.5, the maximum 3 at 0.5. The first and last samples sit on the
  // left and right edges.
  expect_point(pts[0], 0, 1.5f);
  expect_point(pts[1], 2, 0.5f);

  const auto* dot = scene.items[2].get_if<Item::Path>();
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->fill, kLine);
  EXPECT_EQ(dot->path, gfx::scene::Path::circle(2, 0.5f, 0.3f));
}

// Not even the baseline is drawn. The count is of all samples given, finite or not, as the case
// with one finite sample among three shows further down.
TEST(Sparkline, FewerThanTwoSamplesDrawNothing) {
  EXPECT_TRUE(paint({}, 10, 3).items.empty());
  EXPECT_TRUE(paint({5}, 10, 3).items.empty());
}

// Minimum and maximum are equal here, so scaling by their difference would divide by zero; each
// point goes to the bottom position instead, 3 - 0.5 = 2.5. Five samples over a width of 8 are 2
// apart.
TEST(Sparkline, FlatSeriesLiesHalfARowAboveTheBottom) {
  const auto scene = paint({7, 7, 7, 7, 7}, 8, 3);
  ASSERT_EQ(scene.items.size(), 3u);
  const auto pts = points_of(scene.items[1].get_if<Item::Path>()->path);
  ASSERT_EQ(pts.size(), 5u);
  for (std::size_t i = 0; i < pts.size(); ++i) expect_point(pts[i], 2.0f * static_cast<float>(i), 2.5f);
  EXPECT_EQ(scene.items[2].get_if<Item::Path>()->path, gfx::scene::Path::circle(8, 2.5f, 0.3f));
}

TEST(Sparkline, SamplesThatAreNotFiniteAreSkipped) {
  // The others keep their places and their range: 0 at the bottom, 4 at the top.
  const auto scene = paint({0, kNaN, kInf, 4, -kInf}, 4, 3);
  ASSERT_EQ(scene.items.size(), 3u);
  const auto pts = points_of(scene.items[1].get_if<Item::Path>()->path);
  // Five samples over a width of 4 are 1 apart, so the finite ones at indices 0 and 3 keep x = 0
  // and x = 3. One segment joins them across the gap.
  ASSERT_EQ(pts.size(), 2u);
  expect_point(pts[0], 0, 2.5f);
  expect_point(pts[1], 3, 0.5f);
  // The end dot marks the last finite sample, so it sits at x = 3 and not at the right edge.
  EXPECT_EQ(scene.items[2].get_if<Item::Path>()->path, gfx::scene::Path::circle(3, 0.5f, 0.3f));

  // One finite sample: baseline and dot; none: the baseline alone.
  const auto one = paint({kNaN, 2, kNaN}, 4, 3);
  // A single point makes no line, so the dot moves up to index 1. Index 1 of three samples on a
  // width of 4 gives x = 2, and a lone value is placed like a flat series.
  ASSERT_EQ(one.items.size(), 2u);
  EXPECT_TRUE(one.items[0].is<Item::FillRect>());
  EXPECT_EQ(one.items[1].get_if<Item::Path>()->path, gfx::scene::Path::circle(2, 2.5f, 0.3f));
  const auto none = paint({kNaN, kInf}, 4, 3);
  ASSERT_EQ(none.items.size(), 1u);
  EXPECT_TRUE(none.items[0].is<Item::FillRect>());
}

// The difference between these two samples is twice the largest float and overflows to infinity if
// computed in float, yet the points must land at the normal bottom and top positions.
TEST(Sparkline, ExtremeFiniteSamplesStayFinite) {
  const float big = std::numeric_limits<float>::max();
  const auto scene = paint({-big, big}, 2, 3);
  const auto pts = points_of(scene.items[1].get_if<Item::Path>()->path);
  ASSERT_EQ(pts.size(), 2u);
  expect_point(pts[0], 0, 2.5f);
  expect_point(pts[1], 2, 0.5f);
}

TEST(Dot, CentredCircleOfTheSmallerSide) {
  gfx::scene::Scene scene;
  chart::paint_dot(kLine, scene, 0.3f, 1.0f, 0.0f);
  ASSERT_EQ(scene.items.size(), 1u);
  const auto* dot = scene.items[0].get_if<Item::Path>();
  EXPECT_EQ(dot->fill, kLine);
  // The radius is 0.55 of half the smaller side, here the width: 0.3 * 0.5 * 0.55 = 0.0825. The
  // centre is the middle of the canvas on both axes.
  EXPECT_EQ(dot->path, gfx::scene::Path::circle(0.15f, 0.5f, 0.3f * 0.5f * 0.55f));
}

TEST(Sparkline, CanvasOwnsItsSamplesAndIsStatic) {
  ui::FrameArena arena;
  std::vector<float> samples = {1, 3};
  const auto el = chart::sparkline<int>(arena, samples, kLine);
  // Overwrites the caller's vector before the painter runs; a painter that only referred to it
  // would draw a flat line of three samples instead of the rise from 1 to 3.
  samples.assign({9, 9, 9});
  const auto* canvas = el.node().get_if<ui::element::CanvasData>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_TRUE(canvas->static_paint);
  gfx::scene::Scene scene;
  canvas->painter(scene, 2, 2, 0);
  EXPECT_EQ(scene.items, paint({1, 3}, 2, 2).items);
}

// The optional message alone decides the state: with a value the button gets the accent
// background, its key and the click handler; without one it is drawn in the inactive colours.
TEST(FilledButton, LiveAndInactive) {
  ui::FrameArena arena;
  const ui::Theme theme;
  for (const bool live : {true, false}) {
    const auto b = ui_components::button::filled_button<int>(arena, theme, "login-submit", "",
                                                             live ? std::optional<int>(7) : std::nullopt);
    const auto& n = b.node();
    EXPECT_EQ(n.kind, ui::element::ElementKind::Row);
    EXPECT_EQ(n.padding, (ui::element::Padding{0.5f, 1.5f, 0.5f, 1.5f}));
    EXPECT_EQ(n.cross_align, ui::element::Align::Center);
    EXPECT_EQ(n.background, live ? theme.accent() : theme.inactive());
    EXPECT_EQ(n.radius, theme.radius);
    const auto& label = n.children()[0];
    EXPECT_TRUE(label.bold);
    EXPECT_EQ(label.height, ui::element::Size::fixed(1.0f));
    EXPECT_EQ(label.text_color, live ? gfx::Color(1, 1, 1, 1) : theme.muted());
    if (live) {
      EXPECT_EQ(n.key, ui::element::key_id("login-submit"));
      EXPECT_EQ(n.handlers->on_click.get<int>(), 7);
    } else {
      // Without a message the node carries no key and no handlers at all, so code that reads the
      // handlers has to test for them first.
      EXPECT_FALSE(n.key);
      EXPECT_FALSE(n.handlers);
    }
  }
}

}  // namespace
