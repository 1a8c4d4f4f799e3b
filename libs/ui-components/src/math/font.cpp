/*
 * Opens the embedded math face once per process and answers questions about its glyphs: ids,
 * advances, flattened outlines and taller variants from the MATH table. Results are in em units
 * with y downward, while FreeType and the table work in font units with y upward; GlyphContours
 * converts outlines on the way in. math_face is the gate: when it returns null, callers get a
 * fallback width or an empty answer. The face is shared and guarded by a mutex, whereas outlines
 * are cached per thread and need no lock.
 */
#include "ui_components/math/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <span>
#include <unordered_map>

namespace ui_components::math::font {

// Defined in embedded_face.cpp, next to the embedded data.
std::span<const std::uint8_t> embedded_face_bytes() noexcept;

// FreeType faces serve one thread at a time: every FreeType call on the face
// is made under `mutex`.
struct Face {
  FT_Library library = nullptr;
  FT_Face ft = nullptr;
  // Set during the one-time load and only read afterwards, without FreeType, so lookups in it do
  // not take the mutex.
  MathTable math;
  mutable std::mutex mutex;
};

namespace {

// Big-endian read. Testing `at` against the size first keeps the subtraction from wrapping below
// zero.
std::optional<std::uint32_t> be32(std::span<const std::uint8_t> b, std::size_t at) {
  if (at > b.size() || b.size() - at < 4) return std::nullopt;
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         std::uint32_t{b[at + 3]};
}

// The MATH table located in the font's table directory, in place.
MathTable find_math_table(std::span<const std::uint8_t> bytes) {
  // The table count is the 16-bit field at offset 4, so it lands in the upper half of this word:
  // 0x000F0080 means 15 tables.
  const auto count = be32(bytes, 4);
  if (!count) return {};
  const std::uint32_t tables = *count >> 16;
  for (std::uint32_t i = 0; i < tables; ++i) {
    // A 12-byte header is followed by 16-byte records of tag, checksum, offset and length; record
    // 2 starts at byte 44.
    const std::size_t rec = 12 + std::size_t{i} * 16;
    const auto tag = be32(bytes, rec), offset = be32(bytes, rec + 8), length = be32(bytes, rec + 12);
    if (!tag || !offset || !length) return {};
    if (*tag != 0x4D415448u) continue;  // 'MATH'
    // A table reaching past the end of the file is refused whole, so later reads can rely on its
    // length.
    if (*offset > bytes.size() || bytes.size() - *offset < *length) return {};
    return MathTable(bytes.data() + *offset, *length);
  }
  return {};
}

// `font` holds a pointer to `face`, so this object has to stay where it was created.
struct Global {
  std::once_flag once;
  std::optional<MathFont> font;
  Face face;
};

Global& global() {
  static Global* g = new Global;  // never destroyed: outlives thread caches
  return *g;
}

// Checked on each math_face call. It hides the face from this thread alone; outlines already in
// the thread's cache are still returned.
thread_local bool t_disabled = false;

// Empty results are stored too, so a glyph that failed is not tried again until the cache is
// cleared.
struct OutlineCache {
  std::unordered_map<std::uint16_t, OutlineRef> map;
};
OutlineCache& outline_cache() {
  thread_local OutlineCache cache;
  return cache;
}

// When this many entries are present the whole map is cleared, rather than tracking which ones are
// old.
constexpr std::size_t outline_cache_capacity = 2048;

}  // namespace

// Loads the face on the first call from whichever thread comes first. A failed load also uses up
// the once flag, so it is not repeated and later calls return null.
const MathFont* math_face() {
  Global& g = global();
  std::call_once(g.once, [&g] {
    const auto bytes = embedded_face_bytes();
    if (FT_Init_FreeType(&g.face.library) != 0) return;
    FT_Open_Args args{};
    args.flags = FT_OPEN_MEMORY;
    // FreeType reads from this memory without copying it, so the bytes must outlive the face;
    // embedded program data does.
    args.memory_base = bytes.data();
    args.memory_size = static_cast<FT_Long>(bytes.size());
    if (FT_Open_Face(g.face.library, &args, 0, &g.face.ft) != 0) return;
    // Font units are divided by this value throughout, so a face without it cannot be used.
    if (g.face.ft->units_per_EM == 0) return;
    FT_Select_Charmap(g.face.ft, FT_ENCODING_UNICODE);
    g.face.math = find_math_table(bytes);
    // Assigned last, so a filled `font` means that all the earlier steps were reached.
    g.font = MathFont{&g.face, static_cast<float>(g.face.ft->units_per_EM),
                      static_cast<std::uint32_t>(g.face.ft->num_glyphs)};
  });
  if (t_disabled || !g.font) return nullptr;
  return &*g.font;
}

void disable_on_this_thread() { t_disabled = true; }

// Surrogates and values above 0x10FFFF are not characters. FreeType answers 0 for a character the
// face lacks, which becomes an empty result here.
std::optional<std::uint16_t> glyph_id(const MathFont& font, std::uint32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
  std::lock_guard lock(font.face->mutex);
  const FT_UInt id = FT_Get_Char_Index(font.face->ft, c);
  if (id == 0 || id > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(id);
}

// The width in ems: 550 font units at 1000 per em give 0.55. An unknown glyph or a failed query
// gives 0.6. It takes the face mutex, so the caller must not hold it.
float glyph_advance(const MathFont& font, std::uint16_t glyph) {
  if (glyph >= font.glyph_count) return 0.6f;
  FT_Fixed adv = 0;
  std::lock_guard lock(font.face->mutex);
  if (FT_Get_Advance(font.face->ft, glyph, FT_LOAD_NO_SCALE, &adv) != 0) return 0.6f;
  return static_cast<float>(static_cast<std::uint16_t>(adv)) / font.units_per_em;
}

std::optional<std::uint32_t> italic_code_point(std::uint32_t c) {
  // Unicode leaves a gap at 0x1D455, where italic h would fall, and has the letter at 0x210E. This
  // test must precede the range below.
  if (c == 'h') return 0x210E;
  if (c >= 'a' && c <= 'z') return 0x1D44E + (c - 'a');
  if (c >= 'A' && c <= 'Z') return 0x1D434 + (c - 'A');
  // Covers alpha to omega, including final sigma; alpha maps to 0x1D6FC and beta to 0x1D6FD.
  if (c >= 0x03B1 && c <= 0x03C9) return 0x1D6FC + (c - 0x03B1);
  return std::nullopt;
}

// Tries the italic glyph and then the upright one, the same order as glyph_for_char, so the
// measured width belongs to the glyph that gets drawn.
float advance(std::uint32_t c, bool italic) {
  const MathFont* font = math_face();
  if (font == nullptr) return 0.6f;
  if (italic) {
    if (const auto it = italic_code_point(c))
      if (const auto id = glyph_id(*font, *it)) return glyph_advance(*font, *id);
  }
  if (const auto id = glyph_id(*font, c)) return glyph_advance(*font, *id);
  return 0.6f;
}

bool has_glyph(std::uint32_t c) {
  // A space needs no ink, so it counts as present even without a face.
  if (c == 0x20) return true;
  const MathFont* font = math_face();
  return font != nullptr && glyph_id(*font, c).has_value();
}

// Outline collection ---------------------------------------------------------

void GlyphContours::push(gfx::Vec2 p) { current.push_back({p.x / scale, -p.y / scale}); }

// Keeps the current contour if it has at least three points and otherwise drops it, leaving
// `current` empty either way.
void GlyphContours::finish() {
  if (current.size() >= 3) {
    contours.push_back(std::move(current));
    current = {};
  } else {
    current.clear();
  }
}

// `last` stays in raw font units while the pushed point is scaled and flipped; the curve tests
// below measure in font units from `last`.
void GlyphContours::move_to(float x, float y) {
  finish();
  push({x, y});
  last = {x, y};
}

void GlyphContours::line_to(float x, float y) {
  push({x, y});
  last = {x, y};
}

void GlyphContours::quad_to(float x1, float y1, float x, float y) {
  flatten_quad(last, {x1, y1}, {x, y}, 0);
  last = {x, y};
}

void GlyphContours::curve_to(float x1, float y1, float x2, float y2, float x, float y) {
  flatten_cubic(last, {x1, y1}, {x2, y2}, {x, y}, 0);
  last = {x, y};
}

// Both ends went through the same division, so exact comparison is enough: a triangle that returns
// to its start has four points and is stored with three.
void GlyphContours::close() {
  // A walk that closes by returning to the start repeats the first point.
  if (current.size() >= 2) {
    const gfx::Vec2 a = current.front(), b = current.back();
    if (a.x == b.x && a.y == b.y) current.pop_back();
  }
  finish();
}

// Splits the curve until its midpoint lies within 1.5 font units of the chord's midpoint, then
// emits the end point; the start is already in the contour. For (0,0), (50,100), (100,0) the
// distance is 50 and each split quarters it: 12.5, 3.1, 0.8, giving eight segments. The depth
// limit bounds this to 1024.
void GlyphContours::flatten_quad(gfx::Vec2 p0, gfx::Vec2 p1, gfx::Vec2 p2, int depth) {
  if (depth <= 9) {
    const gfx::Vec2 m{(p0.x + 2 * p1.x + p2.x) / 4, (p0.y + 2 * p1.y + p2.y) / 4};
    const gfx::Vec2 d{m.x - (p0.x + p2.x) / 2, m.y - (p0.y + p2.y) / 2};
    if (d.x * d.x + d.y * d.y > 2.25f) {
      flatten_quad(p0, {(p0.x + p1.x) / 2, (p0.y + p1.y) / 2}, m, depth + 1);
      flatten_quad(m, {(p1.x + p2.x) / 2, (p1.y + p2.y) / 2}, p2, depth + 1);
      return;
    }
  }
  push(p2);
}

void GlyphContours::flatten_cubic(gfx::Vec2 p0, gfx::Vec2 p1, gfx::Vec2 p2, gfx::Vec2 p3, int depth) {
  if (depth <= 9) {
    // Three times the distance, per axis, of the control points from the chord's third points. A
    // value of 6 therefore allows 2 font units before the curve is halved.
    const float f = std::max({std::abs(3 * p1.x - 2 * p0.x - p3.x), std::abs(3 * p1.y - 2 * p0.y - p3.y),
                              std::abs(3 * p2.x - p0.x - 2 * p3.x), std::abs(3 * p2.y - p0.y - 2 * p3.y)});
    if (f > 6) {
      const auto mid = [](gfx::Vec2 a, gfx::Vec2 b) { return gfx::Vec2{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
      const gfx::Vec2 p01 = mid(p0, p1), p12 = mid(p1, p2), p23 = mid(p2, p3);
      const gfx::Vec2 p012 = mid(p01, p12), p123 = mid(p12, p23), m = mid(p012, p123);
      flatten_cubic(p0, p01, p012, m, depth + 1);
      flatten_cubic(m, p123, p23, p3, depth + 1);
      return;
    }
  }
  push(p3);
}

namespace {

int ft_move(const FT_Vector* to, void* user) {
  // FreeType announces a new contour but not the end of the old one, so the previous contour is
  // closed here. On the first move there is nothing to close.
  static_cast<GlyphContours*>(user)->close();
  static_cast<GlyphContours*>(user)->move_to(static_cast<float>(to->x), static_cast<float>(to->y));
  return 0;
}
int ft_line(const FT_Vector* to, void* user) {
  static_cast<GlyphContours*>(user)->line_to(static_cast<float>(to->x), static_cast<float>(to->y));
  return 0;
}
int ft_conic(const FT_Vector* c, const FT_Vector* to, void* user) {
  static_cast<GlyphContours*>(user)->quad_to(static_cast<float>(c->x), static_cast<float>(c->y),
                                             static_cast<float>(to->x), static_cast<float>(to->y));
  return 0;
}
int ft_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  static_cast<GlyphContours*>(user)->curve_to(static_cast<float>(c1->x), static_cast<float>(c1->y),
                                              static_cast<float>(c2->x), static_cast<float>(c2->y),
                                              static_cast<float>(to->x), static_cast<float>(to->y));
  return 0;
}

}  // namespace

// A glyph that fails to load or has no outline still yields a result, with no contours; only an id
// out of range yields none.
std::optional<GlyphOutline> glyph_contours(const MathFont& font, std::uint16_t glyph) {
  if (glyph >= font.glyph_count) return std::nullopt;
  GlyphContours collect;
  collect.scale = font.units_per_em;
  {
    // The glyph slot is overwritten by the next load, so decomposing stays under the lock. The
    // lock must end before glyph_advance below, which takes the same non-recursive mutex.
    std::lock_guard lock(font.face->mutex);
    FT_Face ft = font.face->ft;
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      const FT_Outline_Funcs funcs{ft_move, ft_line, ft_conic, ft_cubic, 0, 0};
      FT_Outline_Decompose(&ft->glyph->outline, &funcs, &collect);
    }
  }
  // No move follows the last contour, so it is closed here.
  collect.close();
  GlyphOutline out;
  out.contours = std::move(collect.contours);
  out.advance = glyph_advance(font, glyph);
  bool first = true;
  for (const Contour& c : out.contours) {
    for (const gfx::Vec2 p : c) {
      // The first point seeds the bounds; starting from zero would stretch the box to the origin
      // for glyphs that do not reach it.
      if (first) {
        out.min_x = out.max_x = p.x;
        out.min_y = out.max_y = p.y;
        first = false;
        continue;
      }
      if (p.x < out.min_x) out.min_x = p.x;
      if (p.y < out.min_y) out.min_y = p.y;
      if (p.x > out.max_x) out.max_x = p.x;
      if (p.y > out.max_y) out.max_y = p.y;
    }
  }
  return out;
}

OutlineRef cached_outline(std::uint16_t glyph) {
  OutlineCache& cache = outline_cache();
  if (const auto it = cache.map.find(glyph); it != cache.map.end()) return it->second;
  OutlineRef answer;
  if (const MathFont* font = math_face()) {
    if (auto outline = glyph_contours(*font, glyph)) answer = OutlineRef::make(std::move(*outline));
  }
  // Clearing before the insert keeps the map at or below its capacity.
  if (cache.map.size() >= outline_cache_capacity) cache.map.clear();
  cache.map.emplace(glyph, answer);
  return answer;
}

OutlineRef glyph_outline(std::uint16_t glyph) { return cached_outline(glyph); }

std::size_t outline_cache_size() { return outline_cache().map.size(); }

// The flag tells the caller that italic was asked for but an upright glyph was found, as for the
// digit 1; draw.cpp then slants it. A returned outline is never empty.
std::optional<std::pair<OutlineRef, bool>> glyph_for_char(std::uint32_t c, bool italic) {
  const MathFont* font = math_face();
  if (font == nullptr) return std::nullopt;
  std::optional<std::uint16_t> id;
  bool synthetic = false;
  if (italic) {
    if (const auto it = italic_code_point(c)) id = glyph_id(*font, *it);
  }
  if (!id) {
    id = glyph_id(*font, c);
    synthetic = italic;
  }
  if (!id) return std::nullopt;
  OutlineRef outline = glyph_outline(*id);
  if (!outline) return std::nullopt;
  return std::pair{std::move(outline), synthetic};
}

// Returns the first listed variant that is tall enough, in ems. With heights 1.0, 1.5 and 2.0, a
// request for 1.2 gives 1.5. OpenType lists variants by increasing size, so the first fit is the
// smallest. If none fits the result is empty and the caller picks another form.
std::optional<StretchVariant> vertical_variant(std::uint32_t c, float min_height) {
  const MathFont* font = math_face();
  if (font == nullptr) return std::nullopt;
  const auto base = glyph_id(*font, c);
  if (!base) return std::nullopt;
  const MathTable& table = font->face->math;
  for (const std::uint16_t id : table.vertical_variants(*base)) {
    const OutlineRef outline = glyph_outline(id);
    if (!outline) return std::nullopt;
    const float height = outline->max_y - outline->min_y;
    if (height + 0.001f < min_height) continue;
    const auto italic = table.italics_correction(id);
    // With y downward, -min_y is the height above the glyph's baseline: bounds of -1.1 and 0.4
    // give a height of 1.5 and an ascent of 1.1.
    return StretchVariant{outline->advance, height, -outline->min_y,
                          italic ? static_cast<float>(*italic) / font->units_per_em : 0.0f, id};
  }
  return std::nullopt;
}

// MATH table -------------------------------------------------------------------

std::optional<std::uint16_t> MathTable::u16(std::size_t at) const {
  if (at > size_ || size_ - at < 2) return std::nullopt;
  return static_cast<std::uint16_t>((data_[at] << 8) | data_[at + 1]);
}

// The glyph's position in a coverage table, which indexes the parallel arrays. Format 1 lists
// glyphs one by one; format 2 lists ranges, so a range 40 to 45 starting at index 7 puts glyph 42
// at 9.
std::optional<std::size_t> MathTable::coverage_index(std::size_t coverage, std::uint16_t glyph) const {
  const auto format = u16(coverage), count = u16(coverage + 2);
  if (!format || !count) return std::nullopt;
  if (*format == 1) {
    for (std::size_t i = 0; i < *count; ++i) {
      const auto g = u16(coverage + 4 + 2 * i);
      if (!g) return std::nullopt;
      if (*g == glyph) return i;
    }
  } else if (*format == 2) {
    for (std::size_t i = 0; i < *count; ++i) {
      const std::size_t rec = coverage + 4 + 6 * i;
      const auto start = u16(rec), end = u16(rec + 2), first = u16(rec + 4);
      if (!start || !end || !first) return std::nullopt;
      if (glyph >= *start && glyph <= *end) return std::size_t{*first} + (glyph - *start);
    }
  }
  return std::nullopt;
}

// Follows offsets from the header to the variants table, then to the glyph's construction record.
// Each offset is relative to the table holding it, and zero means absent.
std::vector<std::uint16_t> MathTable::vertical_variants(std::uint16_t glyph) const {
  std::vector<std::uint16_t> out;
  const auto variants = u16(8);  // MathVariants offset in the header
  if (!variants || *variants == 0) return out;
  const std::size_t v = *variants;
  const auto coverage = u16(v + 2), vert_count = u16(v + 6);
  if (!coverage || *coverage == 0 || !vert_count) return out;
  const auto index = coverage_index(v + *coverage, glyph);
  if (!index || *index >= *vert_count) return out;
  const auto construction = u16(v + 10 + 2 * *index);
  if (!construction || *construction == 0) return out;
  const std::size_t c = v + *construction;
  const auto count = u16(c + 2);
  if (!count) return out;
  for (std::size_t i = 0; i < *count; ++i) {
    const auto id = u16(c + 4 + 4 * i);
    // The size field after the id is read just to prove that the record is complete; a cut-off
    // list keeps the entries before it.
    if (!id || !u16(c + 6 + 4 * i)) break;
    out.push_back(*id);
  }
  return out;
}

// A signed value in font units, found through the coverage table. Records are 4 bytes, the value
// and a device offset that is not used.
std::optional<std::int16_t> MathTable::italics_correction(std::uint16_t glyph) const {
  const auto info = u16(6);  // MathGlyphInfo offset in the header
  if (!info || *info == 0) return std::nullopt;
  const auto italics = u16(*info);
  if (!italics || *italics == 0) return std::nullopt;
  const std::size_t t = std::size_t{*info} + *italics;
  const auto coverage = u16(t), count = u16(t + 2);
  if (!coverage || !count) return std::nullopt;
  const auto index = coverage_index(t + *coverage, glyph);
  if (!index || *index >= *count) return std::nullopt;
  const auto value = u16(t + 4 + 4 * *index);
  if (!value) return std::nullopt;
  return static_cast<std::int16_t>(*value);
}

}  // namespace ui_components::math::font
