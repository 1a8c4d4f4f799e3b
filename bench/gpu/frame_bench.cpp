// The GPU renderer's frame on the dashboard scene of the software renderer's
// benchmark (1920 × 1080, zoom step 5) in a real window: a full frame (the
// background changes, so everything is redrawn), a frame in which one
// 80-character row changes, and an unchanged scene (one comparison).
//
// The device's drawing of the previous frame is waited for outside the
// timed region, so the times are the renderer's own steps (comparison,
// damage, atlas, tessellation, upload, recording, submission and
// presentation); device_ms is the device's drawing per frame beside them,
// the <step>_ms counters the step times per frame (wall clock: acquisition
// waits for the presentation engine, submission and presentation include
// the driver's copy of the whole image to the X server on the calling
// thread), own_ms the renderer's own work: the whole render call but
// acquisition, submission and presentation, and allocs the heap
// allocations (operator new) per render call.
//
// Needs DISPLAY (Xvfb will do) and a Vulkan driver; for the software one:
//   VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json bench_gpu_frame

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "../scenes/dashboard_scene.hpp"
#include "../support/bench_window.hpp"
#include "count_new.hpp"
#include "gfx-gpu/gpu_renderer.hpp"

namespace {

namespace gpu = gfx::window::gpu;
using bench_scenes::dashboard;
using bench_scenes::kH;
using bench_scenes::kW;
using bench_scenes::kZoom;

// Runs `body` with a renderer in a fresh window, or skips.
template <class Body>
void with_renderer(benchmark::State& state, Body&& body) {
  const auto window = bench_support::BenchWindow::open(kW, kH);
  if (!window) {
    state.SkipWithError(window.error().c_str());
    return;
  }
  auto made = gpu::GpuRenderer::make((*window)->handle());
  if (!made) {
    state.SkipWithError(made.error().c_str());
    return;
  }
  body(**made);
}

// Times frames of the scenes `next(i)` gives, the device idle before each.
template <class Next>
void frames(benchmark::State& state, gpu::GpuRenderer& r, Next&& next, bool presents) {
  // Every swapchain image drawn, and past the first 30 frames, which ask
  // the surface for its transform (a round trip to the X server) each.
  for (int i = 0; i < 32; ++i) (void)r.render(next(i), kW, kH, kZoom);
  double device_ms = 0;
  std::map<std::string, double> step_ms;
  double own_ms = 0;
  uint64_t allocs = 0;
  int i = 32;
  for (auto _ : state) {
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    (void)r.context().device_fns().vkDeviceWaitIdle(r.context().device());
    device_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const auto scene = next(i++);
    state.ResumeTiming();
    const auto call = std::chrono::steady_clock::now();
    const uint64_t allocs_before = bench_support::allocations();
    auto ok = r.render(scene, kW, kH, kZoom);
    allocs += bench_support::allocations() - allocs_before;
    own_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - call).count();
    if (!ok || *ok != presents) state.SkipWithError(ok ? "unexpected presentation" : ok.error().c_str());
    const gpu::FrameStages& stages = r.last_stages();
    for (size_t k = 0; k < stages.count; ++k) {
      const std::string label = stages.stages[k].label;
      const double ms = std::chrono::duration<double, std::milli>(stages.stages[k].time).count();
      step_ms[label] += ms;
      if (label == "acquire" || label == "submit+present") own_ms -= ms;
    }
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["device_ms"] = device_ms / n;
  if (presents) {
    for (const auto& [label, ms] : step_ms) state.counters[label + "_ms"] = ms / n;
    state.counters["own_ms"] = own_ms / n;
    state.counters["allocs"] = static_cast<double>(allocs) / n;
  }
}

void BM_GpuFullFrame(benchmark::State& state) {
  gfx::scene::Scene a = *dashboard(0), b = a;
  b.background.r += 0.01f;
  const auto sa = std::make_shared<const gfx::scene::Scene>(std::move(a));
  const auto sb = std::make_shared<const gfx::scene::Scene>(std::move(b));
  with_renderer(state, [&](gpu::GpuRenderer& r) {
    frames(
        state, r, [&](int i) { return i % 2 ? sb : sa; }, true);
  });
}

void BM_GpuOneRowChange(benchmark::State& state) {
  const auto a = dashboard(0), b = dashboard(1);
  with_renderer(state, [&](gpu::GpuRenderer& r) {
    frames(
        state, r, [&](int i) { return i % 2 ? b : a; }, true);
  });
}

void BM_GpuUnchangedScene(benchmark::State& state) {
  const auto a = dashboard(0);
  with_renderer(state, [&](gpu::GpuRenderer& r) {
    (void)r.render(a, kW, kH, kZoom);
    for (auto _ : state) {
      auto ok = r.render(a, kW, kH, kZoom);
      if (!ok || *ok) state.SkipWithError("unexpected presentation");
    }
  });
}

}  // namespace

BENCHMARK(BM_GpuFullFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GpuOneRowChange)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GpuUnchangedScene)->Unit(benchmark::kMicrosecond)->UseRealTime();
