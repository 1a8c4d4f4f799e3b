// The virtual grid: metrics at odd widths and aspects, the layout window
// against a plain walk over every row on random grids, headings, the
// selection's moves, and the built tree (last-row padding, keys, memo keys,
// the reveal request and the Enter binding).

#include "ui_components/virtual_grid.hpp"
#include "test_support/nan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gfx/input.hpp"
#include "gfx/num.hpp"
#include "widget_driver.hpp"

namespace {

using namespace ui_components::virtual_grid;
using ui::element::key_id;
using ui::element::Node;
using ui::element::ScrollInfo;
using widget_test::find_key;

// The largest count stands in three roles below: where moves saturate, the size of the huge grid,
// and the third argument of a heading's memo key.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The last four values are the minimum cell width 8, the aspect 2, the gap 1 and the heading
// height 2. At width 40 that makes 4 columns, a row pitch of 5.625 and a heading pitch of 3, the
// numbers the tests below rely on. The span does not own its sections, so the caller's array has
// to outlive the use of the config.
GridConfig config(std::uint64_t count, float width, std::span<const GridSection> sections = {}) {
  return GridConfig{"g", sections, count, width, 8, 2, 1, 2};
}

TEST(GridMetrics, ColumnsCellsAndPitch) {
  struct Case {
    float width, min_cell, aspect;
    std::uint64_t cols, rows;
    float cell_w, cell_h;
  };
  // Worked through for the first case: (40 + 1) / (8 + 1) is 4.55, so 4 columns fit; three gaps
  // leave 37, or 9.25 for each cell; the aspect 2 halves that to a height of 4.625; and 10 items
  // in 4 columns need 3 rows.
  const Case cases[] = {
      {40, 8, 2, 4, 3, 9.25f, 4.625f},      // the worked example: 10 items
      {5, 8, 2, 1, 10, 5, 2.5f},            // narrower than one cell
      {-3, 8, 2, 1, 10, 1, 0.5f},           // negative width: one column, cell of 1
      {kNaN, 8, 2, 1, 10, 1, 0.5f},         // NaN width counts as 1
      {40, 0.2f, 2, 20, 1, 1.05f, 0.525f},  // minimum cell below 1 counts as 1
      {40, 8, 0, 4, 3, 9.25f, 92.5f},       // aspect 0 counts as 0.1
      {40, 8, -5, 4, 3, 9.25f, 92.5f},      // so does a negative one
  };
  for (const Case& c : cases) {
    // The config's own width is 0 here, so the expected values can only come from the width passed
    // to metrics().
    GridConfig cfg{"g", {}, 10, 0, c.min_cell, c.aspect, 1, 2};
    const GridMetrics m = metrics(cfg, c.width);
    SCOPED_TRACE(testing::Message() << "width " << c.width << " min " << c.min_cell << " aspect "
                                    << c.aspect);
    EXPECT_EQ(m.cols, c.cols);
    EXPECT_EQ(m.rows, c.rows);
    EXPECT_FLOAT_EQ(m.cell_width, c.cell_w);
    EXPECT_FLOAT_EQ(m.cell_height, c.cell_h);
    EXPECT_FLOAT_EQ(m.row_pitch, 1 + c.cell_h);
  }
}

// The walk over every row and every section, as the layout is defined.
GridWindow plain_walk(const GridConfig& cfg, const std::optional<ScrollInfo>& scroll) {
  GridWindow w;
  // A scroll report's viewport width takes precedence over the configured one. The numbers come
  // from metrics() itself, so this walk is a reference for the window only; GridMetrics covers the
  // numbers.
  w.metrics = metrics(cfg, scroll ? scroll->viewport.x : cfg.width);
  const GridMetrics& m = w.metrics;
  // A grid without items returns here with no entries and a zero total, even when it has sections.
  if (m.rows == 0) return w;
  const float hp = cfg.gap + cfg.header_height;
  // Before the first scroll report the viewport is taken to be four row pitches high, at offset 0.
  const float vh = scroll ? scroll->viewport.y : 4 * m.row_pitch;
  const float y0 = scroll ? scroll->offset.y : 0;
  // This counts a heading for every section, including those that get none, so it is an upper
  // limit for the clamp below and not the total.
  const float H = static_cast<float>(cfg.sections.size()) * hp + static_cast<float>(m.rows) * m.row_pitch;
  // The window reaches one viewport above the visible part and one below it, cut to the content.
  const float lo = gfx::num::max(y0 - vh, 0), hi = gfx::num::min(y0 + 2 * vh, H);
  float y = 0;
  std::optional<float> first;
  float last_end = 0;
  // Both comparisons are inclusive, so an entry that only touches an edge of the window is kept. y
  // moves on for skipped entries too, which is how the final y becomes the total height.
  const auto visit = [&](GridEntry e, float pitch) {
    if (y <= hi && y + pitch >= lo) {
      if (!first) first = y;
      last_end = y + pitch;
      w.entries.push_back(e);
    }
    y += pitch;
  };
  for (std::uint64_t r = 0; r < m.rows; ++r) {
    // A section gets a heading only if its first item also starts a row. One that starts mid-row
    // or past the end matches no row, and sections sharing a first item each get a heading, in
    // list order.
    for (std::size_t s = 0; s < cfg.sections.size(); ++s)
      if (cfg.sections[s].first == r * m.cols) visit({GridEntry::Header{s}}, hp);
    visit({GridEntry::Row{r, r * m.cols, std::min(r * m.cols + m.cols, cfg.count)}}, m.row_pitch);
  }
  w.total = std::max(y, 0.0f);
  // The space above the first kept entry and below the last one. When nothing is kept, the whole
  // height goes to the bottom.
  w.top = first.value_or(0);
  w.bottom = first ? std::max(w.total - last_end, 0.0f) : w.total;
  return w;
}

// Random grids whose sizes are exact binary fractions, so that both passes
// compute the same positions to the last bit: sections sorted, unsorted,
// repeated, starting mid-row and past the end; scroll offsets anywhere.
TEST(GridWindow, MatchesThePlainWalkOnRandomGrids) {
  // The fixed seed repeats the same rounds on every run with a given standard library; the
  // distribution's algorithm is left to the implementation, so rounds can differ between
  // libraries.
  std::mt19937_64 rng(55);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 3000; ++round) {
    const int cols = pick(1, 9);
    const float cell = static_cast<float>(pick(4, 40)) / 4;
    const float gap = static_cast<float>(pick(0, 8)) / 4;
    const float aspect = static_cast<float>(1 << pick(0, 3)) / 2;
    // The width is built back from the column count, so that cols cells of exactly this size fill
    // it and the cell width stays a multiple of a quarter.
    const float width = static_cast<float>(cols) * cell + static_cast<float>(cols - 1) * gap;
    const std::uint64_t count = static_cast<std::uint64_t>(pick(0, 400));
    std::vector<GridSection> sections;
    const int n = pick(0, 12);
    for (int i = 0; i < n; ++i) {
      // About one section in four starts at any item up to 450, which may be mid-row or past the
      // largest count of 400; the others start a row.
      const auto first = static_cast<std::uint64_t>(pick(0, 3) == 0 ? pick(0, 450) : pick(0, 60) * cols);
      sections.push_back({"s", first});
    }
    if (pick(0, 1) == 0)
      std::sort(sections.begin(), sections.end(), [](auto& a, auto& b) { return a.first < b.first; });
    const GridConfig cfg{"g", sections, count, width, cell, aspect, gap, static_cast<float>(pick(0, 8)) / 4};
    std::optional<ScrollInfo> scroll;
    // About a quarter of the rounds have no scroll report. The offsets run from -10 to 1000 and
    // the viewport heights from 0 to 40, so windows above the content, past its end and of no
    // height all occur.
    if (pick(0, 3) != 0)
      scroll = ScrollInfo{
          {0, static_cast<float>(pick(-20, 2000)) / 2}, {0, 0}, {width, static_cast<float>(pick(0, 80)) / 2}};
    SCOPED_TRACE(testing::Message() << "round " << round << " cols " << cols << " count " << count);
    const GridWindow want = plain_walk(cfg, scroll);
    const GridWindow got = layout_window(cfg, scroll);
    // The metrics are compared first and a mismatch ends the test, since every later position
    // depends on them.
    ASSERT_EQ(got.metrics, want.metrics);
    ASSERT_EQ(got.entries, want.entries);
    ASSERT_EQ(got.top, want.top);
    ASSERT_EQ(got.bottom, want.bottom);
    ASSERT_EQ(got.total, want.total);
  }
}

TEST(GridWindow, EmptyGridAndTheWindowBeforeAScrollReport) {
  const GridSection sections[] = {{"a", 0}, {"b", 4}};
  const GridWindow empty = layout_window(config(0, 40, sections), std::nullopt);
  EXPECT_TRUE(empty.entries.empty());
  EXPECT_EQ(empty.top, 0);
  EXPECT_EQ(empty.bottom, 0);
  EXPECT_EQ(empty.total, 0);

  // One column of cells 8 wide and 4 high: a row pitch of 5, so entries
  // starting at 40 or above (row 8 on) are left to the bottom spacer.
  GridConfig cfg{"g", {}, 100, 8, 8, 2, 1, 2};
  const GridWindow w = layout_window(cfg, std::nullopt);
  ASSERT_EQ(w.metrics.row_pitch, 5);
  // The assumed viewport is 4 * 5 = 20 high, so the window ends at 40. Row 8 starts exactly there
  // and the inclusive comparison keeps it: rows 0 to 8, ending at 45.
  ASSERT_EQ(w.entries.size(), 9u);
  EXPECT_EQ(w.entries.back(), (GridEntry{GridEntry::Row{8, 8, 9}}));
  EXPECT_EQ(w.top, 0);
  EXPECT_EQ(w.total, 500);
  EXPECT_EQ(w.bottom, 500 - 45);
}

TEST(GridWindow, HeadingsStandAboveTheRowsTheirSectionsStart) {
  // 10 items in 4 columns; section "mid" starts at item 5, mid-row.
  const GridSection sections[] = {{"first", 0}, {"mid", 5}, {"second", 8}};
  const GridWindow w = layout_window(config(10, 40, sections), ScrollInfo{{0, 0}, {0, 0}, {40, 100}});
  const std::vector<GridEntry> want = {{GridEntry::Header{0}},
                                       {GridEntry::Row{0, 0, 4}},
                                       {GridEntry::Row{1, 4, 8}},
                                       {GridEntry::Header{2}},
                                       {GridEntry::Row{2, 8, 10}}};
  EXPECT_EQ(w.entries, want);
  EXPECT_FLOAT_EQ(w.total, 2 * 3 + 3 * 5.625f);
  // The rectangle of item 9 sits below both headings; the mid-row section
  // adds none.
  const gfx::Rect r = item_rect(9, w.metrics, sections, 2, 1);
  // Item 9 is in row 2, column 1: x is one cell and one gap, 9.25 + 1, and y is two headings of 3
  // plus two row pitches, 17.25.
  EXPECT_FLOAT_EQ(r.x, 10.25f);
  EXPECT_FLOAT_EQ(r.y, 2 * 3 + 2 * 5.625f);
  EXPECT_FLOAT_EQ(r.w, 9.25f);
  EXPECT_FLOAT_EQ(r.h, 4.625f);
}

TEST(GridWindow, StaysSmallOverAHugeCountAndSkipsPitchesThatRunUpwards) {
  const GridSection sections[] = {{"all", 0}, {"late", 999'999'000}};
  GridConfig cfg = config(kMax, 40, sections);
  // A walk over every row would not finish at this count, so the window has to be computed from
  // the offset. Near 1e9 a float moves in steps of 64, wider than a row, so only a bound on the
  // number of entries is checked.
  const GridWindow w = layout_window(cfg, ScrollInfo{{0, 1e9f}, {0, 0}, {40, 30}});
  EXPECT_FALSE(w.entries.empty());
  EXPECT_LT(w.entries.size(), 40u);
  EXPECT_GT(w.total, 1e18f);

  cfg.gap = -20;  // a row pitch below zero
  const GridWindow upwards = layout_window(cfg, std::nullopt);
  EXPECT_TRUE(upwards.entries.empty());
  EXPECT_EQ(upwards.total, 0);
}

// update() is given no item count, so it clamps only at 0 and at the largest integer. Selections
// past the end are stored, and the view has to cope with them.
TEST(GridUpdate, MovesSaturateAndSelectionsAreKeptAsGiven) {
  using O = GridOutcome;
  struct Case {
    std::optional<std::uint64_t> from;
    GridMsg msg;
    std::optional<std::uint64_t> to;
    O outcome;
    bool follow;
  };
  const Case cases[] = {
      {std::nullopt, {GridMsg::Move{-1}}, 0, {O::SelectionChanged{0}}, true},
      {2, {GridMsg::Move{-4}}, 0, {O::SelectionChanged{0}}, true},
      {9, {GridMsg::Move{1}}, 10, {O::SelectionChanged{10}}, true},  // past the last of 10
      {kMax - 1, {GridMsg::Move{5}}, kMax, {O::SelectionChanged{kMax}}, true},
      {3, {GridMsg::Move{std::numeric_limits<std::int64_t>::min()}}, 0, {O::SelectionChanged{0}}, true},
      {1, {GridMsg::Select{99}}, 99, {O::SelectionChanged{99}}, true},
      {4, {GridMsg::Activate{4}}, 4, {O::Activated{4}}, false},
  };
  for (const Case& c : cases) {
    GridState s{c.from, std::nullopt, false};
    EXPECT_EQ(s.update(c.msg), c.outcome);
    EXPECT_EQ(s.selected, c.to);
    EXPECT_EQ(s.follow, c.follow);
  }
  // A scroll report is stored and ends following, whereas a move or a selection starts it.
  GridState s{3, std::nullopt, true};
  const ScrollInfo report{{0, 7}, {10, 100}, {10, 20}};
  EXPECT_EQ(s.update({GridMsg::Scrolled{report}}), (O{O::Scrolled{}}));
  EXPECT_EQ(s.scroll, report);
  EXPECT_FALSE(s.follow);
  s.follow = true;
  s.update({GridMsg::Activate{3}});
  EXPECT_TRUE(s.follow);  // activation leaves following alone
}

using BuiltGrid = widget_test::Built<GridElement>;

// The element is built in b's own arena, so nodes found through b.root() are to be used only while
// b lives.
void build_grid(BuiltGrid& b, const GridState& state, const GridConfig& cfg) {
  b.el.emplace(view(state, b.arena, ui::Theme{}, cfg));
}

// Returns a pointer into the node's own key list, or null when the key is unbound. The node must
// have handlers, as they are not tested for null.
const ui::element::KeyEntry* binding(const Node& n, gfx::input::Key k) {
  for (const auto& e : n.handlers->keys)
    if (e.binding == ui::element::KeyBinding::key(k)) return &e;
  return nullptr;
}

TEST(GridView, LastRowIsPaddedAndTheSelectedCellIsNamedAndRevealed) {
  BuiltGrid b;
  build_grid(b, GridState{9, std::nullopt, true}, config(10, 40));
  const Node* row = find_key(b.root(), key_id("g", "row", 2));
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->children().size(), 4u);
  // Items 8 and 9 leave two places free in the row of four. Fillers as wide as a cell take them,
  // which keeps the last row's cells in line with the columns above.
  EXPECT_EQ(row->children()[2].kind, ui::element::ElementKind::Spacer);
  EXPECT_EQ(row->children()[3].width, ui::element::Size::fixed(9.25f));
  // The row of the highlighted cell is drawn afresh; the others are memoised.
  EXPECT_FALSE(row->cache_key);
  EXPECT_EQ(find_key(b.root(), key_id("g", "row", 1))->cache_key, memo_key("g", 1, 4));
  const Node* cell = find_key(b.root(), key_id("g", "cell", 9));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->children()[0].get_if<ui::element::TextData>()->text, "item 9");
  EXPECT_EQ(cell->background, ui::Theme{}.color(10));
  const Node* scroll = find_key(b.root(), key_id("g", "scroll"));
  ASSERT_TRUE(scroll && scroll->handlers && scroll->handlers->scroll_to);
  // The target is the rectangle of item 9: column 1 at x 10.25, row 2 at y 11.25, and the size of
  // one cell.
  EXPECT_EQ(*scroll->handlers->scroll_to,
            ui::element::ScrollTarget::reveal(10.25f, 2 * 5.625f, 9.25f, 4.625f));
  const Node& nav = b.root();
  EXPECT_EQ(nav.key, key_id("g", "nav"));
  EXPECT_TRUE(nav.focus_ring);
  ASSERT_NE(binding(nav, gfx::input::Key::Enter), nullptr);
  ASSERT_NE(binding(nav, gfx::input::Key::Down), nullptr);
  // Down moves by the column count, 4, which lands in the same column one row below.
  EXPECT_EQ(std::get<GridMsg::Move>(binding(nav, gfx::input::Key::Down)->message.get<GridMsg>().kind).delta,
            4);
}

TEST(GridView, ASelectionPastTheEndLightsNothingAndBindsNoEnter) {
  BuiltGrid b;
  // Ten items end at index 9, so a selection of 10 is the first one past the end, a state that a
  // Move from 9 produces.
  build_grid(b, GridState{10, std::nullopt, true}, config(10, 40));
  EXPECT_EQ(binding(b.root(), gfx::input::Key::Enter), nullptr);
  const Node* scroll = find_key(b.root(), key_id("g", "scroll"));
  EXPECT_FALSE(scroll->handlers->scroll_to);
  for (std::uint64_t i = 0; i < 10; ++i)
    EXPECT_EQ(find_key(b.root(), key_id("g", "cell", i))->background, ui::Theme{}.color(9)) << i;
}

TEST(GridView, TwoGridsKeepApart) {
  const GridSection sections[] = {{"top", 0}};
  GridConfig a = config(10, 40, sections), c = config(10, 40, sections);
  a.key = "left";
  c.key = "right";
  EXPECT_NE(memo_key("left", 0, 4), memo_key("right", 0, 4));
  BuiltGrid one, two;
  build_grid(one, GridState{}, a);
  build_grid(two, GridState{}, c);
  // Each pair holds the same part of both grids. The left tree must not contain the right grid's
  // key, and where a part is memoised its memo keys must differ too, or one grid could be drawn
  // from the other's cached part.
  for (const auto& id : {std::pair(key_id("left", "row", 0), key_id("right", "row", 0)),
                         std::pair(key_id("left", "section", 0), key_id("right", "section", 0)),
                         std::pair(key_id("left", "cell", 3), key_id("right", "cell", 3))}) {
    const Node* x = find_key(one.root(), id.first);
    const Node* y = find_key(two.root(), id.second);
    ASSERT_TRUE(x && y);
    EXPECT_EQ(find_key(one.root(), id.second), nullptr);
    if (x->cache_key) {
      EXPECT_NE(x->cache_key, y->cache_key);
    }
  }
  // A heading's memo key has kMax where the row key checked above has 4, which keeps heading 0
  // apart from row 0 of the same grid.
  EXPECT_EQ(find_key(one.root(), key_id("left", "section", 0))->cache_key, memo_key("left", 0, kMax));
}

}  // namespace
