#pragma once
// The number rules of the drawing core (gfx/num.hpp), plus the rounding the
// font layer uses: round halves away from zero, then saturate (NaN gives 0).

#include <cmath>
#include <concepts>

#include "gfx/num.hpp"

namespace gfx::font {

using num::sat_cast;

template <std::integral T>
T round_sat(double v) noexcept {
  return num::sat_cast<T>(std::round(v));
}

}  // namespace gfx::font
