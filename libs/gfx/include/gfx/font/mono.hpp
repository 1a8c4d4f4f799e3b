#pragma once
// The monospace cell font (font id 0): cell glyphs exactly w(c) cells wide
// and one cell high (2s x w(c) by 4s pixels at zoom step s), synthetic bold,
// the per-thread cell glyph cache, the 32-column cell layout and the
// four-block glyph atlas of the GPU renderer, and the prewarm thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "gfx/font/font.hpp"

namespace gfx::font {

// Coverage bytes shared by reference count (0 to 255, row-major).
using Coverage = std::shared_ptr<const std::vector<std::uint8_t>>;

inline constexpr std::uint32_t atlas_columns = 32;
inline constexpr std::size_t glyph_cache_capacity = 8192;

// The cells of the glyph box of c: w(c), and one for a character that takes
// no cell in text (its glyph is never drawn in text).
constexpr std::uint32_t glyph_cells(std::uint32_t w) noexcept { return w == 0 ? 1 : w; }
inline std::uint32_t glyph_cells(char32_t c) noexcept { return glyph_cells(cell_width(c)); }

// The uncached, unstyled cell glyph of c at zoom step s: glyph_cells(c) x 2s by 4s bytes.
std::vector<std::uint8_t> cell_glyph(char32_t c, std::uint32_t s);

// Places a raster in a cell box of `cells` cells at zoom step s: the advance
// box centred horizontally, the face's line box (metrics at the raster's
// pixel size) centred vertically; what falls outside is dropped.
std::vector<std::uint8_t> place_in_cells(const GlyphRaster& r, LineMetrics m, std::uint32_t cells,
                                         std::uint32_t s);

// Synthetic bold passes at zoom step s: 0 for s = 1, 1 for 2..5, 2 for 6..9, ...
constexpr std::uint32_t bold_passes(std::uint32_t s) noexcept { return (s + 2) / 4; }

// Thickens strokes one pixel to the right per pass, in place. Nothing happens
// for no passes, a row width below 2 or a buffer shorter than one row.
void embolden(std::span<std::uint8_t> coverage, std::size_t row_width, std::uint32_t passes);

// The cell glyph from the calling thread's cache (emboldened when bold is
// non-zero; italic is part of the key but never slants).
Coverage mono_glyph_styled(char32_t c, std::uint32_t s, std::uint8_t bold, std::uint8_t italic);
inline Coverage mono_glyph(char32_t c, std::uint32_t s) { return mono_glyph_styled(c, s, 0, 0); }

// Cell indices of code points on a 32-column grid; index 0 is the solid cell.
struct CellLayout {
  std::unordered_map<std::uint32_t, std::uint32_t> cells;
  std::uint32_t used = 1;  // cell indices used, the solid cell included
  std::optional<std::uint32_t> cell_of(char32_t c) const {
    auto it = cells.find(static_cast<std::uint32_t>(c));
    if (it == cells.end()) return std::nullopt;
    return it->second;
  }
};
CellLayout layout_cells(std::span<const char32_t> code_points);

// Four blocks one below the other (regular, bold, italic, bold italic), each
// rows x 4s pixels high; block k's cell i at ((i mod 32) x 2s,
// k x rows x 4s + (i div 32) x 4s). Cell 0 of the regular block is solid.
struct MonoAtlas {
  std::vector<std::uint8_t> coverage;  // width x height
  std::uint32_t columns = atlas_columns;
  std::uint32_t rows = 1;    // cell rows per block
  std::uint32_t width = 0;   // 64s
  std::uint32_t height = 0;  // 4 x rows x 4s
};

// Glyph source of the atlas: (c, s, bold, italic) -> w(c) x 2s by 4s bytes.
using CellGlyphSource = std::function<Coverage(char32_t, std::uint32_t, std::uint8_t, std::uint8_t)>;

MonoAtlas build_mono_atlas(std::span<const char32_t> code_points, std::uint32_t s);
MonoAtlas build_mono_atlas(std::span<const char32_t> code_points, std::uint32_t s,
                           const CellGlyphSource& source);

// U+0020 to U+007E.
std::vector<char32_t> ascii_set();
// first to last inclusive; empty when last < first.
std::vector<char32_t> codepoint_range(char32_t first, char32_t last);

// Starts a detached thread that parses the embedded face before the first
// frame needs it; with GFX_DEBUG_STARTUP present it reports when it is done.
void spawn_prewarm();
// The same, and the thread then also rasterises the ASCII cell glyphs of
// `zoom_step` into the cache that every thread's glyph cache draws from.
void spawn_prewarm(std::uint32_t zoom_step);
// Prewarm threads that have finished so far.
std::uint32_t prewarm_completed();

}  // namespace gfx::font
