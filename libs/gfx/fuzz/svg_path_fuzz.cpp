// Any bytes as SVG path data: parsing must not crash or hang, and whatever it
// parses must flatten within the per-command point bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "gfx/scene/path.hpp"
#include "gfx/svg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto path = gfx::svg::parse_path(text);
  if (!path) {
    if (path.error().empty()) std::abort();
    return 0;
  }
  const gfx::Transform t{2, 0.5f, -0.5f, 4, 1, 1};
  const gfx::scene::Contours c = path->flatten(t, 0.05f);
  if (c.points().size() > path->size() * 64) std::abort();
  for (auto poly : c) {
    if (poly.size() < 2) std::abort();
  }
  (void)gfx::scene::contours_bounds(c);
  (void)gfx::scene::Path::lerp(*path, gfx::scene::Path::rect({0, 0, 1, 1}), 0.5f);
  return 0;
}
