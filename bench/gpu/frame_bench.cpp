// The GPU renderer's frame on the dashboard scene of the software renderer's
// benchmark (1920 × 1080, zoom step 5) in a real window: a full frame (the
// background changes, so everything is redrawn), a frame in which one
// 80-character row changes, and an unchanged scene (one comparison).
//
// The device's drawing of the previous frame is waited for outside the
// timed region, so the times are the renderer's own steps (comparison,
// damage, atlas, tessellation, upload, recording, submission and
// presentation); device_ms is the device's drawing per frame beside them.
//
// Needs DISPLAY (Xvfb will do) and a Vulkan driver; for the software one:
//   VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json bench_gpu_frame

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "../scenes/dashboard_scene.hpp"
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
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* win = SDL_CreateWindow("bench", 0, 0, kW, kH, SDL_WINDOW_SHOWN);
  {
    auto made =
        gpu::GpuRenderer::make(std::make_shared<gfx::window::WindowHandle>(gfx::window::WindowHandle{win}));
    if (!made) {
      state.SkipWithError(made.error().c_str());
    } else {
      body(**made);
    }
  }
  SDL_DestroyWindow(win);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Times frames of the scenes `next(i)` gives, the device idle before each.
template <class Next>
void frames(benchmark::State& state, gpu::GpuRenderer& r, Next&& next, bool presents) {
  for (int i = 0; i < 4; ++i) (void)r.render(next(i), kW, kH, kZoom);  // every swapchain image drawn
  double device_ms = 0;
  int i = 4;
  for (auto _ : state) {
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    (void)r.context().device_fns().vkDeviceWaitIdle(r.context().device());
    device_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const auto scene = next(i++);
    state.ResumeTiming();
    auto ok = r.render(scene, kW, kH, kZoom);
    if (!ok || *ok != presents) state.SkipWithError(ok ? "unexpected presentation" : ok.error().c_str());
  }
  state.counters["device_ms"] = device_ms / static_cast<double>(state.iterations());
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
