#pragma once
// Fonts: the process-wide registry of proportional faces with their bold and
// italic variants, the embedded monospace face, the face that draws a given
// character, face metrics and rasterisation, and text measuring in cells.
//
// Font id 0 is the built-in monospace cell font (one cell per ordinary
// character, two per wide one). Ids 1 to 16 are faces registered at run time,
// in registration order. Any other id measures and draws with the embedded
// face's own proportional metrics.
//
// All measurements are at text size 1, in cells: a row is one unit high and a
// cell half a unit wide on screen, so a glyph whose advance equals the line
// height measures 2.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gfx::font {

using FontId = std::uint16_t;

// A rasterised glyph. Coverage is row-major, width x height, 0 (empty) to 255
// (full). xmin is the distance from the pen to the bitmap's left edge, ymin
// from the baseline to the bitmap's bottom edge (positive upwards).
struct GlyphRaster {
  std::vector<std::uint8_t> coverage;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::int32_t xmin = 0;
  std::int32_t ymin = 0;
  float advance = 0;  // pixels
};

class FaceData;  // a loaded face; defined by the implementation

enum class FaceKind : std::uint8_t {
  Parsed,    // registered or embedded: pixel size is the em size
  Fallback,  // fallback face: pixel size is the line height (ascent - descent)
};

// A reference to a loaded face. Faces are never unloaded, so a Face stays
// valid for the life of the process.
struct Face {
  const FaceData* data = nullptr;
  FaceKind kind = FaceKind::Parsed;
  friend bool operator==(const Face&, const Face&) = default;
};

struct LineMetrics {
  float ascent = 0;   // pixels above the baseline
  float descent = 0;  // pixels, negative below the baseline
};

inline constexpr std::size_t max_font_bytes = 64u << 20;
inline constexpr std::size_t max_registered_fonts = 16;
inline constexpr std::size_t advance_cache_capacity = 16384;

// ---- Registry and variants ----

// Registers a proportional face from a font file (copied). The first face of
// a collection is taken. Errors: "font file exceeds 67108864 bytes",
// "font parse: ...", "font has no horizontal metrics",
// "at most 16 proportional fonts can be registered".
std::expected<FontId, std::string> register_font(std::span<const std::uint8_t> bytes);
std::size_t registered_font_count();

// Record a variant face of `base`; ignored when either id is 0 or both are equal.
void set_bold_variant(FontId base, FontId variant);
void set_italic_variant(FontId base, FontId variant);
std::optional<FontId> bold_variant(FontId base);
std::optional<FontId> italic_variant(FontId base);

// ---- Faces ----

// The embedded monospace face, parsed on the first call by any thread.
Face embedded_mono();

// The face that draws `c` in `font`: the font's face (the embedded one for id
// 0 and unknown ids) when it has the glyph, else a fallback face that has it,
// else the font's face with its missing glyph.
Face face_for(char32_t c, FontId font);

bool has_glyph(Face face, char32_t c);
float face_advance(Face face, char32_t c, float pixel_size);
LineMetrics line_metrics(Face face, float pixel_size);
GlyphRaster rasterize_glyph(Face face, char32_t c, float pixel_size);

// ---- Measuring (text size 1, cells) ----

// w(c), the cell width of a character on its own: text::char_cells, 1 below
// U+00A0 (controls included), 0 for combining marks and zero-width
// characters, otherwise its Unicode display width, 1 or 2. Texts are
// measured by text::CellWidths, which also joins ZWJ sequences, flags and
// emoji presentation into their clusters.
std::uint32_t cell_width(char32_t c) noexcept;

// A code point below U+0020 or in U+007F..U+009F.
constexpr bool is_control(char32_t c) noexcept { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Font 0: w(c). Other fonts: 1 for a control character, else glyph_advance.
float char_width(char32_t c, FontId font);
// The sum of char_width over the characters of s (decoded from UTF-8); for
// font 0 the cells of s (str_cell_width).
float text_width(std::string_view s, FontId font);
// 0, then the running sums of char_width (for font 0 of the cells each
// character adds by text::CellWidths): entry i is the left edge of
// character i and the last entry is text_width.
std::vector<float> char_offsets(std::string_view s, FontId font);
// The cells of s by the width rule of text/width.hpp: its width in terminal columns.
std::uint64_t str_cell_width(std::string_view s);
// The advance of c in font at size 1, in cells, through the calling thread's cache.
float glyph_advance(FontId font, char32_t c);

// Entries in the calling thread's advance map (characters outside the
// directly indexed Latin range); at most advance_cache_capacity.
std::size_t advance_cache_size();

// True when GFX_DEBUG_TESS is present in the environment (read once).
bool debug_tess();

// Glyph rasterisations done by this process so far (every face, every kind).
std::uint64_t rasterizations();

}  // namespace gfx::font
