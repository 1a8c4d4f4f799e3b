// The UI faces are assembled into the program's read-only data at build time
// (cmake/fonts.cmake names the files).

#include "ui_components/fonts.hpp"

#include "gfx/embed.hpp"
#include "gfx/font/fallback.hpp"
#include "gfx/font/font.hpp"

// The first argument is the prefix of the _begin and _end symbols that register_faces reads, so a
// rename must be made in both places.
ORVEX_EMBED_FILE(orvex_ui_regular, ORVEX_UI_FONT_REGULAR);
ORVEX_EMBED_FILE(orvex_ui_medium, ORVEX_UI_FONT_MEDIUM);
ORVEX_EMBED_FILE(orvex_ui_italic, ORVEX_UI_FONT_ITALIC);
ORVEX_EMBED_FILE(orvex_ui_symbols, ORVEX_UI_FONT_SYMBOLS);
ORVEX_EMBED_FILE(orvex_ui_devanagari, ORVEX_UI_FONT_DEVANAGARI);

namespace ui_components::fonts {
namespace {

std::optional<std::uint16_t> register_faces() {
  const auto regular =
      gfx::font::register_font(gfx::embedded_bytes(orvex_ui_regular_begin, orvex_ui_regular_end));
  // The other faces are attached to the regular one or back it up, so without it nothing more is
  // registered.
  if (!regular) return std::nullopt;
  // The medium face serves as the bold variant. If it or the italic fails to register, the regular
  // face is still returned.
  if (const auto medium =
          gfx::font::register_font(gfx::embedded_bytes(orvex_ui_medium_begin, orvex_ui_medium_end)))
    gfx::font::set_bold_variant(*regular, *medium);
  if (const auto italic =
          gfx::font::register_font(gfx::embedded_bytes(orvex_ui_italic_begin, orvex_ui_italic_end)))
    gfx::font::set_italic_variant(*regular, *italic);
  (void)gfx::font::fallback::register_fallback_font(
      gfx::embedded_bytes(orvex_ui_symbols_begin, orvex_ui_symbols_end));
  (void)gfx::font::fallback::register_fallback_font(
      gfx::embedded_bytes(orvex_ui_devanagari_begin, orvex_ui_devanagari_end));
  return *regular;
}

}  // namespace

std::optional<std::uint16_t> ui_font() {
  // Registration runs once, on the first call, even with several threads. A failure is remembered
  // as well and not tried again.
  static const std::optional<std::uint16_t> id = register_faces();
  return id;
}

}  // namespace ui_components::fonts
