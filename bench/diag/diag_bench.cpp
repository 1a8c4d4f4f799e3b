// render_svg end to end (parse, layout, SVG), and the layout alone.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "graphs.hpp"
#include "libdiag/graph/layout.hpp"
#include "libdiag/parse.hpp"
#include "libdiag/render.hpp"

namespace {

void render(benchmark::State& state, const std::string& source) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto svg = libdiag::render_svg(source);
    if (!svg || svg->empty()) std::abort();
    bytes = svg->size();
    benchmark::DoNotOptimize(svg);
  }
  state.counters["svg_bytes"] = static_cast<double>(bytes);
}

void BM_RenderSvgRandom(benchmark::State& state) {
  render(state, diag_bench::random_graph(static_cast<std::size_t>(state.range(0)),
                                         static_cast<std::size_t>(state.range(1))));
}
BENCHMARK(BM_RenderSvgRandom)->Args({500, 1000})->Unit(benchmark::kMillisecond);

void BM_RenderSvgReversedChain(benchmark::State& state) {
  render(state, diag_bench::reversed_chain(static_cast<std::size_t>(state.range(0))));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RenderSvgReversedChain)
    ->RangeMultiplier(2)
    ->Range(2500, 20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// 256 nested groups around every node.
void BM_RenderSvgDeepGroups(benchmark::State& state) {
  render(state, diag_bench::deep_groups(256, static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_RenderSvgDeepGroups)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// The layout alone, on the parsed chain.
void BM_LayoutReversedChain(benchmark::State& state) {
  const auto parsed = libdiag::parse(diag_bench::reversed_chain(static_cast<std::size_t>(state.range(0))));
  const auto& g = std::get<libdiag::GraphDiagram>(*parsed);
  for (auto _ : state) {
    auto l = libdiag::graph::layout(g.statements, g.direction, libdiag::graph::unlimited,
                                    libdiag::graph::unlimited);
    benchmark::DoNotOptimize(l);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LayoutReversedChain)
    ->RangeMultiplier(2)
    ->Range(2500, 20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
