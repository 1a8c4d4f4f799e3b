#pragma once
// The ring spinner: a small animated canvas for busy states, a full ring in
// the track colour with a 300-degree arc on top that turns clockwise 1.2
// times a second. The canvas is not static, so the runtime keeps producing
// frames while it is shown. The page spinner draws the same ring with the
// same geometry.
//
//   auto busy = ui_components::spinner::ring_spinner<Msg>(v, {theme.surface_8(), theme.accent()});
//
// Edges: the geometry never gives a radius below 0.25 or a stroke outside
// 0.15 to 0.6, also for an empty, negative or NaN size; a canvas side that is
// not a number counts as the other side.

#include "gfx/color.hpp"
#include "gfx/scene/scene.hpp"
#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui_components::spinner {

struct RingGeometry {
  float radius = 0;
  float stroke = 0;
};

// The ring of a canvas whose smaller side is `s`:
// stroke = clamp(s / 2 * 0.3, 0.15, 0.6), radius = max(s / 2 - stroke / 2 - 0.05, 0.25).
RingGeometry ring_geometry(float s) noexcept;

// What the spinner's paint callback captures.
struct RingColors {
  gfx::Color track;  // the full ring
  gfx::Color arc;    // the turning arc, drawn over the ring
};

// Paints the ring into a canvas of w x h (the canvas's units: one row in
// both directions) at frame time t seconds.
void ring_spinner_paint(gfx::scene::Scene& scene, const RingColors& colors, float w, float h, float t);

// A Canvas of automatic size painted by ring_spinner_paint.
template <class M>
ui::element::Element<M> ring_spinner(ui::View<M> v, RingColors colors) {
  return v.canvas([colors](gfx::scene::Scene& scene, float w, float h, float t) {
    ring_spinner_paint(scene, colors, w, h, t);
  });
}

// The ring spinner in the theme's inactive colour (10) with an accent arc,
// 2 x size cells wide and size high (a square in the canvas's units).
template <class M>
ui::element::Element<M> ring_spinner_sized(ui::View<M> v, const ui::Theme& theme, float size) {
  return ring_spinner<M>(v, {theme.inactive(), theme.accent()})
      .width(ui::element::Size::fixed(2 * size))
      .height(ui::element::Size::fixed(size));
}

}  // namespace ui_components::spinner
