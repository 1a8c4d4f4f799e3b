// The embedded math face: the font file is assembled into the program's
// read-only data at build time (cmake/math.cmake names the file).

#include <cstddef>
#include <cstdint>
#include <span>

#ifndef ORVEX_MATH_FONT_FILE
#error "ORVEX_MATH_FONT_FILE must name the embedded math font"
#endif

__asm__(
    ".pushsection .rodata.orvex_math_font, \"a\", @progbits\n"
    ".balign 16\n"
    "orvex_math_font_begin:\n"
    ".incbin \"" ORVEX_MATH_FONT_FILE
    "\"\n"
    "orvex_math_font_end:\n"
    ".popsection\n");

extern "C" const std::uint8_t orvex_math_font_begin[] __asm__("orvex_math_font_begin");
extern "C" const std::uint8_t orvex_math_font_end[] __asm__("orvex_math_font_end");

namespace ui_components::math::font {

std::span<const std::uint8_t> embedded_face_bytes() noexcept {
  return {orvex_math_font_begin, static_cast<std::size_t>(orvex_math_font_end - orvex_math_font_begin)};
}

}  // namespace ui_components::math::font
