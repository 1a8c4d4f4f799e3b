// The virtual grid's layout pass, which runs at every rebuild of a view that
// shows the grid: 8 columns, the viewport 40 rows high and scrolled to the
// middle of the content.
//
//   BM_LayoutWindow/items/sections  layout_window with `sections` sections
//                                   spread evenly over `items` items
//   BM_PlainWalk/items/sections     the same window found by walking every
//                                   row and, per row, every section

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "ui_components/virtual_grid.hpp"

namespace {

namespace vg = ui_components::virtual_grid;

struct Grid {
  std::vector<vg::GridSection> sections;
  vg::GridConfig config;
  ui::element::ScrollInfo scroll;
};

Grid make_grid(std::uint64_t items, std::uint64_t sections) {
  Grid g;
  const std::uint64_t cols = 8;
  const std::uint64_t rows_per = (items / cols) / sections;
  for (std::uint64_t s = 0; s < sections; ++s) g.sections.push_back({"section", s * rows_per * cols});
  g.config = vg::GridConfig{"bench", g.sections, items, 80, 9, 2, 1, 1};
  const vg::GridWindow start = vg::layout_window(g.config, std::nullopt);
  g.scroll = {{0, start.total / 2}, {80, start.total}, {80, 40}};
  return g;
}

void BM_LayoutWindow(benchmark::State& state) {
  const Grid g =
      make_grid(static_cast<std::uint64_t>(state.range(0)), static_cast<std::uint64_t>(state.range(1)));
  std::size_t entries = 0;
  for (auto _ : state) {
    const vg::GridWindow w = vg::layout_window(g.config, g.scroll);
    entries = w.entries.size();
    benchmark::DoNotOptimize(w.entries.data());
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_LayoutWindow)
    ->Args({1'000'000, 1})
    ->Args({1'000'000, 100})
    ->Args({1'000'000, 10'000})
    ->Args({1'000, 1})
    ->Args({1'000'000'000, 1})
    ->Args({1'000'000'000, 10'000})
    ->Unit(benchmark::kMicrosecond);

// Every row visited, every section compared with every row.
void BM_PlainWalk(benchmark::State& state) {
  const Grid g =
      make_grid(static_cast<std::uint64_t>(state.range(0)), static_cast<std::uint64_t>(state.range(1)));
  const vg::GridMetrics m = vg::metrics(g.config, g.scroll.viewport.x);
  const float hp = g.config.gap + g.config.header_height;
  const float lo = g.scroll.offset.y - g.scroll.viewport.y, hi = g.scroll.offset.y + 2 * g.scroll.viewport.y;
  for (auto _ : state) {
    std::vector<vg::GridEntry> entries;
    float y = 0;
    for (std::uint64_t r = 0; r < m.rows; ++r) {
      for (std::size_t s = 0; s < g.sections.size(); ++s) {
        if (g.sections[s].first != r * m.cols) continue;
        if (y <= hi && y + hp >= lo) entries.push_back({vg::GridEntry::Header{s}});
        y += hp;
      }
      if (y <= hi && y + m.row_pitch >= lo)
        entries.push_back({vg::GridEntry::Row{r, r * m.cols, r * m.cols + m.cols}});
      y += m.row_pitch;
    }
    benchmark::DoNotOptimize(entries.data());
    benchmark::DoNotOptimize(y);
  }
}
BENCHMARK(BM_PlainWalk)->Args({1'000'000, 1})->Args({1'000'000, 100})->Unit(benchmark::kMicrosecond);

}  // namespace
