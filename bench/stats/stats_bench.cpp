// The counting allocator's operator new and delete (this program links them)
// against plain malloc and free, on one and eight threads; and Stats::tick on
// a frame when no status rebuild is due.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "ui_components/stats/allocator.hpp"
#include "ui_components/stats/stats.hpp"

namespace {

void BM_CountingNewDelete64(benchmark::State& state) {
  for (auto _ : state) {
    void* p = ::operator new(64);
    benchmark::DoNotOptimize(p);
    ::operator delete(p);
  }
}
BENCHMARK(BM_CountingNewDelete64)->Threads(1)->Threads(8)->UseRealTime();

void BM_MallocFree64(benchmark::State& state) {
  for (auto _ : state) {
    void* p = std::malloc(64);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_MallocFree64)->Threads(1)->Threads(8)->UseRealTime();

// Stats::tick between two rebuilds: one clock read, the average, a flag load.
void BM_StatsTickIdle(benchmark::State& state) {
  ui_components::stats::Stats stats;
  stats.tick();  // the first rebuild; the next is a second away
  const auto bytes = ui_components::stats::CountingAllocator::current_bytes();
  for (auto _ : state) benchmark::DoNotOptimize(stats.tick());
  // No allocation while idle leaves the counted heap where it was.
  state.counters["heap_delta"] =
      static_cast<double>(ui_components::stats::CountingAllocator::current_bytes() - bytes);
}
BENCHMARK(BM_StatsTickIdle)->MinTime(0.2);

// The same without the cost of the system clock read: a counter as the clock.
void BM_StatsTickIdleCheapClock(benchmark::State& state) {
  auto clocks = ui_components::stats::Clocks::system();
  auto ticks = std::make_shared<std::int64_t>(0);
  clocks.monotonic = [ticks] {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(++*ticks));
  };
  auto stats = ui_components::stats::Stats::spawn_sampler(std::nullopt, clocks);
  stats.tick();
  for (auto _ : state) benchmark::DoNotOptimize(stats.tick());
}
BENCHMARK(BM_StatsTickIdleCheapClock)->MinTime(0.2);

}  // namespace
