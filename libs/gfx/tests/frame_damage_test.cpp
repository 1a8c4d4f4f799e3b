/*
 * Tests how two successive scenes are reduced to the region that has to be redrawn.
 * display_list_damage compares item lists and answers None, a Rect in cells or Full; frame_damage
 * also compares size, zoom and background, grows the rectangle by a cell and cuts it to the
 * viewport; damage_since unites the damage of several frames. The earlier tests compare with
 * rectangles worked out by hand. The DamageRedraw tests mostly render instead: a frame holding the
 * old scene has its damage redrawn and must then equal a full render pixel for pixel.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "composite_support.hpp"
#include "font_support.hpp"
#include "gfx/font/font.hpp"
#include "gfx/window/damage.hpp"
#include "render_support.hpp"
#include "scene_values.hpp"

namespace {

using gfx::Color;
using gfx::Rect;
using gfx::Transform;
using gfx::Vec2;
using gfx::scene::Item;
using gfx::scene::Path;
using gfx::scene::Scene;
using gfx::window::damage::Damage;
using gfx::window::damage::display_list_damage;
using gfx::window::damage::frame_damage;
using gfx::window::damage::PreviousFrame;

const Color kBlue{0, 0, 1, 1};

}  // namespace

namespace gfx::window::damage {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of Damage.
void PrintTo(const Damage& d, std::ostream* os) {
  // Indexed by the numeric value of the kind, so the names must keep the order of the enumerators.
  static const char* kinds[] = {"None", "Rect", "Full"};
  *os << kinds[static_cast<int>(d.kind)];
  if (d.is_rect()) *os << " " << fmt::format("{}", d.rect);
}
}  // namespace gfx::window::damage

namespace {

// Makes a new object on each call. Two shared copies of one scene therefore have different
// addresses, and frame_damage has to compare their contents.
std::shared_ptr<const Scene> share(Scene s) { return std::make_shared<const Scene>(std::move(s)); }

Scene with_rect(const Rect& r, const Color& c) {
  Scene s;
  s.background = {0, 0, 0, 1};
  s.fill_rect(r, c);
  return s;
}

// Size and zoom are the same on both sides, so the result depends only on the scenes and the
// viewport. At zoom 4 a cell is 8 by 16 pixels, which makes 640 x 384 pixels 80 by 24 cells.
Damage diff(const Scene& a, const Scene& b, const Rect& view = kView) {
  return frame_damage(PreviousFrame{share(a), 640, 384, 4}, share(b), 640, 384, 4, view);
}

TEST(FrameDamage, WholeFrameWhenThereIsNothingToCompareWith) {
  const auto a = share(with_rect({2, 3, 4, 1}, kRed));
  EXPECT_TRUE(frame_damage(std::nullopt, a, 640, 384, 4, kView).is_full());
  EXPECT_TRUE(frame_damage(PreviousFrame{a, 640, 384, 4}, a, 640, 384, 5, kView).is_full());
  EXPECT_TRUE(frame_damage(PreviousFrame{a, 640, 384, 4}, a, 641, 384, 4, kView).is_full());
  Scene dimmer = *a;
  dimmer.background.a = 0.99f;
  EXPECT_TRUE(frame_damage(PreviousFrame{a, 640, 384, 4}, share(dimmer), 640, 384, 4, kView).is_full());
  Scene nan_bg = *a;
  // NaN is unequal to itself, so two backgrounds with the same NaN count as changed and the frame
  // is redrawn whole.
  nan_bg.background.r = std::numeric_limits<float>::quiet_NaN();
  const auto n = share(nan_bg);
  EXPECT_TRUE(frame_damage(PreviousFrame{n, 640, 384, 4}, share(nan_bg), 640, 384, 4, kView).is_full());
  // The very same scene is not even compared; an equal copy compares equal.
  EXPECT_TRUE(frame_damage(PreviousFrame{a, 640, 384, 4}, a, 640, 384, 4, kView).is_none());
  EXPECT_TRUE(diff(*a, *a).is_none());
}

TEST(FrameDamage, ChangedRectanglesAreGrownByACellAndKeptInTheViewport) {
  struct Case {
    Rect before, after;
    Color color;
    Damage want;
  };
  // The wanted area is the union of both rectangles, grown by one cell on each side and then cut.
  // For the moved one, {2, 3, 4, 1} and {10, 3, 4, 1} unite to {2, 3, 12, 1}, which grows to {1,
  // 2, 14, 3}. At the corner, {-1, -1, 6, 3} is cut to {0, 0, 5, 2}. If nothing is left after the
  // cut, the result is None and not an empty rectangle.
  const Case cases[] = {
      {{2, 3, 4, 1}, {2, 3, 4, 1}, kBlue, Damage::area({1, 2, 6, 3})},   // recoloured
      {{0, 0, 4, 1}, {0, 0, 4, 1}, kBlue, Damage::area({0, 0, 5, 2})},   // cut at the edge
      {{2, 3, 4, 1}, {10, 3, 4, 1}, kRed, Damage::area({1, 2, 14, 3})},  // moved
      {{90, 30, 4, 1}, {95, 30, 4, 1}, kRed, Damage::none()},            // off screen
  };
  for (const Case& c : cases) {
    EXPECT_EQ(diff(with_rect(c.before, kRed), with_rect(c.after, c.color)), c.want)
        << fmt::format("{} -> {}", c.before, c.after);
  }
}

// The changed positions are known exactly when the lists have one length and
// the damage is a rectangle or nothing.
TEST(FrameDamage, ChangedPositionsAreKnownOnlyForBoundedDiffsOfOneLength) {
  Scene base;
  base.fill_rect({1, 1, 2, 1}, kRed);
  base.push_transform(Transform::translate(5, 0));
  base.fill_rect({1, 3, 2, 1}, kRed);
  base.pop_transform();
  base.fill_rect({1, 5, 2, 1}, kRed);
  Scene two_rects = base;
  // The base list is fill, push, fill, pop, fill, so 0 and 4 are the two fills outside the
  // transform.
  two_rects.items[0] = Item::FillRect{{9, 1, 2, 1}, kBlue, 0};
  two_rects.items[4] = Item::FillRect{{1, 9, 2, 1}, kRed, 0};
  Scene transform = base;
  transform.items[1] = Item::PushTransform{Transform::translate(6, 0)};
  Scene path = base;
  path.items[2] = Item::Path{gfx::scene::Path::rect({0, 0, 1, 1}), {}, kRed};
  Scene longer = base;
  longer.fill_rect({0, 0, 1, 1}, kRed);
  struct Case {
    const char* name;
    const Scene& next;
    Damage::Kind kind;
    bool known;
    std::vector<size_t> positions;
  };
  const Case cases[] = {{"two rectangles", two_rects, Damage::Kind::Rect, true, {0, 4}},
                        {"equal lists", base, Damage::Kind::None, true, {}},
                        {"a transform", transform, Damage::Kind::Full, false, {}},
                        {"a path", path, Damage::Kind::Full, false, {}},
                        {"another length", longer, Damage::Kind::Rect, false, {}}};
  for (const Case& c : cases) {
    // Starts with a wrong answer on purpose: frame_damage must overwrite both fields, also when it
    // reports the positions as unknown, or the 7 would survive.
    gfx::window::damage::ChangedItems changed{true, {7}};
    const Damage d =
        frame_damage(PreviousFrame{share(base), 640, 384, 4}, share(c.next), 640, 384, 4, kView, &changed);
    EXPECT_EQ(d.kind, c.kind) << c.name;
    EXPECT_EQ(changed.known, c.known) << c.name;
    EXPECT_EQ(changed.positions, c.positions) << c.name;
  }
}

TEST(FrameDamage, OpenTransformsMoveTheDamage) {
  const auto scene = [](float x) {
    Scene s;
    s.push_transform(Transform::translate(5, 0));
    s.fill_rect({x, 3, 4, 1}, kRed);
    s.pop_transform();
    s.fill_rect({x, 8, 4, 1}, kRed);
    return s;
  };
  // The first rectangle is drawn inside the translation by 5, so it moves from x 7 to 15; the
  // second moves from 2 to 10. The union spans x 2 to 19 and y 3 to 9. display_list_damage itself
  // neither grows nor cuts the area.
  EXPECT_EQ(display_list_damage(scene(2).items, scene(10).items), Damage::area({2, 3, 17, 6}));
  Scene longer = scene(2);
  longer.fill_rect({0, 0, 1, 1}, kRed);
  // Different lengths: the transforms of the common prefix.
  Scene inner = scene(2);
  // Inserted right after the push, so the translation in the common prefix applies and x 1 becomes
  // 6. The rectangle appended to the longer list comes after the pop and stays where it is.
  inner.items.insert(inner.items.begin() + 1, Item::FillRect{{1, 1, 1, 1}, kRed, 0});
  EXPECT_EQ(display_list_damage(scene(2).items, inner.items), Damage::area({6, 1, 1, 1}));
  EXPECT_EQ(display_list_damage(scene(2).items, longer.items), Damage::area({0, 0, 1, 1}));
}

TEST(FrameDamage, ChangesThatCannotBeBoundedRedrawEverything) {
  Scene base;
  base.fill_rect({0, 0, 1, 1}, kRed);
  base.fill_path(Path::rect({1, 1, 2, 2}), kRed);
  base.push_clip({0, 0, 10, 10});
  base.push_transform(Transform::translate(1, 1));
  base.push_opacity(0.5f);
  base.fill_rect({2, 2, 1, 1}, kRed);
  // Visits items 1 to 4: the path, the clip, the transform and the opacity. Replacing a path
  // leaves its old extent unknown, and replacing a push changes how later items are drawn, so
  // neither can be bounded by a rectangle.
  for (size_t i = 1; i + 1 < base.items.size(); ++i) {
    Scene changed = base;
    changed.items[i] = Item::FillRect{{3, 3, 1, 1}, kBlue, 0};
    EXPECT_TRUE(display_list_damage(base.items, changed.items).is_full()) << "item " << i;
  }
  Scene to_path = base;
  to_path.items[0] = Item::Path{Path::rect({0, 0, 1, 1}), std::nullopt, kRed, false};
  EXPECT_TRUE(display_list_damage(base.items, to_path.items).is_full());
  // The lists differ only by the added pop, which has no bounds, so the differing middle cannot be
  // turned into a rectangle.
  Scene extra_pop = base;
  extra_pop.pop_clip();
  EXPECT_TRUE(display_list_damage(base.items, extra_pop.items).is_full());
}

TEST(FrameDamage, ListsOfDifferentLengthsDamageOnlyTheirMiddle) {
  const Item a = Item::FillRect{{1, 1, 2, 1}, kRed, 0};
  const Item b = Item::FillRect{{5, 5, 2, 1}, kRed, 0};
  const Item c = Item::FillRect{{9, 2, 1, 1}, kRed, 0};
  EXPECT_EQ(display_list_damage(std::vector{a, b}, std::vector{a, b, c}), Damage::area({9, 2, 1, 1}));
  // The common prefix is [a] and the common suffix [c], which leaves b as the only damaged item.
  EXPECT_EQ(display_list_damage(std::vector{a, b, c}, std::vector{a, c}), Damage::area({5, 5, 2, 1}));
  // [A, A, A] -> [A, A]: prefix 2, suffix capped at 0.
  const Item a2 = Item::FillRect{{1, 1, 2, 1}, kRed, 0};
  // The prefix already uses up both items of the shorter list. A suffix counted on its own would
  // match the same items again, so it is limited to what the prefix leaves, and the third item
  // remains as the damage.
  EXPECT_EQ(display_list_damage(std::vector{a, a, a2}, std::vector{a, a}), Damage::area({1, 1, 2, 1}));
}

TEST(ItemBounds, TextAndShadowsCoverWhatTheRenderersPaint) {
  const auto bounds = [](Item i) { return *i.bounds(); };
  // The cell font draws one row whatever the size.
  EXPECT_EQ(bounds(Item::Text{"abc", {4, 5}, kRed, 2, 0}), (Rect{4, 5, 6, 1}));
  // A size below 1 counts as 1: three characters stay three cells wide at 0.5, and take six at
  // size 2.
  EXPECT_EQ(bounds(Item::Text{"abc", {4, 5}, kRed, 0.5f, 0}), (Rect{4, 5, 3, 1}));
  // Registered faces draw `size` rows.
  const auto sans = font_test::sans_id();
  if (sans != 0) {
    const float w = gfx::font::text_width("Ab", sans);
    EXPECT_EQ(bounds(Item::Text{"Ab", {1, 2}, kRed, 3, sans}), (Rect{1, 2, 3 * w, 3}));
    EXPECT_EQ(bounds(Item::Text{"Ab", {1, 2}, kRed, 0.5f, sans}), (Rect{1, 2, w, 1}));
  }
  // Three standard deviations: 21/8 columns and 21/16 rows per unit of blur.
  EXPECT_EQ(bounds(Item::Shadow{{2, 2, 4, 2}, kRed, {0, 1}, 0.5f, 0.5f}),
            (Rect{0.6875f, 2.34375f, 6.625f, 3.3125f}));
  // A negative blur counts as zero and leaves just the rectangle moved by its offset. With blur
  // 0.5 above, the margins are 21/16 = 1.3125 columns and 21/32 = 0.65625 rows on each side: 2 -
  // 1.3125 = 0.6875 and 3 - 0.65625 = 2.34375. These fractions are exact in binary, so comparing
  // for equality works.
  EXPECT_EQ(bounds(Item::Shadow{{2, 2, 4, 2}, kRed, {0, 1}, 0.5f, -3}), (Rect{2, 3, 4, 2}));
  // Having no bounds is what makes a change to such an item end in a full redraw.
  EXPECT_FALSE(Item(Item::PopClip{}).bounds());
  EXPECT_FALSE(Item(Item::Path{}).bounds());
}

// ---- Redrawing only the damage gives the full picture ----

// Renders `before`, redraws the damage of `after` over it, and compares
// with a full render of `after`.
::testing::AssertionResult redraw_matches(const Scene& before, const Scene& after, uint32_t zoom = 4) {
  // The frame is 40 by 12 cells; a cell is 2 * zoom pixels wide and 4 * zoom high. It must hold
  // the old picture before the damage is redrawn, because stale pixels outside the damage are what
  // the comparison looks for.
  render_test::Frame old_frame(40 * 2 * zoom, 12 * 4 * zoom, zoom);
  render_test::render(before, old_frame);
  render_test::Frame full(old_frame.width, old_frame.height, zoom);
  render_test::render(after, full);
  const auto prev = share(before);
  const Damage d = frame_damage(PreviousFrame{prev, old_frame.width, old_frame.height, zoom}, share(after),
                                old_frame.width, old_frame.height, zoom, old_frame.viewport());
  // Full repaints the whole scene and None repaints nothing, so None passes only if both scenes
  // look the same. Damage that is larger than needed passes too; this check catches damage that is
  // too small.
  if (d.is_full()) {
    render_test::render(after, old_frame);
  } else if (d.is_rect()) {
    render_test::redraw(after, old_frame, d.rect);
  }
  for (uint32_t r = 0; r < full.height; ++r)
    for (uint32_t c = 0; c < full.width; ++c) {
      const size_t i = size_t{r} * full.width + c;
      if (old_frame.px[i] != full.px[i]) {
        // Both pictures are saved at the first differing pixel, and the search ends there.
        composite_test::write_png(::testing::TempDir() + "damage_partial.png", full.width, full.height,
                                  old_frame.px);
        composite_test::write_png(::testing::TempDir() + "damage_full.png", full.width, full.height, full.px);
        return ::testing::AssertionFailure()
               << fmt::format("pixel ({}, {}) is {:06x}, a full render gives {:06x}; damage kind {} rect {}",
                              c, r, old_frame.px[i], full.px[i], static_cast<int>(d.kind), d.rect);
      }
    }
  return ::testing::AssertionSuccess();
}

// The scenes of a pair share this background. A differing one would make the damage Full, and the
// partial redraw would not be exercised.
Scene on_background() {
  Scene s;
  s.background = {0.1f, 0.12f, 0.15f, 1};
  return s;
}

TEST(DamageRedraw, LargeTextInARegisteredFaceLeavesNoStalePixels) {
  const auto sans = font_test::sans_id();
  // Font 0 would draw with the cell font, which is one row high at each size, so without the face
  // there is no large text to test.
  if (sans == 0) GTEST_SKIP() << "no sans face";
  for (const float size : {1.0f, 2.5f, 4.0f}) {
    Scene a = on_background();
    a.items.push_back(Item::Text{"Big gy", {3, 2}, Color{1, 1, 1, 1}, size, sans});
    Scene b = on_background();
    b.items.push_back(Item::Text{"Big gy", {9, 4}, Color{1, 1, 1, 1}, size, sans});
    EXPECT_TRUE(redraw_matches(a, b)) << "size " << size;
    EXPECT_TRUE(redraw_matches(b, a)) << "size " << size;
  }
}

TEST(DamageRedraw, MovedOrClosedShadowsLeaveNoGhost) {
  // The blur decides how far the shadow reaches past its box: at 2 it is 5.25 columns and 2.625
  // rows on each side. The three checks cover a shadow that moves, disappears and appears.
  for (const float blur : {0.0f, 0.5f, 2.0f}) {
    Scene a = on_background();
    a.shadow({10, 4, 12, 4}, Color{0, 0, 0, 0.6f}, 0.5f, blur, 0, 0.5f);
    a.fill_rounded_rect({10, 4, 12, 4}, Color{0.9f, 0.9f, 0.9f, 1}, 0.5f);
    Scene moved = on_background();
    moved.shadow({14, 5, 12, 4}, Color{0, 0, 0, 0.6f}, 0.5f, blur, 0, 0.5f);
    moved.fill_rounded_rect({14, 5, 12, 4}, Color{0.9f, 0.9f, 0.9f, 1}, 0.5f);
    EXPECT_TRUE(redraw_matches(a, moved)) << "blur " << blur;
    EXPECT_TRUE(redraw_matches(a, on_background())) << "blur " << blur;
    EXPECT_TRUE(redraw_matches(on_background(), a)) << "blur " << blur;
  }
}

TEST(DamageRedraw, ScaledTextAndShadowsArePlacedAsTheyAreDrawn) {
  const auto scene = [](float x) {
    Scene s = on_background();
    // Halves the coordinates and then adds (2, 1), so the text at (4, 4) lands at (4, 3) and the
    // one at x 20 at x 12. Damage taken from untransformed bounds would miss it.
    s.push_transform({0.5f, 0, 0, 0.5f, 2, 1});
    s.items.push_back(Item::Text{"scaled text", {x, 4}, Color{1, 1, 1, 1}, 1, 0});
    s.shadow({x, 10, 6, 3}, Color{0, 0, 0, 0.7f}, 0, 1, 2, 1);
    s.pop_transform();
    return s;
  };
  EXPECT_TRUE(redraw_matches(scene(4), scene(20)));
}

// Random scenes and random edits of them.
class SceneMaker {
 public:
  // The seed alone fixes the sequence of random draws, so a failing seed gives the same scenes
  // again in the same build. scene() and edit() draw from one generator, so the order of the calls
  // matters as well.
  explicit SceneMaker(uint32_t seed) : rng_(seed) {}

  // Takes 6 to 25 random steps. Eleven of the sixteen choices add a drawing item, four open a
  // transform, clip or opacity, and choice 3 closes the innermost one, or draws when nothing is
  // open.
  Scene scene() {
    Scene s = on_background();
    const int n = 6 + pick(20);
    int open = 0;
    // A stack of the pops still owed, with as many entries as open counts. Closing from its back
    // keeps the nesting correct, and the loop at the end closes what is left, so the scene is
    // returned balanced.
    std::vector<Item::Kind> closers;
    for (int i = 0; i < n; ++i) {
      const int what = pick(16);
      if (what == 0) {
        s.push_transform(pick(2) ? Transform::translate(q(-3, 3), q(-2, 2))
                                 : Transform{q(0.5f, 2), 0, 0, q(0.5f, 2), q(-3, 3), q(-2, 2)});
        closers.push_back(Item::Kind::PopTransform);
        ++open;
      } else if (what == 1) {
        s.push_clip({q(0, 30), q(0, 8), q(2, 20), q(1, 8)});
        closers.push_back(Item::Kind::PopClip);
        ++open;
      } else if (what == 2) {
        s.push_opacity(q(0.2f, 1));
        closers.push_back(Item::Kind::PopOpacity);
        ++open;
      } else if (what == 4) {
        s.push_clip_path(Path::ellipse(q(5, 35), q(2, 10), q(1, 12), q(1, 6)));
        // A path clip ends with the same pop as a rectangular one.
        closers.push_back(Item::Kind::PopClip);
        ++open;
      } else if (what == 3 && open > 0) {
        close(s, closers);
        --open;
      } else {
        s.items.push_back(leaf());
      }
    }
    while (open-- > 0) close(s, closers);
    return s;
  }

  // One to three edits of drawing items: moved, restyled, inserted, removed.
  Scene edit(const Scene& before) {
    Scene s = before;
    const int edits = 1 + pick(3);
    for (int e = 0; e < edits; ++e) {
      // Built anew for each edit, since an insertion or removal shifts the indices. Items without
      // bounds are left out; erasing or replacing a push or pop would unbalance the scene.
      std::vector<size_t> leaves;
      for (size_t i = 0; i < s.items.size(); ++i) {
        if (s.items[i].bounds()) leaves.push_back(i);
      }
      // 0 inserts, 1 removes, 2 and 3 replace. With no candidates it has to insert, because
      // pick(0) would divide by zero.
      const int what = pick(4);
      if (what == 0 || leaves.empty()) {
        // The + 1 allows the position after the last item. The new item may land inside an open
        // transform, clip or opacity.
        s.items.insert(s.items.begin() + static_cast<ptrdiff_t>(pick(static_cast<int>(s.items.size()) + 1)),
                       leaf());
      } else if (what == 1) {
        s.items.erase(s.items.begin() +
                      static_cast<ptrdiff_t>(leaves[pick(static_cast<int>(leaves.size()))]));
      } else {
        s.items[leaves[pick(static_cast<int>(leaves.size()))]] = leaf();
      }
    }
    return s;
  }

 private:
  // Returns 0 to n - 1; n must be positive.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  // A value in [lo, hi] on a grid of quarter cells.
  float q(float lo, float hi) {
    // q(0.5f, 2) has 1.5 x 4 + 1 = 7 possible values. If the span is not a whole number of
    // quarters, the top is not reached: q(0.2f, 1) gives 0.2, 0.45, 0.7 or 0.95.
    return lo + static_cast<float>(pick(static_cast<int>((hi - lo) * 4) + 1)) * 0.25f;
  }
  // Half of the alphas are below 1. Translucent items blend with what lies beneath, so old pixels
  // left under a redraw, or an item painted twice, change the result.
  Color color() {
    const float alphas[] = {1, 1, 0.5f, 0.85f};
    return {q(0, 1), q(0, 1), q(0, 1), alphas[pick(4)]};
  }

  // Makes no paths: they have no bounds, so edit() could not pick them and inserting one would
  // turn the damage into Full. Positions may start off screen, which tests the cut at the edges.
  Item leaf() {
    static const char* texts[] = {"hello", "Status: ok", "\xe4\xb8\xad\xe6\x96\x87 ab", "Wy", "gjpq|"};
    // The argument of the pick that indexes each of these arrays must equal its length, here 6 and
    // for the texts 5.
    const float sizes[] = {1, 1, 0.5f, 1.5f, 2, 3};
    switch (pick(6)) {
      case 0:
      case 1:
        return Item::FillRect{
            {q(-2, 36), q(-1, 11), q(0.5f, 10), q(0.5f, 4)}, color(), pick(3) ? 0 : q(0, 1)};
      case 2:
        return Item::StrokeRect{{q(-2, 36), q(-1, 11), q(0.5f, 10), q(0.5f, 4)}, color(), pick(2) ? 0 : 0.5f};
      case 3: {
        const auto sans = font_test::sans_id();
        Item::Text t{texts[pick(5)], {q(-2, 34), q(-1, 10)}, color(), sizes[pick(6)], 0};
        // pick(2) stands first so that it draws a number whether or not the face is there;
        // otherwise the rest of the scene would differ between machines.
        t.font = pick(2) && sans != 0 ? sans : 0;
        t.bold = pick(4) == 0;
        t.underline = pick(4) == 0;
        t.dim = pick(5) == 0;
        return t;
      }
      case 4:
        return Item::Shadow{{q(0, 30), q(0, 9), q(1, 10), q(1, 3)},
                            Color{0, 0, 0, q(0.25f, 0.75f)},
                            {q(-1, 1), q(-1, 1)},
                            q(0, 1),
                            q(0, 2.5f)};
      default:
        return Item::FillRect{{q(0, 36), q(0, 11), q(0.25f, 3), q(0.25f, 2)}, color(), 0};
    }
  }

  // Expects at least one entry, as back() on an empty vector is undefined; both callers check the
  // open count first.
  void close(Scene& s, std::vector<Item::Kind>& closers) {
    switch (closers.back()) {
      case Item::Kind::PopTransform:
        s.pop_transform();
        break;
      case Item::Kind::PopClip:
        s.pop_clip();
        break;
      // Stands for PopOpacity. A further kind of push would need its own case, or it would be
      // closed as an opacity.
      default:
        s.pop_opacity();
        break;
    }
    closers.pop_back();
  }

  std::mt19937 rng_;
};

TEST(DamageRedraw, RandomEditsRedrawnInTheirDamageMatchAFullRender) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    SceneMaker maker(seed);
    const Scene before = maker.scene();
    const Scene after = maker.edit(before);
    // The zoom runs through 4, 5 and 6, so cell edges fall on different pixel positions. The first
    // failing seed ends the test.
    ASSERT_TRUE(redraw_matches(before, after, 4 + seed % 3)) << "seed " << seed;
  }
}

}  // namespace

namespace {

// Bad numbers anywhere in a scene: the walk, the damage and the drawing
// cope, and nothing is written outside the frame.
TEST(DamageRedraw, HostileNumbersAreSurvived) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each value goes through sizes, positions, transforms, colours, clips and path points. The
  // pushes and pops of one round balance, so a round does not nest inside the one before.
  const float values[] = {nan, inf, -inf, 1e30f, -1e30f, 0, -0.0f};
  Scene bad = on_background();
  for (float v : values) {
    bad.push_transform({v, 0, 0, 1, 0, 0});
    bad.fill_rect({v, 1, 2, 2}, kRed);
    bad.fill_rounded_rect({1, v, 2, v}, kRed, v);
    bad.stroke_rounded_rect({1, 1, v, 2}, Color{v, 0, 1, v}, v);
    bad.pop_transform();
    bad.push_transform({1, v, v, 1, v, v});
    bad.items.push_back(Item::Text{"t\xff", {v, v}, Color{1, 1, 1, v}, v, 0, true, true, true, true});
    bad.shadow({1, 1, 3, 3}, Color{0, 0, 0, 0.5f}, v, v, v, v);
    bad.pop_transform();
    bad.push_opacity(v);
    bad.push_clip({v, 0, 10, v});
    bad.push_clip_path(Path().move_to(v, 0).line_to(5, v).line_to(0, 5).close());
    bad.stroke_path(Path().move_to(0, 0).quad_to(v, 2, 4, 4), v, kRed);
    bad.fill_path(Path::ellipse(5, 5, v, 2), kBlue);
    bad.pop_clip();
    bad.pop_clip();
    bad.pop_opacity();
  }
  render_test::Frame frame(320, 192, 4);
  render_test::render(bad, frame);
  const auto good = share(on_background());
  const auto hostile = share(bad);
  // Covers bad numbers in the new scene, in the old one and in both. The last pair is one and the
  // same object, which is answered without comparing items.
  for (const auto& [a, b] :
       {std::pair{good, hostile}, std::pair{hostile, good}, std::pair{hostile, hostile}}) {
    const Damage d = frame_damage(PreviousFrame{a, 320, 192, 4}, b, 320, 192, 4, frame.viewport());
    if (d.is_rect()) render_test::redraw(*b, frame, d.rect);
  }
  // A copy at another address has to be compared item by item, unlike the pair of identical
  // pointers above.
  Scene copy = bad;
  EXPECT_FALSE(display_list_damage(bad.items, copy.items).is_none());  // NaN items never compare equal
}

}  // namespace

namespace {

// A history of frames 5 to 12, frame n's damage one cell at (n, n % 3).
gfx::window::damage::DamageHistory frames_5_to_12() {
  // Twelve frames are pushed but the history keeps eight, so frames 1 to 4 drop out and h[0] is
  // frame 5, the oldest.
  gfx::window::damage::DamageHistory h;
  for (uint64_t n = 1; n <= 12; ++n)
    h.push(n, gfx::Rect{static_cast<float>(n), static_cast<float>(n % 3), 1, 1});
  return h;
}

TEST(DamageSinceTest, UnionOfTheFramesSinceOrFullWhenTheHistoryIsShort) {
  namespace dmg = gfx::window::damage;
  using D = dmg::Damage;
  const dmg::DamageHistory h = frames_5_to_12();
  ASSERT_EQ(h.size(), 8u);
  ASSERT_EQ(h[0].frame, 5u);
  // The result unites the frames after since. For 9 these are the cells (10, 1), (11, 2) and (12,
  // 0), which span {10, 0, 3, 3}. For 4 the first one needed is frame 5, still kept; for 3 it
  // would be frame 4, and with that gone only Full is correct. A since at or past the newest frame
  // leaves nothing to unite.
  const struct {
    uint64_t since;
    D want;
  } cases[] = {
      {12, D::none()},
      {20, D::none()},
      {9, D::area({10, 0, 3, 3})},  // frames 10, 11 and 12
      {11, D::area({12, 0, 1, 1})},
      {4, D::area({5, 0, 8, 3})},  // all eight
      {3, D::full()},              // frame 4 is not kept
      {0, D::full()},
  };
  for (const auto& c : cases) EXPECT_EQ(dmg::damage_since(h, c.since), c.want) << "since " << c.since;

  // An empty history gives None for each of these values, also for 0, where the filled one gives
  // Full. The largest value is included because adding 1 to it wraps to 0.
  const dmg::DamageHistory empty;
  for (uint64_t s : {uint64_t{0}, uint64_t{7}, std::numeric_limits<uint64_t>::max()})
    EXPECT_EQ(dmg::damage_since(empty, s), D::none());
}

TEST(DamageSinceTest, ANaNBoundYieldsToTheOther) {
  namespace dmg = gfx::window::damage;
  // The first frame has NaN as its left edge and, by addition, as its right edge, so the x range
  // comes from the second frame alone, 4 to 6. Its y range, 2 to 3, is ordinary and lies inside
  // the other's 1 to 3.
  dmg::DamageHistory h;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  h.push(1, {nan, 2, 1, 1});
  h.push(2, {4, 1, 2, 2});
  EXPECT_EQ(dmg::damage_since(h, 0), dmg::Damage::area({4, 1, 2, 2}));
}

}  // namespace
