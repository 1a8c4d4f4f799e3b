#pragma once
// The math face: DejaVu Math TeX Gyre, embedded in the program and read in
// place by FreeType, parsed once per process (the first query creates it;
// concurrent first callers wait; a failure is remembered). Queries give
// glyph ids, advances, Mathematical Italic letters, flattened outlines and
// the first vertical variant of a stretchy character that is tall enough.
//
// All lengths are in em (font units / units per em), y down, baseline at 0.
// Nothing fails loudly: absence is an empty result, a missing advance 0.6.
// Outlines are computed once per glyph and thread: a per-thread cache of at
// most 2048 entries (absent outlines included), emptied whole when full.
// Outlines are shared by non-atomic counts and stay on their thread.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "gfx/geom.hpp"
#include "ui/rc.hpp"

namespace ui_components::math::font {

struct Face;  // the FreeType face and the MATH table

struct MathFont {
  const Face* face = nullptr;
  float units_per_em = 0;
  std::uint32_t glyph_count = 0;
};

using Contour = std::vector<gfx::Vec2>;

struct GlyphOutline {
  std::vector<Contour> contours;  // em, y down, implicitly closed
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  float advance = 0;
};
using OutlineRef = ui::Rc<GlyphOutline>;  // empty: none

struct StretchVariant {
  float advance = 0;
  float height = 0;
  float ascent = 0;
  float italic_correction = 0;
  std::uint16_t glyph = 0;
};

// Collects an outline walk (font units, y up) into contours in em, y down.
// A contour of fewer than 3 points is dropped; a last point equal to the
// first is dropped on close (contours are implicitly closed).
struct GlyphContours {
  std::vector<Contour> contours;
  Contour current;
  gfx::Vec2 last;
  float scale = 1;

  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float x1, float y1, float x, float y);
  void curve_to(float x1, float y1, float x2, float y2, float x, float y);
  void close();

  void finish();
  void push(gfx::Vec2 p);
  void flatten_quad(gfx::Vec2 p0, gfx::Vec2 p1, gfx::Vec2 p2, int depth);
  void flatten_cubic(gfx::Vec2 p0, gfx::Vec2 p1, gfx::Vec2 p2, gfx::Vec2 p3, int depth);
};

// The shared face, or none (no face, or disabled on this thread).
const MathFont* math_face();
// For tests: the face reads as absent on the calling thread from now on (use
// a fresh thread, whose caches are empty).
void disable_on_this_thread();

std::optional<std::uint16_t> glyph_id(const MathFont& font, std::uint32_t c);
float glyph_advance(const MathFont& font, std::uint16_t glyph);
// The Mathematical Italic code point of c (h -> U+210E, a-z, A-Z, α-ω).
std::optional<std::uint32_t> italic_code_point(std::uint32_t c);
float advance(std::uint32_t c, bool italic);
bool has_glyph(std::uint32_t c);
std::optional<GlyphOutline> glyph_contours(const MathFont& font, std::uint16_t glyph);
OutlineRef cached_outline(std::uint16_t glyph);
OutlineRef glyph_outline(std::uint16_t glyph);
// The outline and whether an italic request is served by the upright glyph.
std::optional<std::pair<OutlineRef, bool>> glyph_for_char(std::uint32_t c, bool italic);
std::optional<StretchVariant> vertical_variant(std::uint32_t c, float min_height);
// Entries in the thread's outline cache.
std::size_t outline_cache_size();

// The MATH table in place, every read bounds-checked: a record outside the
// table ends the walk.
class MathTable {
 public:
  MathTable() = default;
  MathTable(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return size_ == 0; }
  // The variant glyphs of the vertical construction of `glyph`, in order.
  std::vector<std::uint16_t> vertical_variants(std::uint16_t glyph) const;
  // The italics correction of `glyph` in font units, none when not covered.
  std::optional<std::int16_t> italics_correction(std::uint16_t glyph) const;

 private:
  std::optional<std::uint16_t> u16(std::size_t at) const;
  std::optional<std::size_t> coverage_index(std::size_t coverage, std::uint16_t glyph) const;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace ui_components::math::font
