#pragma once
// Blending a run of pixels with one translucent colour, several pixels at a
// time. Each channel goes through the same float operations, in the same
// order, as the per-pixel rule of the compositing layer:
// trunc(clamp(d / 255 × (1 − a) + c × a, 0, 1) × 255), only in vector
// registers, so the bytes are exactly those of blending each pixel alone
// (NaN channels give 0, the top byte comes out 0).

#include <cstdint>

#include "gfx/color.hpp"

namespace gfx::image::draw::detail {

// p[0..n) blended with `color` at its own alpha, which must lie in (0, 1);
// nothing happens for n ≤ 0.
void blend_run(uint32_t* p, int64_t n, const Color& color);

}  // namespace gfx::image::draw::detail
