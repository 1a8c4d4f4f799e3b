// Bitmap sampling, NV12 conversion and the PNG building blocks.

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <limits>
#include <thread>

#include "gfx/bitmap.hpp"
#include "gfx/image/png.hpp"

namespace {

using gfx::Bitmap;

// Red sits in the lowest byte and alpha in the highest. The parameters are already 32 bits wide,
// so shifting alpha by 24 cannot run into a sign bit.
uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// 2 × 2: red, green / blue, white-ish translucent.
Bitmap quad() {
  return Bitmap::rgba(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 40}).value();
}

TEST(BitmapNv12, ColourConversionOfOnePixel) {
  struct Case {
    uint8_t y, u, v;
    uint32_t rgba;
  };
  // With neutral chroma (128, 128), luma 16 is black and 235 is white, so 128 becomes (128 − 16) ·
  // 255 / 219, about 130. The all-0 and all-255 rows push red and blue past the ends of the range,
  // where they must clamp instead of wrapping.
  const Case cases[] = {
      {16, 128, 128, pack(0, 0, 0, 255)},        {235, 128, 128, pack(255, 255, 255, 255)},
      {128, 128, 128, pack(130, 130, 130, 255)}, {0, 0, 0, pack(0, 77, 0, 255)},
      {255, 255, 255, pack(255, 184, 255, 255)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gfx::bitmap::nv12_to_rgba(c.y, c.u, c.v), c.rgba)
        << int(c.y) << "," << int(c.u) << "," << int(c.v);
  }
}

TEST(BitmapNv12, PixelsTakeTheirChromaPair) {
  // 4 × 2: luma 16..23, chroma pairs (U, V) = (0, 255) and (255, 0).
  auto b = Bitmap::nv12(4, 2, {16, 60, 100, 140, 180, 220, 235, 235}, {0, 255, 255, 0}).value();
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const uint8_t luma = b.luma()[y * 4 + x];
      // One chroma pair serves a 2 × 2 block, so both rows of this frame share the single chroma
      // row and only x decides the pair.
      const uint32_t want =
          x < 2 ? gfx::bitmap::nv12_to_rgba(luma, 0, 255) : gfx::bitmap::nv12_to_rgba(luma, 255, 0);
      EXPECT_EQ(b.nv12_pixel(x, y), want) << x << "," << y;
      const auto t = b.texel(x, y);
      // texel returns floats on the 0..255 scale, not 0..1.
      EXPECT_EQ(t[0], static_cast<float>(want & 0xff));
      EXPECT_EQ(t[3], 255.0f);
    }
  }
  EXPECT_EQ(b.sample(0.99f, 0.99f), b.nv12_pixel(3, 1));
}

TEST(BitmapSample, NearestClampsAndIgnoresNaN) {
  const Bitmap b = quad();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A coordinate of 1.0 would index one past the last texel, so it has to clamp to column 1, row
  // 1.
  EXPECT_EQ(b.sample(1.0f, 1.0f), pack(10, 20, 30, 40));   // bottom-right
  EXPECT_EQ(b.sample(-0.5f, 2.0f), pack(0, 0, 255, 255));  // bottom-left
  EXPECT_EQ(b.sample(nan, nan), pack(255, 0, 0, 255));     // top-left
  // 0.49 · 2 = 0.98 still falls in column 0, while 0.5 · 2 = 1 starts column 1.
  EXPECT_EQ(b.sample(0.49f, 0.0f), pack(255, 0, 0, 255));
  EXPECT_EQ(b.sample(0.5f, 0.0f), pack(0, 255, 0, 255));
  EXPECT_EQ(b.sample(1e30f, -1e30f), pack(0, 255, 0, 255));
}

TEST(BitmapSample, Bilinear) {
  const Bitmap one = Bitmap::rgba(1, 1, {9, 8, 7, 6}).value();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float u : {-3.0f, 0.0f, 0.3f, 1.0f, 7.0f, nan}) EXPECT_EQ(one.sample_bilinear(u, u), pack(9, 8, 7, 6));

  // Two pixels: at u = 0.5 the average, rounded half away from zero.
  const Bitmap two = Bitmap::rgba(2, 1, {10, 0, 255, 255, 21, 1, 0, 255}).value();
  // The centres lie at u = 0.25 and 0.75. Halfway, red is 15.5, green 0.5 and blue 127.5, and each
  // rounds up.
  EXPECT_EQ(two.sample_bilinear(0.5f, 0.5f), pack(16, 1, 128, 255));
  EXPECT_EQ(two.sample_bilinear(0.0f, 0.0f), pack(10, 0, 255, 255));  // clamped to the first centre
  EXPECT_EQ(two.sample_bilinear(1.0f, 1.0f), pack(21, 1, 0, 255));
  // A quarter of the way between the centres.
  EXPECT_EQ(two.sample_bilinear(0.375f, 0.5f), pack(13, 0, 191, 255));
}

TEST(BitmapNv12, WholeFrameMatchesPerPixelOnAnyNumberOfThreads) {
  // 999 × 500 and 1000 × 498 both stay below 500,000 pixels and get one worker; 1000 × 500 reaches
  // that count exactly and may get more.
  EXPECT_EQ(gfx::bitmap::convert_workers(999, 500), 1u);
  EXPECT_EQ(gfx::bitmap::convert_workers(1000, 498), 1u);
  // hardware_concurrency may return 0 when the count is unknown, which the expectation below
  // treats like a single core.
  const unsigned hw = std::thread::hardware_concurrency();
  EXPECT_EQ(gfx::bitmap::convert_workers(1000, 500), hw <= 1 ? 1u : std::min(hw, 8u));
  EXPECT_LE(gfx::bitmap::convert_workers(16384, 16384), 8u);

  for (uint32_t w : {1000u, 998u}) {  // on several threads, then on the calling one
    const uint32_t h = 500;
    // NV12 stores two chroma bytes for every four luma bytes, hence half the size.
    std::vector<uint8_t> luma(size_t{w} * h), chroma(size_t{w} * h / 2);
    for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>(i * 7 + i / w);
    for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = static_cast<uint8_t>(i * 13 + 5);
    const auto out = gfx::bitmap::convert_chunks(luma, chroma, w, h);
    // This has to stop the test on failure, since the loop below reads through a raw pointer
    // without a bounds check.
    ASSERT_EQ(out.size(), size_t{w} * h * 4);
    const Bitmap frame = Bitmap::nv12(w, h, luma, chroma).value();
    // Mismatches are counted and checked once, so a broken conversion gives one failure per width
    // instead of one per pixel.
    size_t bad = 0;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = out.data() + (size_t{y} * w + x) * 4;
        if (pack(p[0], p[1], p[2], p[3]) != frame.nv12_pixel(x, y)) ++bad;
      }
    }
    EXPECT_EQ(bad, 0u) << w;
  }
  // Planes that do not fit the size convert to nothing.
  EXPECT_TRUE(gfx::bitmap::convert_chunks(std::vector<uint8_t>(8), std::vector<uint8_t>(3), 4, 2).empty());
}

TEST(BitmapNv12, WholeFrameCoversEveryLumaAndChromaByte) {
  // 512 × 512: every luma byte in each row, every U on some chroma row, V
  // varied along the row.
  const uint32_t w = 512, h = 512;
  std::vector<uint8_t> luma(size_t{w} * h), chroma(size_t{w} * h / 2);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) luma[size_t{y} * w + x] = static_cast<uint8_t>(x / 2 + y);
  // The 256 chroma rows give U each byte value once. For V, 37 is odd, so cx * 37 modulo 256 also
  // runs through all 256 values within a row.
  for (uint32_t cy = 0; cy < h / 2; ++cy) {
    for (uint32_t cx = 0; cx < w / 2; ++cx) {
      chroma[size_t{cy} * w + cx * 2] = static_cast<uint8_t>(cy);
      chroma[size_t{cy} * w + cx * 2 + 1] = static_cast<uint8_t>(cx * 37 + cy);
    }
  }
  const auto out = gfx::bitmap::convert_chunks(luma, chroma, w, h);
  ASSERT_EQ(out.size(), size_t{w} * h * 4);
  size_t bad = 0;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Clearing the low bit of x finds the U byte of its pair, with V right after it. A chroma
      // row is w bytes long and serves two luma rows: x = 5, y = 3 gives 512 + 4 = 516.
      const size_t c = size_t{y / 2} * w + (x & ~1u);
      const uint32_t want = gfx::bitmap::nv12_to_rgba(luma[size_t{y} * w + x], chroma[c], chroma[c + 1]);
      const uint8_t* p = out.data() + (size_t{y} * w + x) * 4;
      if (pack(p[0], p[1], p[2], p[3]) != want) ++bad;
    }
  }
  EXPECT_EQ(bad, 0u);
}

TEST(BitmapNv12, ConvertedBitmapIsANewOpaqueImage) {
  // The source has flags and a version that differ from the defaults, so the checks can tell what
  // carries over: nearest does, while video and the version are reset.
  auto frame =
      Bitmap::nv12(2, 2, {16, 235, 128, 16}, {128, 128}, {.nearest = true, .video = true, .version = 9})
          .value();
  const Bitmap rgba = frame.to_rgba();
  EXPECT_FALSE(rgba.is_nv12());
  EXPECT_NE(rgba.id(), frame.id());
  EXPECT_EQ(rgba.version(), 0u);
  EXPECT_TRUE(rgba.opaque());
  EXPECT_TRUE(rgba.nearest());
  EXPECT_FALSE(rgba.video());
  const std::vector<uint8_t> want{0, 0, 0, 255, 255, 255, 255, 255, 130, 130, 130, 255, 0, 0, 0, 255};
  EXPECT_EQ(std::vector<uint8_t>(rgba.pixels().begin(), rgba.pixels().end()), want);
  EXPECT_EQ(rgba.to_rgba(), rgba);
}

TEST(BitmapIdentity, IdsFollowOneAnother) {
  const Bitmap a = Bitmap::rgba(1, 1, {0, 0, 0, 0}).value();
  const Bitmap b = Bitmap::rgba(1, 1, {0, 0, 0, 0}).value();
  // This holds only while no other bitmap is created between the two.
  EXPECT_EQ(b.id(), a.id() + 1);
  EXPECT_EQ(fmt::format("{}", a), fmt::format("Bitmap {{ id: {}, w: 1, h: 1 }}", a.id()));
}

TEST(BitmapIdentity, NextVersionKeepsIdAndFlagsWithNewPixels) {
  const Bitmap a = Bitmap::rgba(1, 1, {1, 2, 3, 4}, {.nearest = true, .video = true, .version = 7}).value();
  // Opacity follows the new pixels: both new alphas are 255, although the alpha of a was 4.
  const Bitmap b = a.next_version(2, 1, {5, 6, 7, 255, 9, 9, 9, 255}).value();
  EXPECT_EQ(b.id(), a.id());
  EXPECT_EQ(b.version(), 8u);
  EXPECT_TRUE(b.nearest() && b.video() && b.opaque());
  EXPECT_EQ(b.width(), 2u);
  EXPECT_NE(b, a);
  EXPECT_EQ(a.pixels()[0], 1);                       // the old content stays as it was
  EXPECT_FALSE(a.next_version(2, 2, {0, 0, 0, 0}));  // checked like a new bitmap

  const Bitmap v = Bitmap::nv12(2, 2, {1, 2, 3, 4}, {5, 6}).value();
  const Bitmap w = v.next_version(2, 2, {9, 9, 9, 9}, {1, 1}).value();
  EXPECT_EQ(w.key(), (gfx::BitmapKey{v.id(), 1}));
  EXPECT_TRUE(w.is_nv12());
  // The planes hold 3 · 2 and 3 · 2 / 2 bytes, so their sizes fit; it is the odd width that is
  // refused.
  EXPECT_FALSE(v.next_version(3, 2, {9, 9, 9, 9, 9, 9}, {1, 1, 1}));
}

TEST(Png, Adler32) {
  EXPECT_EQ(gfx::image::png::adler32({}), 1u);
  const std::string wiki = "Wikipedia";
  EXPECT_EQ(gfx::image::png::adler32({reinterpret_cast<const uint8_t*>(wiki.data()), wiki.size()}),
            0x11E60398u);
  // Longer than one reduction block: the same as sums reduced only at the end.
  std::vector<uint8_t> data(100000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(255 - i % 7);
  // The reference sums need 64 bits: after 100,000 bytes near 255, b is around 1.27 × 10¹².
  uint64_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a += byte;
    b += a;
  }
  EXPECT_EQ(gfx::image::png::adler32(data), static_cast<uint32_t>((b % 65521) << 16 | (a % 65521)));
}

TEST(Png, ChunksMakeAFileThatLibpngReads) {
  std::vector<uint8_t> end;
  gfx::image::png::write_chunk(end, "IEND", {});
  // The length field counts data bytes only, so it is 0 here, while the CRC also covers the four
  // type letters and is therefore not zero.
  EXPECT_EQ(end, (std::vector<uint8_t>{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));

  // A 3 × 2 RGB image in stored (uncompressed) deflate blocks.
  const uint8_t rgb[2][9] = {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
  std::vector<uint8_t> raw;
  for (const auto& row : rgb) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), row, row + 9);
  }
  // A zlib header, then one final stored block whose length is followed by its complement. raw
  // holds 2 · (1 + 9) = 20 bytes; the high length bytes are fixed at 0 and 0xff, so raw must stay
  // under 256 bytes.
  std::vector<uint8_t> z{
      0x78, 0x01, 0x01, static_cast<uint8_t>(raw.size()), 0, static_cast<uint8_t>(~raw.size()), 0xff};
  z.insert(z.end(), raw.begin(), raw.end());
  const uint32_t sum = gfx::image::png::adler32(raw);
  // The checksum covers the uncompressed bytes, filter bytes included, and is stored most
  // significant byte first. s is signed so that the loop can end below 0.
  for (int s = 24; s >= 0; s -= 8) z.push_back(static_cast<uint8_t>(sum >> s));

  std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Big-endian width 3 and height 2, then 8 bits per channel and colour type 2 (RGB), with the
  // default compression, filter and no interlacing.
  const std::vector<uint8_t> header{0, 0, 0, 3, 0, 0, 0, 2, 8, 2, 0, 0, 0};
  gfx::image::png::write_chunk(file, "IHDR", header);
  gfx::image::png::write_chunk(file, "IDAT", z);
  gfx::image::png::write_chunk(file, "IEND", {});

  png_image image{};
  // libpng's simplified API requires a zeroed structure with the version set before the first
  // call.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size())) << image.message;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  std::vector<uint8_t> want(&rgb[0][0], &rgb[0][0] + 18);
  EXPECT_EQ(pixels, want);
}

}  // namespace
