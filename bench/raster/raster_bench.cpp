// CPU compositing on a 1920 × 1080 frame: clearing against std::fill of the
// same bytes, a translucent fill and an image blit against pixman doing the
// same, the blit also against memcpy of the image's bytes, and NV12
// conversion on one thread and on all workers.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/bitmap.hpp"
#include "gfx/image/composite.hpp"

namespace {

// The benchmarks share one frame size, so their bytes-per-second figures can be compared directly.
// The setup runs before the timing loop, so allocating and filling the buffers is not measured.
constexpr uint32_t kW = 1920;
constexpr uint32_t kH = 1080;
// 1920 x 1080 x 4 = 8,294,400 bytes. Widening the first factor makes the whole product 64-bit.
constexpr int64_t kFrameBytes = int64_t{kW} * kH * 4;
const gfx::Rect kFrame{0, 0, kW, kH};

// Pixels are 0x00RRGGBB words, here red 0x33, green 0x66 and blue 0x99, the layout pixman calls
// x8r8g8b8.
std::vector<uint32_t> frame() { return std::vector<uint32_t>(size_t{kW} * kH, 0x00336699u); }

gfx::Bitmap opaque_image() {
  std::vector<uint8_t> px(size_t{kW} * kH * 4);
  // Every fourth byte is alpha, fixed at 255. The others vary, with the product shifted and then
  // cut to a byte: i = 100 gives 3100 >> 3 = 387, stored as 131.
  for (size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(i * 31 >> 3);
  return gfx::Bitmap::rgba(kW, kH, std::move(px)).value();
}

void BM_StdFill(benchmark::State& state) {
  auto px = frame();
  for (auto _ : state) {
    std::fill(px.begin(), px.end(), 0x00102030u);
    // Letting the pointer escape, together with the clobber below, keeps the compiler from
    // dropping the stores of a buffer nobody reads.
    benchmark::DoNotOptimize(px.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

void BM_Clear(benchmark::State& state) {
  auto px = frame();
  gfx::image::bands::BandTarget t{px, kW, 0, kH};
  for (auto _ : state) {
    gfx::image::draw::fill_rect(t, kFrame, gfx::Color::rgb(0.1f, 0.2f, 0.3f), nullptr);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

// The frame is not reset between iterations, so each pass blends over the result of the last one.
void BM_TranslucentFill(benchmark::State& state) {
  auto px = frame();
  gfx::image::bands::BandTarget t{px, kW, 0, kH};
  for (auto _ : state) {
    gfx::image::draw::fill_rect(t, kFrame, gfx::Color::rgba(0.9f, 0.4f, 0.1f, 0.3f), nullptr);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

// One pixel at a time through blend_pixel: what the tables save.
void BM_TranslucentFillPerPixel(benchmark::State& state) {
  auto px = frame();
  gfx::image::bands::BandTarget t{px, kW, 0, kH};
  const auto c = gfx::Color::rgba(0.9f, 0.4f, 0.1f, 0.3f);
  for (auto _ : state) {
    for (int32_t y = 0; y < static_cast<int32_t>(kH); ++y)
      for (int32_t x = 0; x < static_cast<int32_t>(kW); ++x) gfx::image::draw::blend_pixel(t, x, y, c);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

void BM_PixmanTranslucentFill(benchmark::State& state) {
  auto px = frame();
  // The stride is in bytes, 7680 a row. Pixman draws straight into px and does not own it, so px
  // must outlive the image.
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, px.data(), kW * 4);
  // Premultiplied 0.3 alpha of (0.9, 0.4, 0.1).
  const pixman_color_t colour{static_cast<uint16_t>(0.9 * 0.3 * 65535),
                              static_cast<uint16_t>(0.4 * 0.3 * 65535),
                              static_cast<uint16_t>(0.1 * 0.3 * 65535), static_cast<uint16_t>(0.3 * 65535)};
  // A solid source has no edges, so it covers the whole rectangle. OVER then adds it to the frame
  // scaled by 1 - alpha: red 51 becomes about 69 + 0.7 * 51 = 105 after the first pass.
  pixman_image_t* src = pixman_image_create_solid_fill(&colour);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

// An opaque image at its own size: copied texel by texel.
void BM_ImageBlit(benchmark::State& state) {
  auto px = frame();
  const gfx::Bitmap img = opaque_image();
  gfx::image::bands::BandTarget t{px, kW, 0, kH};
  for (auto _ : state) {
    gfx::image::draw::draw_image(t, kFrame, img, 1, kFrame, nullptr);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

// The floor of a blit: the same bytes copied as they are.
void BM_MemcpyImage(benchmark::State& state) {
  auto px = frame();
  const gfx::Bitmap img = opaque_image();
  for (auto _ : state) {
    // The bytes keep their R, G, B, A order, so this measures speed only and does not leave a
    // correctly coloured frame.
    std::memcpy(px.data(), img.pixels().data(), kFrameBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

void BM_PixmanImageBlit(benchmark::State& state) {
  auto px = frame();
  const gfx::Bitmap img = opaque_image();
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, px.data(), kW * 4);
  // R, G, B, A bytes are a8b8g8r8 on a little-endian machine.
  pixman_image_t* src = pixman_image_create_bits(
      PIXMAN_a8b8g8r8, kW, kH, const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(img.pixels().data())),
      kW * 4);
  for (auto _ : state) {
    // SRC replaces the destination without reading it, which for an opaque image gives the same
    // colours as OVER. The two formats differ, so red and blue still have to be swapped for each
    // pixel.
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

void BM_Nv12ToRgba(benchmark::State& state) {
  const auto workers = static_cast<unsigned>(state.range(0));
  // NV12 has one luma byte per pixel and one interleaved chroma pair per 2 x 2 block, hence half
  // as many chroma bytes: 2,073,600 and 1,036,800.
  std::vector<uint8_t> luma(size_t{kW} * kH), chroma(size_t{kW} * kH / 2);
  // Luma stays within 16 to 234, inside the nominal video range.
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>(16 + i % 219);
  for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = static_cast<uint8_t>(i * 7);
  for (auto _ : state) {
    auto out = gfx::bitmap::convert_chunks(luma, chroma, kW, kH, workers);
    benchmark::DoNotOptimize(out.data());
  }
  // Bytes moved: both planes read, the RGBA frame written.
  state.SetBytesProcessed(state.iterations() * (int64_t{kW} * kH * 3 / 2 + kFrameBytes));
  // Reports the count convert_workers gives for this frame size and request, beside the requested
  // number in the benchmark's name.
  state.counters["workers"] = gfx::bitmap::convert_workers(kW, kH, workers);
}

BENCHMARK(BM_StdFill);
BENCHMARK(BM_Clear);
BENCHMARK(BM_TranslucentFill);
BENCHMARK(BM_TranslucentFillPerPixel);
BENCHMARK(BM_PixmanTranslucentFill);
BENCHMARK(BM_ImageBlit);
BENCHMARK(BM_MemcpyImage);
BENCHMARK(BM_PixmanImageBlit);
// Wall time is used because CPU time of the calling thread would leave out work done on other
// threads.
BENCHMARK(BM_Nv12ToRgba)->Arg(1)->Arg(8)->UseRealTime();

}  // namespace
