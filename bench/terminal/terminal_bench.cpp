// Bytes the terminal front end writes per frame, and what a frame costs:
// a dashboard-like scene of 120 × 40 cells drawn in full, unchanged (the
// same scene object, and an equal scene built again), and with one cell
// changed; beside it the bytes of redrawing every cell each frame.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>

#include "gfx-terminal/cell_grid.hpp"
#include "gfx-terminal/loop.hpp"
#include "gfx-terminal/tui.hpp"

namespace {

using gfx::Color;
using gfx::scene::Item;
using gfx::scene::Scene;

constexpr uint32_t kCols = 120, kRows = 40;

// A title bar, a tab strip, a table of 30 services with status badges, and
// a framed side panel. `tick` changes one character of the clock.
std::shared_ptr<const Scene> dashboard(int tick) {
  auto s = std::make_shared<Scene>();
  s->background = Color::hex(0x101418);
  s->fill_rect({0, 0, kCols, 1}, Color::hex(0x203040));
  s->items.emplace_back(
      Item::Text{"Orvex  services  secrets  upstreams  packages", {1, 0}, Color::hex(0xffffff)});
  s->items.emplace_back(Item::Text{fmt::format("12:00:0{}", tick % 10), {110, 0}, Color::hex(0xd0d0d0)});
  s->stroke_rounded_rect({0, 2, 84, 36}, Color::hex(0x5f87af), 1);
  for (int r = 0; r < 30; ++r) {
    const float y = 4.0f + static_cast<float>(r);
    if (r % 2) s->fill_rect({1, y, 82, 1}, Color::hex(0x161c22));
    s->items.emplace_back(Item::Text{fmt::format("service-{:02}", r), {2, y}, Color::hex(0xe0e0e0)});
    s->items.emplace_back(Item::Text{
        r % 7 ? "running" : "stopped", {24, y}, r % 7 ? Color::hex(0x5faf5f) : Color::hex(0xaf5f5f)});
    s->items.emplace_back(
        Item::Text{fmt::format("{:5.1f}%  {:6} MiB", r * 1.7, r * 37), {40, y}, Color::hex(0xb0b0b0)});
  }
  s->stroke_rect({86, 2, 34, 20}, Color::hex(0x5f87af));
  s->items.emplace_back(Item::Text{"CPU history", {88, 3}, Color::hex(0xffffff), 1, 0, true});
  for (int i = 0; i < 30; ++i) {
    const float h = static_cast<float>((i * 7) % 12 + 1);
    s->fill_rect({88.0f + static_cast<float>(i), 20 - h, 1, h}, Color::hex(0x5f87af).with_alpha(0.8f));
  }
  return s;
}

void report(benchmark::State& state, size_t bytes) { state.counters["bytes"] = static_cast<double>(bytes); }

void BM_FullFrame(benchmark::State& state) {
  const auto scene = dashboard(0);
  size_t bytes = 0;
  for (auto _ : state) {
    gfx::tui::Screen screen;
    std::string out;
    screen.present(out, scene, {kCols, kRows});
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, bytes);
}
BENCHMARK(BM_FullFrame);

void BM_SameSceneObject(benchmark::State& state) {
  const auto scene = dashboard(0);
  gfx::tui::Screen screen;
  std::string out;
  screen.present(out, scene, {kCols, kRows});
  size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    screen.present(out, scene, {kCols, kRows});
    bytes = out.size();
  }
  report(state, bytes);
}
BENCHMARK(BM_SameSceneObject);

void BM_EqualSceneRebuilt(benchmark::State& state) {
  gfx::tui::Screen screen;
  std::string out;
  screen.present(out, dashboard(0), {kCols, kRows});
  const auto again = dashboard(0);
  size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    screen.present(out, state.iterations() % 2 ? again : dashboard(0), {kCols, kRows});
    bytes = out.size();
  }
  report(state, bytes);
}
BENCHMARK(BM_EqualSceneRebuilt);

void BM_OneCellChanged(benchmark::State& state) {
  const std::shared_ptr<const Scene> scenes[] = {dashboard(0), dashboard(1)};
  gfx::tui::Screen screen;
  std::string out;
  screen.present(out, scenes[0], {kCols, kRows});
  size_t bytes = 0;
  int i = 1;
  for (auto _ : state) {
    out.clear();
    screen.present(out, scenes[i & 1], {kCols, kRows});
    bytes = out.size();
    ++i;
  }
  report(state, bytes);
}
BENCHMARK(BM_OneCellChanged);

// The baseline: every cell of the frame written again, as a front end
// without change flags does.
void BM_RedrawEveryCell(benchmark::State& state) {
  const auto cells = gfx::cells::CellGrid::render(*dashboard(1), kCols, kRows);
  const std::vector<uint8_t> all(cells.size(), 1);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    gfx::tui::write_cells(out, cells, all, kCols);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, bytes);
}
BENCHMARK(BM_RedrawEveryCell);

void BM_RenderGrid(benchmark::State& state) {
  const auto scene = dashboard(0);
  for (auto _ : state) benchmark::DoNotOptimize(gfx::cells::CellGrid::render(*scene, kCols, kRows).data());
}
BENCHMARK(BM_RenderGrid);

}  // namespace
