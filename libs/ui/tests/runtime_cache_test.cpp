// The lowered-subtree cache: replay with translation, what is never stored,
// live subtrees, eviction, and cached against uncached builds over random
// edits.

#include "ui/runtime/cache.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gfx-terminal/cell_grid.hpp"
#include "runtime_support.hpp"
#include "ui/element/element.hpp"
#include "ui/runtime/build.hpp"

namespace {

using namespace ui::element;
using gfx::scene::Item;
using runtime_test::dump;
using runtime_test::region_of;
using ui::FrameArena;
using ui::runtime::State;
using ui::runtime::hit::HitRegion;
using ui::runtime::lower::Lowered;
using ui::runtime::lower::cache::SubtreeCache;
using El = Element<int>;

using runtime_test::Session;

// The cache key mixes the text with the row number, so a change to either asks for another entry
// while an equal row finds its old one. Tests look entries up by the same formula, for instance
// hash("one") ^ 1. The button's id ("del", key) gives each row an inner element whose region and
// state can be checked.
El row(FrameArena& a, int key, const std::string& text) {
  return El::row(a)
      .id("row", key)
      .cache_key(std::hash<std::string>{}(text) ^ static_cast<std::uint64_t>(key))
      .background(Color::rgb(0.2f, 0.2f, 0.3f))
      .child(El::text(a, text))
      .child(El::button(a, "x", key).id("del", key));
}

TEST(SubtreeCache, UnchangedRowsAreReplayedAndMovedWithTheirClip) {
  FrameArena a;
  Session s;
  // A header of `top` rows above a Scroll that holds the keyed rows: the
  // rows and the Scroll's clip move together.
  const auto view = [&](int top) {
    auto list = El::column(a);
    for (int i = 0; i < 4; ++i) list.child(row(a, i, "row " + std::to_string(i)));
    return El::column(a)
        .child(El::spacer(a).height(Size::fixed(static_cast<float>(top))))
        .child(El::scroll(a, std::move(list)).id("list").height(Size::fixed(3)));
  };
  const Lowered first = s.build(view(0));
  // All four rows are stored, although the Scroll is only three high and the last one is clipped
  // away.
  EXPECT_EQ(s.cache.size(), 4u);
  EXPECT_EQ(s.cache.hits(), 0u);
  const Lowered same = s.build(view(0));
  // The counter is a running total over builds: 4 after this one and 8 after the next.
  EXPECT_EQ(s.cache.hits(), 4u);
  EXPECT_EQ(dump(same.scene.items), dump(first.scene.items));

  const Lowered moved = s.build(view(2));
  EXPECT_EQ(s.cache.hits(), 8u);
  // Row 0 replayed inside a translation of (0, 2), as wide as the Scroll
  // less its scrollbar's column; its regions moved too.
  const std::string items = dump(moved.scene.items);
  EXPECT_NE(items.find("PushTransform(1.0,1.0,0.0,2.0)\nFillRect(0.0,0.0,29.0,1.0"), std::string::npos)
      << items;
  const HitRegion* before = region_of(first, key_id("del", 0));
  const HitRegion* after = region_of(moved, key_id("del", 0));
  ASSERT_TRUE(before && after);
  // The replayed region must move by the same (0, 2) as the drawing, or clicks would land where
  // the row used to be.
  EXPECT_EQ(after->rect, before->rect.translated(0, 2));
  // Row 3 lies below the Scroll's clip: its regions and ids, no items.
  EXPECT_NE(region_of(moved, key_id("del", 3)), nullptr);
  EXPECT_TRUE(s.state.last_seen.contains(key_id("row", 3)));
  EXPECT_EQ(items.find("row 3"), std::string::npos);

  // Scrolling the list moves the rows against their clip: lowered afresh.
  s.state.scroll_offsets[key_id("list")] = {0, 1};
  // Taken before the build so that the comparison below shows no new hit for any row.
  const std::uint64_t hits = s.cache.hits();
  s.build(view(2));
  EXPECT_EQ(s.cache.hits(), hits);
}

TEST(SubtreeCache, LiveSubtreesAreLoweredAfreshAndNotStored) {
  FrameArena a;
  Session s;
  const auto view = [&] { return El::column(a).child(row(a, 1, "one")).child(row(a, 2, "two")); };
  s.build(view());
  const std::uint64_t del = key_id("del", 1);
  struct Case {
    const char* what;
    std::function<void(State&)> set;
  };
  // Each case marks the button inside the first row in a different way, which must make the whole
  // row around it live.
  const Case cases[] = {
      {"focused", [&](State& st) { st.focus = del; }},
      {"hovered", [&](State& st) { st.hover = del; }},
      {"captured", [&](State& st) { st.capture = del; }},
      {"pressed", [&](State& st) { st.press = ui::runtime::PressState{.target = del}; }},
      {"fading hover overlay", [&](State& st) { st.hover_transitions[del] = 0.5f; }},
  };
  for (const Case& c : cases) {
    // Clears every mark a case may set, so that only the current one is in force and the build
    // below can store both rows.
    s.state.focus.reset();
    s.state.hover.reset();
    s.state.capture.reset();
    s.state.press.reset();
    s.state.hover_transitions.clear();
    s.build(view());  // both stored again
    const std::uint64_t clock = s.cache.clock();
    // Looked up anew after each build instead of being kept, since a build may change the cache.
    // Only the stamp, a plain number, is carried across.
    const auto* entry = s.cache.find(std::hash<std::string>{}("one") ^ 1);
    ASSERT_NE(entry, nullptr) << c.what;
    const std::uint64_t stored_at = entry->last_use;
    c.set(s.state);
    const std::uint64_t hits = s.cache.hits();
    s.build(view());
    EXPECT_EQ(s.cache.hits(), hits + 1) << c.what << ": only the other row";
    // Not stored again: the entry keeps its old use stamp.
    entry = s.cache.find(std::hash<std::string>{}("one") ^ 1);
    ASSERT_NE(entry, nullptr) << c.what;
    EXPECT_EQ(entry->last_use, stored_at) << c.what;
    // The clock did advance, so the unchanged stamp above means that the entry was left alone and
    // not that time stood still.
    EXPECT_GT(s.cache.clock(), clock);
  }
}

TEST(SubtreeCache, SubtreesThatCannotBeComparedAreNeverStored) {
  FrameArena a;
  struct Case {
    const char* what;
    std::function<El(FrameArena&)> inner;
  };
  const Case cases[] = {
      {"text input", [](FrameArena& a) { return El::text_input(a, "v", [](std::string) { return 0; }); }},
      {"scroll", [](FrameArena& a) { return El::scroll(a, El::text(a, "s")).id("s"); }},
      {"canvas", [](FrameArena& a) { return El::canvas(a, [](gfx::scene::Scene&, float, float, float) {}); }},
      {"layers", [](FrameArena& a) { return El::layers(a).child(El::text(a, "l")); }},
      {"animation", [](FrameArena& a) { return El::text(a, "f").id("f").fade_in(0.2f); }},
  };
  for (const Case& c : cases) {
    // A new session for each case keeps entries of an earlier case from affecting this one.
    Session s;
    const auto view = [&](bool with) {
      auto card = El::column(a).id("card").cache_key(with ? 2 : 1).child(El::text(a, "t"));
      if (with) card.child(c.inner(a));
      // The same key over a storable subtree first, then the other one.
      return El::column(a).child(std::move(card).cache_key(7));
    };
    // Stores the plain card under key 7, so that the next build meets an existing entry whose
    // content no longer fits.
    s.build(view(false));
    EXPECT_TRUE(s.cache.contains(7)) << c.what;
    s.build(view(true));
    EXPECT_FALSE(s.cache.contains(7)) << c.what << ": the old entry is forgotten";
    // Repeats the same tree, to show that it is not stored on a second sight either.
    s.build(view(true));
    EXPECT_FALSE(s.cache.contains(7)) << c.what;
  }
}

TEST(SubtreeCache, ChangedOpacityOrThemeReplacesTheEntry) {
  FrameArena a;
  Session s;
  const auto view = [&](float opacity) {
    // The opacity sits on the parent, outside the cached row, so the row's key stays the same when
    // it changes. The entry therefore has to record the opacity it was lowered under and be
    // compared with it.
    return El::column(a).child(El::column(a).opacity(opacity).child(row(a, 1, "one")));
  };
  s.build(view(1));
  const std::uint64_t key = std::hash<std::string>{}("one") ^ 1;
  // The key is found but 1 differs from 0.5, so this counts as no hit and the new result
  // overwrites the entry.
  s.build(view(0.5f));
  EXPECT_EQ(s.cache.hits(), 0u);
  EXPECT_EQ(s.cache.find(key)->opacity, 0.5f);
  // The theme is not part of the key either; a change to one colour is enough to make the entry
  // stale.
  s.state.theme.colors[1] = Color::rgb(1, 0, 0);
  s.build(view(0.5f));
  EXPECT_EQ(s.cache.hits(), 0u);
  EXPECT_EQ(s.cache.find(key)->theme, s.state.theme);
  s.build(view(0.5f));
  EXPECT_EQ(s.cache.hits(), 1u);
  // A new whole-cell size clears the cache.
  s.in.viewport = {31.5f, 12};
  s.build(view(0.5f));
  // Still 1: the row had to be lowered again, and clearing the cache does not reset the counter.
  EXPECT_EQ(s.cache.hits(), 1u);
}

TEST(SubtreeCache, NestedEntriesMarkEveryInnerIdSeen) {
  FrameArena a;
  Session s;
  const auto view = [&] {
    return El::column(a).child(
        El::column(a).id("outer").cache_key(100).child(row(a, 1, "one")).child(row(a, 2, "two")));
  };
  s.build(view());
  const auto* outer = s.cache.find(100);
  ASSERT_NE(outer, nullptr);
  // The subtree's own id comes first, followed by ids from inside it, including those of the
  // nested cached rows.
  EXPECT_EQ(outer->ids.front(), key_id("outer"));
  const std::vector<std::uint64_t>& ids = outer->ids;
  EXPECT_NE(std::find(ids.begin(), ids.end(), key_id("del", 2)), ids.end());
  s.build(view());
  EXPECT_EQ(s.cache.hits(), 1u);  // the outer one; the inner ones are not asked
  // With the rows not asked, their ids can be marked only from the list held by the outer entry.
  for (std::uint64_t id : {key_id("outer"), key_id("row", 1), key_id("del", 1), key_id("del", 2)})
    EXPECT_TRUE(s.state.last_seen.contains(id));
}

TEST(SubtreeCache, AFrameOfTwoThousandKeyedRowsIsReplayedWhole) {
  FrameArena a;
  // Only two rows fit the viewport, yet all 2000 must be stored and replayed.
  Session s(30, 2);
  const auto view = [&] {
    auto col = El::column(a);
    // The rows share one text, and their keys still differ because each number is combined with
    // the same hash.
    for (int i = 0; i < 2000; ++i) col.child(row(a, i, "r"));
    return col;
  };
  s.build(view());
  s.build(view());
  EXPECT_EQ(s.cache.hits(), 2000u);
  s.build(view());
  EXPECT_EQ(s.cache.hits(), 4000u);
}

TEST(SubtreeCache, AFullCacheDropsWhatWasNotUsedLately) {
  FrameArena a;
  Session s(30, 2);
  // More keyed rows than the cache holds, 2 visible: every one stored once.
  constexpr int kFirst = static_cast<int>(ui::runtime::lower::cache::cache_capacity) - 12;
  const auto view = [&](int first, int count) {
    auto col = El::column(a);
    for (int i = first; i < first + count; ++i) col.child(row(a, i, "r"));
    return col;
  };
  s.build(view(0, kFirst));
  EXPECT_EQ(s.cache.size(), static_cast<std::size_t>(kFirst));
  s.build(view(kFirst, 100));
  // At capacity the entries not used in the last half capacity of clock ticks went first.
  EXPECT_LT(s.cache.size(), ui::runtime::lower::cache::cache_capacity);
  // The row stored last is the most recent, so eviction must have spared it.
  EXPECT_TRUE(s.cache.contains(std::hash<std::string>{}("r") ^ (kFirst + 99)));
}

// Random lists of keyed rows with random edits, built with and without the
// cache: the same cells, regions, focus entries and seen ids.
TEST(SubtreeCache, CachedAndUncachedBuildsAgreeOverRandomEdits) {
  // A fixed seed gives the same edits on every run, so a failing step can be repeated.
  std::mt19937 rng(1234);
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) texts.push_back("item " + std::to_string(i));
  std::vector<int> order(40);
  for (int i = 0; i < 40; ++i) order[i] = i;
  int header = 0;
  FrameArena a;
  const auto view = [&] {
    auto list = El::column(a);
    for (int k : order) {
      auto r = row(a, k, texts[k]);
      // The opacity is not in the cache key, but it depends on k alone, so a given row never
      // changes it between builds.
      if (k % 7 == 0) r.opacity(0.5f);
      list.child(std::move(r));
    }
    return El::column(a)
        .child(El::spacer(a).height(Size::fixed(static_cast<float>(header))))
        .child(El::scroll(a, std::move(list)).id("list").height(Size::fixed(10)))
        .child(El::column(a)
                   .id("nest")
                   .cache_key(static_cast<std::uint64_t>(header) + 1000)
                   .child(row(a, 99, "n")));
  };
  // The two sessions have separate state. Every edit to state below is made to both, so that a
  // difference in output can come only from the cache.
  Session cached(30, 14), plain(30, 14);
  plain.cached = false;
  // Returns a number from 0 to n - 1; the unsigned cast keeps the remainder from going negative.
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 300; ++step) {
    // Draws 0 to 6, and 6 falls to the default, so some steps rebuild an unchanged tree and
    // exercise plain replay.
    switch (pick(7)) {
      case 0:
        texts[pick(40)] += "!";
        break;
      case 1:
        std::swap(order[pick(40)], order[pick(40)]);
        break;
      case 2:
        header = pick(3);
        break;
      case 3: {
        const std::uint64_t h = key_id("del", pick(40));
        cached.state.hover = plain.state.hover = h;
        break;
      }
      case 4: {
        const float y = static_cast<float>(pick(30));
        cached.state.scroll_offsets[key_id("list")] = plain.state.scroll_offsets[key_id("list")] = {0, y};
        break;
      }
      case 5:
        cached.state.focus = plain.state.focus = key_id("del", pick(40));
        break;
      default:
        break;  // nothing changes
    }
    // Built once and lowered by both sessions, so they start from the very same tree.
    const El root = view();
    const Lowered x = cached.build(root);
    const Lowered y = plain.build(root);
    // Compares rendered cells and not item lists, because a replayed row may be wrapped in a
    // translation and so differ in items while drawing the same.
    ASSERT_EQ(gfx::cells::CellGrid::render(x.scene, 30, 14), gfx::cells::CellGrid::render(y.scene, 30, 14))
        << "step " << step << "\n"
        << dump(x.scene.items) << "---\n"
        << dump(y.scene.items);
    // Checked first because the loop indexes both lists by the same i.
    ASSERT_EQ(x.regions.size(), y.regions.size()) << step;
    for (std::size_t i = 0; i < x.regions.size(); ++i) {
      ASSERT_EQ(x.regions[i].id, y.regions[i].id) << step;
      ASSERT_EQ(x.regions[i].rect, y.regions[i].rect) << step;
      ASSERT_EQ(x.regions[i].kind, y.regions[i].kind) << step;
    }
    ASSERT_EQ(x.focus, y.focus) << step;
    // Replayed rows must report their ids just as lowered ones do, or their elements would look as
    // if they had left the tree.
    ASSERT_EQ(cached.state.last_seen, plain.state.last_seen) << step;
    ASSERT_EQ(cached.state.focus, plain.state.focus) << step;
  }
  // Makes sure that the cache was really in use; without hits the comparisons above would prove
  // nothing about replay.
  EXPECT_GT(cached.cache.hits(), 1000u);
}

}  // namespace
