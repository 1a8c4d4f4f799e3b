// Layout of a dashboard-like element tree: a header, a strip of tag chips and
// a grid of service cards, each card a keyed column with a title row, a
// wrapped description and a row of buttons (about ten elements per card).
//
//   BM_LayoutCold/N        no memo: every element arranged, text caches warm
//   BM_LayoutFirstFrame/N  an empty memo per frame: misses and stores
//   BM_LayoutWarm/N        one memo across frames: cards and grid rows hit
//   BM_LayoutWarmRowKeys/N the same with only the grid rows keyed
//   BM_MeasureCold         a fresh thread: text caches empty as well
// N is the element count; font 0 measures in cells, the Prop variants use a
// registered proportional face (DejaVu Sans) when one is installed.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dashboard.hpp"
#include "gfx/font/font.hpp"
#include "ui/element/element.hpp"
#include "ui/hash.hpp"
#include "ui/layout/layout.hpp"
#include "ui/layout/memo.hpp"

namespace {

using namespace ui::element;
using El = Element<int>;
using bench_dashboard::Dashboard;

constexpr gfx::Rect viewport{0, 0, 160, 60};

std::uint16_t prop_font() {
  static const std::uint16_t id = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto r = gfx::font::register_font(bytes);
    return r ? *r : std::uint16_t{0};
  }();
  return id;
}

void counters(benchmark::State& state, const Dashboard& d) {
  state.counters["elements"] = d.elements;
  state.counters["ns_per_element"] =
      benchmark::Counter(static_cast<double>(d.elements),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void cold(benchmark::State& state, std::uint16_t font) {
  Dashboard d(static_cast<int>(state.range(0)), font);
  for (auto _ : state) {
    auto n = ui::layout::layout(d.root->node(), viewport, ui::layout::no_scroll(), font == 0);
    benchmark::DoNotOptimize(n);
  }
  counters(state, d);
}

void first_frame(benchmark::State& state, std::uint16_t font) {
  Dashboard d(static_cast<int>(state.range(0)), font);
  for (auto _ : state) {
    ui::layout::memo::Memo memo;
    auto n = ui::layout::layout(d.root->node(), viewport, ui::layout::no_scroll(), font == 0, &memo);
    benchmark::DoNotOptimize(n);
  }
  counters(state, d);
}

void warm(benchmark::State& state, std::uint16_t font, bool key_cards = true) {
  Dashboard d(static_cast<int>(state.range(0)), font, key_cards);
  ui::layout::memo::Memo memo;
  (void)ui::layout::layout(d.root->node(), viewport, ui::layout::no_scroll(), font == 0, &memo);
  for (auto _ : state) {
    auto n = ui::layout::layout(d.root->node(), viewport, ui::layout::no_scroll(), font == 0, &memo);
    benchmark::DoNotOptimize(n);
  }
  counters(state, d);
}

void BM_LayoutCold(benchmark::State& s) { cold(s, 0); }
void BM_LayoutFirstFrame(benchmark::State& s) { first_frame(s, 0); }
void BM_LayoutWarm(benchmark::State& s) { warm(s, 0); }
void BM_LayoutWarmRowKeys(benchmark::State& s) { warm(s, 0, false); }
void BM_LayoutColdProp(benchmark::State& s) { cold(s, prop_font()); }
void BM_LayoutWarmProp(benchmark::State& s) { warm(s, prop_font()); }

// Everything cold: each layout on a new thread, whose text caches start empty.
void BM_MeasureCold(benchmark::State& state) {
  const std::uint16_t font = state.range(1) ? prop_font() : 0;
  Dashboard d(static_cast<int>(state.range(0)), font);
  for (auto _ : state) {
    std::thread([&] {
      auto n = ui::layout::layout(d.root->node(), viewport, ui::layout::no_scroll(), font == 0);
      benchmark::DoNotOptimize(n);
    }).join();
  }
  counters(state, d);
}

#define SCALING ->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_LayoutCold) SCALING;
BENCHMARK(BM_LayoutFirstFrame) SCALING;
BENCHMARK(BM_LayoutWarm) SCALING;
BENCHMARK(BM_LayoutWarmRowKeys) SCALING;
BENCHMARK(BM_LayoutColdProp)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutWarmProp)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeasureCold)->Args({2000, 0})->Args({2000, 1})->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
