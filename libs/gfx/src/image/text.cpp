#include "gfx/image/text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "gfx/font/font.hpp"
#include "gfx/font/mono.hpp"
#include "gfx/font/prop.hpp"
#include "gfx/num.hpp"
#include "image/band_rows.hpp"
#include "image/blend_run.hpp"
#include "image/ink.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

namespace gfx::image::draw {
namespace {

using detail::Band;
using detail::Ink;
using detail::ink_for;

bool admits(const std::vector<raster::Span>& spans, int64_t c) {
  for (const raster::Span& s : spans) {
    if (num::ceil_i64(s.x0 - 0.5f) <= c && c < num::ceil_i64(s.x1 - 0.5f)) return true;
  }
  return false;
}

// A glyph drawn dest_w × dest_h at (x, y), each destination pixel (j, i)
// taking the source byte at (scol(j), srow(i)); scale 0 means unscaled.
// Source rows whose bit in `inked` (see inked_rows) is clear are skipped.
// The ink must have been prepared for the source's coverage values.
void blit(BandTarget& target, float x, float y, const uint8_t* src, uint32_t src_w, uint32_t src_h,
          uint32_t dest_w, uint32_t dest_h, float scale, const Rect& clip, Ink& ink, Mask mask,
          uint64_t inked) {
  Band band(target);
  if (band.empty() || dest_w == 0 || dest_h == 0 || src_w == 0 || src_h == 0) return;
  const auto source = [&](uint32_t d, uint32_t limit) -> uint32_t {
    if (scale == 0) return d;
    return std::min(num::sat_cast<uint32_t>(static_cast<float>(d) / scale), limit - 1);
  };
  // Destination column (or −1) of every glyph column, and for masked or
  // shrunk glyphs its mask column and source column.
  thread_local std::vector<int64_t> cols;
  thread_local std::vector<int64_t> mask_cols;
  thread_local std::vector<uint32_t> src_cols;
  const bool plain = scale == 0 && !mask;
  // Plain glyphs only need the first and last column inside.
  if (!plain) {
    cols.resize(dest_w);
    mask_cols.resize(dest_w);
    src_cols.resize(dest_w);
  }
  const float right = clip.x + clip.w;
  const auto inside = [&](float px, int64_t c) {
    return clip.x <= px && px < right && c >= 0 && c < band.width;
  };
  int64_t first = -1, last = -1, first_col = 0, last_col = 0;
  if (plain) {
    // Columns step monotonically: when the first and the last are inside,
    // so is every one between.
    const float end = static_cast<float>(dest_w - 1) + x;
    const int64_t c0 = num::sat_cast<int64_t>(x), c1 = num::sat_cast<int64_t>(end);
    if (inside(x, c0) && inside(end, c1)) first = 0, last = dest_w - 1, first_col = c0, last_col = c1;
  }
  for (uint32_t j = first < 0 ? 0 : dest_w; j < dest_w; ++j) {
    const float px = static_cast<float>(j) + x;
    const int64_t c = num::sat_cast<int64_t>(px);
    const bool in = inside(px, c);
    if (!plain) {
      cols[j] = in ? c : -1;
      mask_cols[j] = num::floor_i64(px);
      src_cols[j] = source(j, src_w);
    }
    if (in) {
      if (first < 0) first = j, first_col = c;
      last = j, last_col = c;
    }
  }
  if (first < 0) return;
  const uint32_t j0 = static_cast<uint32_t>(first);
  const uint32_t j1 = static_cast<uint32_t>(last) + 1;
  // The columns inside form one range; they are consecutive pixels unless
  // the position is too large for a float to step by one.
  const bool contiguous = last_col - first_col == int64_t{j1 - 1} - int64_t{j0};
  if (plain && !contiguous) {
    cols.resize(dest_w);
    for (uint32_t j = 0; j < dest_w; ++j) {
      const float px = static_cast<float>(j) + x;
      const int64_t c = num::sat_cast<int64_t>(px);
      cols[j] = inside(px, c) ? c : -1;
    }
  }
  const float bottom = clip.y + clip.h;
  for (uint32_t i = 0; i < dest_h; ++i) {
    const uint32_t source_row = source(i, src_h);
    if (source_row < 64 && !(inked >> source_row & 1)) continue;
    const float py = static_cast<float>(i) + y;
    if (!(clip.y <= py && py < bottom)) continue;
    const int64_t r = num::sat_cast<int64_t>(py);
    if (r < band.y0 || r >= band.y1) continue;
    const std::vector<raster::Span>* spans = nullptr;
    if (mask) {
      spans = mask->row(num::floor_i64(py));
      if (!spans) continue;
    }
    const uint8_t* s = src + size_t{source_row} * src_w;
    uint32_t* row = band.row(r);
    if (plain && contiguous) {
      // A whole row at once, without a test per pixel (which mispredicts on
      // the edges of every stroke).
      detail::blend_coverage(row + first_col, s + j0, j1 - j0, ink.tint());
      continue;
    }
    for (uint32_t j = j0; j < j1; ++j) {
      const uint8_t k = s[plain ? j : src_cols[j]];
      if (k == 0 || cols[j] < 0) continue;
      if (spans && !admits(*spans, mask_cols[j])) continue;
      uint32_t& p = row[cols[j]];
      p = ink.blend(p, k);
    }
  }
}

// The rows of a coverage buffer that really exist.
uint32_t held_rows(std::span<const uint8_t> coverage, uint32_t width, uint32_t height) {
  if (width == 0) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(height, coverage.size() / width));
}

struct Pen {
  BandTarget& target;
  const Rect& clip;
  Ink& ink;
  Mask mask;

  // Whether a glyph drawn w × h at (x, y) has no pixel inside the clip: its
  // columns x + j and rows y + i, computed as blit computes them, all fall
  // before or past the clip's. Text lines next to a small clip (their
  // neighbours in the line, the lines above and below) are skipped this way
  // before their glyphs are looked up.
  bool misses(float x, float y, uint32_t w, uint32_t h) const {
    if (w == 0 || h == 0) return true;
    return static_cast<float>(w - 1) + x < clip.x || x >= clip.x + clip.w ||
           static_cast<float>(h - 1) + y < clip.y || y >= clip.y + clip.h;
  }

  void glyph(float x, float y, const font::Coverage& cov, uint32_t w, uint32_t h) {
    const uint64_t inked = ink.prepare(cov, w);
    const uint32_t rows = held_rows(*cov, w, h);
    blit(target, x, y, cov->data(), w, rows, w, rows, 0, clip, ink, mask, inked);
  }
  // Shrunk by nearest sampling to dw × dh.
  void shrunk(float x, float y, const font::Coverage& cov, uint32_t w, uint32_t h, uint32_t dw, uint32_t dh,
              float scale) {
    const uint64_t inked = ink.prepare(cov, w);
    blit(target, x, y, cov->data(), w, held_rows(*cov, w, h), dw, dh, scale, clip, ink, mask, inked);
  }
};

// The cell glyph from the font layer's cache, with the ASCII glyphs of the
// last few styles kept at hand: a line of text asks for each of them often.
const font::Coverage& cell_glyph(char32_t c, uint32_t s, uint8_t bold, uint8_t italic) {
  struct Style {
    uint32_t zoom = 0;
    uint8_t bold = 0;
    uint8_t italic = 0;
    std::array<font::Coverage, 128> glyphs;
  };
  thread_local std::array<Style, 4> styles;
  thread_local size_t next = 0;
  thread_local font::Coverage other;
  if (c >= 128) {
    other = font::mono_glyph_styled(c, s, bold, italic);
    return other;
  }
  Style* style = nullptr;
  for (auto& st : styles) {
    if (st.zoom == s && st.bold == bold && st.italic == italic) style = &st;
  }
  if (!style) {
    style = &styles[next];
    next = (next + 1) % styles.size();
    *style = Style{s, bold, italic, {}};
  }
  font::Coverage& g = style->glyphs[c];
  if (!g) g = font::mono_glyph_styled(c, s, bold, italic);
  return g;
}

uint32_t round_u32(float v) { return num::sat_cast<uint32_t>(std::round(v)); }

// Cell font: glyphs on the cell grid, w(c) cells wide.
float draw_cells(Pen& pen, float x0, float y0, std::string_view text, uint32_t s, const TextStyle& st) {
  const float size = st.size;
  const uint32_t cell_h = 4 * s;
  const uint32_t h = round_u32(static_cast<float>(cell_h) * size);
  const float small_top = y0 + static_cast<float>(cell_h - std::min(h, cell_h));
  float x = x0;
  float total = 0;
  ::text::CellWidths widths;
  ::text::for_each(text, [&](char32_t c) {
    // A character that joins its cluster (a mark, a zero-width character,
    // the rest of a ZWJ sequence or flag) only adds the cells it adds.
    const auto step = widths.next(c);
    const uint32_t gw = step.cells * 2 * s;
    const bool plain_size = size >= 0.999f;
    const uint32_t dw = plain_size ? gw : round_u32(static_cast<float>(gw) * size);
    const float left = plain_size ? x : x + static_cast<float>((gw - std::min(dw, gw)) / 2);
    if (!step.joins && c > U' ' &&
        !pen.misses(left, plain_size ? y0 : small_top, dw, plain_size ? cell_h : h)) {
      const font::Coverage& glyph = cell_glyph(c, s, st.bold, st.italic);
      if (glyph) {
        if (plain_size) {
          pen.glyph(x, y0, glyph, gw, cell_h);
        } else {
          pen.shrunk(left, small_top, glyph, gw, cell_h, dw, h, size);
        }
      }
    }
    const float advance = static_cast<float>(gw) * size;
    x += advance;
    total += advance;
  });
  return total;
}

// Registered faces: a quarter-pixel pen, glyphs in eighths of a row.
void draw_faces(Pen& pen, float x0, float y0, std::string_view text, uint32_t s, const TextStyle& st) {
  const float size = st.size;
  const uint16_t key = font::prop::size_key(size);
  const float cell_w = static_cast<float>(2 * s);
  float p = 0;
  ::text::for_each(text, [&](char32_t c) {
    const float advance = font::is_control(c) ? size : font::glyph_advance(st.font, c) * size;
    const float x = p * cell_w + x0;
    const float frac = (x - std::trunc(x)) * 4;
    const uint32_t phase = (frac > 0 ? num::sat_cast<uint32_t>(frac) : 0) & 3;
    const font::prop::PropGlyph g =
        font::prop::prop_glyph({static_cast<uint32_t>(c), st.font, s, st.bold, st.italic, phase, key});
    if (g.coverage && g.width != 0 && g.height != 0 && g.width <= UINT32_MAX && g.height <= UINT32_MAX) {
      const auto w = static_cast<uint32_t>(g.width);
      const auto h = static_cast<uint32_t>(g.height);
      const float left = std::floor(x);
      if (size >= 0.999f) {
        pen.glyph(left + static_cast<float>(g.x_offset), y0 + static_cast<float>(g.y_offset), g.coverage, w,
                  h);
      } else {
        const uint32_t dw = round_u32(static_cast<float>(w) * size);
        const uint32_t dh = round_u32(static_cast<float>(h) * size);
        if (dw != 0 && dh != 0) {
          pen.shrunk(left + static_cast<float>(g.x_offset) * size, y0 + static_cast<float>(g.y_offset) * size,
                     g.coverage, w, h, dw, dh, size);
        }
      }
    }
    p += advance;
  });
}

}  // namespace

void blit_glyph(BandTarget& t, float x, float y, std::span<const uint8_t> coverage, uint32_t width,
                uint32_t height, const Rect& clip, const Color& color, Mask mask) {
  if (!(color.a > 0)) return;
  const uint32_t rows = held_rows(coverage, width, height);
  Ink& ink = ink_for(color);
  ink.prepare(coverage.data(), size_t{width} * rows);
  blit(t, x, y, coverage.data(), width, rows, width, rows, 0, clip, ink, mask,
       detail::inked_rows(coverage.data(), width, size_t{width} * rows));
}

void blit_glyph_scaled(BandTarget& t, float x, float y, std::span<const uint8_t> coverage, uint32_t width,
                       uint32_t height, uint32_t dest_w, uint32_t dest_h, float scale, const Rect& clip,
                       const Color& color, Mask mask) {
  if (!(color.a > 0) || !(scale > 0)) return;
  const uint32_t rows = held_rows(coverage, width, height);
  Ink& ink = ink_for(color);
  ink.prepare(coverage.data(), size_t{width} * rows);
  blit(t, x, y, coverage.data(), width, rows, dest_w, dest_h, scale, clip, ink, mask,
       detail::inked_rows(coverage.data(), width, size_t{width} * rows));
}

void draw_text(BandTarget& t, float x0, float y0, std::string_view text, const Rect& clip, const Color& color,
               uint32_t zoom, const TextStyle& style, Mask mask) {
  if (text.empty() || zoom == 0) return;
  const uint32_t s = zoom;
  float width = 0;
  if (color.a > 0) {
    Pen pen{t, clip, ink_for(color), mask};
    if (style.font == 0) {
      width = draw_cells(pen, x0, y0, text, s, style);
    } else {
      draw_faces(pen, x0, y0, text, s, style);
    }
  }
  if (style.underline != 1 || !(color.a > 0)) return;
  if (style.font != 0) width = font::text_width(text, style.font) * style.size * static_cast<float>(2 * s);
  const float thick = static_cast<float>(s) * 0.25f;
  const float top = y0 + static_cast<float>(4 * s) - 2 * thick;
  const float left = num::max(x0, clip.x);
  const float upper = num::max(top, clip.y);
  const float right = num::min(x0 + width, clip.x + clip.w);
  const float lower = num::min(top + thick, clip.y + clip.h);
  fill_rect(t, {left, upper, num::max(right - left, 0.0f), num::max(lower - upper, 0.0f)}, color, mask);
}

}  // namespace gfx::image::draw
