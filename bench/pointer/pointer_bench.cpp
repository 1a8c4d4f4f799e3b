// A pointer move (the hover path of input dispatch) over 5,000 hit regions
// in a 200 x 100 view: 100 columns x 50 rows of 2 x 1 buttons, each with a
// pointer callback, every other row pair left empty.
//
//   BM_MoveThroughGrid   dispatch_input with one MouseMove, the candidates
//                        coming from the hit grid (what the runtime does)
//   BM_MoveLinearWalk    the same two look-ups (topmost interactive region,
//                        topmost region with a pointer callback) and the
//                        same callback, by walking all regions from the
//                        last to the first
//
// The points cycle over 997 positions spread across the view.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ui/runtime/dispatch.hpp"

namespace {

using gfx::Vec2;
using ui::runtime::hit::HitRegion;

std::vector<HitRegion> make_regions() {
  std::vector<HitRegion> regions;
  regions.reserve(5000);
  for (int row = 0; row < 50; ++row) {
    for (int col = 0; col < 100; ++col) {
      HitRegion& r = regions.emplace_back();
      r.id = static_cast<std::uint64_t>(row * 100 + col + 1);
      r.rect = {static_cast<float>(col * 2), static_cast<float>(row * 2), 2, 1};
      r.kind = ui::runtime::hit::RegionKind::Button;
      r.focusable = true;
      r.on_pointer = ui::element::PointerFn([](ui::element::PointerEvent) { return ui::element::MsgBox(); });
    }
  }
  return regions;
}

std::vector<Vec2> make_points() {
  std::vector<Vec2> points;
  for (int i = 0; i < 997; ++i) {
    points.push_back({static_cast<float>((i * 37) % 200) + 0.5f, static_cast<float>((i * 53) % 100) + 0.25f});
  }
  return points;
}

void BM_MoveThroughGrid(benchmark::State& bench) {
  const std::vector<HitRegion> regions = make_regions();
  const std::vector<Vec2> points = make_points();
  ui::runtime::State st;
  st.hit_grid.rebuild(regions, 200, 100);
  std::vector<ui::element::MsgBox> out;
  std::size_t i = 0;
  for (auto _ : bench) {
    const gfx::input::InputEvent e = gfx::input::InputEvent::MouseMove{points[i]};
    i = i + 1 == points.size() ? 0 : i + 1;
    out.clear();
    ui::runtime::dispatch_input(st, regions, {}, e, out);
    benchmark::DoNotOptimize(st.hover);
  }
}
BENCHMARK(BM_MoveThroughGrid);

void BM_MoveLinearWalk(benchmark::State& bench) {
  const std::vector<HitRegion> regions = make_regions();
  const std::vector<Vec2> points = make_points();
  std::uint32_t top = ui::runtime::hit::top_layer(regions);
  std::size_t i = 0;
  for (auto _ : bench) {
    const Vec2 p = points[i];
    i = i + 1 == points.size() ? 0 : i + 1;
    const HitRegion* hover = nullptr;
    const HitRegion* pointer = nullptr;
    for (std::size_t k = regions.size(); k-- > 0;) {
      const HitRegion& r = regions[k];
      if (!r.rect.contains(p) || !ui::runtime::hit::is_live(r, top)) continue;
      if (hover == nullptr && (r.focusable || r.on_click || r.on_pointer)) hover = &r;
      if (pointer == nullptr && r.on_pointer) pointer = &r;
      if (hover != nullptr && pointer != nullptr) break;
    }
    if (pointer != nullptr)
      benchmark::DoNotOptimize(pointer->on_pointer(ui::element::PointerEvent{p.x, p.y, 3}));
    benchmark::DoNotOptimize(hover);
  }
}
BENCHMARK(BM_MoveLinearWalk);

}  // namespace
