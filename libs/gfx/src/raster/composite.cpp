#include "gfx/image/composite.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "gfx/num.hpp"
#include "image/band_rows.hpp"
#include "image/blend_run.hpp"
#include "image/ink.hpp"

namespace gfx::image::draw {
namespace {

int32_t to_i32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

using detail::Band;

// One channel blended by alpha a (0 < a < 1), d the destination byte.
inline uint32_t mix(uint32_t d, float c, float a) {
  return num::unit_to_byte(static_cast<float>(d) / 255.0f * (1.0f - a) + c * a);
}

inline uint32_t blend(uint32_t p, const Color& c, float a) {
  return mix((p >> 16) & 0xff, c.r, a) << 16 | mix((p >> 8) & 0xff, c.g, a) << 8 | mix(p & 0xff, c.b, a);
}

// Calls that blend at least this many single pixels at the colour's alpha
// take them from the thread's table of the colour.
constexpr int64_t kTableRun = 64;

// A colour prepared for one call: its solid pixel, runs blended several
// pixels at a time, and for calls with many single pixels at the colour's
// own alpha the thread's table of the blend at that alpha for every
// destination byte (exactly what the per-pixel formula gives; the table
// outlives the call, so the next call with the colour finds it built).
class Paint {
 public:
  explicit Paint(const Color& c) : color_(c), solid_(c.to_xrgb()) {}

  float alpha() const { return color_.a; }
  bool visible() const { return color_.a > 0; }

  // One pixel at alpha a.
  void put(uint32_t& p, float a) {
    if (!(a > 0)) return;
    if (a >= 1) {
      p = solid_;
    } else if (a == color_.a && ink_) {
      p = ink_->blend(p, 255);
    } else {
      p = blend(p, color_, a);
    }
  }

  // n pixels at the colour's alpha.
  void run(uint32_t* p, int64_t n) {
    const float a = color_.a;
    if (!(a > 0) || n <= 0) return;
    if (a >= 1) {
      detail::fill_run(p, n, solid_);
      return;
    }
    detail::blend_run(p, n, color_);
  }

  // Takes the colour's table when a call will blend many single pixels at
  // its alpha.
  void expect(int64_t pixels) {
    if (!(color_.a > 0 && color_.a < 1) || ink_ || pixels < kTableRun) return;
    ink_ = &detail::ink_for(color_);
    ink_->prepare(255);
  }

 private:
  Color color_;
  uint32_t solid_;
  detail::Ink* ink_ = nullptr;
};

// Calls fn(c0, c1) for the runs of columns within [lo, hi) that the mask
// admits on row r (the whole range without a mask). Runs never overlap.
template <class Fn>
void for_each_run(Mask mask, int64_t r, int64_t lo, int64_t hi, Fn&& fn) {
  if (lo >= hi) return;
  if (!mask) {
    fn(lo, hi);
    return;
  }
  const auto* spans = mask->row(r);
  if (!spans) return;
  int64_t next = lo;
  for (const raster::Span& s : *spans) {
    const int64_t a = std::max(next, num::ceil_i64(s.x0 - 0.5f));
    const int64_t b = std::min(hi, num::ceil_i64(s.x1 - 0.5f));
    if (a < b) {
      fn(a, b);
      next = b;
    }
  }
}

bool mask_admits(Mask mask, int64_t c, int64_t r) {
  if (!mask) return true;
  const auto* spans = mask->row(r);
  if (!spans) return false;
  for (const raster::Span& s : *spans) {
    if (num::ceil_i64(s.x0 - 0.5f) <= c && c < num::ceil_i64(s.x1 - 0.5f)) return true;
  }
  return false;
}

// Edges of a rectangle intersected with the clip, NaN-aware.
struct Edges {
  float left, top, right, bottom;
  bool empty() const { return !(right - left > 0) || !(bottom - top > 0); }
};

Edges intersect(const Rect& r, const Rect& clip) {
  return {num::max(r.x, clip.x), num::max(r.y, clip.y), num::min(r.x + r.w, clip.x + clip.w),
          num::min(r.y + r.h, clip.y + clip.h)};
}

// Signed distance to a rounded rectangle, negative inside.
struct RoundedBox {
  float cx, cy, ex, ey, rho;

  RoundedBox(const Rect& r, float radius) {
    const float hw = r.w / 2;
    const float hh = r.h / 2;
    rho = num::min(num::max(radius, 0.0f), num::min(hw, hh));
    cx = r.x + hw;
    cy = r.y + hh;
    ex = hw - rho;
    ey = hh - rho;
  }

  float distance(float px, float py) const {
    const float qx = std::fabs(px - cx) - ex;
    const float qy = std::fabs(py - cy) - ey;
    const float mx = num::max(qx, 0.0f);
    const float my = num::max(qy, 0.0f);
    return num::min(num::max(qx, qy), 0.0f) + std::sqrt(mx * mx + my * my) - rho;
  }
};

// How the coverage of a shape runs along a row of pixels.
enum class Profile {
  Any,
  // Never falls towards the shape's centre column and never rises beyond
  // it: a filled shape. Between two pixels of full coverage every pixel has
  // full coverage, so the row's inside is one run at the colour's alpha.
  Peaked,
  // A ring: rises to the outline, falls to nothing inside it and rises
  // again. Between two pixels of the hollow (no coverage, inside the
  // outline) every pixel is hollow, so the row's inside is skipped.
  Ring,
};

// The common walk of the distance-based operations: every pixel of the
// clipped bounds whose centre lies in them and that the mask admits gets
// alpha coverage(px, py) × colour alpha.
// For a ring, hollow(px, py) says whether a pixel without coverage lies
// inside the outline.
template <Profile kProfile = Profile::Any, class Coverage, class Hollow = std::nullptr_t>
void shade(BandTarget& t, const Rect& bounds, const Rect& clip, const Color& color, Mask mask,
           Coverage&& coverage, Hollow&& hollow = nullptr) {
  Band band(t);
  if (band.empty() || !(color.a > 0)) return;
  const Edges e = intersect(bounds, clip);
  if (e.empty()) return;
  const int64_t r0 = std::max(num::floor_i64(e.top), band.y0);
  const int64_t r1 = std::min(num::ceil_i64(e.bottom), band.y1);
  const int64_t c0 = std::max<int64_t>(num::floor_i64(e.left), 0);
  const int64_t c1 = std::min(num::ceil_i64(e.right), band.width);
  if (r0 >= r1 || c0 >= c1) return;
  Paint paint(color);
  paint.expect((r1 - r0) * (c1 - c0));
  for (int64_t r = r0; r < r1; ++r) {
    const float py = static_cast<float>(r) + 0.5f;
    if (!(e.top <= py && py <= e.bottom)) continue;
    uint32_t* row = band.row(r);
    for_each_run(mask, r, c0, c1, [&](int64_t a, int64_t b) {
      if constexpr (kProfile != Profile::Any) {
        // From each end inwards up to the first pixel of the row's inside:
        // full coverage of a filled shape, the hollow of a ring.
        const auto edge = [&](int64_t c) {
          const float px = static_cast<float>(c) + 0.5f;
          if (!(e.left <= px && px <= e.right)) return false;
          const float k = coverage(px, py);
          paint.put(row[c], k * color.a);
          if constexpr (kProfile == Profile::Peaked) {
            return k >= 1.0f;
          } else {
            return k == 0 && hollow(px, py);
          }
        };
        while (a < b && !edge(a)) ++a;
        if (a++ == b) return;
        while (a < b && !edge(b - 1)) --b;
        // Between the two: the colour at its own alpha, or nothing.
        if (kProfile == Profile::Peaked && a + 1 < b) paint.run(row + a, b - 1 - a);
        return;
      }
      for (int64_t c = a; c < b; ++c) {
        const float px = static_cast<float>(c) + 0.5f;
        if (!(e.left <= px && px <= e.right)) continue;
        paint.put(row[c], coverage(px, py) * color.a);
      }
    });
  }
}

bool valid_size(const Rect& r) { return r.w >= 0 && r.h >= 0; }

struct Texels {
  const uint8_t* data;
  int64_t w;
  int64_t h;
  const uint8_t* at(int64_t x, int64_t y) const { return data + (y * w + x) * 4; }
};

// Columns c0..c1 − 1 of row r sampled bilinearly and blended at the given
// opacity (below 1).
void image_pixels(Band& band, const Rect& dest, const Bitmap& bitmap, float opacity, int64_t r, int64_t c0,
                  int64_t c1, float v) {
  if (!(opacity > 0) || r < band.y0 || r >= band.y1) return;
  c0 = std::max<int64_t>(c0, 0);
  c1 = std::min(c1, band.width);
  uint32_t* row = band.row(r);
  for (int64_t c = c0; c < c1; ++c) {
    const float u = (static_cast<float>(c) + 0.5f - dest.x) / dest.w;
    const uint32_t s = bitmap.sample_bilinear(u, v);
    const Color color{static_cast<float>(s & 0xff) / 255.0f, static_cast<float>((s >> 8) & 0xff) / 255.0f,
                      static_cast<float>((s >> 16) & 0xff) / 255.0f,
                      static_cast<float>(s >> 24) / 255.0f * opacity};
    const float a = color.a;
    if (!(a > 0)) continue;
    row[c] = a >= 1 ? color.to_xrgb() : blend(row[c], color, a);
  }
}

struct CacheEntry {
  BitmapKey key;
  Bitmap rgba;
};

}  // namespace

void fill_pixels(std::span<uint32_t> pixels, uint32_t value) {
  detail::fill_run(pixels.data(), static_cast<int64_t>(pixels.size()), value);
}

void blend_pixel(BandTarget& t, int32_t column, int32_t row, const Color& color) {
  Band band(t);
  if (!band.has(column, row)) return;
  Paint(color).put(band.row(row)[column], color.a);
}

void fill_rect(BandTarget& t, const Rect& rect, const Color& color, Mask mask) {
  Band band(t);
  if (band.empty() || !(color.a > 0)) return;
  Paint paint(color);
  const float right = rect.x + rect.w;
  if (!mask) {
    const int64_t c0 = std::max<int64_t>(num::ceil_i64(rect.x - 0.5f), 0);
    const int64_t c1 = std::min(num::ceil_i64(right - 0.5f), band.width);
    const int64_t r0 = std::max(num::ceil_i64(rect.y - 0.5f), band.y0);
    const int64_t r1 = std::min(num::ceil_i64(rect.y + rect.h - 0.5f), band.y1);
    if (c0 >= c1 || r0 >= r1) return;
    if (c0 == 0 && c1 == band.width) {  // whole rows: one run
      paint.run(band.row(r0), (r1 - r0) * band.width);
      return;
    }
    for (int64_t r = r0; r < r1; ++r) paint.run(band.row(r) + c0, c1 - c0);
    return;
  }
  const int64_t r0 = std::max(num::floor_i64(rect.y), band.y0);
  const int64_t r1 = std::min(num::ceil_i64(rect.y + rect.h), band.y1);
  for (int64_t r = r0; r < r1; ++r) {
    const auto* spans = mask->row(r);
    if (!spans) continue;
    uint32_t* row = band.row(r);
    for (const raster::Span& s : *spans) {
      const float lo = num::max(rect.x, s.x0);
      const float hi = num::min(right, s.x1);
      if (!(hi > lo)) continue;
      const int64_t c0 = std::max<int64_t>(num::ceil_i64(lo - 0.5f), 0);
      const int64_t c1 = std::min(num::ceil_i64(hi - 0.5f), band.width);
      if (c0 < c1) paint.run(row + c0, c1 - c0);
    }
  }
}

void fill_rounded_rect(BandTarget& t, const Rect& rect, float radius, const Rect& clip, const Color& color,
                       Mask mask) {
  if (!valid_size(rect)) return;
  const RoundedBox box(rect, radius);
  shade<Profile::Peaked>(t, rect, clip, color, mask, [&](float px, float py) {
    return num::clamp(0.5f - box.distance(px, py), 0.0f, 1.0f);
  });
}

void stroke_rounded_rect(BandTarget& t, const Rect& rect, float radius, float line_width, const Rect& clip,
                         const Color& color, Mask mask) {
  if (!valid_size(rect)) return;
  const RoundedBox box(rect, radius);
  const float half = line_width / 2;
  const float grow = 1 + half;
  const Rect bounds{rect.x - grow, rect.y - grow, rect.w + 2 * grow, rect.h + 2 * grow};
  shade<Profile::Ring>(
      t, bounds, clip, color, mask,
      [&](float px, float py) {
        return num::clamp((half + 0.5f) - std::fabs(box.distance(px, py)), 0.0f, 1.0f);
      },
      [&](float px, float py) { return box.distance(px, py) < 0; });
}

void draw_shadow(BandTarget& t, const Rect& rect, float radius, float blur, float dx, float dy,
                 const Rect& clip, const Color& color, Mask mask) {
  if (!valid_size(rect)) return;
  const float sigma = num::max(blur, 0.6f);
  const Rect moved = rect.translated(dx, dy);
  const RoundedBox box(moved, radius);
  const float reach = 3 * sigma;
  const Rect bounds{moved.x - reach, moved.y - reach, moved.w + 2 * reach, moved.h + 2 * reach};
  const float two_var = 2 * sigma * sigma;
  shade<Profile::Peaked>(t, bounds, clip, color, mask, [&](float px, float py) {
    const float d = box.distance(px, py);
    if (d <= 0) return 1.0f;
    return num::min(std::exp(-(d * d) / two_var), 1.0f);
  });
}

void stroke_rect(BandTarget& t, const Rect& rect, const Rect& clip, const Color& color, Mask mask) {
  auto band = [&](const Rect& b) {
    const Edges e = intersect(b, clip);
    fill_rect(t, Rect{e.left, e.top, num::max(e.right - e.left, 0.0f), num::max(e.bottom - e.top, 0.0f)},
              color, mask);
  };
  const float x = rect.x, y = rect.y, w = rect.w, h = rect.h;
  band({x, y, w, 1});
  band({x, y + h - 1, w, 1});
  band({x, y, 1, h});
  band({x + w - 1, y, 1, h});
}

namespace {

// R, G, B, A bytes to 0x00RRGGBB words, 2 × sizeof(Words) / 4 pixels a
// step; returns how many pixels it turned. Inlined into each caller, so the
// vectors take the caller's instruction set.
template <class Words>
[[gnu::always_inline]] inline int64_t rgba_to_xrgb_steps(const uint8_t* s, uint32_t* o, int64_t count) {
  constexpr int64_t kLanes = sizeof(Words) / 4;
  int64_t i = 0;
  for (; i + 2 * kLanes <= count; i += 2 * kLanes) {
    Words a, b;
    std::memcpy(&a, s + i * 4, sizeof a);
    std::memcpy(&b, s + (i + kLanes) * 4, sizeof b);
    a = (a & 0xff) << 16 | (a & 0xff00) | ((a >> 16) & 0xff);
    b = (b & 0xff) << 16 | (b & 0xff00) | ((b >> 16) & 0xff);
    std::memcpy(o + i, &a, sizeof a);
    std::memcpy(o + i + kLanes, &b, sizeof b);
  }
  return i;
}

using Words4 = uint32_t __attribute__((vector_size(16)));
using Words8 = uint32_t __attribute__((vector_size(32)));

int64_t rgba_to_xrgb_sse2(const uint8_t* s, uint32_t* o, int64_t count) {
  return rgba_to_xrgb_steps<Words4>(s, o, count);
}
[[gnu::target("avx2")]] int64_t rgba_to_xrgb_avx2(const uint8_t* s, uint32_t* o, int64_t count) {
  return rgba_to_xrgb_steps<Words8>(s, o, count);
}

// R, G, B, A bytes to 0x00RRGGBB words: in vectors (AVX2 where the machine
// has it, else SSE2, which every x86-64 machine has), the rest one at a time;
// all give the same words.
void rgba_to_xrgb(const uint8_t* s, uint32_t* o, int64_t count) {
  int64_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    i = avx2 ? rgba_to_xrgb_avx2(s, o, count) : rgba_to_xrgb_sse2(s, o, count);
  }
  for (; i < count; ++i) {
    uint32_t q;
    std::memcpy(&q, s + i * 4, 4);
    if constexpr (std::endian::native == std::endian::little) {
      o[i] = (q & 0xff) << 16 | (q & 0xff00) | ((q >> 16) & 0xff);
    } else {
      o[i] = (q >> 24) << 16 | ((q >> 16) & 0xff) << 8 | ((q >> 8) & 0xff);
    }
  }
}

}  // namespace

void blit_image_row(BandTarget& t, const Rect& dest, const Bitmap& source, int32_t row, int32_t c0,
                    int32_t c1, float v) {
  Band band(t);
  if (c0 >= c1 || row < band.y0 || row >= band.y1) return;
  const Bitmap bitmap = source.is_nv12() ? nv12_as_rgba(source) : source;
  const Texels tex{bitmap.pixels().data(), bitmap.width(), bitmap.height()};
  const int64_t W = tex.w;
  const int64_t H = tex.h;

  const int64_t sy = num::sat_cast<int64_t>(
      num::clamp(v * static_cast<float>(H) - 0.5f, 0.0f, static_cast<float>(H - 1)) * 65536.0f);
  const int64_t y0 = std::min(sy >> 16, H - 1);
  const int64_t y1 = std::min(y0 + 1, H - 1);
  const int64_t fy = sy & 0xffff;
  // Bounded so that sx + k × dx cannot overflow for a degenerate rectangle;
  // any real scale (up to 16384 texels a pixel) is far inside.
  const int64_t dx = std::clamp<int64_t>(num::sat_cast<int64_t>(static_cast<float>(W) / dest.w * 65536.0f),
                                         -(int64_t{1} << 30), int64_t{1} << 30);
  const int64_t sx = std::clamp<int64_t>(
      num::sat_cast<int64_t>(
          ((static_cast<float>(c0) + 0.5f - dest.x) / dest.w * static_cast<float>(W) - 0.5f) * 65536.0f),
      -(int64_t{1} << 61), int64_t{1} << 61);

  // Columns c0..min(c1, width) − 1; any before column 0 are skipped, not
  // shifted, so the texel of every written column stays the same.
  const int64_t end = std::min<int64_t>(c1, band.width);
  const int64_t k0 = std::max<int64_t>(0, -int64_t{c0});
  uint32_t* const line = band.row(row);
  const int64_t last = (W - 1) << 16;

  if (bitmap.opaque() && (std::abs(dx - 65536) <= 16 || bitmap.nearest())) {
    const int64_t ys = fy < 0x8000 ? y0 : y1;
    const uint8_t* src = tex.at(0, ys);
    const int64_t first = (sx + 0x8000 + k0 * dx) >> 16;
    const int64_t count = end - (c0 + k0);
    if (dx == 65536 && count > 0 && first >= 0 && first + count <= W) {
      // One texel a pixel: R, G, B, A bytes turned into 0x00RRGGBB.
      rgba_to_xrgb(src + first * 4, line + c0 + k0, count);
      return;
    }
    for (int64_t k = k0; c0 + k < end; ++k) {
      const int64_t i = std::clamp<int64_t>((sx + 0x8000 + k * dx) >> 16, 0, W - 1);
      const uint8_t* p = src + i * 4;
      line[c0 + k] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    return;
  }

  const uint8_t* top = tex.at(0, y0);
  const uint8_t* bottom = tex.at(0, y1);
  const uint64_t wy1 = static_cast<uint64_t>(fy);
  const uint64_t wy0 = 65536 - wy1;
  auto lerp = [&](int64_t x0, int64_t x1, uint64_t fx, int ch) -> uint32_t {
    const uint64_t gx = 65536 - fx;
    const uint64_t lo = top[x0 * 4 + ch] * gx + top[x1 * 4 + ch] * fx;
    const uint64_t hi = bottom[x0 * 4 + ch] * gx + bottom[x1 * 4 + ch] * fx;
    return static_cast<uint32_t>((wy1 * hi + wy0 * lo) >> 32);
  };
  const bool opaque = bitmap.opaque();
  for (int64_t k = k0; c0 + k < end; ++k) {
    const int64_t L = std::clamp<int64_t>(sx + k * dx, 0, last);
    const int64_t x0 = L >> 16;
    const int64_t x1 = std::min(x0 + 1, W - 1);
    const uint64_t fx = static_cast<uint64_t>(L & 0xffff);
    const uint32_t r = lerp(x0, x1, fx, 0);
    const uint32_t g = lerp(x0, x1, fx, 1);
    const uint32_t b = lerp(x0, x1, fx, 2);
    uint32_t& out = line[c0 + k];
    if (opaque) {
      out = r << 16 | g << 8 | b;
      continue;
    }
    const uint32_t a = lerp(x0, x1, fx, 3);
    if (a == 0) continue;
    if (a == 255) {
      out = r << 16 | g << 8 | b;
      continue;
    }
    const uint32_t d = out;
    const uint32_t na = 255 - a;
    out = (a * r + na * ((d >> 16) & 0xff)) / 255 << 16 | (a * g + na * ((d >> 8) & 0xff)) / 255 << 8 |
          (a * b + na * (d & 0xff)) / 255;
  }
}

void draw_image(BandTarget& t, const Rect& rect, const Bitmap& source, float opacity, const Rect& clip,
                Mask mask) {
  if (!(rect.w > 0) || !(rect.h > 0)) return;
  const Edges e = intersect(rect, clip);
  if (e.empty()) return;
  Band band(t);
  if (band.empty()) return;
  const Bitmap bitmap = source.is_nv12() ? nv12_as_rgba(source) : source;
  const int64_t r0 = std::max(num::ceil_i64(e.top - 0.5f), band.y0);
  const int64_t r1 = std::min(num::ceil_i64(e.bottom - 0.5f), band.y1);
  for (int64_t r = r0; r < r1; ++r) {
    const float v = (static_cast<float>(r) + 0.5f - rect.y) / rect.h;
    if (mask) {
      raster::image_spans_rgba(t, *mask, static_cast<int32_t>(r), e.left, e.right, {rect, bitmap, opacity});
      continue;
    }
    const int64_t c0 = num::ceil_i64(e.left - 0.5f);
    const int64_t c1 = num::ceil_i64(e.right - 0.5f);
    if (c0 >= c1) return;
    if (opacity >= 1) {
      blit_image_row(t, rect, bitmap, static_cast<int32_t>(r), to_i32(c0), to_i32(c1), v);
    } else {
      image_pixels(band, rect, bitmap, opacity, r, c0, c1, v);
    }
  }
}

void blit_coverage(BandTarget& t, float x, float y, std::span<const uint8_t> coverage, uint32_t width,
                   uint32_t height, const Rect& clip, const Color& color, Mask mask) {
  Band band(t);
  if (band.empty() || !(color.a > 0) || width == 0) return;
  const uint64_t rows = std::min<uint64_t>(height, coverage.size() / width);
  Paint paint(color);
  for (uint64_t i = 0; i < rows; ++i) {
    const uint8_t* src = coverage.data() + i * width;
    const float py = static_cast<float>(i) + y;
    if (!(clip.y <= py && py < clip.y + clip.h)) continue;
    const int64_t mask_row = num::floor_i64(py);
    const int64_t r = num::sat_cast<int64_t>(py);
    if (r < band.y0 || r >= band.y1) continue;
    uint32_t* row = band.row(r);
    for (uint32_t j = 0; j < width; ++j) {
      const uint8_t k = src[j];
      if (k == 0) continue;
      const float px = static_cast<float>(j) + x;
      if (!(clip.x <= px && px < clip.x + clip.w)) continue;
      if (!mask_admits(mask, num::floor_i64(px), mask_row)) continue;
      const int64_t c = num::sat_cast<int64_t>(px);
      if (c < 0 || c >= band.width) continue;
      paint.put(row[c], color.a * (static_cast<float>(k) / 255.0f));
    }
  }
}

Bitmap nv12_as_rgba(const Bitmap& bitmap) {
  if (!bitmap.is_nv12()) return bitmap;
  thread_local std::vector<CacheEntry> cache;
  const BitmapKey key = bitmap.key();
  for (const CacheEntry& entry : cache) {
    if (entry.key == key) return entry.rgba;
  }
  Bitmap rgba = bitmap.to_rgba();
  cache.push_back({key, rgba});
  while (cache.size() > 2) cache.erase(cache.begin());
  return rgba;
}

}  // namespace gfx::image::draw

namespace gfx::raster {

void image_spans_rgba(image::bands::BandTarget& t, const SpanTable& mask, int32_t row, float a, float b,
                      const ImageContext& image) {
  const auto* spans = mask.row(row);
  if (!spans) return;
  const Rect& dest = image.dest;
  const float v = (static_cast<float>(row) + 0.5f - dest.y) / dest.h;
  for (const Span& s : *spans) {
    const float lo = num::max(a, s.x0);
    const float hi = num::min(b, s.x1);
    if (!(hi > lo)) continue;
    const int32_t c0 = image::draw::to_i32(num::ceil_i64(lo - 0.5f));
    const int32_t c1 = image::draw::to_i32(num::ceil_i64(hi - 0.5f));
    if (image.opacity >= 1) {
      image::draw::blit_image_row(t, dest, image.bitmap, row, c0, c1, v);
    } else {
      image::draw::Band band(t);
      image::draw::image_pixels(band, dest, image.bitmap, image.opacity, row, c0, c1, v);
    }
  }
}

}  // namespace gfx::raster
