/*
 * Checks Memo, which keeps the layout result of a node with a cache_key and hands it out again,
 * moved to the new position, when size and mode match. Some tests run real layouts and alter the
 * tree in between without touching the key, which makes reuse visible. The others call store and
 * lookup directly to check which keys are dropped when the memo is full.
 */
#include "ui/layout/memo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "layout_support.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace {

using namespace ui::element;
using ui::FrameArena;
using ui::layout::LayoutNode;
using ui::layout::memo::Memo;
using El = Element<int>;
using layout_test::block;

LayoutNode run_with_memo(const El& e, Rect rect, Memo& memo, bool cell_mode = false,
                         const ui::layout::ScrollOffsetFn& scroll = ui::layout::no_scroll()) {
  return ui::layout::layout(e.node(), rect, scroll, cell_mode, &memo);
}

// A keyed column whose first child's width we change behind the memo's back:
// a result that still shows the old width came from the memo.
struct Keyed {
  // Members are initialised in this order, and col is built from v, which needs arena, so the
  // order must stay.
  FrameArena arena;
  ui::View<int> v{arena};
  El col = v.column(v.row(block(v, 4, 1), block(v, 2, 1)).gap(1), block(v, 3, 2)).padding(1).cache_key(77);
  void change() { col.node().children()[0].children()[0].width = Size::fixed(6); }
};

TEST(LayoutMemo, SameSizeElsewhereIsMovedNotLaidOut) {
  Keyed k;
  Memo memo;
  const auto first = run_with_memo(k.col, {3, 4, 20, 5}, memo);
  k.change();
  const auto second = run_with_memo(k.col, {10, 1, 20, 5}, memo);
  // The rect moved from (3, 4) to (10, 1), which is 7 right and 3 up.
  EXPECT_EQ(second, first.translated(7, -3));
  // The first layout put this block at x 3 + 1 padding + 4 width + 1 gap = 9, so moved it is at
  // 16. Laid out again with the changed width 6 it would be at 18.
  EXPECT_EQ(second.children[0].children[1].rect, (Rect{16, 2, 2, 1}));  // descendants moved too

  // Without the memo the change does show, so the equality above is not an accident.
  const auto fresh = ui::layout::layout(k.col.node(), {10, 1, 20, 5}, ui::layout::no_scroll(), false);
  EXPECT_NE(fresh, second);
}

TEST(LayoutMemo, OtherSizeOrModeIsLaidOutAgain) {
  struct Case {
    const char* what;
    Rect second;
    bool cell_mode;
  };
  // Each case differs from the first layout in one thing only. The next float above 20 is enough
  // to miss, so sizes are compared exactly.
  const Case cases[] = {
      {"width one step wider", {3, 4, std::nextafter(20.0f, 21.0f), 5}, false},
      {"other height", {3, 4, 20, 6}, false},
      {"terminal after window", {3, 4, 20, 5}, true},
  };
  for (const auto& c : cases) {
    // change() can't be undone, so each case needs its own tree and memo.
    Keyed k;
    Memo memo;
    (void)run_with_memo(k.col, {3, 4, 20, 5}, memo);
    k.change();
    const auto again = run_with_memo(k.col, c.second, memo, c.cell_mode);
    EXPECT_EQ(again.children[0].children[1].rect.x, 11.0f) << c.what;  // 4 + 6 + gap 1
  }
}

TEST(LayoutMemo, SubtreesHoldingAScrollAreNeverReused) {
  FrameArena a;
  ui::View<int> v(a);
  int scrolls = 0;
  // Counts how often layout asks for a scroll offset; a reused subtree would not ask.
  const ui::layout::ScrollOffsetFn count = [&](const Node&, const ui::layout::ScrollViewport&, float, float) {
    ++scrolls;
    return Vec2{};
  };
  auto steady = v.column(block(v, 4, 1)).cache_key(2);
  auto outer = v.column(std::move(steady), v.row(v.scroll(block(v, 3, 30))).cache_key(3)).cache_key(1);
  auto keyed_scroll = v.scroll(block(v, 3, 30)).cache_key(4);

  Memo memo;
  for (int frame = 0; frame < 3; ++frame) {
    (void)run_with_memo(outer, {0, 0, 20, 10}, memo, false, count);
    (void)run_with_memo(keyed_scroll, {0, 0, 20, 10}, memo, false, count);
  }
  // Two scrolls over three frames. Reusing either of them would freeze its content at an old
  // offset.
  EXPECT_EQ(scrolls, 6);

  // The keyed sibling without a Scroll is reused: a change to it stays unseen.
  Node& steady_node = outer.node().children()[0];
  steady_node.children()[0].width = Size::fixed(9);
  const auto n = run_with_memo(outer, {0, 0, 20, 10}, memo, false, count);
  // Still 4, not 9: the keyed column is served from the memo even though its parent is laid out
  // afresh.
  EXPECT_EQ(n.children[0].children[0].rect.w, 4.0f);
  // Keys 1, 3 and 4 each hold a Scroll. They have an entry, but one without a stored node.
  for (const std::uint64_t key : {1u, 3u, 4u}) {
    ASSERT_TRUE(memo.contains(key));
    EXPECT_FALSE(memo.entry(key).node.has_value()) << key;
  }
}

TEST(LayoutMemo, EvictsTheLeastRecentlyUsedAtCapacity) {
  Memo memo;
  const LayoutNode node{{}, {0, 0, 5, 5}, {5, 5}};
  // Fills the memo exactly, with key 1 as the oldest.
  for (std::uint64_t key = 1; key <= ui::layout::memo::memo_capacity; ++key) {
    memo.store(key, {0, 0, 5, 5}, false, node, false);
  }
  EXPECT_EQ(memo.size(), ui::layout::memo::memo_capacity);
  // The width 6 does not match, yet the lookup refreshes key 1. Key 2 is now the oldest and is the
  // one the next store pushes out.
  EXPECT_FALSE(memo.lookup(1, {0, 0, 6, 5}, false));  // a miss, but key 1 counts as used
  memo.store(ui::layout::memo::memo_capacity + 1000, {0, 0, 5, 5}, false, node, false);
  EXPECT_EQ(memo.size(), ui::layout::memo::memo_capacity);
  EXPECT_TRUE(memo.contains(1));
  EXPECT_FALSE(memo.contains(2));
  EXPECT_TRUE(memo.contains(3));
  // Only the size has to match, so another position still hits.
  EXPECT_TRUE(memo.lookup(3, {9, 9, 5, 5}, false).has_value());

  const auto tick = memo.tick();
  memo.clear();
  EXPECT_EQ(memo.size(), 0u);
  // clear() drops the entries but does not set the use counter back.
  EXPECT_EQ(memo.tick(), tick);
  EXPECT_FALSE(memo.lookup(3, {9, 9, 5, 5}, false).has_value());
}

// Long runs of stores and lookups over more keys than the memo holds keep
// exactly the keys a plain least-recently-used list would keep.
TEST(LayoutMemo, EvictionFollowsUseOrderOverLongRuns) {
  Memo memo;
  const LayoutNode node{{}, {0, 0, 5, 5}, {5, 5}};
  std::vector<std::uint64_t> recent;  // the model: most recently used last
  std::mt19937 rng(3);
  // A quarter more keys than fit, so the run has both hits and evictions.
  constexpr std::uint64_t kKeys = ui::layout::memo::memo_capacity * 5 / 4;
  for (int step = 0; step < 40000; ++step) {
    const std::uint64_t key = rng() % kKeys;
    const bool store = rng() % 3 != 0;
    const auto at = std::find(recent.begin(), recent.end(), key);
    if (store) {
      memo.store(key, {0, 0, 5, 5}, false, node, false);
    } else {
      (void)memo.lookup(key, {0, 0, 5, 5}, false);
    }
    // A known key moves to the recent end on a store and on a lookup alike. An unknown key enters
    // only through a store; looking it up changes nothing.
    if (at != recent.end()) {
      recent.erase(at);
      recent.push_back(key);
    } else if (store) {
      // The front is the least recently used key and makes room before the new one is added.
      if (recent.size() == ui::layout::memo::memo_capacity) recent.erase(recent.begin());
      recent.push_back(key);
    }
    ASSERT_EQ(memo.size(), recent.size()) << step;
  }
  // The loop above compares sizes only; here the surviving keys themselves must match the model.
  for (std::uint64_t key = 0; key < kKeys; ++key)
    EXPECT_EQ(memo.contains(key), std::find(recent.begin(), recent.end(), key) != recent.end()) << key;
}

}  // namespace
