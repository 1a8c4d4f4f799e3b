/*
 * Keeps the text atlas in step with the characters and glyph keys that are asked for.
 * update_text_atlas finds what is missing, joins it to what the state already lists and hands both
 * lists to rebuild, which renders the whole image again with monospace cells on top and
 * proportional glyphs beneath. The state is written only after the upload succeeds, so on an error
 * it still describes the previous atlas.
 */
#include "gfx-gpu/text_atlas.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace gfx::window::gpu::renderer::texture {

namespace {

using Clock = std::chrono::steady_clock;

// Stored keys have phase 0, so a glyph asked for at several pen fractions is a single entry.
font::GlyphKey without_phase(font::GlyphKey key) {
  key.phase = 0;
  return key;
}

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

std::vector<char32_t> collect_new_codepoints(const TextAtlasState& state,
                                             std::span<const char32_t> codepoints) {
  std::vector<char32_t> out;
  for (char32_t c : codepoints)
    if (!state.cells.cell_of(c)) out.push_back(c);
  return out;
}

bool is_new_glyph(const TextAtlasState& state, const font::GlyphKey& key) {
  const font::GlyphKey k = without_phase(key);
  // key_set holds each key that was requested, whether or not it got a placement. Without it, a
  // key that yields no glyph would look new each time and force a rebuild on every update.
  return !state.placements.contains(k) && !state.key_set.contains(k);
}

std::vector<font::GlyphKey> collect_glyph_keys(const TextAtlasState& state,
                                               std::span<const font::GlyphKey> keys) {
  std::vector<font::GlyphKey> out;
  for (const font::GlyphKey& key : keys) {
    if (!is_new_glyph(state, key)) continue;
    const font::GlyphKey k = without_phase(key);
    // Keys that differ only in their phase are one key.
    if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
  }
  return out;
}

GlyphSources default_glyph_sources() {
  return {[](char32_t c, uint32_t s, uint8_t bold, uint8_t italic) {
            return font::mono_glyph_styled(c, s, bold, italic);
          },
          [](const font::prop::PropGlyphKey& key) { return font::prop::prop_glyph(key); }};
}

namespace {

struct Timings {
  double mono = 0, prop = 0, upload = 0;
};

std::expected<Timings, std::string> rebuild(TextAtlasState& state, AtlasUploader& uploader, uint32_t s,
                                            std::vector<char32_t> codepoints,
                                            std::vector<font::GlyphKey> keys, const GlyphSources& sources) {
  Timings t;
  auto at = Clock::now();
  font::MonoAtlas mono = font::build_mono_atlas(codepoints, s, sources.cells);
  t.mono = millis(Clock::now() - at);
  // A zero dimension is reported as a bad zoom step before anything is uploaded or stored.
  if (mono.width == 0 || mono.height == 0)
    return std::unexpected(fmt::format("text atlas: zoom step {} out of range", s));

  at = Clock::now();
  std::vector<font::prop::GlyphRequest> requests;
  requests.reserve(keys.size());
  for (const font::GlyphKey& k : keys)
    requests.push_back({k.codepoint, k.bold, k.italic, k.font, k.size_key});
  // The glyphs are packed for the same width and start at row mono.height, so their rows can
  // simply be appended: a cell region 64 high and a glyph region 100 high make an image 164 high.
  font::prop::PropAtlas prop =
      font::prop::build_prop_atlas(requests, s, mono.width, mono.height, sources.glyphs);
  t.prop = millis(Clock::now() - at);

  std::vector<uint8_t> pixels = std::move(mono.coverage);
  pixels.insert(pixels.end(), prop.coverage.begin(), prop.coverage.end());
  const uint32_t height = mono.height + prop.height;

  at = Clock::now();
  // Must come before the state is written, or a failed upload would leave placements that don't
  // match the texture.
  if (auto done = uploader.replace(mono.width, height, pixels); !done) return std::unexpected(done.error());
  t.upload = millis(Clock::now() - at);

  // The cell layout and the key set are built from the lists before these are moved away; the
  // other order would read emptied vectors.
  state.cells = font::layout_cells(codepoints);
  state.codepoints = std::move(codepoints);
  state.key_set = {keys.begin(), keys.end()};
  state.keys = std::move(keys);
  state.placements = std::move(prop.placements);
  state.columns = mono.columns;
  state.rows = mono.rows;
  state.width = mono.width;
  state.height = height;
  state.scale = s;
  return t;
}

}  // namespace

// Replaces the atlas with exactly the given lists; nothing from the old state is merged in and no
// limit is applied.
std::expected<void, std::string> build_text_atlas(TextAtlasState& state, AtlasUploader& uploader, uint32_t s,
                                                  std::vector<char32_t> codepoints,
                                                  std::vector<font::GlyphKey> keys,
                                                  const GlyphSources& sources) {
  auto done = rebuild(state, uploader, s, std::move(codepoints), std::move(keys), sources);
  if (!done) return std::unexpected(done.error());
  return {};
}

// Returns true after a rebuild and false when the atlas already holds everything at this scale. A
// changed scale rebuilds even if nothing is new.
std::expected<bool, std::string> update_text_atlas(TextAtlasState& state, AtlasUploader& uploader, uint32_t s,
                                                   std::span<const char32_t> codepoints,
                                                   std::span<const font::GlyphKey> keys,
                                                   const GlyphSources& sources) {
  const std::vector<char32_t> new_codepoints = collect_new_codepoints(state, codepoints);
  const std::vector<font::GlyphKey> new_keys = collect_glyph_keys(state, keys);
  if (s == state.scale && new_codepoints.empty() && new_keys.empty()) return false;

  std::vector<char32_t> cps = state.codepoints;
  cps.insert(cps.end(), new_codepoints.begin(), new_codepoints.end());
  // Past the limit, the characters gathered so far are dropped and the list restarts from
  // ascii_set plus the ones requested now. Those from U+0020 to U+007E are skipped so they aren't
  // listed twice, and any excess is cut from the end.
  if (cps.size() > kMaxAtlasCodepoints) {
    cps = font::ascii_set();
    for (char32_t c : codepoints)
      if (c < U'\x20' || c > U'\x7e') cps.push_back(c);
    if (cps.size() > kMaxAtlasCodepoints) cps.resize(kMaxAtlasCodepoints);
  }

  std::vector<font::GlyphKey> ks = state.keys;
  ks.insert(ks.end(), new_keys.begin(), new_keys.end());
  // The keys restart in the same way from the current request. That list is raw, so phases are
  // stripped and duplicates filtered here, and it stops at the limit.
  if (ks.size() > kMaxAtlasKeys) {
    ks.clear();
    std::unordered_set<font::GlyphKey, font::GlyphKeyHash> seen;
    for (const font::GlyphKey& k : keys) {
      if (ks.size() == kMaxAtlasKeys) break;
      if (seen.insert(without_phase(k)).second) ks.push_back(without_phase(k));
    }
  }

  auto t = rebuild(state, uploader, s, std::move(cps), std::move(ks), sources);
  if (!t) return std::unexpected(t.error());
  if (std::getenv("GFX_DEBUG_STARTUP")) {
    // The counts come from the state because cps and ks were moved into rebuild.
    std::fputs(fmt::format("gfx-startup: atlas: mono {:.1f}ms ({} glyphs), prop {:.1f}ms ({} keys), upload "
                           "{:.1f}ms\n",
                           t->mono, state.codepoints.size(), t->prop, state.keys.size(), t->upload)
                   .c_str(),
               stderr);
  }
  return true;
}

}  // namespace gfx::window::gpu::renderer::texture
