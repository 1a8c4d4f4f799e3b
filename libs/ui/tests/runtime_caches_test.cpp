#include "ui/runtime/caches.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "runtime_support.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace {

using namespace ui::element;
using gfx::scene::Item;
using runtime_test::Builder;
using runtime_test::dump;
using ui::FrameArena;
using ui::runtime::RectTransition;
using El = Element<int>;

TEST(RectTransition, EasesOutCubically) {
  const RectTransition tr{{0, 0, 2, 2}, {8, 4, 10, 6}, 1.0f};
  struct Case {
    float now, duration;
    gfx::Rect want;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {1.5f, 0, {8, 4, 10, 6}},                                  // no duration: the target at once
      {1.5f, -1, {8, 4, 10, 6}}, {1.5f, 1, {7, 3.5f, 9, 5.5f}},  // 0.875 of the way after 0.5 s
      {1.0f, 1, {0, 0, 2, 2}},                                   // start
      {0.0f, 1, {0, 0, 2, 2}},                                   // before the start
      {9.0f, 1, {8, 4, 10, 6}},                                  // after the end
      {1.5f, inf, {0, 0, 2, 2}},                                 // endless: stays at the start
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::runtime::rect_transition(tr, c.now, c.duration), c.want) << c.now << " / " << c.duration;
  }
  // A fresh entry (start minus infinity) shows its target.
  EXPECT_EQ(ui::runtime::rect_transition(RectTransition{{0, 0, 1, 1}, {5, 5, 1, 1}}, 3, 1),
            (gfx::Rect{5, 5, 1, 1}));
}

TEST(PartitionByY, CountsLeadingPointsWithinTolerance) {
  const std::vector<gfx::Vec2> points{{5, 0}, {1, 1}, {0, 2}, {3, 3}};
  const struct {
    float y0;
    std::size_t want;
  } cases[] = {{1.0f, 2}, {0.9995f, 2}, {0.998f, 1}, {-1, 0}, {3, 4}, {100, 4}};
  for (const auto& c : cases) EXPECT_EQ(ui::runtime::partition_by_y(points, c.y0), c.want) << c.y0;
  EXPECT_EQ(ui::runtime::partition_by_y({}, 1), 0u);
}

TEST(RetainSeen, KeepsExactlyTheSeenIds) {
  ui::runtime::IdMap<float> m{{1, 1.0f}, {2, 2.0f}, {3, 3.0f}};
  ui::runtime::retain_seen(m, ui::runtime::IdSet{2, 3, 9});
  EXPECT_EQ(m, (ui::runtime::IdMap<float>{{2, 2.0f}, {3, 3.0f}}));
  ui::runtime::IdMap<std::string> texts{{2, "x"}};
  ui::runtime::retain_seen(texts, {});
  EXPECT_TRUE(texts.empty());
}

// The opacities under which exit fades were replayed, in order.
std::vector<float> fade_opacities(const ui::runtime::lower::Lowered& out) {
  std::vector<float> o;
  for (const auto& it : out.scene.items)
    if (const auto* p = it.get_if<Item::PushOpacity>()) o.push_back(p->opacity);
  return o;
}

TEST(ExitFades, FadeOutOverTheDurationThenGone) {
  FrameArena a;
  ui::View<int> v(a);
  Builder b;
  const Color red = Color::rgb(1, 0, 0);
  auto view = [&](bool shown) {
    auto root = v.column(v.text("stays"));
    if (shown)
      root.child(
          v.spacer().id("box").width(Size::fixed(3)).height(Size::fixed(1)).background(red).fade_in(0.3f));
    return root;
  };
  b.build(view(true), 0);
  b.build(view(true), 0.4f);  // fully shown
  struct Step {
    float now;
    std::vector<float> opacities;
  };
  // Missing from 0.5 on: drawn for 0.3 s with (1 - t)^3, 0.125 at half time.
  const Step steps[] = {{0.5f, {1.0f}}, {0.65f, {0.125f}}, {0.8f, {}}, {0.9f, {}}};
  for (const auto& s : steps) {
    const auto out = b.build(view(false), s.now);
    const auto got = fade_opacities(out);
    ASSERT_EQ(got.size(), s.opacities.size()) << s.now << "\n" << dump(out.scene.items);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], s.opacities[i], 1e-4f) << s.now;
    if (!got.empty()) {
      // The replay follows what lowering drew: push, the box's fill, pop.
      ASSERT_EQ(out.scene.items.size(), 4u);
      EXPECT_TRUE(out.scene.items[2].is<Item::FillRect>());
      EXPECT_FLOAT_EQ(b.state.animate_until, 0.8f);
    }
  }
  EXPECT_TRUE(b.state.exit_fades.empty());
}

TEST(ExitFades, ReturnCancelsAndNestedFadesReplayOnce) {
  FrameArena a;
  ui::View<int> v(a);
  Builder b;
  const Color red = Color::rgb(1, 0, 0);
  auto view = [&](bool shown) {
    auto root = v.column(v.text("stays"));
    if (shown) {
      root.child(v.column()
                     .id("outer")
                     .fade_in(1)
                     .background(red)
                     .width(Size::fixed(4))
                     .child(v.spacer()
                                .id("inner")
                                .fade_in(1)
                                .background(red)
                                .height(Size::fixed(1))
                                .width(Size::fixed(2))));
    }
    return root;
  };
  b.build(view(true), 0);
  b.build(view(true), 5);
  EXPECT_EQ(fade_opacities(b.build(view(false), 6)).size(), 1u);  // the container's replay only
  EXPECT_EQ(b.state.exit_fades.size(), 2u);
  // Back while fading: the fades are dropped and lowering draws it again.
  const auto back = b.build(view(true), 6.5f);
  EXPECT_TRUE(fade_opacities(back).empty());
  EXPECT_TRUE(b.state.exit_fades.empty());
  // Gone again: a new fade from the start.
  const auto again = fade_opacities(b.build(view(false), 7));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0], 1.0f);
  // Insertion order: sources are recorded as their subtrees finish, the
  // child before its container.
  ASSERT_EQ(b.state.exit_fades.size(), 2u);
  EXPECT_EQ(b.state.exit_fades.begin()->first, key_id("inner"));
  EXPECT_EQ(std::next(b.state.exit_fades.begin())->first, key_id("outer"));
}

TEST(Pruning, StateOfElementsLeftOutStartsAfresh) {
  FrameArena a;
  ui::View<int> v(a);
  Builder b;
  auto view = [&](bool with_scroll) {
    auto root = v.column(v.text("page"));
    if (with_scroll) root.child(v.scroll(v.column(v.text("row"))).id("list"));
    return root;
  };
  b.build(view(true), 0);
  const std::uint64_t list = key_id("list");
  b.state.scroll_offsets[list] = {0, 3};
  b.state.carets[list] = 2;
  b.state.scroll_activity.insert(list);
  b.state.hover = list;
  b.build(view(true), 0.1f);
  EXPECT_TRUE(b.state.scroll_offsets.contains(list));
  EXPECT_EQ(b.state.hover, list);
  b.build(view(false), 0.2f);  // hidden for one build
  EXPECT_FALSE(b.state.scroll_offsets.contains(list));
  EXPECT_FALSE(b.state.carets.contains(list));
  EXPECT_FALSE(b.state.hover.has_value());
  EXPECT_TRUE(b.state.scroll_activity.contains(list));  // not pruned
  b.build(view(true), 0.3f);
  EXPECT_FALSE(b.state.scroll_offsets.contains(list));  // back at the top
}

}  // namespace
