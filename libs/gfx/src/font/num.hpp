#pragma once
// Float-to-integer conversions of the font layer: saturating at the target's
// limits, NaN giving 0; rounding halves away from zero.

#include <cmath>
#include <concepts>
#include <limits>

namespace gfx::font {

template <std::integral T>
constexpr T sat_cast(double v) noexcept {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

// round() then saturate: std::round already rounds halves away from zero.
template <std::integral T>
T round_sat(double v) noexcept {
  return sat_cast<T>(std::round(v));
}

// Minimum and maximum that return the other operand when one is NaN.
inline float fmin_nan(float a, float b) noexcept { return std::fmin(a, b); }
inline float fmax_nan(float a, float b) noexcept { return std::fmax(a, b); }

}  // namespace gfx::font
