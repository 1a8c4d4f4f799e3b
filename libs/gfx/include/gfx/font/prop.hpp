#pragma once
// Proportional glyphs (font ids 1 to 16): rasterised at the text's pixel size,
// quantised to eighths of a row, at four quarter-pixel phases, cached per
// thread, and packed into the coverage atlas of the GPU renderer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

#include "gfx/font/font.hpp"
#include "gfx/font/mono.hpp"

namespace gfx::font {

// A proportional glyph in an atlas: code point, synthetic bold and italic,
// font id, size key and subpixel phase.
struct GlyphKey {
  std::uint32_t codepoint = 0;
  std::uint8_t bold = 0;
  std::uint8_t italic = 0;
  FontId font = 0;
  std::uint16_t size_key = 8;
  std::uint32_t phase = 0;
  friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
};

struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& k) const noexcept {
    std::uint64_t a = (std::uint64_t{k.codepoint} << 32) | (std::uint64_t{k.bold} << 24) |
                      (std::uint64_t{k.italic} << 16) | k.font;
    std::uint64_t b = (std::uint64_t{k.size_key} << 32) | k.phase;
    std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a >> 29));
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};

}  // namespace gfx::font

namespace gfx::font::prop {

inline constexpr std::size_t cache_capacity = 8192;

struct PropGlyphKey {
  std::uint32_t character = 0;
  FontId font = 0;
  std::uint32_t zoom = 1;
  std::uint8_t bold = 0;    // non-zero: embolden
  std::uint8_t italic = 0;  // carried in the key only
  std::uint32_t phase = 0;  // shift right by phase / 4 pixel, 0..3
  std::uint16_t size_key = 8;
  friend bool operator==(const PropGlyphKey&, const PropGlyphKey&) = default;
};

struct PropGlyph {
  Coverage coverage;  // null for the empty glyph
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::int32_t x_offset = 0;  // from the pen's whole-pixel column to the left edge
  std::int32_t y_offset = 0;  // from the top of the line to the top edge
};

// Size in rows -> key in eighths of a row, 1..64; below 0.999 rows the key of size 1.
std::uint16_t size_key(float size) noexcept;
// The same without the small-size rule.
std::uint16_t size_key_plain(float size) noexcept;

// The glyph for `key` from the calling thread's cache.
PropGlyph prop_glyph(const PropGlyphKey& key);
PropGlyph glyph_at(char32_t c, FontId font, std::uint32_t s, std::uint8_t bold, std::uint8_t italic,
                   std::uint32_t phase, float size);
PropGlyph glyph_at(char32_t c, FontId font, std::uint32_t s, std::uint8_t bold, std::uint8_t italic,
                   std::uint32_t phase);

// The uncached glyph for `key`.
PropGlyph rasterize_prop_glyph(const PropGlyphKey& key);

// Turns a raster (with the face's line metrics at its pixel size) into the
// glyph for a line P pixels high: vertical placement, subpixel shift and
// `bold_passes` passes of synthetic bold.
PropGlyph shape_glyph(const GlyphRaster& r, LineMetrics m, std::uint32_t line_px, std::uint32_t phase,
                      std::uint32_t bold_passes);

struct GlyphRequest {
  std::uint32_t character = 0;
  std::uint8_t bold = 0;
  std::uint8_t italic = 0;
  FontId font = 0;
  std::uint16_t size_key = 8;
};

struct Placement {
  std::uint32_t x = 0;
  std::uint32_t y = 0;  // offset by the atlas's first row
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x_offset = 0;
  std::int32_t y_offset = 0;
};

struct PropAtlas {
  std::vector<std::uint8_t> coverage;  // atlas width x height
  std::unordered_map<GlyphKey, Placement, GlyphKeyHash> placements;
  std::uint32_t height = 0;
};

using PropGlyphSource = std::function<PropGlyph(const PropGlyphKey&)>;

// Packs the glyphs of the requests at all four phases on shelves of an atlas
// `width` pixels wide whose first row is `first_row` of the texture.
PropAtlas build_prop_atlas(std::span<const GlyphRequest> requests, std::uint32_t s, std::uint32_t width,
                           std::uint32_t first_row);
PropAtlas build_prop_atlas(std::span<const GlyphRequest> requests, std::uint32_t s, std::uint32_t width,
                           std::uint32_t first_row, const PropGlyphSource& source);

}  // namespace gfx::font::prop
