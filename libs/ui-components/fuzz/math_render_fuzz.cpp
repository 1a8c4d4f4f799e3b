// Renders arbitrary text as a formula: every source gives a formula at least
// 0.1 em in each direction, with finite points; a second render is a hit.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui_components/math/render.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const auto f = ui_components::math::render(source);
  if (!(f->width >= 0.1f && f->height >= 0.1f)) std::abort();
  for (const auto& poly : f->contours)
    for (const auto p : poly)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
  if (ui_components::math::render(source).get() != f.get()) std::abort();
  return 0;
}
