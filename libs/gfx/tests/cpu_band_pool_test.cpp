// Band workers and the cutting of a region into bands.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include "gfx/image/band_pool.hpp"
#include "gfx/image/band_render.hpp"
#include "test_support/nan.hpp"

namespace {

using gfx::Rect;
using gfx::image::bands::band_layout;
using gfx::image::bands::band_region;
using gfx::image::bands::BandLayout;
using gfx::image::bands::BandPool;

TEST(BandPool, RunsEveryTaskOnceAndKeepsEachBandOnItsThreadAcrossCalls) {
  BandPool pool(4);
  std::vector<std::thread::id> first(4), again(4);
  std::vector<int> hits(4, 0);
  pool.run(4, [&](unsigned i) {
    first[i] = std::this_thread::get_id();
    ++hits[i];
  });
  EXPECT_EQ(hits, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(first[0], std::this_thread::get_id());
  EXPECT_EQ(std::set<std::thread::id>(first.begin(), first.end()).size(), 4u);
  for (int frame = 0; frame < 50; ++frame) {
    pool.run(4, [&](unsigned i) { again[i] = std::this_thread::get_id(); });
    ASSERT_EQ(again, first) << "frame " << frame;
  }
  EXPECT_EQ(pool.started(), 3u);
}

TEST(BandPool, StartsWorkersOnlyWhenBandsNeedThem) {
  BandPool pool(8);
  int calls = 0;
  pool.run(1, [&](unsigned i) { calls += static_cast<int>(i) + 1; });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pool.started(), 0u);
  std::atomic<int> sum{0};
  pool.run(3, [&](unsigned i) { sum += static_cast<int>(i); });
  EXPECT_EQ(sum.load(), 0 + 1 + 2);
  EXPECT_EQ(pool.started(), 2u);
}

TEST(BandPool, CallersOnSeveralThreadsTakeTurns) {
  BandPool pool(3);
  std::atomic<int> inside{0}, worst{0}, total{0};
  auto caller = [&] {
    for (int k = 0; k < 200; ++k) {
      pool.run(3, [&](unsigned) {
        const int now = ++inside;
        int w = worst.load();
        while (now > w && !worst.compare_exchange_weak(w, now)) {
        }
        ++total;
        --inside;
      });
    }
  };
  std::thread a(caller), b(caller);
  a.join();
  b.join();
  EXPECT_EQ(total.load(), 2 * 200 * 3);
  EXPECT_LE(worst.load(), 3);
}

TEST(BandPool, ThreadCountIsLimited) {
  EXPECT_EQ(BandPool(0).threads(), 1u);
  EXPECT_EQ(BandPool(40).threads(), 16u);
  EXPECT_GE(BandPool::shared().threads(), 1u);
  EXPECT_LE(BandPool::shared().threads(), 16u);
}

TEST(BandPoolDeath, AThrowingBandEndsTheProgramAfterTheOthers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        BandPool pool(2);
        pool.run(2, [](unsigned i) {
          if (i == 1) throw 1;
        });
      },
      "a band failed");
}

struct LayoutCase {
  const char* name;
  uint32_t width, height, zoom;
  Rect region;
  unsigned threads;
  BandLayout want;
};

TEST(BandLayoutTest, CutsRowsByPixelCount) {
  const LayoutCase cases[] = {
      // 1920 × 1080 at 8 threads: 3 units, three bands of 360 rows.
      {"full hd", 1920, 1080, 4, {0, 0, 240, 67.5f}, 8, {0, 1080, 3, 360}},
      // The same on two threads: two bands of 540.
      {"two threads", 1920, 1080, 4, {0, 0, 240, 67.5f}, 2, {0, 1080, 2, 540}},
      // Small damage is one band on the calling thread.
      {"small damage", 1920, 1080, 4, {1, 1, 12.5f, 2.5f}, 8, {16, 56, 1, 40}},
      // Just under two units stays one band; a lone unit too.
      {"one unit", 1024, 1023, 4, {0, 0, 128, 63.9375f}, 8, {0, 1023, 1, 1023}},
      // Top above and bottom below the buffer are clamped.
      {"clamped", 100, 50, 4, {0, -3, 10, 100}, 8, {0, 50, 1, 50}},
      // Zero height and NaN bounds.
      {"zero height", 100, 50, 4, {0, 1, 10, 0}, 8, {16, 16, 1, 0}},
      {"nan y", 100, 50, 4, {0, kNaN, 10, 2}, 8, {0, 0, 1, 0}},
      {"nan height", 100, 50, 4, {0, 1, 10, kNaN}, 8, {16, 16, 1, 0}},
      // Very wide rows: more units than rows, no empty band.
      {"wide", 1u << 21, 3, 4, {0, 0, 1e9f, 10}, 16, {0, 3, 3, 1}},
      // Never more than 16 bands.
      {"many", 8192, 8192, 4, {0, 0, 1024, 512}, 64, {0, 8192, 16, 512}},
      // A fractional region: floor and ceil at zoom 5 (20 pixels a row).
      {"fraction", 4000, 1000, 5, {0, 0.51f, 400, 40.02f}, 4, {10, 811, 4, 201}},
  };
  for (const auto& c : cases) {
    const BandLayout got = band_layout(c.width, c.height, c.zoom, c.region, c.threads);
    EXPECT_EQ(got, c.want) << c.name << ": y0 " << got.y0 << " y1 " << got.y1 << " count " << got.count
                           << " rows " << got.rows_per_band;
    if (got.count > 1) {
      EXPECT_EQ(got.first_row(0), got.y0) << c.name;
      EXPECT_EQ(got.end_row(got.count - 1), got.y1) << c.name;
      EXPECT_LT(got.first_row(got.count - 1), got.y1) << c.name;
    }
  }
}

TEST(BandLayoutTest, BandRegionWidensByOneRowAndStaysInTheRegion) {
  const Rect window{0, 0, 240, 67.5f};
  EXPECT_EQ(band_region(100, 200, window, 16), (Rect{0, 99.0f / 16, 240, 201.0f / 16 - 99.0f / 16}));
  // The first band: row −1 lies above the region, which keeps its own top.
  EXPECT_EQ(band_region(0, 360, window, 16).y, 0.0f);
  // The last band ends with the region.
  const Rect last = band_region(720, 1080, window, 16);
  EXPECT_EQ(last.y + last.h, 67.5f);
  // A region narrower than the band.
  EXPECT_EQ(band_region(0, 360, {3, 2, 5, 1}, 16), (Rect{3, 2, 5, 1}));
  // A NaN region keeps the band's bounds; a negative width becomes 0.
  const Rect nan = band_region(16, 32, {0, kNaN, 4, kNaN}, 16);
  EXPECT_EQ(nan.y, 15.0f / 16);
  EXPECT_EQ(nan.h, 33.0f / 16 - 15.0f / 16);
  EXPECT_EQ(band_region(0, 16, {5, 0, -2, 1}, 16).w, 0.0f);
}

TEST(PixelBoundsTest, FloorsCeilsAndLimits) {
  using gfx::window::cpu::pixel_bounds;
  using gfx::window::cpu::PixelBounds;
  EXPECT_EQ(pixel_bounds({1.2f, 0.5f, 3.0f, 1.0f}, 4, 640, 480), (PixelBounds{9, 8, 34, 24}));
  EXPECT_EQ(pixel_bounds({-1, -2, 3, 3}, 4, 640, 480), (PixelBounds{0, 0, 16, 16}));
  EXPECT_EQ(pixel_bounds({70, 20, 100, 100}, 4, 640, 480), (PixelBounds{560, 320, 640, 480}));
  EXPECT_EQ(pixel_bounds({kNaN, 0, kNaN, 1}, 4, 640, 480), (PixelBounds{0, 0, 0, 16}));
  EXPECT_EQ(pixel_bounds({0, 0, 1e30f, 1e30f}, 24, ~0ull, ~0ull).right, ~0ull);
}

}  // namespace
