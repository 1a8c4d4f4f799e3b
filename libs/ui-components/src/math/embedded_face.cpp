// The embedded math face: the font file is assembled into the program's
// read-only data at build time (cmake/math.cmake names the file).

#include <cstddef>
#include <cstdint>
#include <span>

#include "gfx/embed.hpp"

#ifndef ORVEX_MATH_FONT_FILE
#error "ORVEX_MATH_FONT_FILE must name the embedded math font"
#endif

ORVEX_EMBED_FILE(orvex_math_font, ORVEX_MATH_FONT_FILE);

namespace ui_components::math::font {

std::span<const std::uint8_t> embedded_face_bytes() noexcept {
  return gfx::embedded_bytes(orvex_math_font_begin, orvex_math_font_end);
}

}  // namespace ui_components::math::font
