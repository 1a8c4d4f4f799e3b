#pragma once
// Blending a run of pixels with one colour, several pixels at a time: at the
// colour's own alpha (translucent fills) or at its alpha scaled by a
// coverage byte per pixel (glyph rows). Each channel goes through the same
// float operations, in the same order, as the per-pixel rule of the
// compositing layer: trunc(clamp(d / 255 × (1 − a) + c × a, 0, 1) × 255),
// only in vector registers, so the bytes are exactly those of blending each
// pixel alone (NaN channels give 0, the top byte comes out 0).

#include <cstdint>

#include "gfx/color.hpp"

namespace gfx::image::draw::detail {

// p[0..n) set to the pixel v (what blending an opaque colour gives), several
// pixels a store; nothing for n ≤ 0.
void fill_run(uint32_t* p, int64_t n, uint32_t v);

// p[0..n) blended with `color` at its own alpha, which must lie in (0, 1);
// nothing happens for n ≤ 0. Where the processor has byte permutes, a
// colour blended often looks its bytes up in a table the thread keeps
// (made through the same lanes, so the bytes are the same).
void blend_run(uint32_t* p, int64_t n, const Color& color);

// A colour prepared for coverage blends: its channels, alpha and solid
// bytes.
struct Tint {
  float r = 0, g = 0, b = 0, a = 0;
  int32_t solid_r = 0, solid_g = 0, solid_b = 0;
  static Tint of(const Color& c);
};

// p[i] for i in [0, n) blended with the tint's colour at alpha a = its alpha ×
// (k[i] / 255), the rule of coverage masks: the colour's solid bytes where a
// reaches 1, the blend where 0 < a < 1, the pixel's own bytes otherwise
// (and the pixel untouched, top byte included, where k[i] is 0). These are
// the bytes of the text drawer's ink tables, without the tables.
void blend_coverage(uint32_t* p, const uint8_t* k, int64_t n, const Tint& tint);

}  // namespace gfx::image::draw::detail
