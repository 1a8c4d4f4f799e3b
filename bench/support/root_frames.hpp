#pragma once
// The client's root view rebuilt from its state once per benchmark
// iteration, as every change of the state does, in a window of
// width x height cells (8 x 16 pixels a cell). The runtime state, the
// subtree cache and the last frame's buffers are kept across iterations, as
// the running client keeps them; one untimed frame comes first, so the
// figures are those of the frames that follow. `view_only` stops after the element tree;
// `each_tree`, when given, sees every tree before its layout. Reports
// "items" (drawing items of the last frame) and "frame_share".

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>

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
                         bool view_only, const std::function<void(ui::element::Node&)>& each_tree = {}) {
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
  for (auto _ : state) frame();
  state.counters["items"] = static_cast<double>(items);
  frame_share(state);
}

}  // namespace bench_support
