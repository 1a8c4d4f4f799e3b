#pragma once
// CPU compositing: the pixel operations of the software renderer.
//
// Every operation draws into one band of 0x00RRGGBB pixels (the destination
// is opaque), in pixel coordinates, honours a clip rectangle and an optional
// clip mask, and never touches a pixel outside the band. Colours have
// straight alpha; a channel becomes a byte by trunc(clamp(c, 0, 1) × 255).
//
// Blending with alpha α: α >= 1 stores the colour's solid pixel, 0 < α < 1
// replaces each channel by byte(d / 255 × (1 − α) + c × α) with d the
// destination byte and c the unclamped colour channel, anything else (0,
// negative, NaN) leaves the pixel alone.
//
// A column c lies in a range [a, b) when its centre does: ceil(a − ½) <= c <
// ceil(b − ½); rows likewise. A clip mask admits a pixel when its row has an
// entry and one span of it holds the column by that rule; the mask never
// scales alpha.

#include <cstdint>
#include <span>

#include "gfx/bitmap.hpp"
#include "gfx/color.hpp"
#include "gfx/geom.hpp"
#include "gfx/image/bands.hpp"
#include "gfx/raster/span_table.hpp"

namespace gfx::image::draw {

using bands::BandTarget;
// The clip mask in effect, or nullptr.
using Mask = const raster::SpanTable*;

// Every pixel set to `value`, several at a time (rows of a clear).
void fill_pixels(std::span<uint32_t> pixels, uint32_t value);

// One pixel blended with the colour's alpha; nothing outside the band.
void blend_pixel(BandTarget& t, int32_t column, int32_t row, const Color& color);

// A solid rectangle, not anti-aliased, already intersected with the clip
// rectangle by the caller. Without a mask rows and columns go by pixel
// centre; with one, rows go by overlap (the mask rows carry the vertical
// coverage) and columns by centre within each mask span.
void fill_rect(BandTarget& t, const Rect& rect, const Color& color, Mask mask);

// An anti-aliased rounded rectangle; the radius is clamped to 0..min(w, h)/2.
void fill_rounded_rect(BandTarget& t, const Rect& rect, float radius, const Rect& clip, const Color& color,
                       Mask mask);

// An anti-aliased ring of width line_width centred on the rounded outline.
void stroke_rounded_rect(BandTarget& t, const Rect& rect, float radius, float line_width, const Rect& clip,
                         const Color& color, Mask mask);

// A one-pixel outline inside the rectangle: top, bottom, left and right
// bands drawn with fill_rect, so corners are painted twice.
void stroke_rect(BandTarget& t, const Rect& rect, const Rect& clip, const Color& color, Mask mask);

// A rounded rectangle moved by (dx, dy) with a Gaussian fall-off of the
// distance outside it, sigma = max(blur, 0.6), reaching 3 sigma.
void draw_shadow(BandTarget& t, const Rect& rect, float radius, float blur, float dx, float dy,
                 const Rect& clip, const Color& color, Mask mask);

// The bitmap scaled into the rectangle at the given opacity. NV12 bitmaps
// are converted first (see nv12_as_rgba).
void draw_image(BandTarget& t, const Rect& rect, const Bitmap& bitmap, float opacity, const Rect& clip,
                Mask mask);

// One target row of an RGBA8 bitmap scaled into `dest`, columns c0..c1 − 1,
// at vertical texture coordinate v, in 16.16 fixed point: opaque bitmaps
// shown at their own width (or flagged nearest) are copied texel by texel,
// other opaque ones filtered and stored, translucent ones filtered and
// blended by their alpha.
void blit_image_row(BandTarget& t, const Rect& dest, const Bitmap& bitmap, int32_t row, int32_t c0,
                    int32_t c1, float v);

// A coverage mask (one byte per pixel, row-major, width × height) placed at
// (x, y) and tinted with the colour, coverage scaling its alpha.
void blit_coverage(BandTarget& t, float x, float y, std::span<const uint8_t> coverage, uint32_t width,
                   uint32_t height, const Rect& clip, const Color& color, Mask mask);

// An NV12 bitmap as RGBA8, from the calling thread's cache of the two most
// recent conversions or converted now. An RGBA8 bitmap comes back as is.
Bitmap nv12_as_rgba(const Bitmap& bitmap);

}  // namespace gfx::image::draw

namespace gfx::raster {

// What image_spans_rgba draws: an RGBA8 bitmap scaled into `dest`.
struct ImageContext {
  Rect dest;
  const Bitmap& bitmap;
  float opacity = 1;
};

// Row `row` of the image on the columns that the mask's row covers within
// [a, b): one blit_image_row per span at opacity >= 1, per-pixel bilinear
// sampling and blending below. Nothing for a row without a mask entry.
void image_spans_rgba(image::bands::BandTarget& t, const SpanTable& mask, int32_t row, float a, float b,
                      const ImageContext& image);

}  // namespace gfx::raster
