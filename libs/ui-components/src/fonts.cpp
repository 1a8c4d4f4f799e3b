// The UI faces are assembled into the program's read-only data at build time
// (cmake/fonts.cmake names the files).

#include "ui_components/fonts.hpp"

#include <cstddef>
#include <span>

#include "gfx/font/fallback.hpp"
#include "gfx/font/font.hpp"

#define ORVEX_UI_FACE(name, file)                                                              \
  __asm__(".pushsection .rodata.orvex_ui_" #name                                               \
          ", \"a\", @progbits\n"                                                               \
          ".balign 16\n"                                                                       \
          "orvex_ui_" #name                                                                    \
          "_begin:\n"                                                                          \
          ".incbin \"" file                                                                    \
          "\"\n"                                                                               \
          "orvex_ui_" #name                                                                    \
          "_end:\n"                                                                            \
          ".popsection\n");                                                                    \
  extern "C" const std::uint8_t orvex_ui_##name##_begin[] __asm__("orvex_ui_" #name "_begin"); \
  extern "C" const std::uint8_t orvex_ui_##name##_end[] __asm__("orvex_ui_" #name "_end");

ORVEX_UI_FACE(regular, ORVEX_UI_FONT_REGULAR)
ORVEX_UI_FACE(medium, ORVEX_UI_FONT_MEDIUM)
ORVEX_UI_FACE(italic, ORVEX_UI_FONT_ITALIC)
ORVEX_UI_FACE(symbols, ORVEX_UI_FONT_SYMBOLS)
ORVEX_UI_FACE(devanagari, ORVEX_UI_FONT_DEVANAGARI)

namespace ui_components::fonts {
namespace {

std::span<const std::uint8_t> bytes(const std::uint8_t* begin, const std::uint8_t* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

std::optional<std::uint16_t> register_faces() {
  const auto regular = gfx::font::register_font(bytes(orvex_ui_regular_begin, orvex_ui_regular_end));
  if (!regular) return std::nullopt;
  if (const auto medium = gfx::font::register_font(bytes(orvex_ui_medium_begin, orvex_ui_medium_end)))
    gfx::font::set_bold_variant(*regular, *medium);
  if (const auto italic = gfx::font::register_font(bytes(orvex_ui_italic_begin, orvex_ui_italic_end)))
    gfx::font::set_italic_variant(*regular, *italic);
  (void)gfx::font::fallback::register_fallback_font(bytes(orvex_ui_symbols_begin, orvex_ui_symbols_end));
  (void)gfx::font::fallback::register_fallback_font(
      bytes(orvex_ui_devanagari_begin, orvex_ui_devanagari_end));
  return *regular;
}

}  // namespace

std::optional<std::uint16_t> ui_font() {
  static const std::optional<std::uint16_t> id = register_faces();
  return id;
}

}  // namespace ui_components::fonts
