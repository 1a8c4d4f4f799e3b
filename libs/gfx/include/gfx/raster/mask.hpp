#pragma once
// Clip masks: the rows of x-ranges inside a clip's paths, and the span
// targets that draw through them.

#include <cstdint>
#include <memory>
#include <span>

#include "gfx/raster/fill.hpp"
#include "gfx/raster/span_table.hpp"
#include "gfx/raster/stroke.hpp"

namespace gfx::raster {

// The table of one path in target units: first row floor(clip.y), one entry
// per row up to ceil(clip.y + clip.h), one sample line per row at its middle,
// non-zero rule, spans limited to the clip's columns. A span that holds no
// pixel centre becomes the one pixel that holds its midpoint, so thin shapes
// still admit a pixel per row.
SpanTable path_spans(const Contours& contours, const Rect& clip);

// The mask of a whole clip: each path (in cells) scaled by (sx, sy), and the
// tables of all paths intersected row by row.
SpanTable clip_mask_spans(std::span<const std::shared_ptr<const Contours>> paths, float sx, float sy,
                          const Rect& clip);

// The columns of row `row` in [a, b) that the mask admits, by pixel centre,
// blended with the colour.
void blend_spans_rgba(const SpanTable& mask, int32_t row, float a, float b, image::bands::BandTarget& band,
                      const Color& color);

// The quad drawn once per mask span of row `row` within [a, b): each time
// under a scissor rectangle of that span and row, cut to the clip rectangle.
void spans_to_quads(const SpanTable& mask, int32_t row, float a, float b, const Rect& clip, QuadBatch& batch,
                    const Quad& quad);

}  // namespace gfx::raster
