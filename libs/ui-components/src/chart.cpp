/*
 * Draws two small indicators into a scene: a line through a series of samples with a dot on its
 * latest value, and a plain centred dot. The sparkline makes one pass to find the range of the
 * finite samples and a second to place them. Both functions draw only from their arguments and
 * keep nothing between frames.
 */
#include "ui_components/chart.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "gfx/geom.hpp"
#include "gfx/scene/path.hpp"

namespace ui_components::chart {

void paint_sparkline(std::span<const float> samples, const gfx::Color& color, gfx::scene::Scene& scene,
                     float width, float height, float /*time*/) {
  const std::size_t n = samples.size();
  if (n < 2) return;
  float lo = std::numeric_limits<float>::infinity();
  float hi = -std::numeric_limits<float>::infinity();
  for (const float s : samples) {
    if (!std::isfinite(s)) continue;
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  // In double: the difference of two large finite samples of opposite
  // signs would overflow a float and turn the top point into NaN.
  const double range = std::max(static_cast<double>(hi) - lo, 1.1920929e-7);

  // The baseline is centred on height - 0.5, the level where the lowest sample is plotted.
  scene.fill_rect(gfx::Rect{0, height - 0.55f, width, 0.1f}, color.with_alpha(color.a * 0.35f));

  gfx::scene::Path line;
  std::size_t points = 0;
  std::optional<gfx::Vec2> last;
  const auto span = static_cast<float>(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    // A skipped sample still uses up its x position, so the line bridges the gap without shifting
    // later points.
    if (!std::isfinite(samples[i])) continue;
    const float x = static_cast<float>(i) * width / span;
    // The highest sample lands at 0.5 and the lowest at height - 0.5. The floor on range stops a
    // flat series from dividing by zero and places it at the bottom.
    const auto y =
        static_cast<float>((1.0 - (static_cast<double>(samples[i]) - lo) / range) * (height - 1.0f) + 0.5f);
    if (points++ == 0) {
      line.move_to(x, y);
    } else {
      line.line_to(x, y);
    }
    last = gfx::Vec2{x, y};
  }
  // A single finite sample gives no line, only the dot.
  if (points >= 2) scene.stroke_path(std::move(line), 0.18f, color);
  if (last) scene.fill_path(gfx::scene::Path::circle(last->x, last->y, 0.3f), color);
}

void paint_dot(const gfx::Color& color, gfx::scene::Scene& scene, float width, float height, float /*time*/) {
  const float r = std::min(width, height) * 0.5f * 0.55f;
  scene.fill_path(gfx::scene::Path::circle(width * 0.5f, height * 0.5f, r), color);
}

}  // namespace ui_components::chart
