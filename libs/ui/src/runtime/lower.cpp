/*
 * Turns an element tree and its laid-out rectangles into scene items, hit regions and a focus
 * order for one frame. lower handles what surrounds an element (animation offsets, cache reuse and
 * recording, culling, snapshots for fades and drags) and calls lower_widgets, which settles
 * opacity and focus, draws by kind and recurses through lower for children. The LowerCtx passed
 * along holds the outputs, the current layer and the open cache recordings, which scrolls, layers,
 * canvases and fading elements mark uncacheable. Region slots are reused between frames, so
 * trim_regions has to follow the walk to drop the ones left over.
 */
#include "ui/runtime/lower.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gfx/num.hpp"
#include "gfx/svg.hpp"
#include "text/utf8.hpp"
#include "ui/layout/text.hpp"
#include "ui/runtime/caches.hpp"
#include "ui/runtime/keys.hpp"

namespace ui::runtime::lower {

namespace {

using element::ElementKind;
using gfx::Color;
using gfx::scene::Item;
using gfx::scene::Scene;
using hit::RegionKind;
namespace text = layout::text;

[[noreturn]] void broken(const char* what) noexcept {
  std::fprintf(stderr, "ui::runtime::lower: %s\n", what);
  std::abort();
}

bool finite(const Rect& r) noexcept {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

// The whole cells a region shows in on a terminal: text starts in the cell
// holding its position and fills colour every cell they touch, while the
// pointer reports whole cells, so a region at x = 27.5 must answer a press in
// column 27. A thousandth of a cell of rounding error is not a touch. Empty
// regions stay empty.
Rect cell_cover(const Rect& r) noexcept {
  // x = 27.5 with w = 3 runs from 27 to 31, so the region answers in four columns. The slack keeps
  // an edge at 30.0005 from taking column 30.
  if (!(r.w > 0) || !(r.h > 0)) return r;
  constexpr float slack = 0.001f;
  const float x0 = std::floor(r.x + slack), y0 = std::floor(r.y + slack);
  const float x1 = std::ceil(r.x + r.w - slack), y1 = std::ceil(r.y + r.h - slack);
  return {x0, y0, gfx::num::max(x1 - x0, 0.0f), gfx::num::max(y1 - y0, 0.0f)};
}

}  // namespace

Rect visible_rect(const Rect& r, const Rect& clip) noexcept {
  using gfx::num::max;
  using gfx::num::min;
  // A rect that starts infinitely far right of or below the clip is seen
  // at the clip's far edge, so that a region never holds an infinity.
  const auto start = [](float v, float hi) { return std::isinf(v) ? hi : v; };
  const float x = start(max(r.x, clip.x), clip.x + clip.w);
  const float y = start(max(r.y, clip.y), clip.y + clip.h);
  // The start is already clipped, so a rect wholly outside comes out with zero width or height
  // rather than a negative one.
  return {x, y, max(min(r.x + r.w, clip.x + clip.w) - x, 0.0f),
          max(min(r.y + r.h, clip.y + clip.h) - y, 0.0f)};
}

namespace {

// True when r and clip share no area (or r is not finite).
bool outside(const Rect& r, const Rect& clip) noexcept {
  if (!finite(r)) return true;
  const float w = gfx::num::min(r.x + r.w, clip.x + clip.w) - gfx::num::max(r.x, clip.x);
  const float h = gfx::num::min(r.y + r.h, clip.y + clip.h) - gfx::num::max(r.y, clip.y);
  return !(w > 0) || !(h > 0);
}

float cube(float v) noexcept { return v * v * v; }

// An animation duration; NaN counts as none (0).
float duration_of(const Node& e) noexcept {
  const float s = e.fade_in.value_or(0.0f);
  return std::isnan(s) ? 0.0f : s;
}

// A font scale that sizes text: a NaN or infinite scale counts as 1.
float scale_of(const Node& e) noexcept {
  const float s = e.font_scale.value_or(1.0f);
  return std::isfinite(s) ? s : 1.0f;
}

// Carets are set from this count of code points; the byte length would put them too far along in
// non-ASCII text.
std::uint64_t char_count(std::string_view s) noexcept {
  std::uint64_t n = 0;
  ::text::for_each(s, [&n](char32_t) { ++n; });
  return n;
}

// The text that autofocus and focus tokens put the caret after.
std::string_view element_text(const Node& e) noexcept {
  if (const auto* t = e.get_if<element::TextData>()) return t->text;
  if (const auto* b = e.get_if<element::ButtonData>()) return b->label;
  if (const auto* c = e.get_if<element::CheckboxData>()) return c->label;
  if (const auto* i = e.get_if<element::TextInputData>()) return i->value;
  return {};
}

// Whether fades and moves play. In cells they do not: a cell shows one
// character, so an element fading in or sliding over another, or the
// replay of one fading out, would interleave its characters with those
// below it. In cells an element shows whole and in place from its first
// frame and is gone from the first frame without it.
bool plays_animations(const LowerCtx& ctx) noexcept { return !ctx.cell_mode; }

float fade_progress(LowerCtx& ctx, std::uint64_t id, float s) {
  // A zero, negative or NaN duration is finished at once and leaves no first_seen entry. Otherwise
  // progress is elapsed time over duration, held in 0 to 1: 0.05 s into 0.2 s gives 0.25.
  if (!(s > 0)) return 1.0f;
  const float f = first_seen(ctx.state, ctx.now, id, s).second;
  return gfx::num::min(1.0f, gfx::num::max(0.0f, (ctx.now - f) / s));
}

SharedItems copy_items(const Scene& scene, std::size_t from) {
  return SharedItems::make(scene.items.begin() + static_cast<std::ptrdiff_t>(from), scene.items.end());
}

// Whole-cell move of a displaced element; a move that is not finite is none.
float whole_cells(float d) noexcept { return std::isfinite(d) ? std::round(d) : 0.0f; }

struct Resolved {
  text::FontId font;
  bool bold;
  bool italic;
};

// Bold is resolved before italic because the italic lookup starts from the font that bold gave.
// The flags passed on are the lookups' synthetic ones, not the requested styles.
Resolved resolve_font(const Node& e, bool bold, bool italic) {
  const auto b = text::bold_font(e.font.value_or(0), bold);
  const auto i = text::italic_font(b.font, italic);
  return {i.font, b.synthetic, i.synthetic};
}

void push_text(Scene& scene, std::string_view s, Vec2 pos, Color color, float size, const Resolved& f,
               bool underline, bool dim) {
  scene.items.emplace_back(Item::Text{s, pos, color, size, f.font, f.bold, f.italic, underline, dim});
}

// A Text item of size 1 in the element's font, no styles.
void push_plain_text(Scene& scene, std::string_view s, Vec2 pos, Color color, const Node& e) {
  push_text(scene, s, pos, color, 1.0f, Resolved{e.font.value_or(0), false, false}, false, false);
}

const Theme& theme(const LowerCtx& ctx) noexcept { return ctx.state.theme; }

// Shadow, background, hover overlay and border (or focus ring) on R.
// In cells an outline takes the first and the last row its rect touches;
// a rect that leaves no row between them has its content on the outline.
bool holds_a_row_inside(const Rect& r) noexcept { return std::ceil(r.y + r.h) - std::floor(r.y) >= 3.0f; }

void decorations(LowerCtx& ctx, const Node& e, std::uint64_t id, const Rect& r, float a, bool focused) {
  Scene& scene = ctx.out.scene;
  const float radius = e.radius;
  if (e.shadow) {
    scene.shadow(r, times_alpha(e.shadow->color, a), radius, e.shadow->blur, e.shadow->dx, e.shadow->dy);
  }
  if (e.background) scene.fill_rounded_rect(r, times_alpha(*e.background, a), radius);
  if (e.handlers && e.handlers->on_click && !e.disabled && !e.no_hover)
    hover_overlay(ctx.state, scene, id, r, radius, a);
  // A focused tab stop without a ring of its own gets a tint; with focus_ring it gets the accent
  // outline, which takes the border's place.
  if (focused && e.tab_stop && !e.focus_ring && !e.disabled)
    scene.fill_rounded_rect(r, times_alpha(theme(ctx).overlay_17(), a), radius);
  if (focused && e.focus_ring) {
    scene.stroke_rounded_rect(r, times_alpha(theme(ctx).accent(), a), radius);
  } else if (e.border && !(ctx.cell_mode && !holds_a_row_inside(r))) {
    scene.stroke_rounded_rect(r, times_alpha(*e.border, a), radius);
  }
}

// Decides whether a column, row or wrap needs a region at all; plain layout containers add none,
// which keeps the region list short.
bool container_registers(const Node& e) noexcept {
  if (e.focus_ring || e.tab_stop || e.block_pointer) return true;
  const element::Handlers* h = e.handlers.get();
  return h != nullptr && (!h->keys.empty() || h->on_pointer || h->on_wheel || h->on_click ||
                          h->on_click_outside || h->drag_payload || h->on_drop);
}

// Starts fetching the records of a child lowered soon: in a large tree they
// are cache misses, and lowering reads most of the element's fields.
void fetch_ahead(const Node& e, const LayoutNode& n) noexcept {
  // Steps of 64 bytes, the usual cache line, run over the whole record; the last byte is fetched
  // apart because the record need not start on a line.
  const char* p = reinterpret_cast<const char*>(&e);
  for (std::size_t at = 0; at < sizeof(Node); at += 64) __builtin_prefetch(p + at);
  __builtin_prefetch(p + sizeof(Node) - 1);
  __builtin_prefetch(&n);
}

void lower_children(LowerCtx& ctx, const Node& e, const LayoutNode& n, std::uint64_t id, Rect clip, float a) {
  const auto children = e.children();
  // The shorter list bounds the walk, so a mismatch between elements and layout nodes reads past
  // neither.
  const std::size_t count = std::min(children.size(), n.children.size());
  constexpr std::size_t ahead = 2;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + ahead < count) fetch_ahead(children[i + ahead], n.children[i + ahead]);
    lower(ctx, children[i], n.children[i], child_id(id, i), clip, a);
  }
}

void lower_layers(LowerCtx& ctx, const Node& e, const LayoutNode& n, std::uint64_t id, Rect clip, float a) {
  // Layer numbers come from a running counter, so they depend on what was lowered before and would
  // not fit a replay elsewhere.
  mark_uncacheable(ctx);
  const std::uint32_t saved_layer = ctx.layer;
  const bool saved_any = ctx.any_layer;
  const auto children = e.children();
  const std::size_t count = std::min(children.size(), n.children.size());
  for (std::size_t i = 0; i < count; ++i) {
    // The first child stays on the current layer and later ones take the next unused number. With
    // last_layer at 2, the second child gets 3 and the third 4, or more if the second opens layers
    // itself.
    if (i > 0) ctx.layer = ++ctx.last_layer;
    ctx.any_layer = saved_any || children[i].any_layer;
    lower(ctx, children[i], n.children[i], child_id(id, i), clip, a);
  }
  ctx.layer = saved_layer;
  ctx.any_layer = saved_any;
}

void draw_text(LowerCtx& ctx, const Node& e, const Rect& r, const Rect& clip, float a) {
  const auto* data = e.get_if<element::TextData>();
  if (data == nullptr) return;
  const Color color = times_alpha(e.text_color.value_or(theme(ctx).text()), a);
  const Resolved f = resolve_font(e, e.bold, e.italic);
  const float s = scale_of(e);
  const auto visible = [&](float y) { return y < clip.y + clip.h && clip.y < y + 1.0f; };
  Scene& scene = ctx.out.scene;
  if (data->wrap) {
    // Wrapping works at scale 1, so the width is divided by the scale: 30 cells at scale 1.5 leave
    // room for 20.
    const text::Lines lines = text::wrap(data->text, r.w / s, f.font);
    for (std::size_t i = 0; i < lines->size(); ++i) {
      const float y = r.y + static_cast<float>(i);
      if (visible(y)) push_text(scene, (*lines)[i], {r.x, y}, color, s, f, e.underline, e.dim);
    }
    return;
  }
  // Each line feed starts a row only while the rect holds that row: in a
  // rect of one row (a table cell, a log line) the text stays on it, and
  // the cell grid shows the line feeds it holds as a visible mark. Layout
  // measures the text on the same rows.
  const std::size_t rows = text::rows_in(r.h);
  std::string_view rest = data->text;
  for (std::size_t i = 0;; ++i) {
    // On the last row the search is skipped and the rest goes out as one piece: with two rows and
    // three lines, the second row carries lines two and three.
    const std::size_t nl = i + 1 < rows ? rest.find('\n') : std::string_view::npos;
    const std::string_view piece = rest.substr(0, nl);
    const float y = r.y + static_cast<float>(i);
    if (visible(y)) {
      push_text(scene, text::ellipsize(piece, r, clip, f.font, s), {r.x, y}, color, s, f, e.underline, e.dim);
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
}

void draw_spans(LowerCtx& ctx, const Node& e, const Rect& r, const Rect& clip, float a) {
  const auto* data = e.get_if<element::SpansData>();
  if (data == nullptr || r.y + 1.0f <= clip.y || clip.y + clip.h <= r.y) return;
  const float s = scale_of(e);
  const float right = gfx::num::min(r.x + r.w, clip.x + clip.w);
  const float left = gfx::num::max(r.x, clip.x);
  const Color base = e.text_color.value_or(theme(ctx).text());
  Scene& scene = ctx.out.scene;
  float pen = r.x;
  for (const element::Span& run : data->spans) {
    const Resolved f = resolve_font(e, run.bold || e.bold, run.italic || e.italic);
    if (!(pen < right)) break;
    const text::ClippedRun vis = text::clip_run(run.text, pen, left, right, f.font, s);
    if (!vis.text.empty()) {
      if (run.bg) {
        scene.fill_rect({vis.x, r.y, text::text_width(vis.text, f.font) * s, 1.0f}, times_alpha(*run.bg, a));
      }
      push_text(scene, vis.text, {vis.x, r.y}, times_alpha(run.fg.value_or(base), a), s, f,
                run.underline || e.underline, run.dim || e.dim);
    }
    // The pen advances by the full run, visible or not, so later runs keep their place when the
    // left part is clipped.
    pen += text::text_width(run.text, f.font) * s;
  }
}

void draw_button(LowerCtx& ctx, const Node& e, std::uint64_t id, const Rect& r, float a, bool focused) {
  const auto* data = e.get_if<element::ButtonData>();
  const Theme& th = theme(ctx);
  Scene& scene = ctx.out.scene;
  const std::size_t fill = e.disabled ? 7 : (e.selected || focused) ? 6 : ctx.state.hover == id ? 5 : 4;
  scene.fill_rounded_rect(r, times_alpha(th.color(fill), a), th.radius);
  if (focused && !e.disabled) scene.stroke_rounded_rect(r, times_alpha(th.accent(), a), th.radius);
  const std::string_view label = data != nullptr ? data->label : std::string_view();
  const text::FontId font = e.font.value_or(0);
  // One cell is kept free on each side. The label is centred but never starts closer than that
  // cell: width 10 and text 4 give an offset of 3.
  const std::string_view cut =
      label.substr(0, text::fit_prefix(label, gfx::num::max(r.w - 2.0f, 0.0f), font));
  const float tw = text::text_width(cut, font);
  const Color color = e.disabled ? th.muted() : e.selected ? th.accent() : e.text_color.value_or(th.text());
  push_plain_text(scene, cut, {r.x + gfx::num::max((r.w - tw) * 0.5f, 1.0f), r.y + (r.h - 1.0f) * 0.5f},
                  times_alpha(color, a), e);
}

const gfx::scene::Path& check_mark() {
  static const gfx::scene::Path path = [] {
    auto p = gfx::svg::parse_path("M4 12.5l5.5 5.5L20 6.5");
    return p ? std::move(*p) : gfx::scene::Path();
  }();
  return path;
}

void draw_checkbox(LowerCtx& ctx, const Node& e, std::uint64_t id, const Rect& r, float a, bool focused) {
  const auto* data = e.get_if<element::CheckboxData>();
  const Theme& th = theme(ctx);
  Scene& scene = ctx.out.scene;
  const bool checked = data != nullptr && data->checked;
  const float b = gfx::num::min(r.h, 0.8f);
  // Cells are treated as twice as high as wide, so a box 2b wide and b high looks square; in a row
  // one cell high it is 1.6 by 0.8.
  const Rect box{r.x, r.y + (r.h - b) * 0.5f, 2.0f * b, b};
  const float rb = gfx::num::min(th.radius, b / 3.0f);
  const bool lit = ctx.state.hover == id || focused;
  const Color fill = checked ? th.accent() : th.color(7);
  const Color edge = checked || lit ? th.accent() : th.muted();
  scene.fill_rounded_rect(box, times_alpha(fill, a), rb);
  scene.stroke_rounded_rect(box, times_alpha(edge, a), rb);
  if (checked) {
    // The path lives in a 24-unit square. Insets of 0.24 across and 0.12 down leave 1.12 by 0.56
    // at b = 0.8, so k is 0.56 / 24, and the doubled x scale keeps the mark's proportions.
    const float iw = gfx::num::max(2.0f * b - 0.48f, 0.1f);
    const float ih = gfx::num::max(b - 0.24f, 0.1f);
    const float k = gfx::num::min(iw * 0.5f, ih) / 24.0f;
    scene.push_clip(r);
    scene.push_transform({2.0f * k, 0, 0, k, box.x + 0.24f + (iw - 48.0f * k) * 0.5f,
                          box.y + 0.12f + (ih - 24.0f * k) * 0.5f});
    scene.stroke_path(check_mark(), 6.0f * k, Color{1, 1, 1, a});
    scene.pop_transform();
    scene.pop_clip();
  }
  const std::string_view label = data != nullptr ? data->label : std::string_view();
  const float xl = r.x + 2.0f * b + 0.7f;
  const text::FontId font = e.font.value_or(0);
  const std::string_view cut =
      label.substr(0, text::fit_prefix(label, gfx::num::max(r.x + r.w - xl, 0.0f), font));
  const Color color = focused ? th.accent() : e.text_color.value_or(th.text());
  push_plain_text(scene, cut, {xl, r.y + (r.h - 1.0f) * 0.5f}, times_alpha(color, a), e);
}

void draw_scrollbars(LowerCtx& ctx, std::uint64_t id, const Rect& r, Vec2 content, float a) {
  const auto it = ctx.state.scroll_offsets.find(id);
  const Vec2 off = it != ctx.state.scroll_offsets.end() ? it->second : Vec2{};
  const Color muted = theme(ctx).muted();
  const Color thumb = muted.with_alpha(0.7f * a * muted.a);
  constexpr float radius = 0.35f;
  // Content only just larger than the view makes the divisor below tiny; this keeps it above zero.
  constexpr float min_range = 1.1920929e-7f;
  Scene& scene = ctx.out.scene;
  // Sizes too large for the arithmetic give no thumb rather than a NaN.
  const auto draw = [&](const Rect& t) {
    if (finite(t)) scene.fill_rounded_rect(t, thumb, radius);
  };
  if (content.y > r.h) {
    // The thumb is to the track as the view is to the content, but at least one row. A height of
    // 10 over content of 40 gives 2.5; at offset 15 of 30 it starts half way along the free 7.5,
    // at 3.75.
    const float len = gfx::num::max(r.h * r.h / content.y, 1.0f);
    const float p = (r.h - len) * (off.y / gfx::num::max(content.y - r.h, min_range));
    draw({r.x + r.w - 0.85f, r.y + p + 0.15f, 0.7f, gfx::num::max(len - 0.3f, 0.3f)});
  }
  // In cells a horizontal thumb over the content's last row would hide the
  // characters it lies on: it is drawn only on a row the content leaves free.
  if (content.x > r.w && !(ctx.cell_mode && content.y > r.h - 1.0f)) {
    const float len = gfx::num::max(r.w * r.w / content.x, 2.0f);
    const float p = (r.w - len) * (off.x / gfx::num::max(content.x - r.w, min_range));
    draw({r.x + p + 0.15f, r.y + r.h - 0.85f, gfx::num::max(len - 0.3f, 0.3f), 0.7f});
  }
}

void lower_scroll(LowerCtx& ctx, const Node& e, const LayoutNode& n, std::uint64_t id, const Rect& visible,
                  float a) {
  const auto* data = e.get_if<element::ScrollData>();
  mark_uncacheable(ctx);
  // The scroll's own region goes in before the child's, so regions inside it have higher indexes
  // and are found first under the pointer.
  push_region(ctx, e, id, visible, RegionKind::Scroll, n.content.w, n.content.h);
  if (data != nullptr && data->child) {
    if (n.children.empty()) broken("a Scroll's layout node has no child");
    ctx.out.scene.push_clip(n.rect);
    lower(ctx, *data->child, n.children.front(), child_id(id, 0), visible, a);
    ctx.out.scene.pop_clip();
  }
  if (data == nullptr || !data->hide_scrollbar)
    draw_scrollbars(ctx, id, n.rect, {n.content.w, n.content.h}, a);
}

// The painter draws in its own colours; the element's opacity (a page that
// fades in) covers it as a group, like an image.
void draw_canvas(LowerCtx& ctx, const Node& e, const Rect& r, float a) {
  const auto* data = e.get_if<element::CanvasData>();
  mark_uncacheable(ctx);
  if (data == nullptr) return;
  // The painter receives the time and may draw differently each frame; a canvas marked static
  // leaves the flag alone.
  if (!data->static_paint) ctx.state.keep_animating = 1;
  if (!data->painter) return;
  Scene& scene = ctx.out.scene;
  if (a < 1.0f) scene.push_opacity(a);
  scene.push_clip(r);
  // One painter unit is two columns across and one row down, so units look square. The width
  // handed over is halved to match: 20 by 10 cells become 10 by 10 units.
  scene.push_transform({2, 0, 0, 1, r.x, r.y});
  data->painter(scene, r.w * 0.5f, r.h, ctx.now);
  scene.pop_transform();
  scene.pop_clip();
  if (a < 1.0f) scene.pop_opacity();
}

void draw_image(LowerCtx& ctx, const Node& e, const Rect& r, float a) {
  const auto* data = e.get_if<element::ImageData>();
  if (data == nullptr) return;
  // Works in pixels, 8 by 16 per cell, to keep the bitmap's proportions. In 10 by 5 cells (80 by
  // 80 pixels) a 160 by 80 bitmap takes k = 0.5 and ends up 10 by 2.5 cells, 1.25 rows down.
  const float pw = 8.0f * r.w;
  const float ph = 16.0f * r.h;
  const auto bw = static_cast<float>(data->bitmap.width());
  const auto bh = static_cast<float>(data->bitmap.height());
  if (!(pw > 0) || !(ph > 0) || bw == 0 || bh == 0) return;
  const float k = gfx::num::min(pw / bw, ph / bh);
  const float w = k * bw / 8.0f;
  const float h = k * bh / 16.0f;
  const Rect drawn{r.x + (r.w - w) * 0.5f, r.y + (r.h - h) * 0.5f, w, h};
  Scene& scene = ctx.out.scene;
  if (a < 1.0f) {
    scene.push_opacity(a);
    scene.image(drawn, data->bitmap);
    scene.pop_opacity();
  } else {
    scene.image(drawn, data->bitmap);
  }
}

void draw_icon(LowerCtx& ctx, const Node& e, const Rect& r, float a) {
  const auto* data = e.get_if<element::IconData>();
  if (data == nullptr) return;
  const Color color = times_alpha(e.text_color.value_or(theme(ctx).text()), a);
  Scene& scene = ctx.out.scene;
  if (ctx.cell_mode) {
    // In cells a vector icon would only tint a block of backgrounds: its
    // character stands in its place, centred on the row text would take.
    if (data->cell == 0) return;
    std::string glyph;
    ::text::append_utf8(glyph, data->cell);
    // Offsets are floored so that the character is shifted by whole cells within the rect: width 4
    // and a glyph one cell wide give 1, not 1.5.
    const float w = text::char_width(data->cell, 0);
    const Vec2 at{r.x + std::floor(gfx::num::max(r.w - w, 0.0f) * 0.5f),
                  r.y + std::floor(gfx::num::max(r.h - 1.0f, 0.0f) * 0.5f)};
    push_text(scene, glyph, at, color, 1.0f, Resolved{0, false, false}, false, false);
    return;
  }
  const float k = gfx::num::min(r.w * 0.5f, r.h) / 24.0f;
  scene.push_clip(r);
  scene.push_transform({2.0f * k, 0, 0, k, r.x + (r.w - 48.0f * k) * 0.5f, r.y + (r.h - 24.0f * k) * 0.5f});
  // Copied because the path is moved into the scene while the element keeps its own.
  gfx::scene::Path path = data->path ? *data->path : gfx::scene::Path();
  if (data->stroke > 0) {
    scene.stroke_path(std::move(path), 2.0f * k * data->stroke, color);
  } else {
    scene.fill_path(std::move(path), color);
  }
  scene.pop_transform();
  scene.pop_clip();
}

}  // namespace

void mark_uncacheable(LowerCtx& ctx) noexcept {
  // The open recordings all enclose the caller, so each of them would replay the content that must
  // be lowered anew.
  for (auto& r : ctx.recordings) r.uncacheable = true;
}

std::pair<bool, float> first_seen(State& state, float now, std::uint64_t id, float duration) {
  // An id already in last_seen gets a start one duration in the past, so an element that gains a
  // fade while on screen is shown finished and does not play it.
  const float initial = state.last_seen.contains(id) ? now - duration : now;
  // try_emplace keeps the first start, so later calls for the id, such as the slide's and the
  // opacity's in one frame, agree.
  const auto [it, inserted] = state.first_seen.try_emplace(id, initial);
  state.animate_until = gfx::num::max(state.animate_until, it->second + duration);
  return {inserted, it->second};
}

void hover_overlay(State& state, Scene& scene, std::uint64_t id, Rect rect, float radius, float opacity) {
  const float target = state.hover == id ? 1.0f : 0.0f;
  const auto it = state.hover_transitions.find(id);
  const float current = it != state.hover_transitions.end() ? it->second : 0.0f;
  // The level nears its target exponentially, faster going in than out. With dt = 0.04 a fresh
  // hover reaches 1 - 1/e, about 0.63; the share depends on elapsed time, not on the number of
  // frames.
  const float tau = target > current ? 0.04f : 0.12f;
  float level = current + (target - current) * (1.0f - std::exp(-state.dt / tau));
  // An exponential never quite arrives, so a small remainder snaps to the target; this also lets
  // the entry of an id no longer hovered be erased.
  if (std::fabs(target - level) < 0.004f || std::isnan(level)) level = target;
  if (level > 0.004f) {
    state.hover_transitions[id] = level;
  } else if (it != state.hover_transitions.end()) {
    state.hover_transitions.erase(it);
  }
  // A press shows at full strength at once in place of the hover tint, unless it has become a
  // drag.
  if (state.press && state.press->target == id && !state.press->dragging) {
    scene.fill_rounded_rect(rect, times_alpha(state.theme.overlay_17(), opacity), radius);
  } else if (level > 0.004f) {
    scene.fill_rounded_rect(rect, times_alpha(state.theme.overlay_16(), opacity * level), radius);
  }
}

namespace {

// Empties every field of a region in place, as a new region has them; the
// key and value buffers keep their storage. Cheaper than assigning a new
// region: a field that is already empty is only read.
void clear_region(hit::HitRegion& r) noexcept {
  // A slot is reused for another element, so a field missing from this list would carry over from
  // whatever stood there before. A field added to the region needs a line here.
  r.drag_payload.reset();
  r.keys.clear();
  r.value.clear();
  r.on_click.reset();
  r.on_secondary_click.reset();
  r.on_focus.reset();
  r.on_blur.reset();
  r.on_click_outside.reset();
  r.id = 0;
  r.rect = {};
  r.on_secondary.reset();
  r.on_change.reset();
  r.on_key_event.reset();
  r.on_file_drop.reset();
  r.on_pointer.reset();
  r.on_drop.reset();
  r.on_wheel.reset();
  r.on_scroll.reset();
  r.text_window = {0, 0};
  r.layer = 0;
  r.content = {};
  r.font = 0;
  r.any_layer = false;
  r.blocks_pointer = false;
  r.focusable = false;
  r.focus_ring = false;
  r.multiline = false;
  r.submit_on_enter = false;
  r.masked = false;
  r.blur_on_escape = false;
  r.hide_scrollbar = false;
  r.cursor = hit::no_cursor;
  r.kind = RegionKind::Plain;
}

}  // namespace

hit::HitRegion& next_region(LowerCtx& ctx) {
  auto& regions = ctx.out.regions;
  // Slots of an earlier frame are reused in order, and only a frame with more regions than there
  // are slots grows the list.
  if (ctx.regions_used < regions.size()) {
    hit::HitRegion& r = regions[ctx.regions_used++];
    clear_region(r);
    return r;
  }
  ++ctx.regions_used;
  return regions.emplace_back();
}

void trim_regions(LowerCtx& ctx) {
  auto& regions = ctx.out.regions;
  if (ctx.regions_used < regions.size())
    regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(ctx.regions_used), regions.end());
}

void push_region(LowerCtx& ctx, const Node& e, std::uint64_t id, Rect visible, RegionKind kind, float w,
                 float h) {
  const bool enabled = !e.disabled;
  // A disabled element is not focusable. focus_ring alone is enough only for plain regions, while
  // tab_stop works for any kind.
  const bool focusable =
      enabled && (kind == RegionKind::Button || kind == RegionKind::Checkbox ||
                  kind == RegionKind::TextInput || e.tab_stop || (kind == RegionKind::Plain && e.focus_ring));
  // Focus moves in the order elements are lowered, and the entry carries the layer so that
  // cycle_focus can skip the others.
  if (focusable) ctx.out.focus.push_back(FocusEntry{id, ctx.layer});

  hit::HitRegion& r = next_region(ctx);
  const element::Handlers* hb = e.handlers.get();
  if (hb != nullptr) {
    // A disabled element loses the handlers in this block, while those copied after it, such as
    // blur and pointer, stay.
    if (enabled) {
      r.drag_payload = hb->drag_payload;
      r.keys = hb->keys;
      r.on_click = hb->on_click;
      r.on_secondary_click = hb->on_secondary_click;
      r.on_secondary = hb->on_secondary;
      r.on_key_event = hb->on_key_event;
      r.on_file_drop = hb->on_file_drop;
      r.on_drop = hb->on_drop;
    }
    r.on_focus = hb->on_focus;
    r.on_blur = hb->on_blur;
    r.on_click_outside = hb->on_click_outside;
    r.on_pointer = hb->on_pointer;
    r.on_wheel = hb->on_wheel;
    r.on_scroll = hb->on_scroll;
    r.blur_on_escape = hb->blur_on_escape;
    r.cursor = hb->cursor ? static_cast<std::uint8_t>(*hb->cursor) : hit::no_cursor;
  }
  if (const auto* b = e.get_if<element::ButtonData>(); b != nullptr && kind == RegionKind::Button) {
    // The button's own message replaces any on_click copied from the handlers, even when the
    // message is empty.
    r.on_click = enabled ? b->message : element::MsgBox();
  } else if (const auto* c = e.get_if<element::CheckboxData>();
             c != nullptr && kind == RegionKind::Checkbox) {
    r.on_click = enabled ? c->message : element::MsgBox();
  } else if (const auto* t = e.get_if<element::TextInputData>();
             t != nullptr && kind == RegionKind::TextInput) {
    r.value = std::string(t->value);
    if (enabled) r.on_change = t->on_change;
    r.multiline = t->multiline;
    r.submit_on_enter = t->submit_on_enter;
    r.masked = t->mask.has_value();
    if (ctx.text_window) r.text_window = *ctx.text_window;
  } else if (const auto* s = e.get_if<element::ScrollData>(); s != nullptr && kind == RegionKind::Scroll) {
    r.hide_scrollbar = s->hide_scrollbar;
  }
  r.id = id;
  // Only the hit rect grows to whole cells; drawing and the content size use the exact one.
  r.rect = ctx.cell_mode ? cell_cover(visible) : visible;
  r.layer = ctx.layer;
  r.content = {std::isfinite(w) ? w : 0.0f, std::isfinite(h) ? h : 0.0f};
  r.font = e.font.value_or(0);
  r.any_layer = ctx.any_layer;
  r.blocks_pointer = e.block_pointer;
  r.focusable = focusable;
  r.focus_ring = e.focus_ring;
  r.kind = kind;
}

void lower(LowerCtx& ctx, const Node& e, const LayoutNode& n, std::uint64_t implicit_id, Rect clip,
           float opacity) {
  Scene& scene = ctx.out.scene;
  // A key gives the element an identity that survives a move in the tree; without one, its
  // position decides.
  const std::uint64_t id = e.key.value_or(implicit_id);
  const std::size_t start = scene.items.size();
  Rect d = n.rect;
  const bool animated = e.fade_in.has_value();
  const bool plays = animated && plays_animations(ctx);
  const float s = duration_of(e);
  const std::optional<std::uint64_t> saved_scope = ctx.keyed_scope;

  if (animated) {
    mark_uncacheable(ctx);
    // Elements inside see this key as their enclosing scope; the caller's scope is put back before
    // this element's own fade is stored.
    if (e.key) ctx.keyed_scope = *e.key;
  }
  if (plays) {
    if (e.slide_in) {
      // The cube slows the slide towards its end: at half progress an offset of 8 cells is down to
      // 8 * 0.125 = 1.
      const float k = cube(1.0f - fade_progress(ctx, id, s));
      d.x += e.slide_in->x * k;
      d.y += e.slide_in->y * k;
    }
    if (e.key) {
      // A new entry starts and ends at the same rect, so an element's first frame makes no move.
      auto [it, fresh] = ctx.state.rect_transitions.try_emplace(*e.key, RectTransition{n.rect, n.rect});
      RectTransition& tr = it->second;
      if (!(tr.to == n.rect)) {
        // The order matters: the rect shown right now is computed from the old target and start
        // before they are replaced. An element redirected in mid-move goes on from where it is.
        tr.from = rect_transition(tr, ctx.now, s);
        tr.to = n.rect;
        tr.start = ctx.now;
      }
      const Rect shown = rect_transition(tr, ctx.now, s);
      if (std::isfinite(tr.start))
        ctx.state.animate_until = gfx::num::max(ctx.state.animate_until, tr.start + s);
      d.x += shown.x - n.rect.x;
      d.y += shown.y - n.rect.y;
      d.w = shown.w;
      d.h = shown.h;
    }
    if (!finite(d)) d = n.rect;
  }

  bool recording = false;
  if (!animated && e.cache_key && ctx.cache != nullptr) {
    if (ctx.cache->try_reuse(ctx, *e.cache_key, n.rect, clip, opacity)) return;
    ctx.recordings.push_back(
        Recording{{}, *e.cache_key, scene.items.size(), ctx.regions_used, ctx.out.focus.size(), false});
    recording = true;
  }

  const float dx = d.x - n.rect.x;
  const float dy = d.y - n.rect.y;
  const float dw = d.w - n.rect.w;
  const float dh = d.h - n.rect.h;
  const auto small = [](float v) { return std::fabs(v) <= 0.01f; };
  // Differences up to a hundredth of a cell are ignored, which saves a transform on settled moves.
  if (small(dx) && small(dy) && small(dw) && small(dh)) {
    lower_widgets(ctx, e, n, implicit_id, clip, opacity);
  } else if (e.kind == ElementKind::Spacer) {
    // A spacer has only decorations, so it can be drawn at its in-between size; other kinds are
    // shifted but keep their laid-out size.
    const LayoutNode moved{{}, d, n.content};
    lower_widgets(ctx, e, moved, implicit_id, clip, opacity);
  } else {
    // Only the drawing moves: the regions pushed inside keep their laid-out rects, so a press
    // counts where the element is going.
    scene.push_transform(gfx::Transform::translate(whole_cells(dx), whole_cells(dy)));
    lower_widgets(ctx, e, n, implicit_id, clip, opacity);
    scene.pop_transform();
  }

  if (recording) {
    // Nested elements have popped their own recordings by now, so the last one belongs to this
    // element.
    Recording r = std::move(ctx.recordings.back());
    ctx.recordings.pop_back();
    ctx.cache->store(ctx, std::move(r), n.rect, clip, opacity);
  }

  // Both places are checked, as a moving element may be visible at either. Only the items go;
  // regions and focus entries remain, so Tab can still reach an element scrolled out of view.
  if (outside(n.rect, clip) && outside(d, clip)) {
    scene.items.erase(scene.items.begin() + static_cast<std::ptrdiff_t>(start), scene.items.end());
  }

  const bool drew = scene.items.size() > start;
  if (animated) {
    ctx.keyed_scope = saved_scope;
    // Kept for a replay after the element disappears, which is why the items are copied out of
    // this frame's scene.
    if (plays && e.key && drew)
      ctx.fades.insert_or_assign(*e.key, FadeSource{*e.key, saved_scope, copy_items(scene, start), s});
  }

  // While this element's payload is being dragged, its current look is copied as the preview; the
  // press must hold the same payload.
  if (drew && !e.disabled && e.handlers && e.handlers->drag_payload && ctx.state.press &&
      ctx.state.press->drag_payload == e.handlers->drag_payload) {
    ctx.state.drag_preview = DragPreview{*e.handlers->drag_payload, copy_items(scene, start)};
  }
}

void lower_widgets(LowerCtx& ctx, const Node& e, const LayoutNode& n, std::uint64_t implicit_id, Rect clip,
                   float opacity) {
  State& st = ctx.state;
  const std::uint64_t id = e.key.value_or(implicit_id);
  cache::mark_seen(ctx.seen, ctx.recordings, id);

  const float t = e.fade_in && plays_animations(ctx) ? fade_progress(ctx, id, duration_of(e)) : 1.0f;
  // Opacity multiplies down the tree: a parent at 0.5 and a child half way through its fade give
  // 0.25.
  float a = opacity * t * e.opacity.value_or(1.0f);
  if (std::isnan(a)) a = 0.0f;
  const Rect r = n.rect;
  const Rect visible = visible_rect(r, clip);
  const element::Handlers* hb = e.handlers.get();

  // Autofocus acts only while the id is not in last_seen, so an element that stays on screen does
  // not keep pulling the focus back.
  if (hb != nullptr && hb->autofocus && !st.last_seen.contains(id)) {
    st.focus = id;
    st.reveal = id;
    st.carets[id] = char_count(element_text(e));
  }
  if (hb != nullptr && hb->focus_token) {
    keys::apply_focus_token(st, id, *hb->focus_token, char_count(element_text(e)));
  }
  // Read after autofocus and the token, so an element that gains the focus in this frame is drawn
  // focused in it.
  const bool focused = st.focus == id;

  switch (e.kind) {
    case ElementKind::Column:
    case ElementKind::Row:
    case ElementKind::Wrap:
      decorations(ctx, e, id, r, a, focused);
      if (container_registers(e)) push_region(ctx, e, id, visible, RegionKind::Plain, r.w, r.h);
      lower_children(ctx, e, n, id, clip, a);
      return;
    case ElementKind::Layers:
      lower_layers(ctx, e, n, id, clip, a);
      return;
    case ElementKind::Button:
      draw_button(ctx, e, id, r, a, focused);
      push_region(ctx, e, id, visible, RegionKind::Button, r.w, r.h);
      return;
    case ElementKind::Checkbox:
      draw_checkbox(ctx, e, id, r, a, focused);
      push_region(ctx, e, id, visible, RegionKind::Checkbox, r.w, r.h);
      return;
    case ElementKind::TextInput:
      lower_text_input(ctx, e, n, id, clip, a);
      return;
    case ElementKind::Scroll:
      decorations(ctx, e, id, r, a, focused);
      lower_scroll(ctx, e, n, id, visible, a);
      return;
    default:
      break;
  }

  // The other leaves: the shared decorations, their own drawing, the region.
  decorations(ctx, e, id, r, a, focused);
  RegionKind kind = RegionKind::Plain;
  switch (e.kind) {
    case ElementKind::Text:
      draw_text(ctx, e, r, clip, a);
      kind = RegionKind::Text;
      break;
    case ElementKind::Spans:
      draw_spans(ctx, e, r, clip, a);
      kind = RegionKind::Text;
      break;
    case ElementKind::Canvas:
      draw_canvas(ctx, e, r, a);
      kind = RegionKind::Canvas;
      break;
    case ElementKind::Image:
      draw_image(ctx, e, r, a);
      break;
    case ElementKind::Icon:
      draw_icon(ctx, e, r, a);
      break;
    default:  // Spacer: the decorations only
      break;
  }
  // Each of these leaves gets a region, with or without handlers, unlike a plain container.
  push_region(ctx, e, id, visible, kind, r.w, r.h);
}

}  // namespace ui::runtime::lower

namespace ui::runtime::lower::cache {

void mark_seen(IdSet& seen, std::vector<Recording>& recordings, std::uint64_t id) {
  seen.add(id);
  // Recordings nest, so an id is noted in each open one and not just the innermost.
  for (auto& r : recordings) r.ids.push_back(id);
}

}  // namespace ui::runtime::lower::cache
