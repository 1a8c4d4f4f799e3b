#pragma once
// Bitmaps: immutable pixel images shared by reference count.
//
// A bitmap holds either RGBA8 pixels (w × h × 4 bytes, row-major, stride 4w,
// straight alpha) or an NV12 video frame (a w × h luma plane and an
// interleaved U/V chroma plane of (h / 2) rows of w bytes). Copies share the
// planes. Every bitmap takes a fresh id from one process-wide counter that
// starts at 1; together with the version the id names the pixel content, and
// caches derived from a bitmap are keyed by that pair. Two bitmaps are equal
// when their identities are equal; pixels are never compared.

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "gfx/color.hpp"
#include "gfx/error.hpp"

namespace gfx {

enum class PixelFormat : uint8_t { Rgba8, Nv12 };

// The identity of a bitmap's content.
struct BitmapKey {
  uint64_t id = 0;
  uint64_t version = 0;
  constexpr bool operator==(const BitmapKey&) const = default;
};

// Choices of whoever makes a bitmap.
struct BitmapOptions {
  // Ask drawing for nearest-pixel sampling when the bitmap is scaled.
  bool nearest = false;
  // A frame of a video: the GPU renderer streams the largest one of a scene.
  bool video = false;
  // Content version; a maker that reuses planes under a new version bumps it.
  uint64_t version = 0;
};

class Bitmap {
 public:
  using Plane = std::shared_ptr<const std::vector<uint8_t>>;

  // RGBA8 pixels of w × h (both at least 1), exactly w × h × 4 bytes. The
  // opaque flag is set when every alpha byte is 255.
  static std::expected<Bitmap, Error> rgba(uint32_t w, uint32_t h, std::vector<uint8_t> pixels,
                                           BitmapOptions options = {});
  static std::expected<Bitmap, Error> rgba(uint32_t w, uint32_t h, Plane pixels, BitmapOptions options = {});

  // An NV12 frame; the dimensions and planes must pass bitmap::check_dims.
  // NV12 pixels are always opaque.
  static std::expected<Bitmap, Error> nv12(uint32_t w, uint32_t h, std::vector<uint8_t> luma,
                                           std::vector<uint8_t> chroma, BitmapOptions options = {});
  static std::expected<Bitmap, Error> nv12(uint32_t w, uint32_t h, Plane luma, Plane chroma,
                                           BitmapOptions options = {});

  // The next content of this image (a new video frame, an edited picture):
  // the same id and flags, version + 1, new pixels checked as rgba and nv12
  // check them; the size may change.
  std::expected<Bitmap, Error> next_version(uint32_t w, uint32_t h, std::vector<uint8_t> pixels) const;
  std::expected<Bitmap, Error> next_version(uint32_t w, uint32_t h, std::vector<uint8_t> luma,
                                            std::vector<uint8_t> chroma) const;

  uint64_t id() const { return rep_->id; }
  uint64_t version() const { return rep_->version; }
  BitmapKey key() const { return {rep_->id, rep_->version}; }
  uint32_t width() const { return rep_->w; }
  uint32_t height() const { return rep_->h; }
  PixelFormat format() const { return rep_->luma ? PixelFormat::Nv12 : PixelFormat::Rgba8; }
  bool is_nv12() const { return rep_->luma != nullptr; }
  bool opaque() const { return rep_->opaque; }
  bool nearest() const { return rep_->nearest; }
  bool video() const { return rep_->video; }

  // RGBA8: the pixels; NV12: the interleaved chroma plane.
  std::span<const uint8_t> pixels() const { return *rep_->pixels; }
  // NV12: the luma plane; RGBA8: empty.
  std::span<const uint8_t> luma() const {
    return rep_->luma ? std::span<const uint8_t>(*rep_->luma) : std::span<const uint8_t>();
  }
  const Plane& pixel_plane() const { return rep_->pixels; }
  const Plane& luma_plane() const { return rep_->luma; }

  // Samples come packed: R in bits 0..7, G 8..15, B 16..23, A 24..31 (an
  // RGBA8 pixel read as a little-endian word).

  // The pixel nearest to (u, v) in 0..1: x = trunc(u × w) clamped to
  // 0..w − 1 (NaN giving 0), y likewise.
  uint32_t sample(float u, float v) const;
  // Bilinear between the four pixel centres around (u × w − ½, v × h − ½),
  // edges clamped, each channel rounded half away from zero.
  uint32_t sample_bilinear(float u, float v) const;
  // The pixel at (x, y) as R, G, B, A in 0..255; NV12 pixels get A = 255.
  // x and y must lie inside the bitmap.
  std::array<float, 4> texel(uint32_t x, uint32_t y) const;
  // An NV12 bitmap's pixel at (x, y), converted; A = 255.
  uint32_t nv12_pixel(uint32_t x, uint32_t y) const;

  // An NV12 bitmap's pixels as a new RGBA8 bitmap: fresh id, version 0,
  // opaque, the nearest flag copied, not a video frame. An RGBA8 bitmap
  // comes back as itself.
  Bitmap to_rgba() const;

  // Identity equality: the same id and version. Pixels are not compared.
  friend bool operator==(const Bitmap& a, const Bitmap& b) { return a.rep_ == b.rep_ || a.key() == b.key(); }

 private:
  struct Rep {
    uint64_t id;
    uint64_t version;
    uint32_t w;
    uint32_t h;
    bool opaque;
    bool nearest;
    bool video;
    Plane luma;  // present for NV12
    Plane pixels;
  };
  explicit Bitmap(std::shared_ptr<const Rep> rep) : rep_(std::move(rep)) {}
  static Bitmap make(uint32_t w, uint32_t h, bool opaque, const BitmapOptions& options, Plane luma,
                     Plane pixels);
  // This bitmap's content under another id.
  Bitmap with_id(uint64_t id) const;
  BitmapOptions next_options() const { return {rep_->nearest, rep_->video, rep_->version + 1}; }

  std::shared_ptr<const Rep> rep_;
};

namespace bitmap {

// The largest side of an NV12 frame.
inline constexpr uint32_t kMaxSide = 16384;

// Checks an NV12 frame before a bitmap is made of it: sides 1 to 16384, both
// even, luma exactly w × h bytes and chroma exactly w × (h / 2) bytes.
std::expected<void, Error> check_dims(uint32_t w, uint32_t h, size_t luma_len, size_t chroma_len);

// The next id the process-wide counter hands out, taken atomically.
uint64_t next_id();

// True for an RGBA8 bitmap. For an NV12 one it is false, and the first call
// in the process that meets one writes the several-videos warning (shared with
// the GPU renderer's video choice, so it appears at most once in all).
bool is_still_image(const Bitmap& bitmap);

// Writes "gfx: multiple NV12 videos in one scene — only the largest renders"
// to standard error unless it was written before; true when it wrote it.
bool warn_several_videos_once();

// A normalised atlas rectangle (left, top, right, bottom in 0..1) in pixels of
// a W × H atlas: x = sat(left·W − 0.5), y = sat(top·H − 0.5),
// w = sat(right·W + 0.5) − x, h = sat(bottom·H + 0.5) − y, sat converting to
// u32 (truncating, NaN and negatives 0, saturating at the top).
struct PixelRect {
  uint32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};
PixelRect atlas_pixel_rect(float left, float top, float right, float bottom, uint32_t atlas_w,
                           uint32_t atlas_h);

// The payload of the first entry whose bitmap has the identity of `key`, or
// null.
template <class T>
const T* find_image(std::span<const std::pair<Bitmap, T>> entries, const Bitmap& key) {
  for (const auto& [bitmap, payload] : entries) {
    if (bitmap == key) return &payload;
  }
  return nullptr;
}

// One NV12 pixel in RGB: BT.709 limited range in 16.16 fixed point, each
// channel rounded half up and clamped to 0..255; packed with A = 255.
constexpr uint32_t nv12_to_rgba(uint8_t y, uint8_t u, uint8_t v) {
  const int32_t yy = 76309 * (int32_t{y} - 16);
  const int32_t uu = int32_t{u} - 128;
  const int32_t vv = int32_t{v} - 128;
  auto byte = [](int32_t x) -> uint32_t {
    x >>= 16;
    return static_cast<uint32_t>(x < 0 ? 0 : x > 255 ? 255 : x);
  };
  const uint32_t r = byte(yy + 117489 * vv + 32768);
  const uint32_t g = byte(yy - 13975 * uu - 34925 * vv + 32768);
  const uint32_t b = byte(yy + 138438 * uu + 32768);
  return r | g << 8 | b << 16 | 0xff000000u;
}

// Frames of this many pixels and more are converted on several threads.
inline constexpr uint64_t kParallelPixels = 500000;
// At most this many conversion threads.
inline constexpr unsigned kMaxWorkers = 8;

// The number of threads convert_chunks uses for a w × h frame: 1 below
// kParallelPixels, else the hardware thread count capped at max_workers
// (itself at most kMaxWorkers).
unsigned convert_workers(uint32_t w, uint32_t h, unsigned max_workers = kMaxWorkers);

// A whole NV12 frame as RGBA8 bytes (w × h × 4, every A = 255); nothing
// when the planes do not pass check_dims. Large frames are cut into runs of
// whole rows, one per worker thread (see convert_workers).
std::vector<uint8_t> convert_chunks(std::span<const uint8_t> luma, std::span<const uint8_t> chroma,
                                    uint32_t w, uint32_t h, unsigned max_workers = kMaxWorkers);

// The presentation pixel 0x00RRGGBB of a colour (alpha dropped).
constexpr uint32_t color_to_pixel(const Color& c) { return c.to_xrgb(); }

}  // namespace bitmap
}  // namespace gfx

template <>
struct std::hash<gfx::BitmapKey> {
  size_t operator()(const gfx::BitmapKey& k) const noexcept {
    return std::hash<uint64_t>{}(k.id * 0x9e3779b97f4a7c15ull ^ k.version);
  }
};

// Bitmap { id: 7, w: 640, h: 360 }
template <>
struct fmt::formatter<gfx::Bitmap> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(const gfx::Bitmap& b, fmt::format_context& ctx) const;
};
