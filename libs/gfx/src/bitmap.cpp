/*
 * Builds immutable bitmaps from RGBA or NV12 bytes, converts NV12 to RGBA and reads single or
 * blended pixels. The public factories check dimensions and plane sizes first and then call make,
 * which wraps the planes in a shared constant record under a fresh id. The pixel readers rely on
 * that check and do no bounds tests of their own on x and y. A successor made by next_version goes
 * through the same factories and then takes over its predecessor's id. Conversion works on row
 * ranges, so large frames can be split among threads that write to separate parts of one buffer.
 */
#include "gfx/bitmap.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "gfx/num.hpp"

namespace gfx {
namespace {

// Counting starts at 1, so the first bitmap gets id 1 and not 0.
std::atomic<uint64_t> g_next_id{1};
std::atomic<bool> g_videos_warned{false};

bool all_opaque(std::span<const uint8_t> rgba) {
  // Index 3 is the alpha byte of the first pixel, and the step of 4 stays on alpha. The scan ends
  // at the first value other than 255.
  for (size_t i = 3; i < rgba.size(); i += 4) {
    if (rgba[i] != 255) return false;
  }
  return true;
}

// Normalised coordinate to a pixel index: trunc(t × n), saturating, NaN 0,
// clamped to 0..n − 1.
uint32_t nearest_index(float t, uint32_t n) {
  const int64_t i = num::sat_cast<int64_t>(t * static_cast<float>(n));
  // The upper clamp matters at the right edge: t = 1.0 with n = 4 gives 4, one past the end, and
  // becomes 3.
  return static_cast<uint32_t>(std::clamp<int64_t>(i, 0, int64_t{n} - 1));
}

// The terms of the colour conversion, per byte value, and a clamp of the
// shifted sums to 0..255: the same integer arithmetic as nv12_to_rgba, done
// by lookups.
struct Nv12Tables {
  int32_t y[256];
  int32_t rv[256];
  int32_t gu[256];
  int32_t gv[256];
  int32_t bu[256];
  uint8_t clamp[1536];  // index (sum >> 16) + 512
};

// The sums are fixed point with 16 fraction bits. The 32768 is one half and must enter each
// channel once: red and blue carry it in rv and bu, green in gv alone. For luma 235 and neutral
// chroma 128 the sum is 76309 × 219 = 16711671, just short of 255 × 65536; with the half added it
// shifts to 255, without it to 254.
constexpr Nv12Tables make_nv12_tables() {
  Nv12Tables t{};
  for (int32_t i = 0; i < 256; ++i) {
    t.y[i] = 76309 * (i - 16);
    t.rv[i] = 117489 * (i - 128) + 32768;
    t.gu[i] = -13975 * (i - 128);
    t.gv[i] = -34925 * (i - 128) + 32768;
    t.bu[i] = 138438 * (i - 128) + 32768;
  }
  for (int32_t i = 0; i < 1536; ++i) t.clamp[i] = static_cast<uint8_t>(std::clamp(i - 512, 0, 255));
  return t;
}

constexpr Nv12Tables kNv12 = make_nv12_tables();

// Puts red in the lowest byte and a fixed alpha of 255 in the highest. Negative sums shift to
// negative numbers, which the offset of 512 turns into valid indices.
inline uint32_t nv12_pack(int32_t yy, int32_t r, int32_t g, int32_t b) {
  // Sums lie within −19e6..37e6: shifted, −290..550, inside the clamp
  // table.
  return uint32_t{kNv12.clamp[((yy + r) >> 16) + 512]} | uint32_t{kNv12.clamp[((yy + g) >> 16) + 512]} << 8 |
         uint32_t{kNv12.clamp[((yy + b) >> 16) + 512]} << 16 | 0xff000000u;
}

// Converts rows row0 to row1 − 1. Source and target positions come from the absolute row number,
// so a range may begin on an odd row and still find its chroma row, and ranges that do not overlap
// never write the same bytes. The width must be even, because pixels are read and written in
// pairs.
void convert_rows(const uint8_t* luma, const uint8_t* chroma, uint32_t w, uint32_t row0, uint32_t row1,
                  uint8_t* out) {
  for (uint32_t y = row0; y < row1; ++y) {
    const uint8_t* yrow = luma + size_t{y} * w;
    const uint8_t* crow = chroma + size_t{y / 2} * w;
    uint8_t* o = out + size_t{y} * w * 4;
    for (uint32_t x = 0; x < w; x += 2) {
      // One chroma pair, the U term's byte at x and the V term's at x + 1, serves two neighbouring
      // pixels, so its three sums are computed once per pair.
      const int32_t r = kNv12.rv[crow[x + 1]];
      const int32_t g = kNv12.gu[crow[x]] + kNv12.gv[crow[x + 1]];
      const int32_t b = kNv12.bu[crow[x]];
      uint32_t px[2] = {nv12_pack(kNv12.y[yrow[x]], r, g, b), nv12_pack(kNv12.y[yrow[x + 1]], r, g, b)};
      // The packed value has red in its low byte, which memcpy stores first only on a
      // little-endian machine; elsewhere the bytes are swapped beforehand.
      if constexpr (std::endian::native != std::endian::little) {
        px[0] = std::byteswap(px[0]);
        px[1] = std::byteswap(px[1]);
      }
      std::memcpy(o, px, 8);  // bytes R, G, B, A
      o += 8;
    }
  }
}

}  // namespace

namespace bitmap {

// Relaxed order is enough: the atomic addition alone makes the ids distinct, and no other data is
// published through the counter.
uint64_t next_id() { return g_next_id.fetch_add(1, std::memory_order_relaxed); }

// The side limit is tested before the products are formed. Chroma has one byte pair per block of 2
// × 2 pixels, so a 4 × 2 frame needs 8 luma and 4 chroma bytes, exactly.
std::expected<void, Error> check_dims(uint32_t w, uint32_t h, size_t luma_len, size_t chroma_len) {
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
    return std::unexpected(
        Error::invalid_input(fmt::format("bitmap dims {}x{} outside 1..={}", w, h, kMaxSide)));
  }
  if (w % 2 != 0 || h % 2 != 0) {
    return std::unexpected(Error::invalid_input(fmt::format("NV12 needs even dims, got {}x{}", w, h)));
  }
  const size_t luma = size_t{w} * h;
  const size_t chroma = size_t{w} * (h / 2);
  if (luma_len != luma || chroma_len != chroma) {
    return std::unexpected(
        Error::invalid_input(fmt::format("NV12 plane sizes {} + {} bytes, expected {} + {} for {}x{}",
                                         luma_len, chroma_len, luma, chroma, w, h)));
  }
  return {};
}

bool warn_several_videos_once() {
  // The exchange lets one caller alone see false, so the message appears once per process even
  // when several threads arrive together.
  if (g_videos_warned.exchange(true)) return false;
  std::fputs("gfx: multiple NV12 videos in one scene \u2014 only the largest renders\n", stderr);
  return true;
}

// Not a pure query: the first NV12 bitmap it rejects can also print the warning.
bool is_still_image(const Bitmap& bitmap) {
  if (!bitmap.is_nv12()) return true;
  warn_several_videos_once();
  return false;
}

PixelRect atlas_pixel_rect(float left, float top, float right, float bottom, uint32_t atlas_w,
                           uint32_t atlas_h) {
  const auto w = static_cast<float>(atlas_w), h = static_cast<float>(atlas_h);
  // Edges on the centres of the first and last pixel come back as whole pixels. In an atlas 256
  // wide, left 10.5/256 gives x = 10 and right 19.5/256 gives r = 20, so the width is 10.
  const uint32_t x = num::sat_cast<uint32_t>(left * w - 0.5f);
  const uint32_t y = num::sat_cast<uint32_t>(top * h - 0.5f);
  // Unsigned wrap-around is avoided: a right edge left of x gives width 0.
  const uint32_t r = num::sat_cast<uint32_t>(right * w + 0.5f);
  const uint32_t b = num::sat_cast<uint32_t>(bottom * h + 0.5f);
  return {x, y, r > x ? r - x : 0, b > y ? b - y : 0};
}

unsigned convert_workers(uint32_t w, uint32_t h, unsigned max_workers) {
  if (uint64_t{w} * h < kParallelPixels) return 1;
  const unsigned hw = std::thread::hardware_concurrency();
  // hardware_concurrency may answer 0 when the count is unknown; the lower bound turns that into
  // one worker.
  return std::clamp(hw, 1u, std::clamp(max_workers, 1u, kMaxWorkers));
}

std::vector<uint8_t> convert_chunks(std::span<const uint8_t> luma, std::span<const uint8_t> chroma,
                                    uint32_t w, uint32_t h, unsigned max_workers) {
  // Anything but a well-formed frame converts to nothing rather than reading
  // past the planes.
  if (!check_dims(w, h, luma.size(), chroma.size())) return {};
  // Sized in full before a thread starts, so the pointer handed to the jobs stays valid.
  std::vector<uint8_t> out(size_t{w} * h * 4);
  const unsigned workers = convert_workers(w, h, max_workers);
  if (workers <= 1) {
    convert_rows(luma.data(), chroma.data(), w, 0, h, out.data());
    return out;
  }
  // Rounded up so that there are at most `workers` chunks: 1080 rows for 7 workers give 155 each,
  // and the last chunk takes the remaining 150.
  const uint32_t per = (h + workers - 1) / workers;
  {
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (uint32_t row0 = 0; row0 < h; row0 += per) {
      const uint32_t row1 = std::min(h, row0 + per);
      // Captures by value, since row0 and row1 change or end while the thread may still be
      // running.
      auto job = [y = luma.data(), c = chroma.data(), o = out.data(), w, row0, row1] {
        convert_rows(y, c, w, row0, row1, o);
      };
      try {
        threads.emplace_back(job);
      } catch (const std::system_error&) {
        job();  // no thread to be had: this chunk on the calling thread
      }
    }
  }  // every worker has joined here
  return out;
}

}  // namespace bitmap

// Checks nothing itself; callers pass validated planes. For NV12 `pixels` holds the chroma plane,
// for RGBA `luma` is null.
Bitmap Bitmap::make(uint32_t w, uint32_t h, bool opaque, const BitmapOptions& options, Plane luma,
                    Plane pixels) {
  return Bitmap(
      std::make_shared<const Rep>(Rep{bitmap::next_id(), options.version, w, h, opaque, options.nearest,
                                      options.video, std::move(luma), std::move(pixels)}));
}

uint32_t Bitmap::nv12_pixel(uint32_t x, uint32_t y) const {
  const auto& rep = *rep_;
  const uint8_t yv = (*rep.luma)[size_t{x} + size_t{y} * rep.w];
  // Clearing the lowest bit of x finds the start of the chroma pair. Pixel (5, 3) at width 8 reads
  // luma byte 29 and chroma bytes 12 and 13.
  const size_t c = size_t{rep.w} * (y / 2) + (x & ~1u);
  return bitmap::nv12_to_rgba(yv, (*rep.pixels)[c], (*rep.pixels)[c + 1]);
}

// Channels stay in 0..255 as floats, not normalised, so sample_bilinear can round them straight
// back to bytes.
std::array<float, 4> Bitmap::texel(uint32_t x, uint32_t y) const {
  if (is_nv12()) {
    const uint32_t p = nv12_pixel(x, y);
    return {static_cast<float>(p & 0xff), static_cast<float>((p >> 8) & 0xff),
            static_cast<float>((p >> 16) & 0xff), 255.0f};
  }
  const uint8_t* t = rep_->pixels->data() + (size_t{y} * rep_->w + x) * 4;
  return {static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2]),
          static_cast<float>(t[3])};
}

uint32_t Bitmap::sample(float u, float v) const {
  const uint32_t x = nearest_index(u, rep_->w);
  const uint32_t y = nearest_index(v, rep_->h);
  if (is_nv12()) return nv12_pixel(x, y);
  const uint8_t* t = rep_->pixels->data() + (size_t{y} * rep_->w + x) * 4;
  return uint32_t{t[0]} | uint32_t{t[1]} << 8 | uint32_t{t[2]} << 16 | uint32_t{t[3]} << 24;
}

uint32_t Bitmap::sample_bilinear(float u, float v) const {
  const uint32_t w = rep_->w;
  const uint32_t h = rep_->h;
  // Clamped with the NaN-aware min and max, so a NaN coordinate lands on the
  // last pixel centre.
  const float fx = num::max(0.0f, num::min(u * static_cast<float>(w) - 0.5f, static_cast<float>(w - 1)));
  const float fy = num::max(0.0f, num::min(v * static_cast<float>(h) - 0.5f, static_cast<float>(h - 1)));
  const uint32_t x0 = std::min(num::sat_cast<uint32_t>(fx), w - 1);
  const uint32_t y0 = std::min(num::sat_cast<uint32_t>(fy), h - 1);
  // On the last column both neighbours are the same pixel, so the edge colour is held instead of
  // reading past the row.
  const uint32_t x1 = std::min(x0 + 1, w - 1);
  const uint32_t y1 = std::min(y0 + 1, h - 1);
  const float tx = fx - static_cast<float>(x0);
  const float ty = fy - static_cast<float>(y0);
  const auto a = texel(x0, y0);
  const auto b = texel(x1, y0);
  const auto c = texel(x0, y1);
  const auto d = texel(x1, y1);
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const float top = a[i] + (b[i] - a[i]) * tx;
    const float bottom = c[i] + (d[i] - c[i]) * tx;
    const float value = top + (bottom - top) * ty;
    const float rounded = num::clamp(std::round(value), 0.0f, 255.0f);
    out |= uint32_t{num::sat_cast<uint8_t>(rounded)} << (8 * i);
  }
  return out;
}

Bitmap Bitmap::to_rgba() const {
  // An RGBA bitmap is returned with its id; a converted one gets a new id and keeps just the
  // `nearest` option.
  if (!is_nv12()) return *this;
  auto bytes = bitmap::convert_chunks(*rep_->luma, *rep_->pixels, rep_->w, rep_->h);
  BitmapOptions options;
  options.nearest = rep_->nearest;
  return make(rep_->w, rep_->h, true, options, nullptr,
              std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
}

std::expected<Bitmap, Error> Bitmap::rgba(uint32_t w, uint32_t h, Plane pixels, BitmapOptions options) {
  const size_t have = pixels ? pixels->size() : 0;
  // w × h × 4 in 64 bits cannot overflow once both sides are below 2^31.
  const bool fits = w >= 1 && h >= 1 && w < (1u << 31) && h < (1u << 31) && uint64_t{w} * h <= SIZE_MAX / 4;
  // A null plane counts as 0 bytes and fails here, since a valid size needs at least 4. The
  // product is evaluated only after `fits` has ruled out overflow.
  if (!fits || uint64_t{w} * h * 4 != have) {
    return std::unexpected(Error::invalid_input(
        fmt::format("RGBA8 bitmap of {}x{} needs 4 bytes per pixel, got {} bytes", w, h, have)));
  }
  const bool opaque = all_opaque(*pixels);
  return make(w, h, opaque, options, nullptr, std::move(pixels));
}

std::expected<Bitmap, Error> Bitmap::rgba(uint32_t w, uint32_t h, std::vector<uint8_t> pixels,
                                          BitmapOptions options) {
  return rgba(w, h, std::make_shared<const std::vector<uint8_t>>(std::move(pixels)), options);
}

std::expected<Bitmap, Error> Bitmap::nv12(uint32_t w, uint32_t h, Plane luma, Plane chroma,
                                          BitmapOptions options) {
  // Must come before the size check, which dereferences both planes.
  if (!luma || !chroma) return std::unexpected(Error::invalid_input("NV12 frame without planes"));
  if (auto ok = bitmap::check_dims(w, h, luma->size(), chroma->size()); !ok)
    return std::unexpected(ok.error());
  return make(w, h, true, options, std::move(luma), std::move(chroma));
}

std::expected<Bitmap, Error> Bitmap::nv12(uint32_t w, uint32_t h, std::vector<uint8_t> luma,
                                          std::vector<uint8_t> chroma, BitmapOptions options) {
  return nv12(w, h, std::make_shared<const std::vector<uint8_t>>(std::move(luma)),
              std::make_shared<const std::vector<uint8_t>>(std::move(chroma)), options);
}

Bitmap Bitmap::with_id(uint64_t id) const {
  // Copies the record, but the planes are shared pointers, so no pixel bytes are duplicated.
  Rep rep = *rep_;
  rep.id = id;
  return Bitmap(std::make_shared<const Rep>(std::move(rep)));
}

std::expected<Bitmap, Error> Bitmap::next_version(uint32_t w, uint32_t h, std::vector<uint8_t> pixels) const {
  auto next = rgba(w, h, std::move(pixels), next_options());
  if (!next) return next;
  // The factory has given the new bitmap an id of its own; this puts back the id of the bitmap it
  // succeeds. The size may differ from the predecessor's.
  return next->with_id(id());
}

std::expected<Bitmap, Error> Bitmap::next_version(uint32_t w, uint32_t h, std::vector<uint8_t> luma,
                                                  std::vector<uint8_t> chroma) const {
  auto next = nv12(w, h, std::move(luma), std::move(chroma), next_options());
  if (!next) return next;
  return next->with_id(id());
}

}  // namespace gfx

fmt::format_context::iterator fmt::formatter<gfx::Bitmap>::format(const gfx::Bitmap& b,
                                                                  fmt::format_context& ctx) const {
  // The version is not printed, so successive versions of equal size look the same.
  return fmt::format_to(ctx.out(), "Bitmap {{ id: {}, w: {}, h: {} }}", b.id(), b.width(), b.height());
}
