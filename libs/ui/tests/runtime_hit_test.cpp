/*
 * Checks the grid that narrows a point down to a few candidate regions, and the layer rules that
 * decide which regions are live. A build sorts region indices into buckets by rectangle and puts
 * those it cannot place there on an overflow list. A query then walks the point's bucket together
 * with the overflow, highest index first, and next_hit keeps just the regions that contain the
 * point. Grid and query share indices, not regions, so a query needs the same list the grid was
 * built from.
 */
#include "ui/runtime/hit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using gfx::Rect;
using gfx::Vec2;
using ui::runtime::hit::Candidates;
using ui::runtime::hit::HitGrid;
using ui::runtime::hit::HitRegion;

std::vector<HitRegion> regions_of(std::initializer_list<Rect> rects) {
  std::vector<HitRegion> out;
  // Ids start at 100 so that a result holding ids instead of indices fails the comparisons.
  std::uint64_t id = 100;
  for (const Rect& r : rects) {
    auto& reg = out.emplace_back();
    reg.id = id++;
    reg.rect = r;
  }
  return out;
}

// Drains the cursor without the containment test, so it shows what the grid alone narrowed down.
std::vector<std::uint32_t> all(Candidates c) {
  std::vector<std::uint32_t> out;
  while (auto i = c.next()) out.push_back(*i);
  return out;
}

std::vector<std::uint32_t> hits(Candidates c) {
  std::vector<std::uint32_t> out;
  while (auto i = c.next_hit()) out.push_back(*i);
  return out;
}

TEST(HitGrid, SizeFromTheViewport) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float w, h;
    std::uint32_t columns, rows;
    Vec2 bucket;
  };
  // Cells are 8 x 4 until a side would need more than 64; then the bucket grows: 1000 / 64 =
  // 15.625. A zero, negative or NaN side gives one bucket of 0.01, which keeps the bucket size
  // above zero.
  const Case cases[] = {
      {200, 60, 25, 15, {8, 4}},    {1000, 400, 64, 64, {15.625f, 6.25f}}, {1, 1, 1, 1, {1, 1}},
      {0, 0, 1, 1, {0.01f, 0.01f}}, {-5, nan, 1, 1, {0.01f, 0.01f}},       {inf, 3, 64, 1, {inf, 3}},
  };
  for (const auto& c : cases) {
    const HitGrid g = HitGrid::build({}, c.w, c.h);
    EXPECT_EQ(g.columns(), c.columns) << c.w;
    EXPECT_EQ(g.rows(), c.rows) << c.h;
    EXPECT_EQ(g.bucket_size(), c.bucket) << c.w << " x " << c.h;
  }
  // A grid that was never built already has one empty bucket.
  const HitGrid fresh;
  EXPECT_EQ(fresh.columns(), 1u);
  EXPECT_EQ(fresh.rows(), 1u);
  EXPECT_EQ(fresh.bucket_size(), (Vec2{8, 4}));
  EXPECT_TRUE(fresh.bucket(0, 0).empty());
  EXPECT_TRUE(fresh.overflow().empty());
}

// A region goes to the overflow when it covers too many buckets, reaches outside the viewport or
// is empty; 32 buckets still fit, 100 do not.
TEST(HitGrid, BucketsAndOverflow) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A 64 x 16 viewport: 8 x 4 buckets of 8 x 4 cells.
  const auto regions = regions_of({
      {8, 0, 8, 4},        // 0: exactly bucket (1, 0)
      {0, 0, 80, 40},      // 1: 100 buckets -> overflow
      {-1, 2, 4, 1},       // 2: sticks out left -> overflow
      {0, 4, 2, 0.0005f},  // 3: thinner than 0.001 on a boundary: nowhere
      {10, 5, 8, 2},       // 4: columns 1..2 of row 1
      {0, 0, 0, 3},        // 5: empty -> overflow
      {0, 14, 2, 4},       // 6: sticks out below -> overflow
      {60, 12, 8, 4},      // 7: sticks out right -> overflow
      {0, 0, 64, 16},      // 8: all 32 buckets
  });
  const HitGrid g = HitGrid::build(regions, 64, 16);
  EXPECT_EQ(std::vector<std::uint32_t>(g.bucket(1, 0).begin(), g.bucket(1, 0).end()),
            (std::vector<std::uint32_t>{0, 8}));
  EXPECT_EQ(std::vector<std::uint32_t>(g.bucket(2, 1).begin(), g.bucket(2, 1).end()),
            (std::vector<std::uint32_t>{4, 8}));
  EXPECT_EQ(std::vector<std::uint32_t>(g.bucket(0, 1).begin(), g.bucket(0, 1).end()),
            (std::vector<std::uint32_t>{8}));
  EXPECT_EQ(std::vector<std::uint32_t>(g.overflow().begin(), g.overflow().end()),
            (std::vector<std::uint32_t>{1, 2, 5, 6, 7}));
  // Region 3 is missing from the overflow above too, so no query can return it.
  for (std::uint32_t r = 0; r < g.rows(); ++r)
    for (std::uint32_t c = 0; c < g.columns(); ++c)
      for (auto i : g.bucket(c, r)) EXPECT_NE(i, 3u);

  // For (9, 1) the bucket is (1, 0), holding 0 and 8; merged with the overflow 1, 2, 5, 6, 7 that
  // gives 8, 7, 6, 5, 2, 1, 0.
  struct Query {
    Vec2 p;
    std::vector<std::uint32_t> candidates;
    std::vector<std::uint32_t> hits;
  };
  const Query queries[] = {
      {{9, 1}, {8, 7, 6, 5, 2, 1, 0}, {8, 1, 0}},     // later regions first
      {{16, 1}, {8, 7, 6, 5, 2, 1}, {8, 1}},          // x + w is outside the region
      {{0.5f, 2.5f}, {8, 7, 6, 5, 2, 1}, {8, 2, 1}},  // the region at x = -1 is still hit
      {{-0.5f, 2}, {7, 6, 5, 2, 1}, {2}},             // left of the grid: overflow only
      {{70, 2}, {7, 6, 5, 2, 1}, {1}},                // right of the grid: overflow only
      {{1, 4.0002f}, {8, 7, 6, 5, 2, 1}, {8, 1}},     // the thin region is never hit
      {{nan, 1}, {8, 7, 6, 5, 2, 1}, {}},             // a NaN point is in the first bucket and hits nothing
  };
  for (const auto& q : queries) {
    EXPECT_EQ(all(g.query(regions, q.p)), q.candidates) << q.p.x << "," << q.p.y;
    EXPECT_EQ(hits(g.query(regions, q.p)), q.hits) << q.p.x << "," << q.p.y;
  }
}

TEST(HitGrid, RebuildReplacesEverything) {
  // The first build fills bucket (0, 0) and the overflow, so leftovers would show after the
  // rebuild.
  HitGrid g = HitGrid::build(regions_of({{0, 0, 4, 4}, {-3, 0, 1, 1}}), 200, 60);
  const auto fewer = regions_of({{30, 10, 2, 2}});
  g.rebuild(fewer, 40, 20);
  EXPECT_EQ(g.columns(), 5u);
  EXPECT_TRUE(g.overflow().empty());
  EXPECT_TRUE(g.bucket(0, 0).empty());
  EXPECT_EQ(all(g.query(fewer, {31, 11})), (std::vector<std::uint32_t>{0}));
}

TEST(HitLayers, TopLayerAndLiveness) {
  auto regions = regions_of({{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}});
  EXPECT_EQ(ui::runtime::hit::top_layer(regions), 0u);
  regions[1].layer = 2;
  regions[2].layer = 5;
  // A region with any_layer is live on every layer and does not raise the top: the result is 2,
  // not 5.
  regions[2].any_layer = true;
  EXPECT_EQ(ui::runtime::hit::top_layer(regions), 2u);
  EXPECT_FALSE(ui::runtime::hit::is_live(regions[0], 2));
  EXPECT_TRUE(ui::runtime::hit::is_live(regions[1], 2));
  EXPECT_TRUE(ui::runtime::hit::is_live(regions[2], 2));
}

}  // namespace
