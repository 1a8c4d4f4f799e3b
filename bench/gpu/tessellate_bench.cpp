// Tessellation of the CPU renderer benchmark's dashboard scene (about 3,000
// items, 1920 × 1080, zoom step 5) into the GPU renderer's vertex, index and
// batch lists, with the scene's glyphs in the text atlas.
//
//   BM_TessellateDashboard   a steady frame: the lists and scratch reused
//                            from the frame before; allocs counts heap
//                            allocations per frame, split into the
//                            polygon-free part of the scene (rects_text)
//                            and the whole scene
//   BM_TessellateDashboardNoPaths  the steady frame without the sparklines
//   BM_TessellateFirstFrame  the same frame into empty lists

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../scenes/dashboard_scene.hpp"
#include "count_new.hpp"
#include "gfx-gpu/tessellate.hpp"
#include "gfx/font/mono.hpp"

namespace {

namespace tess = gfx::window::gpu::tessellate;
namespace tx = gfx::window::gpu::renderer::texture;
using bench_scenes::kH;
using bench_scenes::kW;
using bench_scenes::kZoom;

struct NoUpload final : tx::AtlasUploader {
  std::expected<void, std::string> replace(uint32_t, uint32_t, std::span<const uint8_t>) override {
    return {};
  }
};

struct Frame {
  tx::TextAtlasState atlas;
  gfx::window::gpu::images::ImageLookup images;
  tess::VideoPlacement video;
  std::vector<tess::Vertex> vertices;
  std::vector<uint32_t> indices;
  tess::TessState state;

  Frame() {
    NoUpload up;
    (void)tx::build_text_atlas(atlas, up, kZoom, gfx::font::ascii_set(), {});
  }
  void run(const gfx::scene::Scene& s) {
    tess::tessellate_scene(s.items, kW, kH, kZoom, atlas, images, video, vertices, indices, state);
  }
};

// The scene without its items of the kinds that become polygons (paths).
std::shared_ptr<gfx::scene::Scene> without_paths(const gfx::scene::Scene& s) {
  auto out = std::make_shared<gfx::scene::Scene>();
  out->background = s.background;
  for (const auto& item : s.items)
    if (item.kind() != gfx::scene::Item::Kind::Path) out->items.push_back(item);
  return out;
}

double allocations_per_frame(Frame& f, const gfx::scene::Scene& s) {
  constexpr int kFrames = 20;
  f.run(s);
  const auto before = bench_support::allocations();
  for (int i = 0; i < kFrames; ++i) f.run(s);
  return static_cast<double>(bench_support::allocations() - before) / kFrames;
}

void BM_TessellateDashboard(benchmark::State& state) {
  const auto scene = bench_scenes::dashboard(0);
  Frame f;
  f.run(*scene);
  for (auto _ : state) {
    f.run(*scene);
    benchmark::DoNotOptimize(f.vertices.data());
  }
  state.counters["items"] = static_cast<double>(scene->items.size());
  state.counters["vertices"] = static_cast<double>(f.vertices.size());
  state.counters["indices"] = static_cast<double>(f.indices.size());
  state.counters["batches"] = static_cast<double>(f.state.batches.size());
  state.counters["allocs"] = allocations_per_frame(f, *scene);
  Frame g;
  state.counters["allocs_rects_text"] = allocations_per_frame(g, *without_paths(*scene));
}
BENCHMARK(BM_TessellateDashboard)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same scene without its 48 stroked sparklines: rectangles, outlines,
// text and the shadow only.
void BM_TessellateDashboardNoPaths(benchmark::State& state) {
  const auto scene = without_paths(*bench_scenes::dashboard(0));
  Frame f;
  f.run(*scene);
  for (auto _ : state) {
    f.run(*scene);
    benchmark::DoNotOptimize(f.vertices.data());
  }
  state.counters["vertices"] = static_cast<double>(f.vertices.size());
}
BENCHMARK(BM_TessellateDashboardNoPaths)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TessellateFirstFrame(benchmark::State& state) {
  const auto scene = bench_scenes::dashboard(0);
  Frame f;
  for (auto _ : state) {
    f.vertices = {};
    f.indices = {};
    f.state = {};
    f.run(*scene);
    benchmark::DoNotOptimize(f.vertices.data());
  }
}
BENCHMARK(BM_TessellateFirstFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
