/*
 * Turns a selection of grid cells into plain text and highlight rectangles. select_text puts the
 * two ends in reading order, cuts them to the bounds and resolves the scene into positioned glyphs
 * and occluders. After covered glyphs are dropped, it rebuilds the text row by row from glyph
 * positions, so blank columns between glyphs come back as spaces.
 */
#include "ui/runtime/selection.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include "gfx/num.hpp"
#include "text/utf8.hpp"

namespace ui::runtime::selection {

namespace {

// The last column (row) a bound reaches: ceil(end) - 1, 0 when ceil(end) is
// 0 or less, at most `last`.
std::uint64_t bound_end(float start, float extent, std::uint64_t last) {
  // Start 2 and extent 3.5 end at 5.5, so the last column touched is 5.
  const auto e = gfx::num::sat_cast<std::uint64_t>(std::ceil(start + extent));
  return std::min(last, e == 0 ? 0 : e - 1);
}

std::uint64_t bound_start(float start) {
  return gfx::num::sat_cast<std::uint64_t>(gfx::num::max(start, 0.0f));
}

bool before(CellPos a, CellPos b) { return a.row < b.row || (a.row == b.row && a.column < b.column); }

}  // namespace

// The test point is the middle of the glyph's one-cell-high box, so a glyph covered only at its
// edge stays. An occluder counts only when its op_index is the greater.
void drop_occluded(std::vector<GlyphHit>& glyphs, const std::vector<Occluder>& occluders) {
  if (occluders.empty()) return;
  std::erase_if(glyphs, [&](const GlyphHit& g) {
    const gfx::Vec2 centre{(g.left + g.right) / 2, g.y + 0.5f};
    return std::ranges::any_of(
        occluders, [&](const Occluder& o) { return o.op_index > g.op_index && o.rect.contains(centre); });
  });
}

// `to` is inclusive, hence the + 1. A wide glyph over [4, 6) is taken when column 5 alone is
// selected.
bool row_filter(const GlyphHit& g, std::uint64_t row, std::uint64_t from, std::uint64_t to) {
  return g.row == row && g.right > static_cast<float>(from) && g.left < static_cast<float>(to) + 1.0f;
}

SelectedText select_text(const gfx::scene::Scene& scene, std::uint64_t columns, std::uint64_t rows,
                         const Selection& sel) {
  CellPos start = sel.anchor;
  CellPos end = sel.head;
  if (before(end, start)) std::swap(start, end);
  if (columns == 0 || rows == 0) return {};

  std::uint64_t first_col = 0;
  std::uint64_t last_col = columns - 1;
  std::uint64_t first_row = 0;
  std::uint64_t last_row = rows - 1;
  if (sel.bounds) {
    const gfx::Rect& b = *sel.bounds;
    first_col = bound_start(b.x);
    last_col = bound_end(b.x, b.w, columns - 1);
    first_row = bound_start(b.y);
    last_row = bound_end(b.y, b.h, rows - 1);
  }
  // Past this point first_col <= last_col holds, which std::clamp below requires.
  if (start.row >= rows || end.row < first_row || last_row < start.row || last_col < first_col) return {};

  std::vector<GlyphHit> glyphs;
  std::vector<Occluder> occluders;
  std::uint64_t counter = 0;
  gfx::scene::resolve::ClipMaskCache cache;
  gfx::scene::resolve::resolve_scene(
      scene, gfx::Rect{0, 0, static_cast<float>(columns), static_cast<float>(rows)}, 0.2f,
      gfx::scene::resolve::screen_text_sink(rows, cache, glyphs, counter, occluders));
  drop_occluded(glyphs, occluders);

  start.column = std::min(start.column, columns - 1);
  end.column = std::min(end.column, columns - 1);
  SelectedText out;
  std::vector<GlyphHit> row_glyphs;
  const std::uint64_t r_begin = std::max(start.row, first_row);
  const std::uint64_t r_end = std::min(end.row, last_row);
  // Bounds of no height can get this far: y 5 and h 0 give first_row 5 and last_row 4.
  if (r_begin > r_end) return {};
  for (std::uint64_t r = r_begin;; ++r) {
    if (r != r_begin) out.text += '\n';
    const std::uint64_t from = std::clamp(r == start.row ? start.column : 0, first_col, last_col);
    const std::uint64_t to = std::clamp(r == end.row ? end.column : columns - 1, first_col, last_col);
    if (to >= from) {
      row_glyphs.clear();
      for (const GlyphHit& g : glyphs) {
        if (row_filter(g, r, from, to)) row_glyphs.push_back(g);
      }
      // strong_order ranks even NaN, so the comparison stays valid for sorting; stability keeps
      // glyphs with equal left edges in their resolved order.
      std::ranges::stable_sort(row_glyphs, [](const GlyphHit& a, const GlyphHit& b) {
        return std::strong_order(a.left, b.left) < 0;
      });
      float c = static_cast<float>(from);
      const GlyphHit* last_visible = nullptr;
      float y0 = 0;
      float y1 = 0;
      for (const GlyphHit& g : row_glyphs) {
        // With c at 2, a glyph at 5.3 adds 3 spaces. Columns after the last glyph add none.
        const float gap = std::round(std::floor(g.left) - c);
        if (gap > 0) out.text.append(gfx::num::sat_cast<std::size_t>(gap), ' ');
        ::text::append_utf8(out.text, g.code_point);
        c = gfx::num::max(c, g.right);
        if (g.code_point != U' ') last_visible = &g;
        y0 = &g == row_glyphs.data() ? g.y : gfx::num::min(y0, g.y);
        y1 = &g == row_glyphs.data() ? g.y + 1 : gfx::num::max(y1, g.y + 1);
      }
      // A row of spaces adds text but no highlight, and trailing spaces are not highlighted.
      if (last_visible != nullptr) {
        const float x0 = row_glyphs.front().left;
        out.highlights.push_back(gfx::Rect{x0, y0, last_visible->right - x0, y1 - y0});
      }
    }
    if (r >= r_end) break;
  }
  return out;
}

}  // namespace ui::runtime::selection
