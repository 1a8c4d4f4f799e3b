// Lowering of the layout benchmark's dashboard and hit testing.
//
//   BM_LowerAndGrid/N   one build's lowering of an N-element dashboard (laid
//                       out once), its exit fades and pruning, and the hit
//                       grid over its regions; frame_share is the part of a
//                       16.7 ms frame it takes
//   BM_LayoutLowerGrid/N the same with the layout (warm memo) in each build
//   BM_HitQuery/0/*     5,000 regions: one grid query walked to the first hit
//   BM_HitQuery/1/*     the same regions walked from the last to the first
//                       (second argument: 0 points that mostly hit, 1 misses)

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dashboard.hpp"
#include "ui/layout/layout.hpp"
#include "ui/runtime/caches.hpp"
#include "ui/runtime/hit.hpp"
#include "ui/runtime/lower.hpp"

namespace {

using bench_dashboard::Dashboard;
using ui::runtime::hit::HitRegion;

constexpr gfx::Rect viewport{0, 0, 160, 60};
constexpr double frame_seconds = 16.7e-3;

// One build after layout: lowering, exit fades, pruning, the hit grid.
std::size_t lower_build(ui::runtime::State& st, const ui::element::Node& root,
                        const ui::layout::LayoutNode& node, ui::runtime::lower::Lowered& spare) {
  st.animate_until = -std::numeric_limits<float>::infinity();
  ui::runtime::lower::LowerCtx ctx(st, st.now);
  ctx.out = std::move(spare);
  ctx.out.scene.items.clear();
  ctx.out.regions.clear();
  ctx.out.focus.clear();
  ui::runtime::lower::lower(ctx, root, node, 0, viewport, 1.0f);
  ui::runtime::run_exit_fades(st, ctx.seen, std::move(ctx.fades), ctx.out.scene);
  ui::runtime::prune_per_id(st, ctx.seen);
  st.last_seen = std::move(ctx.seen);
  st.hit_grid.rebuild(ctx.out.regions, viewport.w, viewport.h);
  const std::size_t n = ctx.out.regions.size();
  spare = std::move(ctx.out);
  return n;
}

void report(benchmark::State& state, const Dashboard& d, std::size_t regions) {
  state.counters["elements"] = d.elements;
  state.counters["regions"] = static_cast<double>(regions);
  // Seconds per build over the seconds of a frame.
  state.counters["frame_share"] = benchmark::Counter(
      frame_seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LowerAndGrid(benchmark::State& state) {
  Dashboard d(static_cast<int>(state.range(0)), 0);
  const auto node = ui::layout::layout(d.root->node(), viewport, ui::layout::no_scroll(), true);
  ui::runtime::State st;
  ui::runtime::lower::Lowered spare;
  std::size_t regions = 0;
  for (auto _ : state) regions = lower_build(st, d.root->node(), node, spare);
  report(state, d, regions);
}

void BM_LayoutLowerGrid(benchmark::State& state) {
  Dashboard d(static_cast<int>(state.range(0)), 0);
  ui::runtime::State st;
  ui::runtime::lower::Lowered spare;
  std::size_t regions = 0;
  for (auto _ : state) {
    const auto node =
        ui::layout::layout(d.root->node(), viewport, ui::layout::no_scroll(), true, &st.layout_memo);
    regions = lower_build(st, d.root->node(), node, spare);
  }
  report(state, d, regions);
}

// 5,000 regions of 1 to 12 by 1 to 4 cells in random order over rows 0 to
// 54 of a 200 x 60 view. Points: anywhere above row 54 (mostly hits), or in
// the free rows below (misses, the linear walk's worst case).
struct Regions {
  std::vector<HitRegion> regions;
  std::vector<gfx::Vec2> hits;
  std::vector<gfx::Vec2> misses;
  ui::runtime::hit::HitGrid grid;
  Regions() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(0, 188), y(0, 50), w(1, 12), h(1, 4), u(0, 1);
    regions.resize(5000);
    for (std::size_t i = 0; i < regions.size(); ++i) {
      regions[i].id = i;
      regions[i].rect = {x(rng), y(rng), w(rng), h(rng)};
    }
    for (int i = 0; i < 1024; ++i) {
      hits.push_back({200 * u(rng), 54 * u(rng)});
      misses.push_back({200 * u(rng), 55 + 5 * u(rng)});
    }
    grid = ui::runtime::hit::HitGrid::build(regions, 200, 60);
  }
};

void BM_HitQuery(benchmark::State& state) {
  static const Regions r;
  const bool linear = state.range(0) == 1;
  const auto& points = state.range(1) == 0 ? r.hits : r.misses;
  std::size_t k = 0;
  for (auto _ : state) {
    const gfx::Vec2 p = points[k++ & 1023];
    std::uint32_t hit = ~0u;
    if (linear) {
      for (std::size_t i = r.regions.size(); i-- > 0;) {
        if (r.regions[i].rect.contains(p)) {
          hit = static_cast<std::uint32_t>(i);
          break;
        }
      }
    } else {
      auto c = r.grid.query(r.regions, p);
      if (auto i = c.next_hit()) hit = *i;
    }
    benchmark::DoNotOptimize(hit);
  }
  state.SetLabel(std::string(linear ? "linear" : "grid") + (state.range(1) == 0 ? ", hits" : ", misses"));
}

BENCHMARK(BM_LowerAndGrid)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutLowerGrid)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitQuery)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

}  // namespace
