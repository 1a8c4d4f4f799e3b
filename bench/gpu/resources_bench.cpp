// The CPU side of the GPU renderer's per-frame resource work: the steady
// frame (nothing new for the text atlas, the same still images), the
// packer, the complete downscaled rebuild, the uploads of a downscaled
// image, and a full text atlas rebuild.
//
//   bench_gpu_resources

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "gfx-gpu/resources.hpp"

namespace im = gfx::window::gpu::images;
namespace r = gfx::window::gpu::renderer;
namespace tx = gfx::window::gpu::renderer::texture;
using gfx::Bitmap;

namespace {

struct NoUpload final : tx::AtlasUploader {
  std::expected<void, std::string> replace(uint32_t, uint32_t, std::span<const uint8_t>) override {
    return {};
  }
};

std::vector<Bitmap> images(size_t n, uint32_t w, uint32_t h) {
  std::vector<Bitmap> out;
  for (size_t i = 0; i < n; ++i)
    out.push_back(*Bitmap::rgba(w + static_cast<uint32_t>(i % 7), h,
                                std::vector<uint8_t>(size_t{w + i % 7} * h * 4, 9)));
  return out;
}

// A frame of 80 distinct characters that the atlas already holds.
void BM_TextAtlasSteadyFrame(benchmark::State& state) {
  tx::TextAtlasState atlas;
  NoUpload up;
  std::vector<char32_t> cps;
  for (char32_t c = U'!'; c < U'!' + 80; ++c) cps.push_back(c);
  (void)tx::build_text_atlas(atlas, up, 4, gfx::font::ascii_set(), {});
  for (auto _ : state) benchmark::DoNotOptimize(tx::update_text_atlas(atlas, up, 4, cps, {}));
}
BENCHMARK(BM_TextAtlasSteadyFrame);

// The rebuild of the ASCII atlas at zoom step 4 (rasterised glyphs cached).
void BM_TextAtlasRebuild(benchmark::State& state) {
  NoUpload up;
  for (auto _ : state) {
    tx::TextAtlasState atlas;
    benchmark::DoNotOptimize(tx::build_text_atlas(atlas, up, 4, gfx::font::ascii_set(), {}));
  }
}
BENCHMARK(BM_TextAtlasRebuild)->Unit(benchmark::kMicrosecond);

// A frame whose 200 still images are the ones of the last sync: no device
// call is made, so no device is needed.
void BM_ImageSyncUnchanged(benchmark::State& state) {
  const std::vector<Bitmap> frame = images(200, 16, 16);
  r::GpuResources res;
  for (const Bitmap& b : frame) res.still.push_back(b.key());
  std::sort(res.still.begin(), res.still.end(), [](auto& a, auto& b) { return a.id < b.id; });
  const r::DeviceRefs none;
  for (auto _ : state) benchmark::DoNotOptimize(r::sync_scene_images(res, none, frame));
}
BENCHMARK(BM_ImageSyncUnchanged);

// 500 images into an empty packer (it grows once).
void BM_PackerPlace(benchmark::State& state) {
  std::vector<im::PackEntry> entries;
  for (uint64_t id = 1; id <= 500; ++id) entries.push_back({id, 40 + static_cast<uint32_t>(id % 50), 30});
  for (auto _ : state) {
    im::ImageAtlasPacker p;
    benchmark::DoNotOptimize(p.place(entries));
  }
}
BENCHMARK(BM_PackerPlace)->Unit(benchmark::kMicrosecond);

// The complete rebuild that a 6,000 × 600 image forces, with 50 others.
void BM_BuildImageAtlasDownscaled(benchmark::State& state) {
  std::vector<Bitmap> still = images(50, 64, 64);
  still.push_back(*Bitmap::rgba(6000, 600, std::vector<uint8_t>(size_t{6000} * 600 * 4, 3)));
  for (auto _ : state) benchmark::DoNotOptimize(im::build_image_atlas(still));
}
BENCHMARK(BM_BuildImageAtlasDownscaled)->Unit(benchmark::kMillisecond);

// The upload of a new version of that image at its 3,000 × 300 rectangle.
void BM_DownscaledUpload(benchmark::State& state) {
  const Bitmap big = *Bitmap::rgba(6000, 600, std::vector<uint8_t>(size_t{6000} * 600 * 4, 3));
  const im::PlacedBitmap placed[] = {{{0, 0, 3000, 300}, big}};
  for (auto _ : state) benchmark::DoNotOptimize(tx::collect_atlas_uploads(placed));
}
BENCHMARK(BM_DownscaledUpload)->Unit(benchmark::kMillisecond);

}  // namespace
