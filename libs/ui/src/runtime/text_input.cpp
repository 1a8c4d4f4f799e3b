/*
 * Draws a text input into the scene and pushes its hit region. lower_text_input first brings the
 * stored caret into line with the value, then hands over to the placeholder, multi-line or
 * single-line drawing. Each of these returns the part of the text it shows, as a first character
 * and a first row, which stays in ctx.text_window while the region is pushed. Caret, selection and
 * window positions count characters, not bytes; a mask replaces characters one for one, so they
 * hold for masked text too.
 */
#include "ui/runtime/text_input.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "gfx/num.hpp"
#include "text/utf8.hpp"
#include "ui/runtime/editing.hpp"
#include "ui/runtime/lower.hpp"

namespace ui::runtime::lower::widgets {

namespace {

constexpr std::string_view ellipsis = "\u2026";

// Characters [from, to) of a line shown in the window [first, end) of
// `count` characters: the window's first and last characters, when cut
// off, show as "…".
std::string window_piece(std::u32string_view chars, std::uint64_t from, std::uint64_t to, std::uint64_t first,
                         std::uint64_t end, std::uint64_t count) {
  std::string out;
  for (std::uint64_t k = from; k < to; ++k) {
    // The ellipsis stands in for a character instead of being added. Window [3, 8) of 10
    // characters shows "…" for 3 and 7 and the real characters 4 to 6.
    if ((k == first && first > 0) || (k + 1 == end && end < count)) {
      out += ellipsis;
    } else {
      ::text::append_utf8(out, chars[k]);
    }
  }
  return out;
}

}  // namespace

// Running sums with one entry more than there are characters: widths 1, 2, 1 give 0, 1, 3, 4.
// Entry k is the caret position before character k, and the width of [s, e) is xs[e] - xs[s].
std::vector<float> caret_offsets(std::u32string_view chars, layout::text::FontId font) {
  std::vector<float> xs;
  xs.reserve(chars.size() + 1);
  xs.push_back(0.0f);
  for (const char32_t c : chars) xs.push_back(xs.back() + layout::text::char_width(c, font));
  return xs;
}

// Finds the earliest start from which the text up to the caret fits beside an ellipsis, then
// extends the end while there is room. With ten characters of width 1, an ellipsis of 1, width 5
// and the caret at 8, it starts at 4 and ends at 9. `xs` must hold n + 1 entries.
std::pair<std::uint64_t, std::uint64_t> fit_window(std::span<const float> xs, std::uint64_t c,
                                                   std::uint64_t n, float width, layout::text::FontId font) {
  const float e = layout::text::text_width(ellipsis, font);
  c = std::min(c, n);
  // Stays at the caret when not even the character before it fits.
  std::uint64_t first = c;
  for (std::uint64_t i = 0; i < c; ++i) {
    if (xs[c] - xs[i] <= width - e) {
      first = i;
      break;
    }
  }
  // The small tolerance in the loop keeps a rounding error in the summed widths from dropping a
  // character that just fits.
  std::uint64_t end = std::max(first, c);
  while (end < n && width + 0.001f >= xs[end + 1] - xs[first]) ++end;
  if (end >= n) return {first, std::max({n, first, c})};
  return {first, end};
}

std::string window_text(std::u32string_view chars, std::uint64_t first, std::uint64_t end,
                        std::uint64_t count) {
  return window_piece(chars, first, end, first, end, count);
}

}  // namespace ui::runtime::lower::widgets

namespace ui::runtime::lower {

namespace {

using gfx::Color;
using gfx::scene::Item;
using gfx::scene::Scene;
using layout::text::FontId;
using widgets::caret_offsets;

constexpr float caret_width = 0.16f;

void text_at(Scene& scene, std::string_view s, Vec2 pos, const Color& color, FontId font) {
  scene.items.emplace_back(Item::Text{s, pos, color, 1.0f, font, false, false, false, false});
}

// The shown characters: the value, or one mask character per character.
std::u32string shown_chars(const element::TextInputData& t) {
  std::u32string chars = ::text::decode_all(t.value);
  if (t.mask) {
    const char32_t m = *t.mask;
    // Surrogates and values above 0x10FFFF are not Unicode scalar values and have no UTF-8 form,
    // so the replacement character is shown for them.
    const bool scalar = m <= 0x10FFFF && (m < 0xD800 || m > 0xDFFF);
    std::fill(chars.begin(), chars.end(), scalar ? m : ::text::replacement);
  }
  return chars;
}

// What the drawing functions share; `a` is the opacity multiplied into each colour they use.
struct Box {
  Rect r;
  float a = 1;
  FontId font = 0;
  bool focused = false;
};

// A visual row of the multi-line mode: [start, end) of logical line `line`,
// whose first character is `line_start` in the whole text.
struct Row {
  std::uint64_t line = 0;
  std::uint64_t line_start = 0;
  // Relative to line_start: with line_start 10, a start of 4 is character 14 of the text.
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

std::pair<std::uint64_t, std::uint64_t> draw_placeholder(Scene& scene, const Theme& th, const Box& b,
                                                         std::string_view placeholder) {
  const float x0 = b.r.x + 2.0f;
  // Centres a text row of height 1: a box at y 0 with height 3 puts it at 1.
  const float ty = b.r.y + (b.r.h - 1.0f) * 0.5f;
  scene.push_clip(b.r);
  text_at(scene, placeholder, {x0, ty}, times_alpha(th.muted(), b.a), b.font);
  if (b.focused) scene.fill_rect({x0, ty, caret_width, 1.0f}, times_alpha(th.accent(), b.a));
  scene.pop_clip();
  return {0, 0};
}

// Wraps the whole text into rows and draws those that keep the caret in view. No scroll position
// is stored; the first row follows from the caret on each call.
std::pair<std::uint64_t, std::uint64_t> draw_multiline(Scene& scene, const State& st, const Theme& th,
                                                       const Box& b, std::uint64_t id,
                                                       std::u32string_view chars) {
  const Rect& r = b.r;
  const float x0 = r.x + 2.0f;
  const float width = gfx::num::max(r.w - 4.0f, 1.0f);
  // One row is left free above and below: height 6 shows 4 rows, and height 3 or less still shows
  // 1.
  const auto whole_rows = gfx::num::sat_cast<std::uint64_t>(r.h);
  const std::uint64_t visible = whole_rows > 3 ? whole_rows - 2 : 1;
  const std::uint64_t n = chars.size();
  const std::uint64_t c = editing::caret(st, id, n);
  const editing::LineColumn at = editing::line_and_column(chars, c);
  const std::optional<editing::Range> sel = editing::selection(st, id, n);

  std::vector<Row> rows;
  // The test is <= so that an empty text, or one ending in a line break, still gets its last,
  // empty line.
  for (std::uint64_t ls = 0, line = 0; ls <= n; ++line) {
    const std::uint64_t le = editing::line_end(chars, ls);
    const auto wrapped = layout::text::wrap_chars(chars.substr(ls, le - ls), width, b.font);
    for (const auto& w : *wrapped) rows.push_back(Row{line, ls, w.start, w.end});
    ls = le + 1;
  }
  // The first match wins, so a caret where one row ends and the next begins is placed on the upper
  // row. The subtraction needs at least one row.
  std::uint64_t caret_row = rows.size() - 1;
  for (std::uint64_t k = 0; k < rows.size(); ++k) {
    if (rows[k].line == at.line && rows[k].start <= at.column && at.column <= rows[k].end) {
      caret_row = k;
      break;
    }
  }
  // Caret row 6 with 4 visible rows gives first 3, which puts the caret on the bottom row.
  const std::uint64_t first = caret_row + 1 < visible ? 0 : caret_row + 1 - visible;

  scene.push_clip(r);
  std::vector<float> caret_xs;
  const std::uint64_t last = std::min<std::uint64_t>(rows.size(), first + visible);
  for (std::uint64_t k = first; k < last; ++k) {
    const Row& row = rows[k];
    const float yk = static_cast<float>(k - first) + r.y + 1.0f;
    const auto row_chars = chars.substr(row.line_start + row.start, row.end - row.start);
    std::vector<float> xs = caret_offsets(row_chars, b.font);
    if (sel) {
      // Maps a position in the text to this row's part of its line. For line_start 10 and row [4,
      // 8), a selection of 12 to 16 becomes [4, 6); a row outside the selection gets equal ends
      // and no fill.
      const auto cut = [&](std::uint64_t p) {
        const std::uint64_t rel = p > row.line_start ? p - row.line_start : 0;
        return std::clamp(rel, row.start, row.end);
      };
      const std::uint64_t s = cut(sel->start), e = cut(sel->end);
      if (s < e) {
        const float xs0 = xs[s - row.start];
        scene.fill_rect({x0 + xs0, yk, xs[e - row.start] - xs0, 1.0f}, times_alpha(th.accent(), 0.35f * b.a));
      }
    }
    // Drawn after the selection fill, so the text lies on top of it.
    text_at(scene, ::text::encode_all(row_chars), {x0, yk}, times_alpha(th.text(), b.a), b.font);
    // The caret is drawn after the loop and needs these offsets; this pass is done with them.
    if (k == caret_row) caret_xs = std::move(xs);
  }
  if (b.focused && !caret_xs.empty()) {
    const Row& row = rows[caret_row];
    const std::uint64_t col = at.column > row.start ? at.column - row.start : 0;
    const float x = caret_xs[std::min(col, row.end - row.start)];
    scene.fill_rect({x0 + x, static_cast<float>(caret_row - first) + r.y + 1.0f, caret_width, 1.0f},
                    times_alpha(th.accent(), b.a));
  }
  scene.pop_clip();
  return {0, first};
}

// Draws the window of the line that holds the caret, as one text item or as one per stretch of
// equal colour.
std::pair<std::uint64_t, std::uint64_t> draw_single_line(Scene& scene, const State& st, const Theme& th,
                                                         const Box& b, std::uint64_t id,
                                                         std::u32string_view chars,
                                                         const element::HighlightFn* renderer,
                                                         std::string_view value) {
  const Rect& r = b.r;
  const float x0 = r.x + 2.0f;
  const float width = gfx::num::max(r.w - 4.0f, 1.0f);
  const std::uint64_t n = chars.size();
  const std::uint64_t c = editing::caret(st, id, n);
  const std::vector<float> xs = caret_offsets(chars, b.font);
  const auto [first, end] = widgets::fit_window(xs, c, n, width, b.font);
  const float lead = first == 0 ? 0.0f : layout::text::text_width(widgets::ellipsis, b.font);
  // The x of character k inside the window. When the start is cut off, character `first` is drawn
  // as the ellipsis, so first + 1 begins at `lead`: with widths of 1 and first 4, character 6 is
  // at 1 + 6 - 5 = 2.
  const auto offset = [&](std::uint64_t k) {
    if (k <= first) return 0.0f;
    if (first == 0) return xs[k];
    return lead + xs[k] - xs[first + 1];
  };
  const float ty = r.y + (r.h - 1.0f) * 0.5f;
  scene.push_clip(r);

  if (const auto sel = editing::selection(st, id, n)) {
    // Cut to the window; a selection wholly outside it leaves s >= e and draws nothing.
    const std::uint64_t s = std::max(sel->start, first), e = std::min(sel->end, end);
    if (s < e) {
      scene.fill_rect({x0 + offset(s), ty, offset(e) - offset(s), 1.0f},
                      times_alpha(th.accent(), 0.35f * b.a));
    }
  }

  if (renderer == nullptr) {
    text_at(scene, widgets::window_text(chars, first, end, n), {x0, ty}, times_alpha(th.text(), b.a), b.font);
  } else {
    // One colour per character in the window. Runs are cut to the window and to the text length,
    // and where they overlap the later one wins. Characters shown as an ellipsis keep the theme's
    // text colour.
    std::vector<Color> colors(end - first, th.text());
    for (const element::HighlightRun& run : (*renderer)(value)) {
      const std::uint64_t from = std::max<std::uint64_t>(run.start, first);
      const std::uint64_t to = std::min<std::uint64_t>({run.end, n, end});
      for (std::uint64_t k = from; k < to; ++k) {
        const bool cut = (k == first && first > 0) || (k + 1 == end && end < n);
        if (!cut) colors[k - first] = run.color;
      }
    }
    // Neighbours of equal colour share one text item: colours A, A, B give two items.
    for (std::uint64_t s = first; s < end;) {
      std::uint64_t e = s + 1;
      while (e < end && colors[e - first] == colors[s - first]) ++e;
      text_at(scene, widgets::window_piece(chars, s, e, first, end, n), {x0 + offset(s), ty},
              times_alpha(colors[s - first], b.a), b.font);
      s = e;
    }
  }

  if (b.focused) scene.fill_rect({x0 + offset(c), ty, caret_width, 1.0f}, times_alpha(th.accent(), b.a));
  scene.pop_clip();
  return {first, 0};
}

// In cells a single-line input is drawn as its one text row: the row its
// text takes in the window's centred line, on the whole row the cell grid
// writes text to (a text row at y lands on row floor(y)). Two rows could
// not hold an outline and the text between them, so no outline is drawn;
// every such input thus looks alike in cells whatever height its layout
// gives it, and its row does not move when the focus comes or goes.
Rect text_row_in_cells(const Rect& r) noexcept {
  // A box at y 2 with height 3 gives row 3; a height of 1 or less gives the row of its top edge.
  return {r.x, std::floor(r.y + gfx::num::max(r.h - 1.0f, 0.0f) * 0.5f), r.w, 1.0f};
}

}  // namespace

void lower_text_input(LowerCtx& ctx, const Node& e, const LayoutNode& n, std::uint64_t id, Rect clip,
                      float a) {
  // The drawing depends on the caret, selection and focus in State, and this call can change the
  // first two, so the element alone does not determine the result.
  mark_uncacheable(ctx);
  const auto* t = e.get_if<element::TextInputData>();
  State& st = ctx.state;
  ctx.text_window.reset();
  if (t != nullptr) {
    Scene& scene = ctx.out.scene;
    const Theme& th = st.theme;
    const bool one_row = ctx.cell_mode && !t->multiline;
    const Box b{one_row ? text_row_in_cells(n.rect) : n.rect, a, e.font.value_or(0), st.focus == id};
    const Rect& r = b.r;
    scene.fill_rounded_rect(r, times_alpha(th.surface_7(), a), th.radius);
    // The faint stroke lies further in; the full accent stroke is drawn after it, nearer the edge.
    if (b.focused && !one_row) {
      scene.stroke_rounded_rect({r.x + 0.2f, r.y + 0.1f, r.w - 0.4f, r.h - 0.2f},
                                times_alpha(th.accent(), 0.3f * a), th.radius);
      scene.stroke_rounded_rect({r.x + 0.09f, r.y + 0.05f, r.w - 0.18f, r.h - 0.1f},
                                times_alpha(th.accent(), a), th.radius);
    }
    // A value that differs from the one last seen came from outside the
    // input: the caret goes to its end and the selection is dropped.
    const std::u32string chars = shown_chars(*t);
    // An id not seen before counts as changed, so a new input starts with the caret at the end. An
    // edit made through the input must also update text_values, or the caret jumps here. This has
    // to run before the drawing, which reads the caret and selection.
    if (const auto it = st.text_values.find(id); it == st.text_values.end() || it->second != t->value) {
      st.text_values.insert_or_assign(id, std::string(t->value));
      st.carets[id] = chars.size();
      st.anchors.erase(id);
    }
    // An empty value without a placeholder takes the normal path, which still draws the caret.
    if (chars.empty() && !t->placeholder.empty()) {
      ctx.text_window = draw_placeholder(scene, th, b, t->placeholder);
    } else if (t->multiline) {
      ctx.text_window = draw_multiline(scene, st, th, b, id, chars);
    } else {
      // Highlight colours are computed from the real value and would show its structure through
      // the mask, so masked text is drawn plain.
      const element::HighlightFn* renderer = t->renderer && !t->mask ? &t->renderer : nullptr;
      ctx.text_window = draw_single_line(scene, st, th, b, id, chars, renderer, t->value);
    }
  }
  // Uses the full layout rectangle, not the single row drawn in cells, so the region does not
  // shrink with the drawing.
  push_region(ctx, e, id, visible_rect(n.rect, clip), hit::RegionKind::TextInput, n.rect.w, n.rect.h);
  // Cleared so that the window does not carry over to the next element's region.
  ctx.text_window.reset();
}

}  // namespace ui::runtime::lower
