#include "image/blend_run.hpp"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "gfx/num.hpp"

// The vector helpers below are only ever inlined into the functions of the
// matching target, so no wide vector crosses a call: the compiler's note on
// the calling convention of wide vectors (given at the end of the file)
// does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace gfx::image::draw::detail {
namespace {

// What a call holds constant: 1 − a and c × a of every channel.
struct Mix {
  float keep, r, g, b;
};

// Vectors of W lanes of int32, float and bytes, and the conversions between
// them (truncating towards zero from float).
template <int W>
struct Lanes;
#define GFX_BLEND_LANES(W)                                                                         \
  template <>                                                                                      \
  struct Lanes<W> {                                                                                \
    using I = int32_t __attribute__((vector_size(W * 4)));                                         \
    using F = float __attribute__((vector_size(W * 4)));                                           \
    using B = uint8_t __attribute__((vector_size(W)));                                             \
    [[gnu::always_inline]] static inline F to_float(I v) { return __builtin_convertvector(v, F); } \
    [[gnu::always_inline]] static inline I widen(B v) { return __builtin_convertvector(v, I); }    \
    [[gnu::always_inline]] static inline I to_int(F v) { return __builtin_convertvector(v, I); }   \
  };
GFX_BLEND_LANES(4)
GFX_BLEND_LANES(8)
GFX_BLEND_LANES(16)
#undef GFX_BLEND_LANES

// The byte of every lane: clamped to [0, 1] (a NaN lane fails the first
// test and becomes 0), times 255, truncated.
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::I unit_bytes(typename Lanes<W>::F x) {
  using F = typename Lanes<W>::F;
  const F zero = {};
  const F one = zero + 1.0f;
  x = x > zero ? x : zero;
  x = x < one ? x : one;
  return Lanes<W>::to_int(x * 255.0f);
}

// W pixels at p through the rule, as W-lane vectors: the compiler turns the
// lanes into whatever registers the calling function's target has.
template <int W>
[[gnu::always_inline]] inline void blend_lanes(uint32_t* p, const Mix& m) {
  using L = Lanes<W>;
  using I = typename L::I;
  I q;
  std::memcpy(&q, p, sizeof q);
  const I rq = (q >> 16) & 0xff;
  const I gq = (q >> 8) & 0xff;
  const I bq = q & 0xff;
  const I rb = unit_bytes<W>(L::to_float(rq) / 255.0f * m.keep + m.r);
  const I gb = unit_bytes<W>(L::to_float(gq) / 255.0f * m.keep + m.g);
  const I bb = unit_bytes<W>(L::to_float(bq) / 255.0f * m.keep + m.b);
  q = rb << 16 | gb << 8 | bb;
  std::memcpy(p, &q, sizeof q);
}

// Four coverage bytes widened to int32 lanes. (The compiler widens a byte
// vector one lane at a time; eight lanes take AVX2's instruction below.)
[[gnu::always_inline]] inline Lanes<4>::I widen_4(const uint8_t* p) {
#if defined(__SSE2__)
  int32_t v;
  std::memcpy(&v, p, 4);
  const __m128i zero = _mm_setzero_si128();
  return (Lanes<4>::I)_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero);
#else
  Lanes<4>::B bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return Lanes<4>::widen(bytes);
#endif
}

// W pixels q blended at the alphas of W coverage bytes, in place. (Vectors
// pass by reference: a wide vector by value from a function of a wider
// target would change the calling convention.)
template <int W>
[[gnu::always_inline]] inline void cover_value(typename Lanes<W>::I& q, const typename Lanes<W>::I& k,
                                               const Tint& t) {
  using L = Lanes<W>;
  using I = typename L::I;
  using F = typename L::F;
  const F zero = {};
  const F one = zero + 1.0f;
  const F a = t.a * (L::to_float(k) / 255.0f);
  const F keep = 1.0f - a;
  const I solid = a >= one;
  const I blends = a > zero;
  const I rq = (q >> 16) & 0xff;
  const I gq = (q >> 8) & 0xff;
  const I bq = q & 0xff;
  I rb = blends ? unit_bytes<W>(L::to_float(rq) / 255.0f * keep + t.r * a) : rq;
  I gb = blends ? unit_bytes<W>(L::to_float(gq) / 255.0f * keep + t.g * a) : gq;
  I bb = blends ? unit_bytes<W>(L::to_float(bq) / 255.0f * keep + t.b * a) : bq;
  rb = solid ? t.solid_r : rb;
  gb = solid ? t.solid_g : gb;
  bb = solid ? t.solid_b : bb;
  const I out = rb << 16 | gb << 8 | bb;
  q = k == 0 ? q : out;
}

// The same for W pixels at p.
template <int W>
[[gnu::always_inline]] inline void cover_lanes(uint32_t* p, const typename Lanes<W>::I& k, const Tint& t) {
  typename Lanes<W>::I q;
  std::memcpy(&q, p, sizeof q);
  cover_value<W>(q, k, t);
  std::memcpy(p, &q, sizeof q);
}

// Whole groups of four pixels, then the rest padded to one group.
[[gnu::always_inline]] inline void cover_all_4(uint32_t* p, const uint8_t* k, int64_t n, const Tint& t) {
  for (; n >= 4; n -= 4, p += 4, k += 4) cover_lanes<4>(p, widen_4(k), t);
  if (n > 0) {
    uint32_t tail[4] = {};
    uint8_t cov[4] = {};
    std::memcpy(tail, p, static_cast<size_t>(n) * 4);
    std::memcpy(cov, k, static_cast<size_t>(n));
    cover_lanes<4>(tail, widen_4(cov), t);
    std::memcpy(p, tail, static_cast<size_t>(n) * 4);
  }
}

// Whole groups of W pixels, then the rest padded to one group.
template <int W>
[[gnu::always_inline]] inline void blend_all(uint32_t* p, int64_t n, const Mix& m) {
  for (; n >= W; n -= W, p += W) blend_lanes<W>(p, m);
  if (n > 0) {
    uint32_t tail[W] = {};
    std::memcpy(tail, p, static_cast<size_t>(n) * 4);
    blend_lanes<W>(tail, m);
    std::memcpy(p, tail, static_cast<size_t>(n) * 4);
  }
}

using BlendFn = void (*)(uint32_t*, int64_t, const Mix&);
using CoverFn = void (*)(uint32_t*, const uint8_t*, int64_t, const Tint&);

// Four lanes: SSE2 on every x86-64, the generic vector code elsewhere.
void blend_4(uint32_t* p, int64_t n, const Mix& m) { blend_all<4>(p, n, m); }
void cover_4(uint32_t* p, const uint8_t* k, int64_t n, const Tint& t) { cover_all_4(p, k, n, t); }

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void blend_8(uint32_t* p, int64_t n, const Mix& m) {
  blend_all<8>(p, n, m);
  __builtin_ia32_vzeroupper();  // keeps later SSE code free of the transition cost
}

[[gnu::target("avx512f,avx512bw")]] void blend_16(uint32_t* p, int64_t n, const Mix& m) {
  blend_all<16>(p, n, m);
  __builtin_ia32_vzeroupper();
}

// Glyph rows are eight to a few dozen pixels wide: eight lanes suit them.
// Glyph rows are mostly blank: eight blank coverage bytes (one load and a
// test) skip their group, and a rest of four or fewer takes four lanes.
[[gnu::target("avx2")]] void cover_8(uint32_t* p, const uint8_t* k, int64_t n, const Tint& t) {
  // (Written out twice: a lambda would not take the function's target.)
  for (; n >= 8; n -= 8, p += 8, k += 8) {
    uint64_t bytes;
    std::memcpy(&bytes, k, 8);
    if (bytes == 0) continue;
    cover_lanes<8>(p, (Lanes<8>::I)_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(k))),
                   t);
  }
  if (n > 4) {
    uint32_t tail[8] = {};
    uint8_t cov[8] = {};
    std::memcpy(tail, p, static_cast<size_t>(n) * 4);
    std::memcpy(cov, k, static_cast<size_t>(n));
    cover_lanes<8>(
        tail, (Lanes<8>::I)_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cov))), t);
    std::memcpy(p, tail, static_cast<size_t>(n) * 4);
  } else if (n > 0) {
    uint8_t cov[4] = {};
    std::memcpy(cov, k, static_cast<size_t>(n));
    uint32_t bytes;
    std::memcpy(&bytes, cov, 4);
    if (bytes != 0) {
      uint32_t tail[4] = {};
      std::memcpy(tail, p, static_cast<size_t>(n) * 4);
      cover_lanes<4>(tail, widen_4(cov), t);
      std::memcpy(p, tail, static_cast<size_t>(n) * 4);
    }
  }
  __builtin_ia32_vzeroupper();
}

#define GFX_FILL_AVX2 1
// Long stretches (n >= 32) with 32-byte stores.
[[gnu::target("avx2")]] void fill_avx2(uint32_t* p, int64_t n, uint32_t v) {
  const __m256i v8 = _mm256_set1_epi32(static_cast<int>(v));
  uint32_t* const end = p + n;
  // One unaligned store up to the next 32-byte boundary, then aligned ones
  // four at a time, then the last 32 pixels as four stores that may
  // overlap those before: no branch depends on the length but the loop's.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v8);
  p += static_cast<int64_t>((32 - (reinterpret_cast<uintptr_t>(p) & 31)) & 31) / 4;
  for (; end - p > 32; p += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 8), v8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 16), v8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 24), v8);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - 32), v8);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - 24), v8);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - 16), v8);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - 8), v8);
  __builtin_ia32_vzeroupper();
}

// With sixteen lanes and masks, a glyph row of nine to sixteen pixels (ten
// at zoom step 5) takes one step, its blank groups none; rows of up to
// eight take eight lanes, which then do half the work.
[[gnu::target("avx512f,avx512bw,avx512vl")]] void cover_16(uint32_t* p, const uint8_t* k, int64_t n,
                                                           const Tint& t) {
  if (n <= 8) return cover_8(p, k, n, t);
  for (; n > 0; n -= 16, p += 16, k += 16) {
    const __mmask16 m = n >= 16 ? static_cast<__mmask16>(0xffff) : static_cast<__mmask16>((1u << n) - 1);
    const __m128i bytes = _mm_maskz_loadu_epi8(m, k);
    if (_mm_test_all_zeros(bytes, bytes)) continue;
    auto q = (Lanes<16>::I)_mm512_maskz_loadu_epi32(m, p);
    cover_value<16>(q, (Lanes<16>::I)_mm512_maskz_cvtepu8_epi32(0xffff, bytes), t);
    _mm512_mask_storeu_epi32(p, m, (__m512i)q);
  }
  __builtin_ia32_vzeroupper();
}

// Long runs at one colour through its table: the byte the rule gives for
// each destination byte of red, green and blue (made by blending the 256
// grey pixels through the same lanes, so its bytes are exactly theirs), looked
// up sixty-four bytes at a time with byte permutes: each pixel's channels
// index the lower and upper halves of their channel's table, the top bit of
// the byte picks the half, and the top byte of every pixel comes out 0.
struct Table {
  uint32_t key[4] = {};
  bool made = false;
  alignas(64) uint8_t bytes[3][256];  // blue, green, red
};

[[gnu::target("avx512f,avx512bw")]] void make_table(Table& t, const Color& c, const Mix& m) {
  alignas(64) uint32_t grey[256];
  for (uint32_t d = 0; d < 256; ++d) grey[d] = d * 0x010101u;
  blend_all<16>(grey, 256, m);
  for (uint32_t d = 0; d < 256; ++d) {
    t.bytes[0][d] = static_cast<uint8_t>(grey[d]);
    t.bytes[1][d] = static_cast<uint8_t>(grey[d] >> 8);
    t.bytes[2][d] = static_cast<uint8_t>(grey[d] >> 16);
  }
  std::memcpy(t.key, &c, sizeof t.key);
  t.made = true;
  __builtin_ia32_vzeroupper();
}

[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void table_run(uint32_t* p, int64_t n, const Table& t) {
  // Four quarters of 64 bytes of each channel's table (a lambda would not
  // take the function's target).
  __m512i q[3][4];
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 4; ++k) q[c][k] = _mm512_load_si512(t.bytes[c] + 64 * k);
  const __m512i b0 = q[0][0], b1 = q[0][1], b2 = q[0][2], b3 = q[0][3];
  const __m512i g0 = q[1][0], g1 = q[1][1], g2 = q[1][2], g3 = q[1][3];
  const __m512i r0 = q[2][0], r1 = q[2][1], r2 = q[2][2], r3 = q[2][3];
  constexpr __mmask64 kBlue = 0x1111111111111111u, kGreen = kBlue << 1, kRed = kBlue << 2;
  const __m512i low_three = _mm512_set1_epi32(0x00ffffff);
  for (; n > 0; n -= 16, p += 16) {
    const __mmask16 m = n >= 16 ? static_cast<__mmask16>(0xffff) : static_cast<__mmask16>((1u << n) - 1);
    const __m512i v = _mm512_maskz_loadu_epi32(m, p);
    // Each permute replaces the bytes of one channel and keeps the others,
    // which still index their own tables.
    __m512i lo = _mm512_mask2_permutex2var_epi8(b0, v, kBlue, b1);
    lo = _mm512_mask2_permutex2var_epi8(g0, lo, kGreen, g1);
    lo = _mm512_mask2_permutex2var_epi8(r0, lo, kRed, r1);
    __m512i hi = _mm512_mask2_permutex2var_epi8(b2, v, kBlue, b3);
    hi = _mm512_mask2_permutex2var_epi8(g2, hi, kGreen, g3);
    hi = _mm512_mask2_permutex2var_epi8(r2, hi, kRed, r3);
    const __m512i out = _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), lo, hi);
    _mm512_mask_storeu_epi32(p, m, _mm512_and_si512(out, low_three));
  }
  __builtin_ia32_vzeroupper();
}

// The calling thread's table of the colour for a run of n pixels, or none.
// A thread keeps four tables, the oldest giving way. A colour without one
// gets one once 1,024 of its pixels have been blended in a row of calls (a
// table costs about as much as blending a few hundred pixels), so a large
// fill gets it at once and a colour drawn as many small rectangles (cell
// backgrounds) after a few; runs under 16 pixels blend directly.
const Table* table_for(const Color& c, int64_t n, const Mix& m) {
  static const bool vbmi =
      (__builtin_cpu_init(), __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                 __builtin_cpu_supports("avx512vbmi"));
  if (!vbmi || n < 16) return nullptr;
  struct Kept {
    std::array<Table, 4> tables;
    size_t next = 0;
    uint32_t pending_key[4] = {};
    int64_t pending = 0;
  };
  thread_local Kept kept;
  for (const Table& t : kept.tables)
    if (t.made && std::memcmp(t.key, &c, sizeof t.key) == 0) return &t;
  if (std::memcmp(kept.pending_key, &c, sizeof kept.pending_key) == 0) {
    kept.pending += n;
  } else {
    std::memcpy(kept.pending_key, &c, sizeof kept.pending_key);
    kept.pending = n;
  }
  if (kept.pending < 1024) return nullptr;
  kept.pending = 0;
  Table& t = kept.tables[kept.next];
  kept.next = (kept.next + 1) % kept.tables.size();
  make_table(t, c, m);
  return &t;
}

BlendFn widest() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return blend_16;
  if (__builtin_cpu_supports("avx2")) return blend_8;
  return blend_4;
}

CoverFn widest_cover() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl"))
    return cover_16;
  return __builtin_cpu_supports("avx2") ? cover_8 : cover_4;
}
#else
BlendFn widest() { return blend_4; }
CoverFn widest_cover() { return cover_4; }
#endif

}  // namespace

void fill_run(uint32_t* p, int64_t n, uint32_t v) {
#if defined(GFX_FILL_AVX2)
  static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  if (n >= 32 && avx2) return fill_avx2(p, n, v);
#endif
  // Four lanes (the compiler keeps a plain loop scalar at this
  // optimisation level).
  using I = Lanes<4>::I;
  const I lanes = I{} + static_cast<int32_t>(v);
  for (; n >= 8; n -= 8, p += 8) {
    std::memcpy(p, &lanes, sizeof lanes);
    std::memcpy(p + 4, &lanes, sizeof lanes);
  }
  for (; n > 0; --n) *p++ = v;
}

void blend_run(uint32_t* p, int64_t n, const Color& color) {
  static const BlendFn blend = widest();
  if (n <= 0) return;
  const float a = color.a;
  const Mix m{1.0f - a, color.r * a, color.g * a, color.b * a};
#if defined(GFX_FILL_AVX2)
  if (const Table* t = table_for(color, n, m)) return table_run(p, n, *t);
#endif
  blend(p, n, m);
}

Tint Tint::of(const Color& c) {
  return {c.r, c.g, c.b, c.a, num::unit_to_byte(c.r), num::unit_to_byte(c.g), num::unit_to_byte(c.b)};
}

void blend_coverage(uint32_t* p, const uint8_t* k, int64_t n, const Tint& tint) {
  static const CoverFn cover = widest_cover();
  if (n > 0) cover(p, k, n, tint);
}

}  // namespace gfx::image::draw::detail
