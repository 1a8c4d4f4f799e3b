/*
 * Draws characters as coverage bitmaps for a fixed grid whose cells are 2s by 4s pixels at zoom
 * step s, and packs them into an atlas. A glyph is sized to its cells, rasterized and centred,
 * then kept in a cache shared by all threads; bold is applied to a private copy kept in a
 * per-thread cache. The atlas builder first lays out the slots and then copies each glyph into
 * four blocks, one per style. A background thread can load the embedded face and fill the shared
 * cache ahead of use.
 */
#include "gfx/font/mono.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "chan/spawn.hpp"
#include "font/num.hpp"
#include "font/shared_cache.hpp"
#include "gfx/font/fallback.hpp"

namespace gfx::font {

namespace {

// Zoom steps beyond this give no glyphs (a cell would be 2s x 4s pixels).
constexpr std::uint32_t max_zoom_step = 1024;

struct CellMetrics {
  float adv_m;        // advance of "M" per pixel of size
  float line_height;  // ascent - descent per pixel of size
};

const CellMetrics& cell_metrics() {
  static const CellMetrics m = [] {
    const Face f = embedded_mono();
    const LineMetrics lm = line_metrics(f, 100);
    return CellMetrics{face_advance(f, U'M', 100) / 100, (lm.ascent - lm.descent) / 100};
  }();
  return m;
}

struct CellKey {
  std::uint32_t c;
  std::uint32_t s;
  friend bool operator==(const CellKey&, const CellKey&) = default;
};
struct CellKeyHash {
  std::size_t operator()(const CellKey& k) const noexcept { return mix64((std::uint64_t{k.c} << 32) | k.s); }
};

// Every thread's glyphs come from here: each cell glyph is rasterised once.
SharedCache<CellKey, Coverage, CellKeyHash>& shared_cells() {
  static auto* cache = new SharedCache<CellKey, Coverage, CellKeyHash>(2 * glyph_cache_capacity);
  return *cache;
}

Coverage shared_cell_glyph(char32_t c, std::uint32_t s) {
  // The lambda runs on a miss. Even an unusable zoom step yields a non-null pointer, to an empty
  // vector.
  return shared_cells().get(CellKey{static_cast<std::uint32_t>(c), s}, [&] {
    return std::make_shared<const std::vector<std::uint8_t>>(cell_glyph(c, s));
  });
}

struct StyledKey {
  std::uint32_t c;
  std::uint32_t s;
  std::uint8_t bold;
  std::uint8_t italic;
  friend bool operator==(const StyledKey&, const StyledKey&) = default;
};
struct StyledKeyHash {
  // For zoom steps below 65536 the fields land on separate bits: italic at 0, bold at 8, zoom at
  // 16 and the character at 32.
  std::size_t operator()(const StyledKey& k) const noexcept {
    return mix64((std::uint64_t{k.c} << 32) ^ (std::uint64_t{k.s} << 16) ^ (std::uint64_t{k.bold} << 8) ^
                 k.italic);
  }
};

}  // namespace

// Centres a raster in a box of cells by its advance and line metrics, not by its ink, and clips
// whatever sticks out. The result has the full box size even when the raster is empty or
// inconsistent.
std::vector<std::uint8_t> place_in_cells(const GlyphRaster& r, LineMetrics m, std::uint32_t cells,
                                         std::uint32_t s) {
  const std::int64_t f = std::int64_t{cells} * 2 * s;
  const std::int64_t h = std::int64_t{4} * s;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(f * h), 0);
  // Rasters from outside may claim anything: sizes must match the bytes, and
  // offsets are kept far from the integer limits.
  if (r.width == 0 || r.height == 0 || r.height > r.coverage.size() / r.width) return out;
  constexpr std::int64_t far = std::int64_t{1} << 40;
  // Splits the spare width evenly: a box 8 wide and an advance of 6 start the glyph at 1.
  const auto x0 = std::clamp(round_sat<std::int64_t>((static_cast<double>(f) - r.advance) / 2), -far, far);
  // Baseline row counted from the top, with the line centred in the box. For a height of 16,
  // ascent 9 and descent -3 it is (16 + 9 - 3) / 2 = 11, leaving 2 rows free above and below.
  const auto b = round_sat<std::int32_t>((static_cast<double>(h) + m.ascent + m.descent) / 2);
  const auto w = static_cast<std::int64_t>(r.width);
  const std::int64_t rh = std::min(static_cast<std::int64_t>(r.height), h + far);
  const std::int64_t top = std::int64_t{b} - r.ymin - static_cast<std::int64_t>(r.height);
  const std::int64_t left = std::int64_t{r.xmin} + x0;
  for (std::int64_t i = std::max<std::int64_t>(0, -top); i < rh; ++i) {
    const std::int64_t y = top + i;
    if (y >= h) break;
    // Source columns that fall inside the box. With left = -1, a raster 6 wide and a box 4 wide,
    // columns 1 to 4 are copied to 0 to 3.
    const std::int64_t k0 = std::max<std::int64_t>(0, -left);
    const std::int64_t k1 = std::min<std::int64_t>(w, f - left);
    if (k0 >= k1) continue;
    std::memcpy(out.data() + y * f + left + k0, r.coverage.data() + i * w + k0,
                static_cast<std::size_t>(k1 - k0));
  }
  return out;
}

std::vector<std::uint8_t> cell_glyph(char32_t c, std::uint32_t s) {
  if (s == 0 || s > max_zoom_step) return {};
  const std::uint32_t cells = glyph_cells(c);
  const float f = static_cast<float>(cells * 2 * s);
  // Spaces and controls give a zeroed bitmap of full size rather than an empty one, without
  // looking up a face.
  if (c <= 0x20) return std::vector<std::uint8_t>(std::size_t{cells} * 2 * s * 4 * s, 0);

  const Face face = face_for(c, 0);
  float px;
  if (face.kind == FaceKind::Parsed) {
    const CellMetrics& cm = cell_metrics();
    // The largest size at which both the advance of "M" fits the cell width and the line fits its
    // height. With s = 4, an advance of 0.5 and a line height of 1.25 this is min(16, 12.8) =
    // 12.8.
    px = num::min(2.0f * static_cast<float>(s) / cm.adv_m, 4.0f * static_cast<float>(s) / cm.line_height);
  } else {
    // A fallback face is sized by line height, so it starts at the full cell height and shrinks
    // only if its advance would overflow the cells.
    px = 4.0f * static_cast<float>(s);
    const float a1 = face_advance(face, c, 1);  // advance per pixel of line height
    if (a1 > 0) px = num::min(px, f / a1);
  }
  const GlyphRaster r = rasterize_glyph(face, c, px);
  return place_in_cells(r, line_metrics(face, px), cells, s);
}

// Each pass widens strokes one pixel to the right by taking the larger of a pixel and its left
// neighbour. The row width stays the same, so ink pushed past the last column is lost.
void embolden(std::span<std::uint8_t> coverage, std::size_t row_width, std::uint32_t passes) {
  if (passes == 0 || row_width < 2 || coverage.size() < row_width) return;
  const std::size_t rows = coverage.size() / row_width;
  for (std::uint32_t pass = 0; pass < passes; ++pass) {
    for (std::size_t y = 0; y < rows; ++y) {
      std::uint8_t* p = coverage.data() + y * row_width;
      // Runs right to left so that p[x - 1] is still the value from before this pass: 0 9 0 0
      // becomes 0 9 9 0. Left to right, the 9 would smear to the end of the row.
      for (std::size_t x = row_width - 1; x >= 1; --x) p[x] = std::max(p[x], p[x - 1]);
    }
  }
}

Coverage mono_glyph_styled(char32_t c, std::uint32_t s, std::uint8_t bold, std::uint8_t italic) {
  thread_local std::unordered_map<StyledKey, Coverage, StyledKeyHash> cache;
  // Emptied whole when full, before the lookup. Glyphs already handed out survive, since callers
  // hold their own shared pointers.
  if (cache.size() > glyph_cache_capacity - 1) cache.clear();
  const StyledKey key{static_cast<std::uint32_t>(c), s, bold, italic};
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  Coverage glyph = shared_cell_glyph(c, s);
  if (bold != 0 && bold_passes(s) > 0) {
    // The bytes in the shared cache are read by other threads, so bold works on a copy.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(*glyph);
    // The row width follows from the height of 4s: at s = 4, 128 bytes / 16 rows = 8.
    embolden(*bytes, bytes->size() / (std::size_t{4} * s), bold_passes(s));
    glyph = std::move(bytes);
  }
  cache.emplace(key, glyph);
  return glyph;
}

CellLayout layout_cells(std::span<const char32_t> code_points) {
  CellLayout layout;
  // Slot 0 is reserved for the solid cell that build_mono_atlas fills with 255.
  std::uint32_t next = 1;
  for (char32_t p : code_points) {
    const std::uint32_t n = glyph_cells(p);
    // Keeps a wide glyph from being split across two rows. With 32 columns, a two-cell glyph due
    // at slot 31 moves to (31 + 31) / 32 * 32 = 32.
    if (n > 1 && (next % atlas_columns) + n > atlas_columns)
      next = (next + atlas_columns - 1) / atlas_columns * atlas_columns;
    layout.cells[static_cast<std::uint32_t>(p)] = next;
    next += n;
  }
  // One past the last slot taken, counting slot 0 and any slots skipped above.
  layout.used = next;
  return layout;
}

MonoAtlas build_mono_atlas(std::span<const char32_t> code_points, std::uint32_t s) {
  return build_mono_atlas(code_points, s, [](char32_t c, std::uint32_t z, std::uint8_t b, std::uint8_t i) {
    return mono_glyph_styled(c, z, b, i);
  });
}

MonoAtlas build_mono_atlas(std::span<const char32_t> code_points, std::uint32_t s,
                           const CellGlyphSource& source) {
  MonoAtlas atlas;
  if (s == 0 || s > max_zoom_step) return atlas;
  const CellLayout layout = layout_cells(code_points);
  atlas.rows = std::max<std::uint32_t>(1, (layout.used + atlas_columns - 1) / atlas_columns);
  atlas.width = 64 * s;
  // Four style blocks, each holding rows of cells 4s high.
  atlas.height = 16 * s * atlas.rows;
  atlas.coverage.assign(std::size_t{atlas.width} * atlas.height, 0);
  const std::size_t cw = 2 * s;  // cell width
  const std::size_t ch = 4 * s;  // cell height
  for (std::size_t y = 0; y < ch; ++y) std::memset(atlas.coverage.data() + y * atlas.width, 255, cw);

  // The block order is regular, bold, italic, bold italic; code that samples the atlas has to
  // agree with it.
  for (std::uint32_t k = 0; k < 4; ++k) {
    const std::uint8_t bold = k % 2;
    const std::uint8_t italic = k >= 2;
    for (char32_t p : code_points) {
      // Dereferenced unchecked because the layout was built from this same list.
      const std::uint32_t i = *layout.cell_of(p);
      const Coverage glyph = source(p, s, bold, italic);
      if (!glyph) continue;
      const std::size_t gw = std::size_t{glyph_cells(p)} * cw;
      const std::size_t x = (i % atlas_columns) * cw;
      // Style block first, then the row within it. With 2 rows and s = 4, slot 33 in the bold
      // block sits at y = 1 * 2 * 16 + 1 * 16 = 48.
      const std::size_t y = std::size_t{k} * atlas.rows * ch + (i / atlas_columns) * ch;
      const std::size_t copy_w = std::min(gw, std::size_t{atlas.width} - x);
      for (std::size_t row = 0; row < ch; ++row) {
        // A source may return fewer bytes than the cells need; only complete rows are copied.
        if ((row + 1) * gw > glyph->size()) break;
        std::memcpy(atlas.coverage.data() + (y + row) * atlas.width + x, glyph->data() + row * gw, copy_w);
      }
    }
  }
  return atlas;
}

std::vector<char32_t> codepoint_range(char32_t first, char32_t last) {
  std::vector<char32_t> out;
  if (last < first) return out;
  out.reserve(last - first + 1);
  // The end is tested after the push, so a range ending at the largest char32_t value does not
  // wrap and loop forever.
  for (char32_t c = first;; ++c) {
    out.push_back(c);
    if (c == last) break;
  }
  return out;
}

std::vector<char32_t> ascii_set() { return codepoint_range(0x20, 0x7E); }

namespace {
std::atomic<std::uint32_t> g_prewarm_done{0};

// Zoom step 0 loads the embedded face alone. Otherwise the glyphs go to the shared cache, because
// a per-thread cache would vanish with this thread.
void start_prewarm(std::uint32_t zoom_step) {
  chan::spawn_or_die("gfx-prewarm", [zoom_step] {
    const auto start = std::chrono::steady_clock::now();
    (void)embedded_mono();
    if (zoom_step != 0) {
      for (char32_t c : ascii_set()) (void)shared_cell_glyph(c, zoom_step);
    }
    if (std::getenv("GFX_DEBUG_STARTUP") != nullptr) {
      const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
      const float ms = static_cast<float>(d.count() * 1000.0);
      std::fprintf(stderr, "gfx-startup: font prewarm done at +%.1fms\n", static_cast<double>(ms));
    }
    // Pairs with the acquire in prewarm_completed: whoever sees the raised count also sees the
    // finished work.
    g_prewarm_done.fetch_add(1, std::memory_order_release);
  }).detach();
}
}  // namespace

std::uint32_t prewarm_completed() { return g_prewarm_done.load(std::memory_order_acquire); }
void spawn_prewarm() { start_prewarm(0); }
void spawn_prewarm(std::uint32_t zoom_step) { start_prewarm(zoom_step); }

}  // namespace gfx::font
