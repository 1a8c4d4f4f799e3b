/*
 * Produces bitmaps for proportional glyphs at four quarter-pixel phases and packs them into an
 * atlas. A character is rasterized once per font, zoom and size into a process-wide cache; from
 * that raster shape_glyph derives each phase and bold weight, and the finished glyphs are kept per
 * thread. Sizes travel as keys in eighths, so 8 stands for size 1, and must be normalised by the
 * same function on storing and lookup. Glyphs with nothing to draw come back empty with null
 * coverage, which the atlas builder skips.
 */
#include "gfx/font/prop.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "font/num.hpp"
#include "font/shared_cache.hpp"

namespace gfx::font::prop {

namespace {

constexpr std::uint32_t max_zoom_step = 1024;

bool is_blank(char32_t c) { return c <= 0x20 || (c >= 0x7F && c <= 0x9F); }

// The raster of one character at one line height, before subpixel shift and
// bold: what every phase and weight of that glyph is made from.
struct LineRaster {
  GlyphRaster raster;
  LineMetrics metrics;
  std::uint32_t line_px = 1;
};
using LineRasterRef = std::shared_ptr<const LineRaster>;

// Phase and bold are left out on purpose, so that all variants of a glyph share one raster.
struct RasterKey {
  std::uint32_t c;
  std::uint32_t s;
  FontId font;
  std::uint16_t size_key;
  friend bool operator==(const RasterKey&, const RasterKey&) = default;
};
struct RasterKeyHash {
  std::size_t operator()(const RasterKey& k) const noexcept {
    return mix64((std::uint64_t{k.c} << 32) ^ (std::uint64_t{k.s} << 20) ^ (std::uint64_t{k.font} << 8) ^
                 k.size_key);
  }
};

LineRaster make_line_raster(char32_t c, FontId font, std::uint32_t s, std::uint16_t key) {
  LineRaster out;
  const float z = static_cast<float>(key) / 8;
  // The line height in whole pixels, at least 1. At zoom 4, key 12 is size 1.5 and gives 4 * 4 *
  // 1.5 = 24.
  out.line_px = std::max<std::uint32_t>(1, round_sat<std::uint32_t>(4.0 * s * z));
  const Face face = face_for(c, font);
  const LineMetrics m100 = line_metrics(face, 100);
  float l = (m100.ascent - m100.descent) / 100;
  if (!(l > 0)) l = 1;
  // Picks the size at which ascent minus descent fills line_px: a line of 24 pixels at 1.25 per
  // pixel of size needs 19.2.
  const float px = static_cast<float>(out.line_px) / l;
  out.raster = rasterize_glyph(face, c, px);
  out.metrics = line_metrics(face, px);
  return out;
}

// The shared pointer keeps the raster alive for the caller even if its cache shard is emptied
// meanwhile.
LineRasterRef line_raster(char32_t c, FontId font, std::uint32_t s, std::uint16_t key) {
  static auto* cache = new SharedCache<RasterKey, LineRasterRef, RasterKeyHash>(2 * cache_capacity);
  return cache->get(RasterKey{static_cast<std::uint32_t>(c), s, font, key},
                    [&] { return std::make_shared<const LineRaster>(make_line_raster(c, font, s, key)); });
}

std::uint32_t bold_passes_for(const PropGlyphKey& key) {
  if (key.bold == 0) return 0;
  const float z = static_cast<float>(key.size_key) / 8;
  // The integer division rounds zoom / 4 to nearest before scaling by size: zoom 6 at size 1.5
  // gives 8 / 4 * 1.5 = 3 passes. Bold always gets at least one.
  return std::max<std::uint32_t>(1, round_sat<std::uint32_t>(z * static_cast<float>((key.zoom + 2) / 4)));
}

struct PropKeyHash {
  // Some fields overlap in the mixed value. That can cost a collision but not a wrong glyph, since
  // the map compares whole keys.
  std::size_t operator()(const PropGlyphKey& k) const noexcept {
    return mix64((std::uint64_t{k.character} << 32) ^ (std::uint64_t{k.zoom} << 24) ^
                 (std::uint64_t{k.font} << 8) ^ (std::uint64_t{k.size_key} << 40) ^
                 (std::uint64_t{k.phase} << 56) ^ (std::uint64_t{k.bold} << 4) ^ k.italic);
  }
};

PropGlyph glyph_from(const PropGlyphKey& key, const LineRaster& lr) {
  return shape_glyph(lr.raster, lr.metrics, lr.line_px, key.phase, bold_passes_for(key));
}

}  // namespace

std::uint16_t size_key_plain(float size) noexcept {
  const std::uint16_t k = round_sat<std::uint16_t>(static_cast<double>(size) * 8);
  return std::clamp<std::uint16_t>(k, 1, 64);
}

// Sizes below 1 are raised to 1; the threshold sits slightly lower so that rounding noise makes no
// difference.
std::uint16_t size_key(float size) noexcept {
  if (size < 0.999f) return 8;
  return size_key_plain(size);
}

// Turns an unshifted raster into one phase and weight, with offsets for placing it in a line of
// line_px rows. Works on a new buffer and leaves the raster, which may be shared, untouched.
PropGlyph shape_glyph(const GlyphRaster& r, LineMetrics m, std::uint32_t line_px, std::uint32_t phase,
                      std::uint32_t bold_passes) {
  PropGlyph g;
  // Baseline row from the top of the line: with line_px 24, ascent 19 and descent -5 it is 38 / 2
  // = 19.
  const auto b = round_sat<std::int32_t>((static_cast<double>(m.ascent) + line_px + m.descent) / 2);
  g.y_offset = sat_cast<std::int32_t>(
      static_cast<double>(std::int64_t{b} - r.ymin - static_cast<std::int64_t>(r.height)));
  g.x_offset = r.xmin;
  const std::size_t w = r.width;
  const std::size_t h = r.height;
  // Sizes must match the bytes (a raster from outside may claim anything).
  if (w == 0 ? h != 0 : h > r.coverage.size() / w) return PropGlyph{};
  bold_passes = std::min<std::uint32_t>(bold_passes, 1024);
  // One column for the ink a phase shift spills to the right and one per bold pass. The column is
  // added at phase 0 too, so all phases of a glyph have equal width.
  const std::size_t out_w = w + bold_passes + 1;
  g.width = out_w;
  g.height = h;
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(out_w * h, 0);
  // cur x (1 - p/4) + left x p/4, truncated: exact in integers, since every
  // term is a multiple of 1/4 well inside a float's precision.
  const unsigned p = phase & 3;
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* src = r.coverage.data() + y * w;
    std::uint8_t* dst = bytes->data() + y * out_w;
    if (p == 0) {
      std::memcpy(dst, src, w);
      continue;
    }
    unsigned left = 0;
    for (std::size_t x = 0; x < w; ++x) {
      const unsigned cur = src[x];
      // At phase 1 a row of 200, 100 becomes 150, 125, with 25 left for the extra column; the
      // total stays 300.
      dst[x] = static_cast<std::uint8_t>((cur * (4 - p) + left * p) / 4);
      // Must be the source value, not the blended one just written, or the shift would smear along
      // the row.
      left = cur;
    }
    dst[w] = static_cast<std::uint8_t>(left * p / 4);
  }
  if (bold_passes > 0 && h >= 1 && out_w >= 2) {
    for (std::uint32_t pass = 0; pass < bold_passes; ++pass) {
      for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* row = bytes->data() + y * out_w;
        // Right to left, so that each pass moves ink by exactly one pixel.
        for (std::size_t x = out_w - 1; x >= 1; --x) row[x] = std::max(row[x], row[x - 1]);
      }
    }
  }
  g.coverage = std::move(bytes);
  return g;
}

// Bypasses both caches and rasterizes on every call; prop_glyph is the cached counterpart.
PropGlyph rasterize_prop_glyph(const PropGlyphKey& key) {
  if (is_blank(key.character) || key.zoom == 0 || key.zoom > max_zoom_step) return PropGlyph{};
  const LineRaster lr = make_line_raster(key.character, key.font, key.zoom, key.size_key);
  return glyph_from(key, lr);
}

PropGlyph prop_glyph(const PropGlyphKey& key) {
  thread_local std::unordered_map<PropGlyphKey, PropGlyph, PropKeyHash> cache;
  if (cache.size() > cache_capacity - 1) cache.clear();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  PropGlyph g;
  if (!is_blank(key.character) && key.zoom != 0 && key.zoom <= max_zoom_step) {
    g = glyph_from(key, *line_raster(key.character, key.font, key.zoom, key.size_key));
  }
  // Empty glyphs are cached as well, so callers must check for null coverage.
  cache.emplace(key, g);
  return g;
}

PropGlyph glyph_at(char32_t c, FontId font, std::uint32_t s, std::uint8_t bold, std::uint8_t italic,
                   std::uint32_t phase, float size) {
  // Only the low two bits of the phase count, so phases 1 and 5 share an entry.
  return prop_glyph(
      PropGlyphKey{static_cast<std::uint32_t>(c), font, s, bold, italic, phase & 3, size_key(size)});
}

PropGlyph glyph_at(char32_t c, FontId font, std::uint32_t s, std::uint8_t bold, std::uint8_t italic,
                   std::uint32_t phase) {
  return prop_glyph(PropGlyphKey{static_cast<std::uint32_t>(c), font, s, bold, italic, phase & 3, 8});
}

PropAtlas build_prop_atlas(std::span<const GlyphRequest> requests, std::uint32_t s, std::uint32_t width,
                           std::uint32_t first_row) {
  return build_prop_atlas(requests, s, width, first_row, [](const PropGlyphKey& k) { return prop_glyph(k); });
}

// Packs glyphs left to right on shelves, opening a new shelf below the tallest glyph when a row is
// full. One blank pixel separates neighbours and shelves. All four phases of each request are
// placed.
PropAtlas build_prop_atlas(std::span<const GlyphRequest> requests, std::uint32_t s, std::uint32_t width,
                           std::uint32_t first_row, const PropGlyphSource& source) {
  PropAtlas atlas;
  const std::size_t W = width;
  std::size_t x = 0, y = 0, h = 0;
  bool placed = false;
  for (const GlyphRequest& req : requests) {
    // Placements are stored under this normalised key, so a request with key 5 is found under 8.
    const std::uint16_t key = size_key(static_cast<float>(req.size_key) / 8);
    for (std::uint32_t phase = 0; phase < 4; ++phase) {
      const PropGlyph g = source(PropGlyphKey{req.character, req.font, s, req.bold, req.italic, phase, key});
      if (g.width == 0 || g.height == 0 || !g.coverage || g.coverage->size() < g.width * g.height) continue;
      if (x + g.width + 1 > W) {
        x = 0;
        y = y + h + 1;
        h = 0;
      }
      // Wider than the atlas even on a fresh shelf: the glyph is left out and gets no placement.
      if (g.width + 1 > W) continue;
      h = std::max<std::size_t>(h, g.height);
      // Grows by whole rows; with the width fixed, pixels already copied keep their position.
      if (atlas.coverage.size() < W * (y + h + 1)) atlas.coverage.resize(W * (y + h + 1), 0);
      for (std::size_t row = 0; row < g.height; ++row) {
        std::memcpy(atlas.coverage.data() + (y + row) * W + x, g.coverage->data() + row * g.width, g.width);
      }
      // The stored row includes first_row, while coverage starts at row 0: with first_row 100, a
      // glyph at y = 12 is recorded at 112.
      atlas.placements[GlyphKey{req.character, req.bold, req.italic, req.font, key, phase}] =
          Placement{static_cast<std::uint32_t>(x),
                    static_cast<std::uint32_t>(first_row + y),
                    static_cast<std::uint32_t>(g.width),
                    static_cast<std::uint32_t>(g.height),
                    g.x_offset,
                    g.y_offset};
      placed = true;
      x += g.width + 1;
    }
  }
  // Includes the blank row under the last shelf. If nothing was placed the height is 0 and the
  // coverage ends up empty.
  atlas.height = placed ? static_cast<std::uint32_t>(y + h + 1) : 0;
  atlas.coverage.resize(W * atlas.height, 0);
  return atlas;
}

}  // namespace gfx::font::prop
