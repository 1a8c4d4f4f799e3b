#pragma once
// Number rules of the whole drawing core. Pixels must come out the same on
// every machine, so every place that takes a minimum or maximum of floats, or
// turns a float into an integer, goes through these helpers:
//
//   min / max   a NaN operand is ignored: the other operand is returned.
//   clamp       NaN-aware bounds (a NaN bound is ignored); a NaN value stays NaN.
//   sat_cast    truncates toward zero, saturates at the target's limits, NaN -> 0.
//
// The build also turns off fused multiply-add contraction, so a*b + c rounds
// twice everywhere.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace gfx::num {

// The smaller operand; when one operand is NaN the other one.
constexpr float min(float a, float b) {
  if (a != a) return b;
  if (b != b) return a;
  return b < a ? b : a;
}

// The larger operand; when one operand is NaN the other one.
constexpr float max(float a, float b) {
  if (a != a) return b;
  if (b != b) return a;
  return a < b ? b : a;
}

constexpr float min(float a, float b, float c) { return min(min(a, b), c); }
constexpr float max(float a, float b, float c) { return max(max(a, b), c); }

// max(lo, min(v, hi)) with the NaN-aware helpers: a NaN bound is ignored and
// a NaN value comes back as NaN (so that sat_cast can turn it into 0).
constexpr float clamp(float v, float lo, float hi) {
  if (v != v) return v;
  return max(lo, min(v, hi));
}

// Truncates toward zero and saturates at the limits of Int; NaN gives 0.
template <std::integral Int>
constexpr Int sat_cast(float v) {
  using L = std::numeric_limits<Int>;
  if (v != v) return 0;
  // Compare against the float images of the limits: 2^k exactly for the
  // upper bound, so "v >= hi" catches every value that does not fit.
  constexpr float lo = static_cast<float>(L::min());
  constexpr float hi = static_cast<float>(L::max() / 2 + 1) * 2.0f;
  if (v <= lo) return L::min();
  if (v >= hi) return L::max();
  return static_cast<Int>(v);
}

template <std::integral Int>
constexpr Int sat_cast(double v) {
  using L = std::numeric_limits<Int>;
  if (v != v) return 0;
  constexpr double lo = static_cast<double>(L::min());
  constexpr double hi = static_cast<double>(L::max() / 2 + 1) * 2.0;
  if (v <= lo) return L::min();
  if (v >= hi) return L::max();
  return static_cast<Int>(v);
}

// A colour channel as a byte: trunc(clamp(c, 0, 1) * 255), NaN gives 0.
// Floor and ceiling as saturated 64-bit integers (NaN -> 0).
inline int64_t floor_i64(float v) { return sat_cast<int64_t>(std::floor(v)); }
inline int64_t ceil_i64(float v) { return sat_cast<int64_t>(std::ceil(v)); }

constexpr uint8_t unit_to_byte(float c) { return sat_cast<uint8_t>(clamp(c, 0.0f, 1.0f) * 255.0f); }

}  // namespace gfx::num
