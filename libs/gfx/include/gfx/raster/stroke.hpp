#pragma once
// Stroking: polylines become outline polygons (one quadrilateral per edge
// plus join, cap or disc polygons) that all wind the same way, so that
// filling them together with the non-zero rule draws the stroke. Dashing
// cuts polylines into dashes first (see dash.hpp).
//
// Everything here is a pure function of its arguments and works in whatever
// space it is given. Strokes of the display list are computed in a square
// space where a cell is as tall as it is wide: square_contours maps (x, y) to
// (x, 2y) on the way in, and the caller maps the outline back by (x, y / 2).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gfx/geom.hpp"
#include "gfx/scene/path.hpp"

namespace gfx::raster {

using scene::Contours;
using scene::LineCap;

// A kept edge of a polyline: its index i (running from point i to point
// (i + 1) mod m) and its unit direction.
struct KeptEdge {
  size_t index = 0;
  Vec2 dir;
};

// Unit directions of the edges i -> (i + 1) mod m for i in [first, last),
// appended to `out`; edges shorter than 1e-6 (or of NaN length) are left out.
void edge_directions(std::span<const Vec2> points, size_t m, size_t first, size_t last,
                     std::vector<KeptEdge>& out);

// Appends the outline polygons of one polyline with half width `hw` to `out`:
// the edge quadrilaterals in edge order, then the joins (miter up to 8 half
// widths, else bevel, none for parallel edges or reversals), or with the
// Round cap a 17-point disc on every point instead of joins. A polyline is
// closed when it has three or more points and its ends differ by less than
// 1e-6 on both axes; Square extends only open polylines.
void stroke_polyline(std::span<const Vec2> points, float hw, LineCap cap, Contours& out);

// Every polyline stroked with the Square cap, half width max(width, 0.01) / 2.
Contours stroke_polylines(const Contours& contours, float width);

// Segments of a rounded corner of radius r, as the GPU quad builder uses:
// ceil(sqrt(r / 2.4) · π/2), clamped to 2..24.
uint32_t corner_segments(float r);

// A rounded rectangle as one polygon of 4·(n + 1) points, clockwise on screen
// from the right end of the top edge, not closed by a repeated point. The
// radius is limited to half of each side.
std::vector<Vec2> rounded_rect_polygon(const Rect& rect, float r, uint32_t n);
// The same into `out` (emptied first), which keeps its capacity across calls.
void rounded_rect_polygon(const Rect& rect, float r, uint32_t n, std::vector<Vec2>& out);

// The rounded rectangle path with both radii r, flattened with tolerance 0.3.
Contours rounded_rect_contours(const Rect& rect, float r);

// A copy with every point (x, y) mapped to (x, 2y): the square stroking space.
Contours square_contours(const Contours& contours);

// A copy with every point multiplied by (sx, sy).
Contours scale_contours(const Contours& contours, float sx, float sy);

}  // namespace gfx::raster
