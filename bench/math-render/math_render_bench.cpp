// render() of 200 distinct formulas cycled through the 64-entry formula
// cache, so that every call parses, lays out and draws (glyph outlines stay
// warm in their own cache), and of one formula that is always a hit. The
// hit reports its allocations per call (global operator new counted here).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ui_components/math/render.hpp"

namespace {

std::atomic<std::uint64_t> g_news{0};

std::vector<std::string> formulas() {
  static const char* shapes[] = {
      "x^{} + y_{} = z",           "sum(k^{}, k:=1, n) = n*(n+1)/{}",
      "sqrt(a^2 + b^{})",          "int(f(x), 0, {})",
      "[[{}, 2], [3, 4]]",         "alpha + beta_{} <= gamma",
      "binom(n, {}) + root(3, x)", "lim(x -> 0, sin(x)/x) + {}",
      "abs(x - {}) + norm(v)",     "(a + b)^{} / (c - d)",
  };
  std::vector<std::string> out;
  for (int i = 0; out.size() < 200; ++i) {
    std::string s = shapes[i % 10];
    const auto at = s.find("{}");
    s.replace(at, 2, std::to_string(i / 10 + 1));
    out.push_back(std::move(s));
  }
  return out;
}

void BM_render_cold(benchmark::State& state) {
  const auto all = formulas();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ui_components::math::render(all[i]));
    i = (i + 1) % all.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_render_cold);

void BM_render_hit(benchmark::State& state) {
  const std::string f = "sum(k^2, k:=1, n) = n*(n+1)*(2*n+1)/6";
  (void)ui_components::math::render(f);
  const std::uint64_t before = g_news.load();
  for (auto _ : state) benchmark::DoNotOptimize(ui_components::math::render(f));
  state.counters["allocs_per_call"] =
      static_cast<double>(g_news.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_render_hit);

}  // namespace

// Counts heap allocations; the hit reports them per call.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
