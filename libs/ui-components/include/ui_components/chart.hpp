#pragma once
// Small charts drawn by Canvas elements: the sparkline (a line through a
// series of samples over a faint baseline, ending in a dot) and the round
// status dot. Both canvases are static: they are painted again only when
// the view is rebuilt, and the closure owns what it draws (the samples are
// copied once per rebuild).
//
// The painters take the Canvas's own coordinates: origin at its top-left
// corner, one unit one text row in both directions, so `width` is half the
// element's width in cells; the time is not used.
//
// Sparkline, n samples on a w × h canvas: nothing below two samples;
// otherwise a baseline (0, h − 0.55, w, 0.1) in the colour at 0.35 of its
// alpha, the line through the points (i × w / (n − 1),
// (1 − (s_i − lo) / range) × (h − 1) + 0.5) stroked 0.18 wide, where
// range = max(hi − lo, 2^−23), and a dot of radius 0.3 on the last point.
// Samples that are not finite (NaN, ±infinity) are skipped: they count
// neither for lo and hi nor as points, and the others keep their places.
// Without a finite sample only the baseline is drawn; with one, the baseline
// and its dot.
//
// Dot: a filled circle centred in the canvas with radius
// min(w, h) × 0.5 × 0.55.

#include <span>
#include <utility>
#include <vector>

#include "gfx/color.hpp"
#include "gfx/scene/scene.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace ui_components::chart {

void paint_sparkline(std::span<const float> samples, const gfx::Color& color, gfx::scene::Scene& scene,
                     float width, float height, float time);

void paint_dot(const gfx::Color& color, gfx::scene::Scene& scene, float width, float height, float time);

// A static Canvas painting `samples` as a sparkline; the caller sizes it.
template <class M>
ui::element::Element<M> sparkline(ui::View<M> v, std::vector<float> samples, gfx::Color color) {
  return v
      .canvas([samples = std::move(samples), color](gfx::scene::Scene& scene, float w, float h, float t) {
        paint_sparkline(samples, color, scene, w, h, t);
      })
      .static_paint();
}

// A static Canvas painting a dot of `color`; the caller sizes it.
template <class M>
ui::element::Element<M> dot(ui::View<M> v, gfx::Color color) {
  return v
      .canvas(
          [color](gfx::scene::Scene& scene, float w, float h, float t) { paint_dot(color, scene, w, h, t); })
      .static_paint();
}

}  // namespace ui_components::chart
