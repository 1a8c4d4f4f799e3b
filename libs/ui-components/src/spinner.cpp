/*
 * Paints a loading ring as two strokes of one radius: a full circle as the track and, over it, an
 * open arc of 300 degrees. Nothing is kept between frames, since the arc's start angle follows
 * from the time passed in.
 */
#include "ui_components/spinner.hpp"

#include <cmath>

#include "gfx/num.hpp"
#include "gfx/scene/path.hpp"

namespace ui_components::spinner {

namespace {

constexpr float arc_span = 5.235988f;  // 300 degrees
constexpr float turn = 6.2831855f;
constexpr float turns_per_second = 1.2f;
constexpr int arc_points = 25;

}  // namespace

RingGeometry ring_geometry(float s) noexcept {
  // A NaN size counts as zero and ends in the minimums below; a size of 2 gives half 1, stroke 0.3
  // and radius 0.8.
  const float half = std::isnan(s) ? 0.0f : s * 0.5f;
  const float stroke = gfx::num::clamp(half * 0.3f, 0.15f, 0.6f);
  return {gfx::num::max(half - 0.5f * stroke - 0.05f, 0.25f), stroke};
}

void ring_spinner_paint(gfx::scene::Scene& scene, const RingColors& colors, float w, float h, float t) {
  const float cx = w * 0.5f;
  const float cy = h * 0.5f;
  const RingGeometry g = ring_geometry(gfx::num::min(w, h));
  scene.stroke_path(gfx::scene::Path::circle(cx, cy, g.radius), g.stroke, colors.track);

  gfx::scene::Path arc;
  arc.cmds.reserve(arc_points);
  const float start = t * turn * turns_per_second;
  for (int k = 0; k < arc_points; ++k) {
    // Dividing by 24 puts the last of the 25 points at the very end of the span.
    const float angle = static_cast<float>(k) * arc_span / static_cast<float>(arc_points - 1) + start;
    const float x = cx + g.radius * std::cos(angle);
    const float y = cy + g.radius * std::sin(angle);
    if (k == 0) {
      arc.move_to(x, y);
    } else {
      arc.line_to(x, y);
    }
  }
  scene.stroke_path(std::move(arc), g.stroke, colors.arc);
}

}  // namespace ui_components::spinner
