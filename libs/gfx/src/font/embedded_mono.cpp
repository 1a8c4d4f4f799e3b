// The embedded monospace face: the font file is assembled into the program's
// read-only data at build time (cmake/font.cmake names the file).

#include "font/face.hpp"

#include "gfx/embed.hpp"

#ifndef ORVEX_MONO_FONT_FILE
#error "ORVEX_MONO_FONT_FILE must name the embedded monospace font"
#endif

ORVEX_EMBED_FILE(orvex_mono_font, ORVEX_MONO_FONT_FILE);

namespace gfx::font {

std::span<const std::uint8_t> embedded_mono_bytes() noexcept {
  return gfx::embedded_bytes(orvex_mono_font_begin, orvex_mono_font_end);
}

}  // namespace gfx::font
