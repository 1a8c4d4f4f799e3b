#pragma once
// Dashing: polylines cut into dashes by an on/off pattern, then stroked.

#include <span>

#include "gfx/raster/stroke.hpp"

namespace gfx::raster {

// Outline polygons of every polyline, dashed when the pattern is usable (not
// empty and its entries sum to more than 0), else stroked whole. Entries are
// raised to at least 1e-6; an odd-length pattern is run twice per period so
// that each entry is on once and off once. Every polyline starts the pattern
// afresh at `offset` modulo the period. Half width max(width, 0.01) / 2.
//
// A pattern far finer than the polyline is long would cut without end: after
// a million cuts in one call the rest of every polyline keeps the state it
// has, uncut.
Contours stroke_dashed(const Contours& contours, float width, LineCap cap, std::span<const float> dashes,
                       float offset);

}  // namespace gfx::raster
