// Drawing primitives into character cells.

#include "gfx-terminal/cell_grid.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/font/font.hpp"
#include "gfx/num.hpp"
#include "text/props.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

namespace gfx::cells {
namespace {

constexpr Color mix(Color base, Color top, float alpha) {
  const float u = 1.0f - alpha;
  return {base.r * u + top.r * alpha, base.g * u + top.g * alpha, base.b * u + top.b * alpha, 1.0f};
}

bool in_grid(const GridRef& g, int64_t x, int64_t y) {
  return x >= 0 && y >= 0 && x < int64_t{g.columns} && y < int64_t{g.rows};
}

bool in_mask(const raster::SpanTable* mask, int64_t x, int64_t y) {
  return !mask || mask->contains(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
}

// The corner rule: the cell's top-left corner lies inside the clip rectangle.
bool visible_corner(const GridRef& g, const ClipView& clip, int64_t x, int64_t y) {
  if (!in_grid(g, x, y)) return false;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const Rect& k = clip.rect;
  if (!(k.x <= fx && fx < k.x + k.w && k.y <= fy && fy < k.y + k.h)) return false;
  return in_mask(clip.mask, x, y);
}

// The overlap rule: the cell's square overlaps the clip rectangle.
bool visible_overlap(const GridRef& g, const ClipView& clip, int64_t x, int64_t y) {
  if (!in_grid(g, x, y)) return false;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const Rect& k = clip.rect;
  if (!(fx < k.x + k.w && fx + 1 > k.x && fy < k.y + k.h && fy + 1 > k.y)) return false;
  return in_mask(clip.mask, x, y);
}

// The rectangle cut to the clip rectangle; width and height at least 0.
Rect clipped(const Rect& r, const Rect& k) {
  const float left = num::max(r.x, k.x);
  const float right = num::min(r.x + r.w, k.x + k.w);
  const float top = num::max(r.y, k.y);
  const float bottom = num::min(r.y + r.h, k.y + k.h);
  return {left, top, num::max(right - left, 0.0f), num::max(bottom - top, 0.0f)};
}

Color unpack(uint32_t px) {
  return {static_cast<float>(px & 0xff) / 255.0f, static_cast<float>((px >> 8) & 0xff) / 255.0f,
          static_cast<float>((px >> 16) & 0xff) / 255.0f, static_cast<float>(px >> 24) / 255.0f};
}

// What a cell shows for a character of a text: a control character as its
// visible picture (U+240A for a line feed, U+240D for a carriage return), a
// tab as a space, a C1 control as U+FFFD; a line or paragraph separator as
// U+2424 (the symbol for a new line), a soft hyphen as the hyphen it stands
// for, any other format control that takes a cell as U+FFFD. One-line text
// never moves to another row for a character inside it, and no character
// that would lay out or reorder the terminal's text reaches it.
char32_t shown_in_cell(char32_t ch) noexcept {
  if (ch == U'\t') return U' ';
  if (ch < 0x20) return 0x2400 + ch;  // the control pictures: U+240A for a line feed
  if (ch == 0x7F) return 0x2421;
  if (ch < 0x80) return ch;
  if (ch <= 0x9F) return 0xFFFD;
  if (ch == 0xAD) return U'-';
  if (ch == 0x2028 || ch == 0x2029) return 0x2424;
  if (text::is_format_control(ch)) return 0xFFFD;
  return ch;
}

}  // namespace

void fill_rect(std::span<Cell> cells, const Rect& r, const Color& color, uint32_t columns, uint32_t rows,
               const raster::SpanTable* mask) {
  const int64_t y0 = std::max<int64_t>(num::floor_i64(num::max(r.y, 0.0f)), 0);
  const int64_t y1 = std::min<int64_t>(num::ceil_i64(r.y + r.h), rows);
  if (y1 <= y0 || columns == 0) return;
  if (mask) {
    SpanContext ctx{cells, columns, color, mask};
    const float a = num::max(r.x, 0.0f);
    const float b = num::min(r.x + r.w, static_cast<float>(columns));
    for (int64_t y = y0; y < y1; ++y) raster::fill_spans_cells(*mask, static_cast<int32_t>(y), a, b, ctx);
    return;
  }
  const int64_t x0 = std::max<int64_t>(num::floor_i64(num::max(r.x, 0.0f)), 0);
  const int64_t x1 =
      std::min<int64_t>(num::ceil_i64(num::min(r.x + r.w, static_cast<float>(columns))), columns);
  if (x1 <= x0) return;
  const GridRef g{cells, columns, rows};
  if (color.a >= 1) {
    for (int64_t y = y0; y < y1; ++y) {
      for (int64_t x = x0; x < x1; ++x) {
        Cell& c = g.at(x, y);
        c.bg = color;
        c.clear_glyph();
      }
    }
    return;
  }
  const float a = num::max(color.a, 0.0f);
  for (int64_t y = y0; y < y1; ++y) {
    for (int64_t x = x0; x < x1; ++x) {
      Cell& c = g.at(x, y);
      c.fg = mix(c.fg, color, a);
      c.bg = mix(c.bg, color, a);
    }
  }
}

void stroke_rect(std::span<Cell> cells, const Rect& r, const Rect& clip, const Color& color, bool rounded,
                 uint32_t columns, uint32_t rows, const raster::SpanTable* mask) {
  const int64_t l = num::floor_i64(r.x), t = num::floor_i64(r.y);
  const int64_t rc = num::ceil_i64(r.x + r.w) - 1, b = num::ceil_i64(r.y + r.h) - 1;
  if (l >= rc || t >= b) return;
  const GridRef g{cells, columns, rows};
  const ClipView view{clip, mask};
  const auto place = [&](int64_t x, int64_t y, char32_t ch) {
    if (!visible_corner(g, view, x, y)) return;
    Cell& c = g.at(x, y);
    c.set_char(ch);
    c.fg = color;
  };
  // Only the part of each edge that lies on the grid is walked.
  const int64_t hx0 = std::max<int64_t>(l + 1, 0), hx1 = std::min<int64_t>(rc, columns);
  for (int64_t x = hx0; x < hx1; ++x) {
    place(x, t, U'─');
    place(x, b, U'─');
  }
  const int64_t vy0 = std::max<int64_t>(t + 1, 0), vy1 = std::min<int64_t>(b, rows);
  for (int64_t y = vy0; y < vy1; ++y) {
    place(l, y, U'│');
    place(rc, y, U'│');
  }
  place(l, t, rounded ? U'╭' : U'┌');
  place(rc, t, rounded ? U'╮' : U'┐');
  place(l, b, rounded ? U'╰' : U'└');
  place(rc, b, rounded ? U'╯' : U'┘');
}

void draw_fill(const GridRef& grid, const Rect& rect, const Color& color, const ClipView& clip) {
  if (rect.w < 0.35f && rect.h <= 1.5f) {
    const int64_t x = num::floor_i64(rect.x), y = num::floor_i64(rect.y);
    if (!visible_corner(grid, clip, x, y)) return;
    Cell& c = grid.at(x, y);
    if (c.ch == U' ') {
      c.set_char(U'▏');
      c.fg = color;
    } else if (c.ch != 0) {
      // A bar would hide the character: the caret becomes a block that
      // shows the character in the cell's old background colour.
      c.fg = c.bg;
      c.bg = color;
    }
    return;
  }
  fill_rect(grid.cells, clipped(rect, clip.rect), color, grid.columns, grid.rows, clip.mask);
}

void draw_text(const GridRef& grid, std::string_view text, Vec2 pos, const Color& color,
               const TextStyle& style, const ClipView& clip) {
  int64_t x = num::floor_i64(pos.x);
  const int64_t y = num::floor_i64(pos.y);
  // Rows outside the grid show nothing; skip the walk over the text. A
  // wholly transparent text shows nothing either: writing its characters
  // would wipe out what lies below them.
  if (y < 0 || y >= int64_t{grid.rows} || !(color.a > 0)) return;
  const bool opaque = color.a >= 1;
  text::CellWidths widths;
  Cell* base = nullptr;  // the cell the cluster before was written in
  int64_t base_x = 0;
  for (size_t i = 0; i < text.size();) {
    const char32_t ch = text::next(text, i);
    const text::CellWidths::Step step = widths.next(ch);
    if (step.dropped) continue;  // a format control: shows nothing, takes no cell
    if (step.joins) {
      // A mark, a zero-width character or the rest of a ZWJ sequence or flag
      // goes with the cluster before it; one that widens it (emoji
      // presentation, a flag's second half) takes the cell to its right.
      if (base) base->add_mark(ch);
      if (step.cells != 0 && base && visible_overlap(grid, clip, base_x + 1, y))
        grid.at(base_x + 1, y).set_char(0);
      x += step.cells;
      continue;
    }
    if (x >= int64_t{grid.columns}) break;  // nothing further right can land
    base = nullptr;
    if (visible_overlap(grid, clip, x, y)) {
      Cell& c = grid.at(x, y);
      c.set_char(shown_in_cell(ch));
      c.set_style(style);
      c.fg = opaque ? color : Color::blend_over(color, c.bg);
      base = &c;
      base_x = x;
    }
    if (step.cells == 2 && visible_overlap(grid, clip, x + 1, y)) grid.at(x + 1, y).set_char(0);
    x += step.cells;
  }
}

void draw_image(const GridRef& grid, const Rect& rect, const Bitmap& bitmap, float opacity,
                const ClipView& clip) {
  const Rect c = clipped(rect, clip.rect);
  if (!(c.w > 0) || !(c.h > 0)) return;
  const int64_t y0 = std::max<int64_t>(num::floor_i64(num::max(c.y, 0.0f)), 0);
  const int64_t y1 = std::min<int64_t>(num::ceil_i64(c.y + c.h), grid.rows);
  const int64_t x0 = std::max<int64_t>(num::floor_i64(num::max(c.x, 0.0f)), 0);
  const int64_t x1 = std::min<int64_t>(num::ceil_i64(c.x + c.w), grid.columns);
  for (int64_t y = y0; y < y1; ++y) {
    for (int64_t x = x0; x < x1; ++x) {
      if (!in_mask(clip.mask, x, y)) continue;
      Cell& cell = grid.at(x, y);
      const Color base = cell.bg;
      const float u = (static_cast<float>(x) + 0.5f - rect.x) / rect.w;
      const Color lower = unpack(bitmap.sample(u, (static_cast<float>(y) + 0.75f - rect.y) / rect.h));
      const Color upper = unpack(bitmap.sample(u, (static_cast<float>(y) + 0.25f - rect.y) / rect.h));
      cell.bg = mix(base, lower, num::clamp(lower.a * opacity, 0.0f, 1.0f));
      cell.fg = mix(base, upper, num::clamp(upper.a * opacity, 0.0f, 1.0f));
      cell.clear_glyph();
      cell.ch = U'▀';
    }
  }
}

void draw_shadow(const GridRef& grid, const Rect& rect, Vec2 offset, float blur, const Color& color,
                 const ClipView& clip) {
  const float g = num::min(blur * 0.25f, 1.0f);
  const Rect grown{rect.x + offset.x - g, rect.y + offset.y - g, rect.w + 2 * g, rect.h + 2 * g};
  fill_rect(grid.cells, clipped(grown, clip.rect), color, grid.columns, grid.rows, clip.mask);
}

std::string CellGrid::to_text(std::span<const Cell> cells, uint32_t columns) {
  std::string out;
  if (columns == 0) return out;
  for (size_t start = 0; start < cells.size(); start += columns) {
    const size_t end = std::min(cells.size(), start + size_t{columns});
    const size_t line_start = out.size();
    for (size_t i = start; i < end; ++i) {
      const char32_t c = cells[i].ch;
      if (c == 0) continue;
      text::append_utf8(out, c);
      for (const char32_t m : cells[i].marks)
        if (m != 0) text::append_utf8(out, m);
    }
    while (out.size() > line_start && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    out.push_back('\n');
  }
  return out;
}

}  // namespace gfx::cells
