/*
 * Tests the walk that turns a scene's item list into draw ops with resolved transform, opacity and
 * clip. Most cases build a scene, run it through a recording sink and compare the ops; others use
 * a sink that can cull, a cull index over the items, or cached clip masks. The last group feeds
 * the same walk into the screen text sink, which collects characters and opaque covers under a
 * shared op count. Pushes and pops in the scene act in item order, so the order of the building
 * calls is part of each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "gfx/scene/resolve.hpp"
#include "scene_values.hpp"

namespace {

using gfx::Color;
using gfx::Rect;
using gfx::Transform;
using gfx::Vec2;
using gfx::scene::Item;
using gfx::scene::Path;
using gfx::scene::Scene;
using namespace gfx::scene::resolve;

// One op with its clip. The clip is copied because the sink gets it by reference, while the op is
// moved in.
struct Recorded {
  DrawOp op;
  Clip clip;
};

// Keeps every op with a copy of its clip.
std::vector<Recorded> walk(const Scene& scene, const Rect& view = kView, float tolerance = 0.05f) {
  std::vector<Recorded> out;
  // This lambda has no misses method, so nothing is culled and each primitive that resolves to an
  // op reaches the list.
  resolve_scene(scene, view, tolerance, [&](DrawOp&& op, const Clip& clip) {
    out.push_back({std::move(op), clip});
  });
  return out;
}

template <class T>
const T& as(const Recorded& r) {
  // A wrong kind is reported without ending the test, and a static default stands in so that the
  // caller never reads through null. On a match the reference points into r, so the recorded list
  // must outlive it.
  const T* p = std::get_if<T>(&r.op);
  EXPECT_NE(p, nullptr) << "op kind " << r.op.index();
  static const T none{};
  return p ? *p : none;
}

Rect bounds(const gfx::scene::Contours& c) { return gfx::scene::contours_bounds(c); }

// Pops without a push are ignored: the later fill must still see the identity transform, full
// opacity and the whole view as its clip.
TEST(ResolveWalk, SurplusPopsEmitNothingAndKeepTheRoots) {
  Scene s;
  s.pop_clip();
  s.pop_transform();
  s.pop_opacity();
  EXPECT_TRUE(walk(s).empty());
  s.fill_rect({1, 2, 3, 4}, kRed.with_alpha(0.5f));
  const auto ops = walk(s);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(as<DrawOp::FillRect>(ops[0]).rect, (Rect{1, 2, 3, 4}));
  EXPECT_EQ(as<DrawOp::FillRect>(ops[0]).color.a, 0.5f);
  EXPECT_EQ(ops[0].clip.rect, kView);
  EXPECT_TRUE(ops[0].clip.paths.empty());
}

TEST(ResolveWalk, OpacityMultipliesAndClamps) {
  struct Case {
    std::vector<float> pushes;
    float alpha;
    float want;
  };
  // Each pushed value is clamped to 0..1 before it is multiplied in. The last case shows the
  // order: 0.5 * 2.0 clamped afterwards would give 1.0, but 2.0 counts as 1, so the result is 0.5.
  const Case cases[] = {
      {{0.5f, 0.5f}, 0.8f, 0.2f},
      {{2.0f}, 0.8f, 0.8f},
      {{-1.0f}, 0.8f, 0.0f},
      {{0.5f, 2.0f}, 1.0f, 0.5f},
  };
  for (const Case& c : cases) {
    Scene s;
    for (float v : c.pushes) s.push_opacity(v);
    s.fill_rect({0, 0, 1, 1}, kRed.with_alpha(c.alpha));
    const auto ops = walk(s);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_FLOAT_EQ(as<DrawOp::FillRect>(ops[0]).color.a, c.want) << c.pushes.size() << " pushes";
  }
  // A pop returns to the outer opacity.
  Scene s;
  s.push_opacity(0.5f);
  s.pop_opacity();
  s.fill_rect({0, 0, 1, 1}, kRed);
  EXPECT_EQ(as<DrawOp::FillRect>(walk(s)[0]).color.a, 1.0f);
}

TEST(ResolveWalk, DimTextSquaresItsAlpha) {
  // The resolved alpha is squared and scaled by 0.55. At opacity 0.5 that is 0.5 * 0.5 * 0.55 =
  // 0.1375.
  for (const auto& [opacity, want] : {std::pair{1.0f, 0.55f}, std::pair{0.5f, 0.1375f}}) {
    Scene s;
    s.push_opacity(opacity);
    s.items.emplace_back(Item::Text{"ab", {1, 1}, kRed, 1, 0, false, false, false, true});
    const auto ops = walk(s);
    ASSERT_EQ(ops.size(), 1u);
    const auto& t = as<DrawOp::Text>(ops[0]);
    EXPECT_FLOAT_EQ(t.color.a, want);
    // The flag is cleared because the colour already holds the dimming; a sink that saw it set
    // could dim twice.
    EXPECT_FALSE(t.dim);
    EXPECT_EQ(t.text, "ab");
  }
}

TEST(ResolveWalk, ScaleMovesGeometryButNotSizesOrStrokes) {
  Scene s;
  // Maps (x, y) to (2x + 1, 2y + 1). The rectangle at the origin moves to (1, 1) and doubles, the
  // text moves from (1, 1) to (3, 3), while radius, text size and stroke width keep their values.
  s.push_transform({2, 0, 0, 2, 1, 1});
  s.fill_rounded_rect({0, 0, 3, 1}, kRed, 0.5f);
  s.items.emplace_back(Item::Text{"x", {1, 1}, kRed, 1, 0, true, false, true, false});
  s.stroke_path(Path().move_to(0, 1).line_to(4, 1), 1, kRed);
  const auto ops = walk(s);
  ASSERT_EQ(ops.size(), 3u);
  const auto& f = as<DrawOp::FillRect>(ops[0]);
  EXPECT_EQ(f.rect, (Rect{1, 1, 6, 2}));
  EXPECT_EQ(f.radius, 0.5f);
  const auto& t = as<DrawOp::Text>(ops[1]);
  EXPECT_EQ(t.pos, (Vec2{3, 3}));
  EXPECT_EQ(t.size, 1.0f);
  EXPECT_TRUE(t.bold);
  EXPECT_TRUE(t.underline);
  // The line runs at y = 3 after the transform; its outline stays half a
  // row thick (width 1 in the square space), extended by square caps.
  const Rect b = bounds(as<DrawOp::Polygon>(ops[2]).contours);
  EXPECT_FLOAT_EQ(b.y, 2.75f);
  EXPECT_FLOAT_EQ(b.h, 0.5f);
  // The ends land at x = 1 and x = 9, and each cap adds half a width, giving 0.5 to 9.5.
  EXPECT_FLOAT_EQ(b.x, 0.5f);
  EXPECT_FLOAT_EQ(b.w, 9.0f);
}

// A rotated fill can't stay a rectangle op, so it becomes a polygon, while a rotated outline is
// replaced by the box around it. With (x, y) -> (-y, x), the 3 by 1 rectangle covers x from -1 to
// 0 and y from 0 to 3.
TEST(ResolveWalk, RotationTurnsFillsIntoPolygonsAndOutlinesIntoBoxes) {
  Scene s;
  s.push_transform({0, 1, -1, 0, 0, 0});  // (x, y) -> (-y, x)
  s.fill_rounded_rect({0, 0, 3, 1}, kRed, 0.5f);
  s.stroke_rect({0, 0, 3, 1}, kRed);
  s.pop_transform();
  s.push_transform({-1, 0, 0, 1, 0, 0});  // a mirror neither rotates nor skews
  s.fill_rect({0, 0, 3, 1}, kRed);
  const auto ops = walk(s);
  ASSERT_EQ(ops.size(), 3u);
  const auto& poly = as<DrawOp::Polygon>(ops[0]);
  EXPECT_FALSE(poly.even_odd);
  EXPECT_EQ(bounds(poly.contours), (Rect{-1, 0, 1, 3}));
  EXPECT_EQ(as<DrawOp::StrokeRect>(ops[1]).rect, (Rect{-1, 0, 1, 3}));
  // The mirror sends x 0..3 to -3..0; the rectangle is put back in order so that its width stays
  // positive.
  EXPECT_EQ(as<DrawOp::FillRect>(ops[2]).rect, (Rect{-3, 0, 3, 1}));
}

TEST(ResolveWalk, FaintShadowsAreSkipped) {
  // The shadow's alpha is 0.5, so the products are 0.0039, which is dropped, and 0.004, which is
  // drawn. The cutoff lies between them.
  for (const auto& [opacity, emitted] : {std::pair{0.0078f, false}, std::pair{0.008f, true}}) {
    Scene s;
    s.push_opacity(opacity);
    s.shadow({0, 0, 4, 2}, Color{0, 0, 0, 0.5f}, 0.5f, 1, 0, 1);
    EXPECT_EQ(walk(s).size(), emitted ? 1u : 0u) << opacity;
  }
  Scene s;
  // A NaN alpha must count as too faint, not slip past the comparison.
  s.shadow({1, 1, 4, 2}, Color{0, 0, 0, std::numeric_limits<float>::quiet_NaN()}, 0, 1, 0, 0);
  EXPECT_TRUE(walk(s).empty());
  Scene plain;
  plain.push_transform(Transform::translate(1, 0));
  plain.shadow({1, 1, 4, 2}, Color{0, 0, 0, 0.5f}, 0.25f, 2, 0.5f, 1);
  const auto ops = walk(plain);
  ASSERT_EQ(ops.size(), 1u);
  const auto& sh = as<DrawOp::Shadow>(ops[0]);
  // The translation moves the rectangle only; the offset stays a separate field and is not added
  // in.
  EXPECT_EQ(sh.rect, (Rect{2, 1, 4, 2}));
  EXPECT_EQ(sh.offset, (Vec2{0.5f, 1}));
  EXPECT_EQ(sh.blur, 2.0f);
  EXPECT_EQ(sh.radius, 0.25f);
}

TEST(ResolveWalk, RotatedShadowGrowsByAQuarterOfItsBlurUpToACell) {
  // Growth is min(blur / 4, 1): blur 8 would give 2 and is held at 1, blur 2 gives 0.5. For blur 8
  // the box (-1, -1, 6, 4) turns into (-3, -1, 4, 6).
  for (const auto& [blur, grow] : {std::pair{8.0f, 1.0f}, std::pair{2.0f, 0.5f}}) {
    Scene s;
    s.push_transform({0, 1, -1, 0, 0, 0});
    s.shadow({0, 0, 4, 2}, Color{0, 0, 0, 0.5f}, 1, blur, 0, 0);
    const auto ops = walk(s);
    ASSERT_EQ(ops.size(), 1u);
    // (-g, -g, 4 + 2g, 2 + 2g) turned a quarter: x from -(2 + g) to g.
    EXPECT_EQ(bounds(as<DrawOp::Polygon>(ops[0]).contours),
              (Rect{-2 - grow, -grow, 2 + 2 * grow, 4 + 2 * grow}));
  }
}

TEST(ResolveWalk, PathItemsEmitFillThenStroke) {
  const Path tri = Path().move_to(0, 0).line_to(4, 0).line_to(0, 2).close();
  Scene s;
  s.fill_stroke_path_rule(tri, Color{0, 1, 0, 1}, gfx::scene::Stroke::solid(kRed, 0.5f), true);
  // Neither fill nor stroke: this item emits nothing, so the four items give 2 + 0 + 1 + 1 ops.
  s.items.emplace_back(Item::Path{tri, std::nullopt, std::nullopt, false});
  s.fill_stroke_path_rule(tri, std::nullopt, gfx::scene::Stroke::solid(kRed, 0.5f), true);
  s.fill_path_even_odd(tri, Color{0, 0, 1, 1});
  const auto ops = walk(s);
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_TRUE(as<DrawOp::Polygon>(ops[0]).even_odd);
  EXPECT_EQ(as<DrawOp::Polygon>(ops[0]).color, (Color{0, 1, 0, 1}));
  EXPECT_EQ(bounds(as<DrawOp::Polygon>(ops[0]).contours), (Rect{0, 0, 4, 2}));
  // The even-odd rule applies to the fill alone. A stroke outline may overlap itself, and even-odd
  // would punch holes there.
  EXPECT_FALSE(as<DrawOp::Polygon>(ops[1]).even_odd);
  EXPECT_EQ(as<DrawOp::Polygon>(ops[1]).color, kRed);
  EXPECT_FALSE(as<DrawOp::Polygon>(ops[2]).even_odd);  // stroke only: always non-zero
  EXPECT_EQ(as<DrawOp::Polygon>(ops[2]).color, kRed);
  EXPECT_TRUE(as<DrawOp::Polygon>(ops[3]).even_odd);
}

TEST(ResolveWalk, StrokesAreMeasuredInCellWidths) {
  Scene s;
  gfx::scene::Stroke butt = gfx::scene::Stroke::solid(kRed, 1);
  butt.cap = gfx::scene::LineCap::Butt;
  s.stroke_path_with(Path().move_to(0, 1).line_to(4, 1), butt);
  const auto ops = walk(s);
  ASSERT_EQ(ops.size(), 1u);
  // A cell counts as twice as tall as it is wide, so a width of 1 covers half a row: y from 0.75
  // to 1.25. Butt caps add nothing at the ends, so x stays 0 to 4.
  EXPECT_EQ(bounds(as<DrawOp::Polygon>(ops[0]).contours), (Rect{0, 0.75f, 4, 0.5f}));
}

TEST(ResolveWalk, ClipsIntersectAndNest) {
  Scene s;
  s.push_transform(Transform::translate(2, 1));
  s.push_clip({0, 0, 10, 5});       // (2, 1, 10, 5)
  // Moved to (7, 3, 20, 20), then cut at the outer clip's right edge 12 and bottom edge 6, which
  // leaves 5 by 3.
  s.push_clip({5, 2, 20, 20});      // (7, 3, 5, 3)
  s.fill_rect({0, 0, 1, 1}, kRed);  // 0
  s.pop_clip();
  s.fill_rect({0, 0, 1, 1}, kRed);  // 1
  s.push_clip({100, 100, 1, 1});    // outside: empty
  s.fill_rect({0, 0, 1, 1}, kRed);  // 2
  s.pop_clip();
  s.pop_clip();
  s.pop_clip();                     // surplus
  s.push_clip_path(Path());         // empty path: the zero rectangle at the origin
  s.fill_rect({0, 0, 1, 1}, kRed);  // 3
  const auto ops = walk(s);
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[0].clip.rect, (Rect{7, 3, 5, 3}));
  EXPECT_EQ(ops[1].clip.rect, (Rect{2, 1, 10, 5}));
  // Only the width is checked: the clips are disjoint, and a zero width is enough to make the
  // result empty.
  EXPECT_EQ(ops[2].clip.rect.w, 0.0f);
  // The translation by (2, 1) is still in force here, yet the rectangle of an empty path stays at
  // the origin.
  EXPECT_EQ(ops[3].clip.rect, (Rect{0, 0, 0, 0}));
  EXPECT_EQ(ops[3].clip.paths.size(), 1u);
}

// A sink that says what misses its target: the clip's rectangle, exactly.
struct CullingRecorder {
  std::vector<Recorded> ops;
  int asked = 0;
  void operator()(DrawOp&& op, const Clip& clip) { ops.push_back({std::move(op), clip}); }
  // A sink with this method lets the walk ask about a box before it emits the op. The comparisons
  // are strict, so a box that only touches an edge of the clip is kept, and so is one with NaN
  // sides.
  bool misses(const Rect& box, const Clip& clip) {
    ++asked;
    const Rect& k = clip.rect;
    return box.x + box.w < k.x || box.x > k.x + k.w || box.y + box.h < k.y || box.y > k.y + k.h;
  }
};

TEST(ResolveWalk, CullingSinksGetNoPathOutsideAndNothingUnderAnEmptyClip) {
  const Color green{0, 1, 0, 1}, blue{0, 0, 1, 1};
  Scene s;
  const Path far = Path().move_to(30, 30).line_to(40, 30).line_to(35, 40).close();
  s.fill_path(far, kRed);  // below the view
  // Three rows below the view: within the reach of a miter of width 1.
  s.stroke_path(Path().move_to(10, 27).line_to(20, 27.5f), 1, green);
  s.stroke_path(Path().move_to(10, 40).line_to(20, 40), 1, kRed);  // beyond any miter
  s.push_transform(Transform::translate(-20, -20));
  s.fill_path(far, blue);  // moved into the view
  s.pop_transform();
  s.push_clip({100, 100, 1, 1});  // outside: empty
  s.fill_rect({0, 0, 1, 1}, kRed);
  s.fill_path(Path().move_to(0, 0).line_to(4, 0).line_to(0, 2).close(), kRed);
  s.shadow({1, 1, 2, 2}, kRed, 0, 1, 0, 0);
  s.pop_clip();
  s.fill_rect({0, 0, 1, 1}, green);

  CullingRecorder culling;
  resolve_scene(s, kView, 0.05f, culling);
  ASSERT_EQ(culling.ops.size(), 3u);
  EXPECT_EQ(as<DrawOp::Polygon>(culling.ops[0]).color, green);
  EXPECT_EQ(bounds(as<DrawOp::Polygon>(culling.ops[1]).contours), (Rect{10, 10, 10, 10}));
  EXPECT_EQ(as<DrawOp::FillRect>(culling.ops[2]).color, green);
  // Five primitives lie outside the empty clip: four path items before it and the last rectangle.
  // The three under it add no question.
  EXPECT_EQ(culling.asked, 5);  // nothing under the empty clip was even measured

  // A sink that cannot cull still sees every primitive.
  EXPECT_EQ(walk(s).size(), 8u);
}

// Runs break at every push and pop and after kRun items; an index updated
// at the positions that changed has exactly the runs of one built anew,
// whether a box grew, shrank, moved far or could no longer be bounded.
TEST(CullIndex, RunsFollowTheTransformsAndUpdatesEqualABuild) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // Adds n rectangles, each half a row high and one row apart, so a run's expected box can be read
  // from its item numbers.
  const auto rows = [](Scene& s, int n, float y) {
    for (int k = 0; k < n; ++k) s.fill_rect({1, y + static_cast<float>(k), 2, 0.5f}, kRed);
  };
  Scene a;
  rows(a, 70, 0);  // runs of 32, 32 and 6
  a.push_transform(Transform::translate(0, 100));
  rows(a, 3, 0);
  a.push_clip({0, 0, 10, 10});
  a.pop_clip();
  Item::Text text;
  text.text = "moved";
  text.pos = {5, 1};
  text.color = kRed;
  a.items.emplace_back(std::move(text));
  a.pop_transform();
  a.pop_transform();  // unbalanced: the walk keeps the root
  rows(a, 2, 5);
  const CullIndex built = CullIndex::build(a.items);
  ASSERT_EQ(built.item_count(), a.items.size());
  struct Want {
    uint32_t begin, end;
    float y0, y1;
  };
  // Pushes and pops belong to no run, which explains the gaps: 70 is a push, 74 and 75 a clip push
  // and pop, 77 and 78 two pops. The text sits at row 101 after the translation and its box
  // reaches a row further on both sides, 100 to 103. Items 79 and 80 are back under the root
  // transform.
  const std::vector<Want> want = {{0, 32, 0, 31.5f},     {32, 64, 32, 63.5f}, {64, 70, 64, 69.5f},
                                  {71, 74, 100, 102.5f}, {76, 77, 100, 103},  {79, 81, 5, 6.5f}};
  ASSERT_EQ(built.runs().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const auto& r = built.runs()[i];
    EXPECT_EQ(r.begin, want[i].begin) << i;
    EXPECT_EQ(r.end, want[i].end) << i;
    EXPECT_TRUE(r.bounded) << i;
    EXPECT_EQ(r.box.y, want[i].y0) << i;
    // The bottom edge may be one float step too low but never too high: a box that fell short
    // could cull something visible.
    EXPECT_GE(r.box.y + r.box.h, want[i].y1) << i;
    EXPECT_LE(r.box.y + r.box.h, std::nextafter(want[i].y1, INFINITY)) << i;
  }

  Scene b = a;
  b.items[3] = Item::FillRect{{1, 3, 2, 0.5f}, kRed, 0};      // the same box
  b.items[40] = Item::FillRect{{1, 500, 2, 0.5f}, kRed, 0};   // grows the run far down
  b.items[41] = Item::FillRect{{1, kNaN, 2, 0.5f}, kRed, 0};  // no longer bounded
  b.items[66] = Item::FillRect{{1, 64, 2, 0.5f}, kRed, 0};    // with 67 .. 69 below: the run shrinks
  b.items[76] = Item::FillRect{{-50, -3, 1, 1}, kRed, 0};     // a text becomes a fill
  b.items[80] = Item::FillRect{{1, 5, 2, 0.5f}, kRed, 0};
  b.items[67] = b.items[68] = b.items[69] = b.items[66];
  // Names each position replaced above. The update learns of changes only from this list, so a
  // position left out would keep its old box.
  const std::vector<size_t> all = {3, 40, 41, 66, 67, 68, 69, 76, 80};
  CullIndex updated = built;
  updated.update(b.items, all);
  const CullIndex rebuilt = CullIndex::build(b.items);
  ASSERT_EQ(updated.runs().size(), rebuilt.runs().size());
  for (size_t i = 0; i < rebuilt.runs().size(); ++i) {
    const auto &u = updated.runs()[i], &r = rebuilt.runs()[i];
    EXPECT_EQ(u.begin, r.begin) << i;
    EXPECT_EQ(u.end, r.end) << i;
    EXPECT_EQ(u.bounded, r.bounded) << i;
    // For an unbounded run only the range and the flag are compared, not the box.
    if (r.bounded) {
      EXPECT_EQ(u.box, r.box) << i;
    }
  }
  // Run 1 holds items 32 to 63, so the NaN rectangle at 41 unbounds it, whatever the far one at 40
  // adds.
  EXPECT_FALSE(rebuilt.runs()[1].bounded);
  // Items 66 to 69 now all start at 64, so item 65, ending at 65.5, is the lowest.
  EXPECT_EQ(rebuilt.runs()[2].box.y + rebuilt.runs()[2].box.h, 65.5f);  // was 69.5
}

// An index of another list is a broken invariant, never a wrong picture.
TEST(CullIndexDeathTest, AnIndexOfAnotherListAborts) {
  Scene a;
  a.fill_rect({0, 0, 1, 1}, kRed);
  a.push_opacity(0.5f);
  a.fill_rect({0, 0, 1, 1}, kRed);
  a.pop_opacity();
  // The index covers four items: fill, push, fill, pop. Below, a list of five fails on its length,
  // position 1 fails because a push is in no run, and position 9 is past the end. Each death
  // statement runs in a child process, so the index here stays unchanged.
  CullIndex index = CullIndex::build(a.items);
  Scene longer = a;
  longer.fill_rect({0, 0, 1, 1}, kRed);
  EXPECT_DEATH(index.update(longer.items, std::vector<size_t>{0}), "cull index");
  EXPECT_DEATH(index.update(a.items, std::vector<size_t>{1}), "cull index");  // a push
  EXPECT_DEATH(index.update(a.items, std::vector<size_t>{9}), "cull index");
  CullingRecorder sink;
  EXPECT_DEATH(resolve_items(longer.items, kView, 0.05f, *std::make_unique<WalkState>(), sink, &index),
               "cull index");
}

TEST(ResolveWalk, ClipPathsAreSharedAndTheirMasksCached) {
  Scene s;
  s.push_clip_path(Path::rect({0, 0, 10, 4}));
  s.fill_rect({0, 0, 1, 1}, kRed);  // 0: one path
  s.push_clip_path(Path::rect({2, 0, 4, 8}));
  s.fill_rect({0, 0, 1, 1}, kRed);  // 1: both paths
  s.fill_rect({0, 0, 1, 1}, kRed);  // 2: the same clip
  s.pop_clip();
  s.fill_rect({0, 0, 1, 1}, kRed);  // 3: back to one path
  s.pop_clip();
  s.push_clip_path(Path::rect({0, 0, 3, 3}));
  s.fill_rect({0, 0, 1, 1}, kRed);  // 4: a new path after the first was released
  ClipMaskCache cache;
  std::vector<ClipMask> masks;
  std::vector<size_t> path_counts;
  resolve_scene(s, kView, 0.05f, [&](DrawOp&&, const Clip& clip) {
    masks.push_back(clip_mask(cache, clip, 2, 4, {0, 0, 160, 96}));
    path_counts.push_back(clip.paths.size());
  });
  // The depth of the clip path stack at each fill; popping returns to the earlier clip, not to a
  // fresh copy.
  EXPECT_EQ(path_counts, (std::vector<size_t>{1, 2, 2, 1, 1}));
  ASSERT_EQ(masks.size(), 5u);
  for (const auto& m : masks) ASSERT_NE(m, nullptr);
  EXPECT_EQ(masks[1], masks[2]);
  EXPECT_EQ(masks[0], masks[3]);
  EXPECT_NE(masks[0], masks[1]);
  // The new path may be allocated where a released one was, so the cache must not take it for the
  // old one by address alone.
  EXPECT_NE(masks[4], masks[0]);
  // One entry each for the first path, the nested pair and the last path; repeated clips add none.
  EXPECT_EQ(cache.entries.size(), 3u);
  // The nested mask is the intersection, in pixels at (2, 4) per cell:
  // columns 4..12, rows 0..16.
  EXPECT_TRUE(masks[1]->contains(4.5f, 0.5f));
  EXPECT_FALSE(masks[1]->contains(3.5f, 0.5f));
  EXPECT_FALSE(masks[1]->contains(4.5f, 16.5f));
  // The last path is 3 by 3 cells, so 6 by 12 pixels: (5.5, 11.5) is just inside and x = 6.5 just
  // outside.
  EXPECT_TRUE(masks[4]->contains(5.5f, 11.5f));
  EXPECT_FALSE(masks[4]->contains(6.5f, 0.5f));
  // A rectangle-only clip has no mask.
  EXPECT_EQ(clip_mask(cache, Clip{{}, kView}, 1, 1, kView), nullptr);
}

// A redraw builds the masks of its clips for its own region: within that
// region they must admit exactly the pixels the whole frame's masks admit.
TEST(ResolveWalk, ClipMasksDoNotDependOnTheirRegion) {
  // The fixed seed repeats the same 200 rounds on each run, so a reported round can be reproduced.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0, 1);
  for (int round = 0; round < 200; ++round) {
    Clip clip{{std::make_shared<const gfx::scene::Contours>(
                  Path::ellipse(2 + u(rng) * 30, 2 + u(rng) * 8, 0.2f + u(rng) * 8, 0.2f + u(rng) * 4)
                      .flatten({}, 0.05f))},
              kView};
    // Two caches, so that the mask for the part is really built for its own region and not
    // answered from the whole frame's entry.
    ClipMaskCache whole_cache, part_cache;
    const Rect frame{0, 0, 320, 192};
    const float left = std::floor(u(rng) * 300), top = std::floor(u(rng) * 180);
    // The + 1 keeps the part at least one pixel in size, and it still ends within the frame: with
    // left = 299 the width is at most 20 + 1, reaching 320.
    const Rect part{left, top, std::floor(u(rng) * (320 - left)) + 1, std::floor(u(rng) * (192 - top)) + 1};
    const ClipMask whole = clip_mask(whole_cache, clip, 8, 16, frame);
    const ClipMask mask = clip_mask(part_cache, clip, 8, 16, part);
    // Samples pixel centres, hence the 0.5 offsets.
    for (float y = part.y + 0.5f; y < part.y + part.h; ++y)
      for (float x = part.x + 0.5f; x < part.x + part.w; ++x)
        ASSERT_EQ(mask->contains(x, y), whole->contains(x, y)) << round << ": " << x << ", " << y;
  }
}

TEST(ResolveWalk, StateIsReusedAndLeftEmpty) {
  Scene s;
  // None of these pushes is popped, so the walk itself has to clear the stacks; anything left over
  // would shift or fade the second pass.
  s.push_clip({0, 0, 2, 2});
  s.push_transform(Transform::translate(1, 1));
  s.push_opacity(0.5f);
  s.fill_rect({0, 0, 1, 1}, kRed);
  WalkState state;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<Rect> rects;
    resolve_scene(s, kView, 0.05f, state, [&](DrawOp&& op, const Clip& clip) {
      rects.push_back(std::get<DrawOp::FillRect>(op).rect);
      rects.push_back(clip.rect);
    });
    // The clip was pushed before the translation and stays at the origin, while the rectangle
    // moves to (1, 1).
    EXPECT_EQ(rects, (std::vector<Rect>{{1, 1, 1, 1}, {0, 0, 2, 2}}));
    EXPECT_TRUE(state.clips.empty());
    EXPECT_TRUE(state.transforms.empty());
    EXPECT_TRUE(state.opacities.empty());
  }
}

TEST(ResolveWalk, ImagesBorrowTheirBitmapAndTakeTheOpacity) {
  auto bitmap = gfx::Bitmap::rgba(2, 2, std::vector<uint8_t>(16, 255));
  ASSERT_TRUE(bitmap.has_value());
  Scene s;
  s.push_opacity(0.25f);
  // Maps y to 10 - y, so rows 1 to 3 become 7 to 9 and the rectangle starts at 7 with a positive
  // height.
  s.push_transform({1, 0, 0, -1, 0, 10});
  s.image({1, 1, 2, 2}, *bitmap);
  const auto ops = walk(s);
  ASSERT_EQ(ops.size(), 1u);
  const auto& im = as<DrawOp::Image>(ops[0]);
  EXPECT_EQ(im.opacity, 0.25f);
  EXPECT_EQ(im.rect, (Rect{1, 7, 2, 2}));
  // The op points at the bitmap inside the scene's own item, so the scene must outlive the ops and
  // its item list must not reallocate meanwhile.
  EXPECT_EQ(im.bitmap, &s.items.back().get_if<Item::Image>()->bitmap);
}

// ---- Screen text ----

struct ScreenText {
  std::vector<ScreenChar> chars;
  std::vector<Occluder> occluders;
  uint64_t ops = 0;
};

ScreenText screen_text(const Scene& s, uint64_t rows = 24) {
  ScreenText out;
  ClipMaskCache cache;
  // The sink writes into these locals by reference, so they have to live until the walk ends.
  resolve_scene(s, {0, 0, 80, static_cast<float>(rows)}, 0.2f,
                screen_text_sink(rows, cache, out.chars, out.ops, out.occluders));
  return out;
}

Item text_item(const char* s, Vec2 pos, float size = 1) { return Item::Text{s, pos, kRed, size}; }

TEST(ScreenTextSink, RecordsCharactersWhoseMiddleLiesInTheClip) {
  Scene s;
  s.push_clip({2, 0, 3, 24});
  s.items.push_back(text_item("abcdefg", {1.5f, 3.2f}));  // middles 2.0, 3.0, ... 8.0
  const auto st = screen_text(s);
  std::u32string got;
  for (const auto& c : st.chars) got += c.code_point;
  // The clip spans x from 2 to 5 and takes its left edge but not its right, so two clips side by
  // side never both claim a character.
  EXPECT_EQ(got, U"abc");  // middle 2.0 is on the left edge, 5.0 on the right edge
  ASSERT_EQ(st.chars.size(), 3u);
  EXPECT_EQ(st.chars[0], (ScreenChar{0, 3, 3.2f, 1.5f, 2.5f, U'a'}));
  EXPECT_EQ(st.chars[2].row, 3u);
}

TEST(ScreenTextSink, RowsAndSizesOfCharacters) {
  Scene s;
  // Dropped although -0.25 + 0.5 would floor to row 0: a start above the screen is not pulled onto
  // it.
  s.items.push_back(text_item("a", {0, -0.25f}));  // above the screen
  s.items.push_back(text_item("b", {0, 24.0f}));   // below the last row
  // The literal is split because a c directly after \xad would be read as another hex digit.
  s.items.push_back(
      text_item("\xe4\xb8\xad"
                "c",
                {4, 2.6f}, 0.5f));  // a wide character, then c
  const auto st = screen_text(s);
  ASSERT_EQ(st.chars.size(), 2u);
  EXPECT_EQ(st.chars[0], (ScreenChar{2, 3, 2.6f, 4, 5, U'\u4e2d'}));  // row floor(3.1)
  // At size 0.5 the wide character takes 2 * 0.5 = 1 cell, from 4 to 5, and c half a cell after
  // it. The row comes from y + 0.5 whatever the size.
  EXPECT_EQ(st.chars[1], (ScreenChar{2, 3, 2.6f, 5, 5.5f, U'c'}));
  // The two texts off the screen still count as ops, which is why the characters above carry index
  // 2.
  EXPECT_EQ(st.ops, 3u);
}

TEST(ScreenTextSink, OccludersAreOpaqueFillsCutToTheClip) {
  Scene s;
  s.fill_rect({1, 1, 4, 4}, Color{0, 0, 0, 0.99f});
  s.push_clip({0, 0, 3, 3});
  s.fill_rect({1, 1, 4, 4}, Color{0, 0, 0, 1});
  s.fill_rect({5, 5, 4, 4}, Color{0, 0, 0, 1});  // outside the clip
  const auto st = screen_text(s);
  // Alpha 0.99 hides nothing for certain, so the first fill is left out. The second is op 1, and
  // (1, 1, 4, 4) cut to the clip's edge at 3 leaves 2 by 2.
  EXPECT_EQ(st.occluders, (std::vector<Occluder>{{1, {1, 1, 2, 2}}}));
  EXPECT_EQ(st.ops, 3u);
}

TEST(ScreenTextSink, CountsEveryOpIncludingIgnoredOnes) {
  Scene s;
  s.items.push_back(text_item("a", {0, 0}));
  s.fill_path(Path::rect({0, 0, 2, 2}), kRed);
  s.items.push_back(text_item("b", {0, 1}));
  const auto st = screen_text(s);
  ASSERT_EQ(st.chars.size(), 2u);
  EXPECT_EQ(st.chars[0].op_index, 0u);
  // The polygon between the texts takes index 1. Indices follow drawing order, so characters and
  // occluders can be ordered against each other.
  EXPECT_EQ(st.chars[1].op_index, 2u);
}

TEST(ScreenTextSink, ClipPathsHideCharactersOutsideThem) {
  Scene s;
  s.push_clip_path(Path::polygon(std::vector<Vec2>{{0, 0}, {3, 0}, {3, 1}, {0, 1}}));
  s.items.push_back(text_item("abcdef", {0, 0}));
  const auto st = screen_text(s);
  std::u32string got;
  for (const auto& c : st.chars) got += c.code_point;
  // The path ends at x = 3: the middle of c at 2.5 is inside, that of d at 3.5 is not.
  EXPECT_EQ(got, U"abc");
}

}  // namespace
