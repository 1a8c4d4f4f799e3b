// The embedded monospace face: the font file is assembled into the program's
// read-only data at build time (cmake/font.cmake names the file).

#include "font/face.hpp"

#ifndef ORVEX_MONO_FONT_FILE
#error "ORVEX_MONO_FONT_FILE must name the embedded monospace font"
#endif

__asm__(
    ".pushsection .rodata.orvex_mono_font, \"a\", @progbits\n"
    ".balign 16\n"
    "orvex_mono_font_begin:\n"
    ".incbin \"" ORVEX_MONO_FONT_FILE
    "\"\n"
    "orvex_mono_font_end:\n"
    ".popsection\n");

extern "C" const std::uint8_t orvex_mono_font_begin[] __asm__("orvex_mono_font_begin");
extern "C" const std::uint8_t orvex_mono_font_end[] __asm__("orvex_mono_font_end");

namespace gfx::font {

std::span<const std::uint8_t> embedded_mono_bytes() noexcept {
  return {orvex_mono_font_begin, static_cast<std::size_t>(orvex_mono_font_end - orvex_mono_font_begin)};
}

}  // namespace gfx::font
