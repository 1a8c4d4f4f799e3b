#pragma once
// Formula drawing: a laid-out box tree becomes closed polygons (implicitly
// closed point lists) in the tree's units, y down. Glyphs come as outlines
// of the math face, rules as rectangles, shapes (radicals, integrals, sums,
// products, tall delimiters) as centre lines stroked into outlines: uniform
// strokes never thinner than 0.02, tapered ones (radical, parenthesis,
// brace) never with a half width below 0.0075. Rules and stroke outlines
// have a non-negative shoelace sum; glyph contours keep the font's
// orientation. A glyph the face lacks becomes a stroked box outline; a
// variant whose outline is missing draws nothing. Nothing here fails.

#include <cstddef>
#include <span>
#include <vector>

#include "gfx/geom.hpp"
#include "ui_components/math/font.hpp"
#include "ui_components/math/layout.hpp"

namespace ui_components::math::draw {

using Polygon = std::vector<gfx::Vec2>;
using Polygons = std::vector<Polygon>;
using Polyline = std::vector<gfx::Vec2>;

void draw_box(const layout::MathBox& box, float x, float y, Polygons& out);
void place_contours(const std::vector<font::Contour>& contours, float x, float y, float scale, float slant,
                    Polygons& out);
void stroke_uniform(const std::vector<Polyline>& polylines, float width, Polygons& out);

// Sum over the closed polygon of x(i)·y(i+1) − x(i+1)·y(i).
float shoelace(std::span<const gfx::Vec2> polygon);

}  // namespace ui_components::math::draw
