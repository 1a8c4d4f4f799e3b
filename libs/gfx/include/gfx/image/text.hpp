#pragma once
// Text on the CPU: one line of a text primitive drawn into a band of the
// software renderer. The cell font (font 0) puts its glyphs on the cell
// grid; registered faces (any other id) are positioned to a quarter pixel.
// Glyphs come from the calling thread's glyph caches; their coverage is
// blended with the text colour exactly as blit_coverage would, through
// per-thread tables of the blend for each coverage byte.

#include <cstdint>
#include <span>
#include <string_view>

#include "gfx/color.hpp"
#include "gfx/geom.hpp"
#include "gfx/image/bands.hpp"
#include "gfx/image/composite.hpp"

namespace gfx::image::draw {

struct TextStyle {
  float size = 1;  // rows
  uint16_t font = 0;
  uint8_t bold = 0;       // synthetic bold
  uint8_t italic = 0;     // synthetic italic (part of the glyph key only)
  uint8_t underline = 0;  // exactly 1 draws an underline
};

// Draws `text` with its top-left corner at (x0, y0) in pixels at zoom step
// `zoom` (a cell is 2·zoom by 4·zoom pixels), within the clip rectangle and
// the mask. Glyphs are never enlarged: at sizes of 0.999 and above they are
// drawn at their own size while the pen advances by the text size; smaller
// text shrinks the size-1 glyphs by nearest sampling.
void draw_text(BandTarget& t, float x0, float y0, std::string_view text, const Rect& clip, const Color& color,
               uint32_t zoom, const TextStyle& style, Mask mask);

// The coverage blit of draw_text: the same pixels as blit_coverage, with the
// source optionally shrunk by nearest sampling to dest_w × dest_h (source
// column truncate(j / scale), row truncate(i / scale)).
void blit_glyph(BandTarget& t, float x, float y, std::span<const uint8_t> coverage, uint32_t width,
                uint32_t height, const Rect& clip, const Color& color, Mask mask);
void blit_glyph_scaled(BandTarget& t, float x, float y, std::span<const uint8_t> coverage, uint32_t width,
                       uint32_t height, uint32_t dest_w, uint32_t dest_h, float scale, const Rect& clip,
                       const Color& color, Mask mask);

}  // namespace gfx::image::draw
