#include "gfx/bitmap.hpp"

#include <atomic>
#include <cstdio>

#include "gfx/num.hpp"

namespace gfx {
namespace {

std::atomic<uint64_t> g_next_id{1};
std::atomic<bool> g_videos_warned{false};

bool all_opaque(std::span<const uint8_t> rgba) {
  for (size_t i = 3; i < rgba.size(); i += 4) {
    if (rgba[i] != 255) return false;
  }
  return true;
}

}  // namespace

namespace bitmap {

uint64_t next_id() { return g_next_id.fetch_add(1, std::memory_order_relaxed); }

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
  if (g_videos_warned.exchange(true)) return false;
  std::fputs("gfx: multiple NV12 videos in one scene \u2014 only the largest renders\n", stderr);
  return true;
}

bool is_still_image(const Bitmap& bitmap) {
  if (!bitmap.is_nv12()) return true;
  warn_several_videos_once();
  return false;
}

PixelRect atlas_pixel_rect(float left, float top, float right, float bottom, uint32_t atlas_w,
                           uint32_t atlas_h) {
  const auto w = static_cast<float>(atlas_w), h = static_cast<float>(atlas_h);
  const uint32_t x = num::sat_cast<uint32_t>(left * w - 0.5f);
  const uint32_t y = num::sat_cast<uint32_t>(top * h - 0.5f);
  // Unsigned wrap-around is avoided: a right edge left of x gives width 0.
  const uint32_t r = num::sat_cast<uint32_t>(right * w + 0.5f);
  const uint32_t b = num::sat_cast<uint32_t>(bottom * h + 0.5f);
  return {x, y, r > x ? r - x : 0, b > y ? b - y : 0};
}

}  // namespace bitmap

Bitmap Bitmap::make(uint32_t w, uint32_t h, bool opaque, const BitmapOptions& options, Plane luma,
                    Plane pixels) {
  return Bitmap(
      std::make_shared<const Rep>(Rep{bitmap::next_id(), options.version, w, h, opaque, options.nearest,
                                      options.video, std::move(luma), std::move(pixels)}));
}

std::expected<Bitmap, Error> Bitmap::rgba(uint32_t w, uint32_t h, Plane pixels, BitmapOptions options) {
  const size_t have = pixels ? pixels->size() : 0;
  // w × h × 4 in 64 bits cannot overflow once both sides are below 2^31.
  const bool fits = w >= 1 && h >= 1 && w < (1u << 31) && h < (1u << 31) && uint64_t{w} * h <= SIZE_MAX / 4;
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

}  // namespace gfx
