/*
 * Registers font files and measures and rasterizes text with them. Registration parses a copy of
 * the bytes and publishes the face in a process-wide table, which readers consult without taking
 * its lock. Measuring goes through a per-thread cache of advances, dropped whenever a registration
 * has bumped the shared generation counter. A character is looked up in the requested font, then
 * among the fallback faces, and failing both keeps the requested font. Font id 0 measures text in
 * whole cells, while other ids use advances scaled so that a line is 2 units high.
 */
#include "gfx/font/font.hpp"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "font/face.hpp"
#include "gfx/font/fallback.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

namespace gfx::font {

namespace {

// ---- Registry ----

// Faces are appended under the mutex and never removed, so readers need only
// the published count: a slot below it is set for good.
struct Registry {
  // Serialises writers only; registered_face reads without it.
  std::mutex mutex;
  std::array<std::unique_ptr<FaceData>, max_registered_fonts> faces;
  // Stored with release after the slot is filled and loaded with acquire, so a reader that sees
  // the new count also sees the face.
  std::atomic<std::size_t> count{0};
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: faces live for the process
  return *r;
}

// Bumped by every registration, so that per-thread measurements taken before
// a face existed are not kept for its id.
std::atomic<std::uint32_t> g_generation{0};

// Ids are 1-based: id 1 reads slot 0, and 0 or an id past the count gives null, which face_for
// replaces with the embedded face.
const FaceData* registered_face(FontId id) {
  if (id == 0) return nullptr;
  Registry& r = registry();
  if (id > r.count.load(std::memory_order_acquire)) return nullptr;
  return r.faces[id - 1].get();
}

// Base font to styled font. A later set for the same base replaces the earlier one, and ids are
// not checked against the registry.
struct VariantMap {
  std::mutex mutex;
  std::unordered_map<FontId, FontId> map;

  void set(FontId base, FontId variant) {
    // Dropped silently, so get never returns 0 or the base itself.
    if (base == 0 || variant == 0 || base == variant) return;
    std::lock_guard lock(mutex);
    map[base] = variant;
  }
  std::optional<FontId> get(FontId base) {
    std::lock_guard lock(mutex);
    auto it = map.find(base);
    if (it == map.end()) return std::nullopt;
    return it->second;
  }
};

VariantMap& bold_map() {
  static VariantMap* m = new VariantMap;
  return *m;
}
VariantMap& italic_map() {
  static VariantMap* m = new VariantMap;
  return *m;
}

// Parsed once, on the first call, and released from its owner so that the reference stays valid
// for the rest of the process.
const FaceData& embedded_face() {
  static const FaceData* face = [] {
    auto bytes = embedded_mono_bytes();
    auto parsed = FaceData::load(FontBytes{bytes.data(), bytes.size(), nullptr});
    // face_for has nothing further to fall back on than this face, so a failure here ends the
    // process.
    if (!parsed || !(*parsed)->has_horizontal_metrics()) {
      std::fputs("embedded font parses\n", stderr);
      std::abort();
    }
    return parsed->release();
  }();
  return *face;
}

// Measures at 100 pixels and divides back. Descent is subtracted because it is negative below the
// baseline. A fallback face comes out as 1, since scale_of fits its whole line height to the pixel
// size.
float line_height_per_px(Face f) {
  const LineMetrics m = line_metrics(f, 100);
  return (m.ascent - m.descent) / 100;
}

// Gives the advance in units where the line height is 2. An advance of 50 at 100 pixels with a
// line height of 1.25 per pixel gives 0.5 / 1.25 * 2 = 0.8.
float compute_advance(FontId font, char32_t c) {
  const Face f = face_for(c, font);
  const float a = face_advance(f, c, 100);
  const float l = line_height_per_px(f);
  // Written as a negation so that NaN takes this path too, not just zero and negative heights.
  if (!(l > 0)) return static_cast<float>(cell_width(c));
  return (a / 100) / l * 2;
}

// ---- Per-thread advance cache ----

// Ids above 16 all measure with the embedded face, so they share one table.
constexpr std::size_t dense_fonts = max_registered_fonts + 2;

// Slot 0 is font 0, the next max_registered_fonts slots belong to the ids that can be registered,
// and the last is shared by all larger ids.
std::size_t dense_slot(FontId font) { return std::min<std::size_t>(font, dense_fonts - 1); }

struct AdvanceCache {
  std::uint32_t generation = 0;
  // char_width of the ASCII characters per font; NaN until measured. Only
  // the measuring of proportional fonts reads it (font 0 measures w(c)).
  std::array<std::array<float, 128>, dense_fonts> ascii;
  // Every other (font, character): at most advance_cache_capacity entries.
  std::unordered_map<std::uint64_t, float> map;

  // The float tables have no initial value of their own, so they must be filled before the first
  // lookup tests them for NaN.
  AdvanceCache() { reset(); }
  void reset() {
    for (auto& t : ascii) {
      t.fill(std::numeric_limits<float>::quiet_NaN());
      for (char32_t c = 0; c < 128; ++c) {
        if (is_control(c)) t[c] = 1;  // controls measure 1 in every proportional font
      }
    }
    map.clear();
  }
};

// The reference belongs to the calling thread. The generation is compared on each call, so callers
// should fetch the cache anew for each measurement and not hold on to it.
AdvanceCache& advance_cache() {
  thread_local AdvanceCache cache;
  const std::uint32_t g = g_generation.load(std::memory_order_acquire);
  if (cache.generation != g) {
    cache.reset();
    cache.generation = g;
  }
  return cache;
}

float cached_advance(AdvanceCache& cache, FontId font, char32_t c) {
  // Controls skip the table, whose entries for them hold the fixed 1 that char_width reports.
  // Their computed advance, which glyph_advance returns, goes to the map.
  if (c < 128 && !is_control(c)) {
    float& slot = cache.ascii[dense_slot(font)][c];
    if (std::isnan(slot)) slot = compute_advance(font, c);
    return slot;
  }
  // Font in the high half, character in the low half: font 2 with U+00E9 gives 0x2000000E9.
  const std::uint64_t key = (std::uint64_t{font} << 32) | c;
  if (auto it = cache.map.find(key); it != cache.map.end()) return it->second;
  const float a = compute_advance(font, c);
  // A full map evicts nothing. Further characters are computed on each call until a registration
  // resets the cache.
  if (cache.map.size() < advance_cache_capacity) cache.map.emplace(key, a);
  return a;
}

float cached_char_width(AdvanceCache& cache, FontId font, char32_t c) {
  if (is_control(c)) return 1;
  return cached_advance(cache, font, c);
}

}  // namespace

// ---- Registry and variants ----

std::expected<FontId, std::string> register_font(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > max_font_bytes)
    return std::unexpected(fmt::format("font file exceeds {} bytes", max_font_bytes));
  // The copy travels with the FontBytes as its owner, so the caller's span need only last for this
  // call.
  auto copy = std::make_shared<std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  FontBytes fb{copy->data(), copy->size(), copy};
  auto face = FaceData::load(std::move(fb));
  if (!face) return std::unexpected(fmt::format("font parse: {}", face.error()));
  if (!(*face)->has_horizontal_metrics())
    return std::unexpected(std::string("font has no horizontal metrics"));
  // Parsing is finished by now, so the lock is held just for the slot and the counters.
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Relaxed is enough here, because count changes only under the mutex already held.
  const std::size_t n = r.count.load(std::memory_order_relaxed);
  if (n >= max_registered_fonts) {
    return std::unexpected(
        fmt::format("at most {} proportional fonts can be registered", max_registered_fonts));
  }
  r.faces[n] = std::move(*face);
  r.count.store(n + 1, std::memory_order_release);
  // Must come last. Bumped before the count, it would let a thread reset its cache, measure the
  // new id with the embedded face and keep that result under the new generation.
  g_generation.fetch_add(1, std::memory_order_acq_rel);
  return static_cast<FontId>(n + 1);
}

std::size_t registered_font_count() { return registry().count.load(std::memory_order_acquire); }

void set_bold_variant(FontId base, FontId variant) { bold_map().set(base, variant); }
void set_italic_variant(FontId base, FontId variant) { italic_map().set(base, variant); }
std::optional<FontId> bold_variant(FontId base) { return bold_map().get(base); }
std::optional<FontId> italic_variant(FontId base) { return italic_map().get(base); }

// ---- Faces ----

Face embedded_mono() { return Face{&embedded_face(), FaceKind::Parsed}; }

// Glyph index 0 means the face lacks the character. When no fallback has it either, the base face
// is returned and its missing-glyph shape is what gets measured and drawn.
Face face_for(char32_t c, FontId font) {
  const FaceData* base = registered_face(font);
  if (base == nullptr) base = &embedded_face();
  if (base->glyph_index(c) != 0) return Face{base, FaceKind::Parsed};
  if (auto f = fallback::fallback_face_for(c)) return *f;
  return Face{base, FaceKind::Parsed};
}

bool has_glyph(Face face, char32_t c) { return face.data != nullptr && face.data->glyph_index(c) != 0; }

namespace {
// Pixels per font unit at a pixel size: the em for parsed faces, the line
// height for fallback faces.
float scale_of(Face face, float pixel_size) {
  // Dereferenced unchecked: callers must rule out a null face first, as the functions below do.
  const FaceData& d = *face.data;
  if (face.kind == FaceKind::Fallback) {
    return pixel_size / static_cast<float>(d.ascent() - d.descent());
  }
  return pixel_size / static_cast<float>(d.units_per_em());
}
}  // namespace

float face_advance(Face face, char32_t c, float pixel_size) {
  if (face.data == nullptr) return 0;
  const auto adv = face.data->unscaled_advance(face.data->glyph_index(c));
  return static_cast<float>(adv) * scale_of(face, pixel_size);
}

LineMetrics line_metrics(Face face, float pixel_size) {
  if (face.data == nullptr) return {};
  const float k = scale_of(face, pixel_size);
  return {static_cast<float>(face.data->ascent()) * k, static_cast<float>(face.data->descent()) * k};
}

GlyphRaster rasterize_glyph(Face face, char32_t c, float pixel_size) {
  if (face.data == nullptr) return {};
  if (face.kind == FaceKind::Fallback) return fallback::rasterize_fallback(face, c, pixel_size);
  return face.data->rasterize(face.data->glyph_index(c), scale_of(face, pixel_size), 0);
}

// ---- Measuring ----

std::uint32_t cell_width(char32_t c) noexcept { return ::text::char_cells(c); }

// Unlike char_width, this gives the real advance of the face for font 0 as well, and for control
// characters.
float glyph_advance(FontId font, char32_t c) { return cached_advance(advance_cache(), font, c); }

float char_width(char32_t c, FontId font) {
  if (font == 0) return static_cast<float>(cell_width(c));
  return cached_char_width(advance_cache(), font, c);
}

std::uint64_t str_cell_width(std::string_view s) { return ::text::str_cells(s); }

float text_width(std::string_view s, FontId font) {
  if (font == 0) return static_cast<float>(::text::str_cells(s));
  AdvanceCache& cache = advance_cache();
  // A reference into the cache, so a width measured by the slow path below is found here the next
  // time the same byte occurs.
  const auto& ascii = cache.ascii[dense_slot(font)];
  // Widths are floats of at least 1/128 (or 0): their sums are exact in a
  // double in any order, so four accumulators give the same result as one.
  double acc[4] = {0, 0, 0, 0};
  const std::size_t n = s.size();
  std::size_t i = 0;
  auto ascii_width = [&](unsigned char b) {
    float v = ascii[b];
    if (std::isnan(v)) v = cached_char_width(cache, font, b);
    return v;
  };
  while (i < n) {
    while (i + 4 <= n) {
      std::uint32_t word;
      std::memcpy(&word, s.data() + i, 4);
      // Tests the high bit of all four bytes at once, whatever the byte order. A word with any
      // non-ASCII byte falls to the single step below, which takes one character before fast steps
      // are tried again.
      if (word & 0x80808080u) break;
      const auto* p = reinterpret_cast<const unsigned char*>(s.data() + i);
      acc[0] += ascii_width(p[0]);
      acc[1] += ascii_width(p[1]);
      acc[2] += ascii_width(p[2]);
      acc[3] += ascii_width(p[3]);
      i += 4;
    }
    if (i >= n) break;
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      acc[0] += ascii_width(b);
      ++i;
    } else {
      // next moves i past the whole encoded character, so i is not stepped here.
      acc[0] += cached_char_width(cache, font, ::text::next(s, i));
    }
  }
  return static_cast<float>((acc[0] + acc[1]) + (acc[2] + acc[3]));
}

// Entry k is the x position after k characters, so the result starts with 0 and has one more entry
// than the text has characters. An empty string gives just the 0.
std::vector<float> char_offsets(std::string_view s, FontId font) {
  std::vector<float> out(s.size() + 1);  // at most one entry per byte, and the 0
  float* o = out.data();
  std::size_t count = 1;
  const std::size_t n = s.size();
  std::size_t i = 0;
  if (font == 0) {
    std::uint64_t x = 0;
    ::text::CellWidths widths;
    while (i < n) {
      x += widths.next(::text::next(s, i)).cells;
      o[count++] = static_cast<float>(x);
    }
  } else {
    AdvanceCache& cache = advance_cache();
    const auto& ascii = cache.ascii[dense_slot(font)];
    // Summed in double and narrowed per entry, so that rounding does not build up along the line.
    double x = 0;
    while (i < n) {
      const auto b = static_cast<unsigned char>(s[i]);
      float w;
      if (b < 0x80) {
        w = ascii[b];
        if (std::isnan(w)) w = cached_char_width(cache, font, b);
        ++i;
      } else {
        w = cached_char_width(cache, font, ::text::next(s, i));
      }
      x += w;
      o[count++] = static_cast<float>(x);
    }
  }
  out.resize(count);
  return out;
}

// Counts the calling thread's map alone, without the ASCII table, and may itself reset a stale
// cache to 0.
std::size_t advance_cache_size() { return advance_cache().map.size(); }

// The environment is read once; later changes to the variable have no effect.
bool debug_tess() {
  static const bool on = std::getenv("GFX_DEBUG_TESS") != nullptr;
  return on;
}

}  // namespace gfx::font
