// render_svg and render_text end to end (parse, layout, drawing), the
// layout alone, and the text of a large canvas.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "graphs.hpp"
#include "libdiag/canvas.hpp"
#include "libdiag/graph/layout.hpp"
#include "libdiag/parse.hpp"
#include "libdiag/render.hpp"

namespace {

// Times a whole render_svg call per iteration for the benchmarks below. The source is built by the
// caller before the loop, so generating it is not timed.
void render(benchmark::State& state, const std::string& source) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto svg = libdiag::render_svg(source);
    // A failed or empty render ends the process, so an error path can't be reported as a fast
    // time.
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
  // The node count is the N that Complexity(oN) fits the times against; the chain has N - 1 edges,
  // so the input grows linearly with it.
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
  // g refers into parsed, which must therefore outlive the loop. Parsing happens once, before
  // timing starts.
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

// The random graph drawn as text, fitted into 200 by 60 cells (arg 1) or
// without limits (arg 0).
void BM_RenderTextRandom(benchmark::State& state) {
  const std::string source = diag_bench::random_graph(500, 1000);
  // The argument is a switch, not a size: nonzero gives 200 by 60 cells, 0 lifts both limits.
  const std::uint64_t w = state.range(0) ? 200 : libdiag::graph::unlimited;
  const std::uint64_t h = state.range(0) ? 60 : libdiag::graph::unlimited;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = libdiag::render_text(source, w, h);
    if (!text || text->empty()) std::abort();
    bytes = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderTextRandom)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Canvas::to_text of 1000 by 1000 cells: rows of boxes, lines and letters
// with blank tails of varying length.
void BM_CanvasToText(benchmark::State& state) {
  const auto n = static_cast<std::uint64_t>(state.range(0));
  libdiag::canvas::Canvas c(n, n);
  for (std::uint64_t y = 0; y + 3 <= n; y += 4) {
    // The right limit shrinks by y % 97, which gives the blank tails: at y = 0 the last box starts
    // at x = 990, at y = 96 the limit is 904 and it starts at 890. The subtraction can't wrap,
    // since y % 97 <= y < n.
    for (std::uint64_t x = 0; x + 8 <= n - y % 97; x += 10) {
      c.draw_box(x, y, 8, 3);
      c.put_str(x + 2, y + 1, "node");
      // Boxes are 8 wide and start 10 apart, so two cells of line on the label's row fill the gap
      // to the next box.
      c.hline(x + 8, y + 1, 2, libdiag::canvas::h_line);
    }
  }
  for (auto _ : state) {
    auto text = c.to_text();
    benchmark::DoNotOptimize(text);
  }
  // One item is one cell, blank ones included: 1,000,000 per iteration at n = 1000.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n * n));
}
BENCHMARK(BM_CanvasToText)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
