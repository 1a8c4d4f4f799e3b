#pragma once
// The GPU text atlas: one coverage texture (one byte per pixel) that holds
// the monospace cell atlas of font 0 for a list of code points at zoom step
// s (64s pixels wide, four style blocks, the solid cell first) and, below
// it, the proportional glyphs of fonts 1 to 16 for a list of glyph keys,
// each at the four quarter-pixel phases.
//
// Each frame names the code points and glyph keys its text uses (distinct,
// spaces excluded, first-occurrence order) and its zoom step. When the
// zoom step is unchanged and nothing is new, nothing happens. Otherwise the
// whole atlas is rebuilt on the CPU for the stored lists plus the new
// entries at the frame's zoom step and handed to the uploader, which
// replaces the texture. Both lists are capped at 1,024: past the cap the
// code point list restarts as printable ASCII followed by this frame's other
// code points, the key list as this frame's keys, each cut at 1,024
// entries (keys past the cut get no placement and draw nothing).
//
// A key is a glyph key without its phase (the phase field is ignored on
// input and 0 in the list); a key whose glyph came out empty stays in the
// list, so it is not asked for again until the list restarts.
//
// With GFX_DEBUG_STARTUP in the environment (any value, read at each
// rebuild) every rebuild writes one line to standard error:
// "gfx-startup: atlas: mono {ms}ms ({n} glyphs), prop {ms}ms ({k} keys),
// upload {ms}ms".
//
// An uploader error is returned unchanged and the state keeps its previous
// lists and placements (the previous texture stays bound).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gfx/font/mono.hpp"
#include "gfx/font/prop.hpp"

namespace gfx::window::gpu::renderer::texture {

inline constexpr size_t kMaxAtlasCodepoints = 1024;
inline constexpr size_t kMaxAtlasKeys = 1024;
inline constexpr uint32_t kInitialZoomStep = 4;

using GlyphPlacements = std::unordered_map<font::GlyphKey, font::prop::Placement, font::GlyphKeyHash>;

struct TextAtlasState {
  std::vector<char32_t> codepoints;                                // monochrome slots in order, at most 1,024
  std::vector<font::GlyphKey> keys;                                // phase 0, at most 1,024
  std::unordered_set<font::GlyphKey, font::GlyphKeyHash> key_set;  // the same keys, for lookups
  font::CellLayout cells;
  GlyphPlacements placements;  // keyed with phase 0 to 3
  uint32_t columns = font::atlas_columns;
  uint32_t rows = 1;  // cell rows per style block
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t scale = 0;  // the zoom step of the atlas
};

// The frame's code points without a slot, in input order.
std::vector<char32_t> collect_new_codepoints(const TextAtlasState& state,
                                             std::span<const char32_t> codepoints);
// True when the key has no placement at phase 0 and is not in the key list.
bool is_new_glyph(const TextAtlasState& state, const font::GlyphKey& key);
// The frame's keys for which is_new_glyph holds, in input order, phase 0.
std::vector<font::GlyphKey> collect_glyph_keys(const TextAtlasState& state,
                                               std::span<const font::GlyphKey> keys);

// Replaces the atlas texture with a width × height one of these coverage
// bytes; on an error the previous texture stays.
class AtlasUploader {
 public:
  virtual ~AtlasUploader() = default;
  virtual std::expected<void, std::string> replace(uint32_t width, uint32_t height,
                                                   std::span<const uint8_t> pixels) = 0;
};

// Where the glyph pixels come from (the drawing core's caches by default).
struct GlyphSources {
  font::CellGlyphSource cells;
  font::prop::PropGlyphSource glyphs;
};
GlyphSources default_glyph_sources();

// Builds the atlas for exactly these lists at zoom step s and uploads it;
// no cap and no report. The renderer's first atlas.
std::expected<void, std::string> build_text_atlas(TextAtlasState& state, AtlasUploader& uploader, uint32_t s,
                                                  std::vector<char32_t> codepoints,
                                                  std::vector<font::GlyphKey> keys,
                                                  const GlyphSources& sources = default_glyph_sources());

// The frame's update: true when the atlas was rebuilt.
std::expected<bool, std::string> update_text_atlas(TextAtlasState& state, AtlasUploader& uploader, uint32_t s,
                                                   std::span<const char32_t> codepoints,
                                                   std::span<const font::GlyphKey> keys,
                                                   const GlyphSources& sources = default_glyph_sources());

}  // namespace gfx::window::gpu::renderer::texture
