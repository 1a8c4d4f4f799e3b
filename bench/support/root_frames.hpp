#pragma once
// The client's root view rebuilt from its state once per benchmark
// iteration, as every change of the state does, in a window of
// width x height cells (8 x 16 pixels a cell). The runtime state, the
// subtree cache and the last frame's buffers are kept across iterations, as
// the running client keeps them; one untimed frame comes first, so the
// figures are those of the frames that follow. `view_only` stops after the element tree;
// `each_tree`, when given, sees every tree before its layout; `each_frame`,
// when given, changes the state before every frame and is timed with it
// (a keystroke and the frame it makes). Reports "items" (drawing items of
// the last frame), "frame_share" and, over the iterations, the 90th
// percentile and the longest in milliseconds ("p90_ms", "max_ms").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "orvexfe/app/app.hpp"
#include "orvexfe/pages/root.hpp"
#include "ui/runtime/build.hpp"

namespace bench_support {

// "frame_share": the part of a 16.7 ms frame one iteration takes.
inline void frame_share(benchmark::State& state) {
  constexpr double frame_seconds = 16.7e-3;
  state.counters["frame_share"] = benchmark::Counter(
      frame_seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

inline void rebuild_root(benchmark::State& state, orvexfe::app::App& a, float width, float height,
                         bool view_only, const std::function<void(ui::element::Node&)>& each_tree = {},
                         const std::function<void(std::size_t)>& each_frame = {}) {
  ui::runtime::State st;
  ui::runtime::lower::cache::SubtreeCache cache;
  gfx::input::FrameInput in;
  in.viewport = {width, height};
  in.cell_px = gfx::input::Extent{8, 16};
  ui::FrameArena arena;
  float t = 0;
  std::size_t items = 0;
  // The runtime hands the last frame's buffers back to the next build.
  ui::runtime::lower::Lowered out;
  const auto frame = [&] {
    arena.reset();
    in.time = t += 1.0f;
    auto root = orvexfe::pages::root_view_untimed({arena, a, width, height, a.theme()});
    if (each_tree) each_tree(root.node());
    if (view_only) {
      benchmark::DoNotOptimize(root);
      return;
    }
    out = ui::runtime::build_frame(st, root.node(), in, std::move(out.regions), std::move(out.focus),
                                   std::move(out.scene.items), cache);
    items = out.scene.items.size();
    benchmark::DoNotOptimize(out);
  };
  // The first frame measures every text once; the iterations are the
  // frames after it.
  frame();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (each_frame) each_frame(ms.size());
    frame();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["items"] = static_cast<double>(items);
  frame_share(state);
  if (!ms.empty()) {
    std::ranges::sort(ms);
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["max_ms"] = ms.back();
  }
}

}  // namespace bench_support
