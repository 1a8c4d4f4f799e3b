/*
 * Raises small sizes to touch_minimum when UI_DENSITY is exactly "touch"; the variable is read
 * once per process, so later changes have no effect.
 */
#include "ui_components/density.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ui_components::density {

bool is_touch() noexcept {
  static const bool touch = [] {
    const char* v = std::getenv("UI_DENSITY");
    return v != nullptr && std::strcmp(v, "touch") == 0;
  }();
  return touch;
}

float min_touch(float x) noexcept {
  if (!is_touch()) return x;
  // NaN fails every comparison, so it needs its own test.
  return std::isnan(x) || x < touch_minimum ? touch_minimum : x;
}

}  // namespace ui_components::density
