#include "ui/layout/layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "gfx/num.hpp"
#include "layout/scratch.hpp"
#include "ui/layout/memo.hpp"
#include "ui/layout/text.hpp"
#include "ui/layout/wrap.hpp"

namespace ui::layout {

using element::Align;
using element::ChildView;
using element::ElementKind;
using Tag = element::Size::Tag;

namespace {

enum class Place : std::uint8_t { Start, Center, End };

// Along the main axis: 0 Start, 2 End, anything else Center.
Place main_place(Align a) noexcept {
  const auto b = static_cast<std::uint8_t>(a);
  return b == 0 ? Place::Start : (b == 2 ? Place::End : Place::Center);
}

float gaps(float gap, std::size_t n) noexcept { return n == 0 ? 0.0f : gap * static_cast<float>(n - 1); }

text::FontId resolved_text_font(const Node& e, bool bold, bool italic) {
  const text::FontId f = e.font.value_or(0);
  return text::italic_font(text::bold_font(f, bold).font, italic).font;
}

float font_scale(const Node& e) noexcept { return e.font_scale.value_or(1.0f); }

const Node* scroll_child(const Node& e) noexcept {
  const auto* s = e.get_if<element::ScrollData>();
  return s != nullptr ? s->child.get() : nullptr;
}

// Where children give way in a Row too narrow for them, they do so in the
// order of this key: their give_way order, then from the last child back.
// 0 for a child that never gives way (no order, or a Fill width: it has no
// width of its own to give).
std::uint64_t yield_key(const Node& c, std::size_t index, std::size_t count) noexcept {
  if (c.give_way == 0 || c.width.tag == Tag::Fill) return 0;
  return (std::uint64_t{c.give_way} << 32) | static_cast<std::uint32_t>(count - 1 - index);
}

// A child that gives way keeps at least this much of its width, else it is
// left out: half of it, and no less than four cells ("abc…").
float yield_floor(float width) noexcept { return gfx::num::max(4.0f, 0.5f * width); }

// What one child gave up where its Row was too narrow.
struct Given {
  float cut = 0;      // cells of its width
  bool out = false;   // left out: no width and no gap
  bool gave = false;  // it took its turn: its size shrinks no further
};

// How a Row or Column shares its main axis among its children: a Fixed
// child gets its value, a Fill child weight / fill_sum of the leftover (none
// when fill_sum is not positive), an Auto child its own size times shrink.
// In a Row whose children need more than its width, those that give way do
// first (`given`, one entry per child; empty where none had to). Only what
// still overflows after that shrinks the Auto children.
struct Shares {
  float leftover = 0;  // main extent minus the gaps, Fixed and Auto sizes; at least 0
  float fill_sum = 0;
  float shrink = 1;  // below 1 only where Auto children may shrink and overflow
  std::vector<Given> given;

  [[nodiscard]] bool left_out(std::size_t index) const noexcept { return !given.empty() && given[index].out; }

  [[nodiscard]] float size(std::size_t index, const element::Size& rule, float auto_size) const noexcept {
    float s = 0;
    switch (rule.tag) {
      case Tag::Fixed:
        s = rule.value;
        break;
      case Tag::Fill:
        return fill_sum > 0 ? rule.value * leftover / fill_sum : 0.0f;
      case Tag::Auto:
        s = auto_size;
        break;
    }
    if (!given.empty() && given[index].gave)
      return given[index].out ? 0.0f : gfx::num::max(0.0f, s - given[index].cut);
    return rule.tag == Tag::Auto ? s * shrink : s;
  }
};

// The children that give way in a Row `deficit` cells too narrow, in their
// order, until the deficit is made up or every one has given what it can;
// `sizes(i)` is child i's size. Returns what they gave up, gaps included;
// `auto_given` gets the sizes of the Auto children among them, which shrink
// no further.
template <class Sizes>
float give_way(ChildView<const Node> children, float gap, float deficit, Shares& out, float& auto_given,
               Sizes&& sizes) {
  const std::size_t n = children.size();
  detail::Scratch<std::pair<std::uint64_t, std::size_t>> order(n);
  std::size_t givers = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (const std::uint64_t key = yield_key(children[i], i, n); key != 0) order[givers++] = {key, i};
  std::sort(order.data(), order.data() + givers);
  out.given.assign(n, Given{});
  float total = 0;
  std::size_t kept = n;
  for (std::size_t k = 0; k < givers && deficit > 0; ++k) {
    const std::size_t i = order[k].second;
    const float w = sizes(i);
    const float keep = children[i].give_way_keep;
    Given& g = out.given[i];
    g.gave = true;
    if (children[i].width.tag == Tag::Auto) auto_given += w;
    if (keep >= 0.0f) {
      // Does with less, down to `keep`, and is never left out.
      g.cut = gfx::num::min(gfx::num::max(w - keep, 0.0f), deficit);
    } else if (w - deficit >= yield_floor(w)) {
      g.cut = deficit;
    } else {
      // Left out: its width goes, and the gap beside it while another child stays.
      --kept;
      g.out = true;
      g.cut = w + (kept > 0 ? gap : 0.0f);
    }
    total += g.cut;
    deficit -= g.cut;
  }
  return total;
}

// The first pass over the children along one axis. auto_size(i) answers the
// main size of the Auto child i (the caller keeps what it needs of it).
// `row`: a Row's children, whose Auto sizes may shrink and which may give
// way; a Column's do neither.
template <class AutoSize>
Shares share_out(ChildView<const Node> children, bool vertical, float gap, float extent, bool row,
                 AutoSize&& auto_size) {
  float needed = gaps(gap, children.size());
  float auto_total = 0;
  bool givers = false;
  Shares out;
  // The size rules of the children a few places ahead are fetched
  // meanwhile: in a large tree each child is a cache miss.
  constexpr std::size_t ahead = 4;
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (i + ahead < children.size()) __builtin_prefetch(&children[i + ahead].width);
    const element::Size rule = vertical ? height_rule(children[i]) : children[i].width;
    givers = givers || children[i].give_way != 0;
    switch (rule.tag) {
      case Tag::Fixed:
        needed += rule.value;
        break;
      case Tag::Fill:
        out.fill_sum += rule.value;
        break;
      case Tag::Auto: {
        const float m = auto_size(i);
        needed += m;
        auto_total += m;
        break;
      }
    }
  }
  if (row && givers && extent < needed) {
    float auto_given = 0;
    needed -= give_way(children, gap, needed - extent, out, auto_given, [&](std::size_t i) {
      const element::Size rule = children[i].width;
      return rule.tag == Tag::Fixed ? rule.value : auto_size(i);
    });
    auto_total -= auto_given;
  }
  if (row && extent < needed && auto_total > 0) {
    out.shrink = gfx::num::max(0.0f, (extent - needed + auto_total) / auto_total);
  }
  out.leftover = gfx::num::max(0.0f, extent - needed);
  return out;
}

constexpr float any_height = std::numeric_limits<float>::infinity();

Extent apply_rules(const Node& e, Extent content) noexcept;

// An unwrapped Text's content drawn in a rect at most `height` rows high
// (its own Fixed height holds it to fewer): measured on the rows it is
// drawn on, the last of them holding the rest of its lines.
Extent text_content(const Node& e, const element::TextData& t, float height) {
  if (const element::Size hr = height_rule(e); hr.tag == Tag::Fixed) height = gfx::num::min(height, hr.value);
  const auto m =
      text::measure(t.text, resolved_text_font(e, e.bold, e.italic), font_scale(e), text::rows_in(height));
  return {m.width, static_cast<float>(m.lines)};
}

// The intrinsic size of `c` as a child of a Row whose inner height is
// `height`: an unwrapped Text there is drawn on no more rows than that.
Extent intrinsic_within(const Node& c, float height) {
  if (c.kind == ElementKind::Text && height < any_height) {
    const auto* t = c.get_if<element::TextData>();
    if (t != nullptr && !t->wrap) return apply_rules(c, text_content(c, *t, height));
  }
  return intrinsic_size(c);
}

// The inner height a Row gives its children when its height is Fixed.
float fixed_inner_height(const Node& e) noexcept {
  const element::Size hr = height_rule(e);
  if (hr.tag != Tag::Fixed) return any_height;
  const element::Padding p = padding_of(e);
  return gfx::num::max(0.0f, hr.value - p.top - p.bottom);
}

// The size of the content alone, before the element's own size rules.
Extent intrinsic_content(const Node& e) {
  switch (e.kind) {
    case ElementKind::Column:
      return axis_intrinsic(e.children(), row_gap(e), true);
    case ElementKind::Row: {
      const auto children = e.children();
      const float height = fixed_inner_height(e);
      Extent c;
      for (const Node& child : children) {
        const Extent s = intrinsic_within(child, height);
        c.w += s.w;
        c.h = gfx::num::max(c.h, s.h);
      }
      c.w += gaps(e.gap, children.size());
      return c;
    }
    case ElementKind::Wrap:
      return axis_intrinsic(e.children(), e.gap, false);
    case ElementKind::Layers: {
      Extent c;
      for (const Node& child : e.children()) {
        const Extent s = intrinsic_size(child);
        c.w = gfx::num::max(c.w, s.w);
        c.h = gfx::num::max(c.h, s.h);
      }
      return c;
    }
    case ElementKind::Text: {
      const auto* t = e.get_if<element::TextData>();
      if (t == nullptr) return {};
      if (!t->wrap) return text_content(e, *t, any_height);
      const auto m = text::measure(t->text, resolved_text_font(e, e.bold, e.italic), font_scale(e));
      return {m.width, static_cast<float>(m.lines)};
    }
    case ElementKind::Spans: {
      const auto* s = e.get_if<element::SpansData>();
      float w = 0;
      if (s != nullptr) {
        for (const auto& run : s->spans) {
          w += text::text_width(run.text, resolved_text_font(e, e.bold || run.bold, e.italic || run.italic));
        }
      }
      return {font_scale(e) * w, 1.0f};
    }
    case ElementKind::Button: {
      const auto* b = e.get_if<element::ButtonData>();
      const float w = b != nullptr ? text::text_width(b->label, e.font.value_or(0)) : 0.0f;
      return {std::ceil(w) + 4.0f, 1.0f};
    }
    case ElementKind::Checkbox: {
      const auto* c = e.get_if<element::CheckboxData>();
      const float w = c != nullptr ? text::text_width(c->label, e.font.value_or(0)) : 0.0f;
      return {std::ceil(w) + 2.5f, 1.0f};
    }
    case ElementKind::TextInput: {
      const auto* t = e.get_if<element::TextInputData>();
      return {20.0f, t != nullptr && t->multiline ? 5.0f : 2.0f};
    }
    case ElementKind::Scroll: {
      const Node* c = scroll_child(e);
      return c != nullptr ? intrinsic_size(*c) : Extent{};
    }
    case ElementKind::Spacer:
      return {};
    case ElementKind::Canvas:
      return {20.0f, 10.0f};
    case ElementKind::Image: {
      const auto* i = e.get_if<element::ImageData>();
      if (i == nullptr) return {};
      return {static_cast<float>(i->bitmap.width()) * 0.125f,
              static_cast<float>(i->bitmap.height()) * 0.0625f};
    }
    case ElementKind::Icon:
      return {4.0f, 2.0f};
  }
  return {};
}

// Fixed replaces an extent; otherwise the padding is added.
Extent apply_rules(const Node& e, Extent content) noexcept {
  const element::Padding p = padding_of(e);
  return {e.width.tag == Tag::Fixed ? e.width.value : content.w + p.left + p.right,
          height_rule(e).tag == Tag::Fixed ? height_rule(e).value : content.h + p.top + p.bottom};
}

bool measured_as_intrinsic(const Node& e) noexcept {
  switch (e.kind) {
    case ElementKind::Spans:
    case ElementKind::Button:
    case ElementKind::Checkbox:
    case ElementKind::TextInput:
    case ElementKind::Spacer:
    case ElementKind::Canvas:
    case ElementKind::Image:
    case ElementKind::Icon:
      return true;
    case ElementKind::Text: {
      const auto* t = e.get_if<element::TextData>();
      return t == nullptr || !t->wrap;
    }
    default:
      return false;
  }
}

// layout_measure(e, available).h, without measuring the widths a Column or
// Scroll would take from every descendant.
float measure_height(const Node& e, float available);

// `height`: false when the caller keeps only the width (the Row's own
// height is fixed); the content height is then left at 0 unmeasured.
// `inner_height`: the Row's inner height when fixed, else any_height.
Extent measure_row(ChildView<const Node> children, float gap, float inner, bool height, float inner_height) {
  const std::size_t n = children.size();
  detail::Scratch<Extent> intrinsic(n);
  const Shares shares = share_out(children, false, gap, inner, true, [&](std::size_t i) {
    intrinsic[i] = intrinsic_within(children[i], inner_height);
    return intrinsic[i].w;
  });
  Extent content;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Node& c = children[i];
    if (shares.left_out(i)) continue;
    ++kept;
    const float w = shares.size(i, c.width, intrinsic[i].w);
    content.w += w;
    if (!height) continue;
    float h;
    if (const element::Size hr = height_rule(c); hr.tag == Tag::Fixed) {
      h = hr.value;
    } else if (c.width.tag == Tag::Auto && measured_as_intrinsic(c)) {
      h = intrinsic[i].h;  // the measured size of these kinds is the intrinsic one
    } else {
      h = measure_height(c, w);
    }
    content.h = gfx::num::max(content.h, h);
  }
  content.w += gaps(gap, kept);
  return content;
}

Extent measure_wrap(ChildView<const Node> children, float gap, float between_rows, float inner) {
  const std::size_t n = children.size();
  detail::Scratch<float> widths(n);
  for (std::size_t i = 0; i < n; ++i) widths[i] = wrap::row_width(children[i]);
  const auto rows = wrap::break_rows(std::span<const float>(widths.data(), n), inner, gap);
  Extent content;
  for (const auto& row : rows) {
    float row_w = gaps(gap, row.size());
    float row_h = 0;
    for (std::size_t i = row.begin; i < row.end; ++i) {
      const Node& c = children[i];
      const float w = gfx::num::min(widths[i], inner);
      const element::Size hr = height_rule(c);
      const float h = hr.tag == Tag::Fixed ? hr.value : measure_height(c, w);
      row_w += w;
      row_h = gfx::num::max(row_h, h);
    }
    content.w = gfx::num::max(content.w, row_w);
    content.h += row_h;
  }
  content.h += gaps(between_rows, rows.size());
  return content;
}

LayoutNode leaf(Rect rect) { return LayoutNode{{}, rect, {rect.w, rect.h}}; }

// A child left out of its Row: it and everything in it take no width, at x.
void collapse(LayoutNode& n, float x) noexcept {
  n.rect.x = x;
  n.rect.w = 0;
  n.content.w = 0;
  for (LayoutNode& c : n.children) collapse(c, x);
}

float floor_height(const Node& e, float available);

// The least height `e` needs wherever its parent sets its height (a Fill
// share, a Layers' rect, a Row's stretch): its content with every such part
// inside at its own floor, Scrolls and Spacers at nothing, then at least
// min_height.
float given_floor(const Node& e, float available) {
  const element::Padding p = padding_of(e);
  const float outer = e.width.tag == Tag::Fixed ? e.width.value : available;
  const float inner = gfx::num::max(0.0f, outer - p.left - p.right);
  float h = 0;
  switch (e.kind) {
    case ElementKind::Column: {
      const auto children = e.children();
      for (const Node& c : children) h += floor_height(c, inner);
      h += gaps(row_gap(e), children.size());
      break;
    }
    case ElementKind::Row:
      for (const Node& c : e.children()) {
        const bool stretched =
            height_rule(c).tag == Tag::Auto && e.cross_align == Align::Start && stretches(c.kind);
        h = gfx::num::max(h, stretched ? given_floor(c, inner) : floor_height(c, inner));
      }
      break;
    case ElementKind::Layers:
      for (const Node& c : e.children()) h = gfx::num::max(h, given_floor(c, inner));
      break;
    case ElementKind::Scroll:
    case ElementKind::Spacer:
      break;
    default:
      return gfx::num::max(measure_height(e, available), e.min_height);
  }
  return gfx::num::max(h + p.top + p.bottom, e.min_height);
}

// The height `e` asks of a Column when every Fill height counts at its
// floor: Fixed and Auto heights as layout gives them, a Fill one as its
// given_floor.
float floor_height(const Node& e, float available) {
  const element::Size hr = height_rule(e);
  if (hr.tag == Tag::Fixed) return hr.value;
  if (hr.tag == Tag::Auto) return measure_height(e, available);
  return given_floor(e, available);
}

// The column a vertical scrollbar takes at a Scroll's right edge.
constexpr float scrollbar_column = 1.0f;

// In cells a horizontal scrollbar cannot lie over a sideways Scroll's
// content without hiding it: when the content is wider than the Scroll,
// the bar takes a row of its own below the content. A content that fits
// spends no row on a bar.
bool bar_below(const Node& e) noexcept {
  const auto* data = e.get_if<element::ScrollData>();
  return data != nullptr && data->horizontal && !data->hide_scrollbar && all_fonts_in_cells();
}

bool overflows(float content_w, float width) noexcept { return content_w > width + 0.001f; }

// The height a Scroll `width` wide asks for its content (measured at
// `inner`): the content's, and in cells the bar's row below it.
Extent scroll_content(const Node& e, const Node& child, float width, float inner, bool measure_width) {
  Extent c = measure_width ? layout_measure(child, inner) : Extent{0, measure_height(child, inner)};
  if (bar_below(e) && overflows(intrinsic_size(child).w, width)) c.h += 1.0f;
  return c;
}

LayoutNode layout_scroll(const Node& e, Rect rect, const ScrollOffsetFn& scroll, bool cell_mode,
                         memo::Memo* memo) {
  const Node* child = scroll_child(e);
  if (child == nullptr) return leaf(rect);
  if (memo != nullptr) memo->mark_scroll();
  const auto* data = e.get_if<element::ScrollData>();
  float content_w = rect.w;
  float child_w = rect.w;
  if (data->horizontal) {
    content_w = intrinsic_size(*child).w;
    child_w = gfx::num::max(content_w, rect.w);
  }
  const auto content_height = [&](float w) {
    return data->fit_fill ? floor_height(*child, w) : measure_height(*child, w);
  };
  float content_h = content_height(child_w);
  // A content taller than the viewport shows the vertical scrollbar in the
  // last column: the content is laid out without that column, so that the
  // bar never lies over a control.
  if (!data->horizontal && !data->hide_scrollbar && content_h > rect.h && rect.w > scrollbar_column) {
    child_w = rect.w - scrollbar_column;
    content_h = content_height(child_w);
  }
  // In cells the horizontal bar takes the last row when the content leaves
  // it free; the content is laid out above it.
  float child_h = gfx::num::max(content_h, rect.h);
  if (bar_below(e) && overflows(content_w, rect.w) && content_h <= rect.h - 1.0f) {
    child_h = gfx::num::max(content_h, rect.h - 1.0f);
  }
  const Vec2 off = scroll(e, ScrollViewport{rect, content_w, content_h}, content_w, content_h);
  LayoutNode out{{}, rect, {content_w, content_h}};
  out.children.push_back(
      layout(*child, Rect{rect.x - off.x, rect.y - off.y, child_w, child_h}, scroll, cell_mode, memo));
  return out;
}

float measure_height(const Node& e, float available) {
  if (const element::Size hr = height_rule(e); hr.tag == Tag::Fixed) return hr.value;
  if (e.kind != ElementKind::Column && e.kind != ElementKind::Scroll) return layout_measure(e, available).h;
  const element::Padding p = padding_of(e);
  const float outer = e.width.tag == Tag::Fixed ? e.width.value : available;
  const float inner = gfx::num::max(0.0f, outer - p.left - p.right);
  float h = 0;
  if (e.kind == ElementKind::Column) {
    const auto children = e.children();
    for (const Node& c : children) h += measure_height(c, inner);
    h += gaps(row_gap(e), children.size());
  } else if (const Node* c = scroll_child(e)) {
    h = scroll_content(e, *c, outer, inner, false).h;
  }
  return h + p.top + p.bottom;
}

}  // namespace

void LayoutNode::translate(float dx, float dy) noexcept {
  rect.x += dx;
  rect.y += dy;
  for (auto& c : children) c.translate(dx, dy);
}

LayoutNode LayoutNode::translated(float dx, float dy) const {
  LayoutNode out;
  out.rect = Rect{rect.x + dx, rect.y + dy, rect.w, rect.h};
  out.content = content;
  out.children.reserve(children.size());
  for (const auto& c : children) out.children.push_back(c.translated(dx, dy));
  return out;
}

const ScrollOffsetFn& no_scroll() {
  static const ScrollOffsetFn fn = [](const Node&, const ScrollViewport&, float, float) { return Vec2{}; };
  return fn;
}

bool stretches(ElementKind kind) noexcept {
  return element::is_container(kind) || kind == ElementKind::Scroll;
}

Extent axis_intrinsic(ChildView<const Node> children, float gap, bool vertical) {
  Extent c;
  for (const Node& child : children) {
    const Extent s = intrinsic_size(child);
    if (vertical) {
      c.w = gfx::num::max(c.w, s.w);
      c.h += s.h;
    } else {
      c.w += s.w;
      c.h = gfx::num::max(c.h, s.h);
    }
  }
  (vertical ? c.h : c.w) += gaps(gap, children.size());
  return c;
}

namespace {

// In cells: the rows that a Row or Layers needs for its tallest child (its
// Fixed height, else its intrinsic height) and its padding.
float cell_bar_need(const Node& e) {
  float need = 0;
  for (const Node& c : e.children()) {
    const element::Size hr = height_rule(c);
    need = gfx::num::max(need, hr.tag == Tag::Fixed ? hr.value : intrinsic_size(c).h);
  }
  const element::Padding p = padding_of(e);
  return need + p.top + p.bottom;
}

}  // namespace

element::Size height_rule(const Node& e) noexcept {
  if (e.kind == ElementKind::TextInput && all_fonts_in_cells()) {
    const auto* t = e.get_if<element::TextInputData>();
    if (t != nullptr && !t->multiline) return element::Size::fixed(1.0f);
  }
  if ((e.kind == ElementKind::Row || e.kind == ElementKind::Layers) && e.height.tag == Tag::Fixed &&
      e.height.value > 1.0f && all_fonts_in_cells()) {
    return element::Size::fixed(gfx::num::min(e.height.value, gfx::num::max(cell_bar_need(e), 1.0f)));
  }
  return e.height;
}

element::Padding padding_of(const Node& e) noexcept {
  element::Padding p = e.padding;
  if (!all_fonts_in_cells()) return p;
  const bool outlined = e.border.has_value() || e.focus_ring;
  p.top = outlined ? 1.0f : 0.0f;
  p.bottom = outlined ? 1.0f : 0.0f;
  if (outlined) {
    p.right = gfx::num::max(p.right, 1.0f);
    p.left = gfx::num::max(p.left, 1.0f);
  }
  return p;
}

float row_gap(const Node& e) noexcept {
  if (!all_fonts_in_cells() || !(e.gap > 0)) return e.gap;
  return gfx::num::min(std::floor(e.gap + 0.001f), 1.0f);
}

Extent intrinsic_size(const Node& e) { return apply_rules(e, intrinsic_content(e)); }

Extent layout_measure(const Node& e, float available) {
  if (measured_as_intrinsic(e)) return intrinsic_size(e);
  // Sizes fixed on both axes replace whatever the content measures.
  if (const element::Size hr = height_rule(e); e.width.tag == Tag::Fixed && hr.tag == Tag::Fixed)
    return {e.width.value, hr.value};
  const element::Padding p = padding_of(e);
  const float outer = e.width.tag == Tag::Fixed ? e.width.value : available;
  const float inner = gfx::num::max(0.0f, outer - p.left - p.right);
  Extent content;
  switch (e.kind) {
    case ElementKind::Column: {
      const auto children = e.children();
      for (const Node& c : children) {
        const Extent s = layout_measure(c, inner);
        content.w = gfx::num::max(content.w, s.w);
        content.h += s.h;
      }
      content.h += gaps(row_gap(e), children.size());
      break;
    }
    case ElementKind::Row:
      content = measure_row(e.children(), e.gap, inner, e.height.tag != Tag::Fixed, fixed_inner_height(e));
      break;
    case ElementKind::Wrap:
      content = measure_wrap(e.children(), e.gap, row_gap(e), inner);
      break;
    case ElementKind::Layers:
      for (const Node& c : e.children()) {
        const Extent s = layout_measure(c, inner);
        content.w = gfx::num::max(content.w, s.w);
        content.h = gfx::num::max(content.h, s.h);
      }
      break;
    case ElementKind::Text: {
      const auto* t = e.get_if<element::TextData>();
      if (t == nullptr) break;
      const text::FontId font = resolved_text_font(e, e.bold, e.italic);
      const float scale = font_scale(e);
      const auto m = text::measure(t->text, font, scale);
      if (m.width <= inner + 0.001f) {
        content = {m.width, static_cast<float>(m.lines)};
      } else {
        content = {inner, static_cast<float>(text::wrap(t->text, inner / scale, font)->size())};
      }
      break;
    }
    case ElementKind::Scroll:
      if (const Node* c = scroll_child(e)) content = scroll_content(e, *c, outer, inner, true);
      break;
    default:
      break;
  }
  return apply_rules(e, content);
}

Rect snap_to_cells(Rect r) noexcept {
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h)) return r;
  // A thousandth of a cell of rounding error does not move an edge back.
  constexpr float slack = 0.001f;
  const float x0 = std::floor(r.x + slack), y0 = std::floor(r.y + slack);
  const float x1 = std::floor(r.x + r.w + slack), y1 = std::floor(r.y + r.h + slack);
  return {x0, y0, gfx::num::max(x1 - x0, 0.0f), gfx::num::max(y1 - y0, 0.0f)};
}

LayoutNode layout(const Node& e, Rect rect, const ScrollOffsetFn& scroll, bool cell_mode, memo::Memo* memo) {
  if (cell_mode) rect = snap_to_cells(rect);
  if (memo == nullptr || !e.cache_key) return layout_node(e, rect, scroll, cell_mode, memo);
  const std::uint64_t key = *e.cache_key;
  if (auto hit = memo->lookup(key, rect, cell_mode)) return std::move(*hit);
  memo->open_frame();
  LayoutNode out = layout_node(e, rect, scroll, cell_mode, memo);
  const bool held_scroll = memo->close_frame();
  memo->store(key, rect, cell_mode, out, held_scroll);
  return out;
}

LayoutNode layout_node(const Node& e, Rect rect, const ScrollOffsetFn& scroll, bool cell_mode,
                       memo::Memo* memo) {
  switch (e.kind) {
    case ElementKind::Column:
      return axis_layout(e, e.children(), rect, true, scroll, cell_mode, memo);
    case ElementKind::Row:
      return axis_layout(e, e.children(), rect, false, scroll, cell_mode, memo);
    case ElementKind::Wrap:
      return wrap::wrap_layout(e, e.children(), rect, scroll, cell_mode, memo);
    case ElementKind::Layers: {
      LayoutNode out{{}, rect, {rect.w, rect.h}};
      const auto children = e.children();
      out.children.reserve(children.size());
      for (const Node& c : children) out.children.push_back(layout(c, rect, scroll, cell_mode, memo));
      return out;
    }
    case ElementKind::Scroll:
      return layout_scroll(e, rect, scroll, cell_mode, memo);
    default:
      return leaf(rect);
  }
}

LayoutNode axis_layout(const Node& e, ChildView<const Node> children, Rect rect, bool vertical,
                       const ScrollOffsetFn& scroll, bool cell_mode, memo::Memo* memo) {
  const element::Padding p = padding_of(e);
  const float iw = gfx::num::max(0.0f, rect.w - p.right - p.left);
  const float ih = gfx::num::max(0.0f, rect.h - p.bottom - p.top);
  const float main_extent = vertical ? ih : iw;
  const float cross_extent = vertical ? iw : ih;
  const std::size_t n = children.size();
  const float gap = vertical ? row_gap(e) : e.gap;

  // An Auto child's main size is its intrinsic width in a Row and its
  // measured size at the inner width in a Column (kept for the cross size).
  // A Column never shrinks its children.
  // The width of a Column's child is read only for an Auto cross size that
  // does not stretch.
  const auto cross_align = static_cast<std::uint8_t>(e.cross_align);
  const auto width_read = [cross_align](const Node& c) {
    return c.width.tag == Tag::Auto && !(cross_align == 0 && stretches(c.kind));
  };
  detail::Scratch<Extent> auto_size(n);
  const Shares shares = share_out(children, vertical, gap, main_extent, !vertical, [&](std::size_t i) {
    const Node& c = children[i];
    if (!vertical) {
      auto_size[i] = intrinsic_within(c, ih);
    } else if (width_read(c)) {
      auto_size[i] = layout_measure(c, iw);
    } else {
      auto_size[i] = {0.0f, measure_height(c, iw)};
    }
    return vertical ? auto_size[i].h : auto_size[i].w;
  });
  float start = 0;
  if (!(shares.fill_sum > 0)) {
    switch (main_place(e.main_align)) {
      case Place::Start:
        break;
      case Place::End:
        start = shares.leftover;
        break;
      case Place::Center:
        start = gfx::num::max(0.0f, 0.5f * shares.leftover);
        if (cell_mode) start = std::floor(start);
        break;
    }
  }

  float cursor = (vertical ? rect.y + p.top : rect.x + p.left) + start;
  const float cross_origin = vertical ? rect.x + p.left : rect.y + p.top;

  LayoutNode out{{}, rect, {rect.w, rect.h}};
  out.children.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Node& c = children[i];
    if (shares.left_out(i)) {
      // Laid out in no width where the next child starts: nothing of it
      // shows or takes a click.
      LayoutNode gone = layout(c, Rect{cursor, cross_origin, 0, cross_extent}, scroll, cell_mode, memo);
      collapse(gone, cursor);
      out.children.push_back(std::move(gone));
      continue;
    }
    const element::Size main_rule = vertical ? height_rule(c) : c.width;
    const element::Size cross_rule = vertical ? c.width : height_rule(c);
    float m = shares.size(i, main_rule, vertical ? auto_size[i].h : auto_size[i].w);
    if (vertical && main_rule.tag == Tag::Fill) m = gfx::num::max(m, c.min_height);
    float cross = 0;
    bool stretched = false;
    switch (cross_rule.tag) {
      case Tag::Fixed:
        cross = gfx::num::min(cross_rule.value, cross_extent);
        break;
      case Tag::Fill:
        cross = cross_extent;
        break;
      case Tag::Auto:
        if (cross_align == 0 && stretches(c.kind)) {
          cross = cross_extent;
          stretched = true;
        } else {
          float measured;
          if (vertical) {
            measured = main_rule.tag == Tag::Auto ? auto_size[i].w : layout_measure(c, iw).w;
          } else {
            measured = main_rule.tag == Tag::Auto && measured_as_intrinsic(c) ? auto_size[i].h
                                                                              : measure_height(c, m);
          }
          cross = gfx::num::min(cross_extent, measured);
        }
        break;
    }
    float offset = 0;
    if (!stretched) {
      if (cross_align == 1) {
        offset = gfx::num::max(0.0f, 0.5f * (cross_extent - cross));
        if (cell_mode) offset = std::floor(offset);
      } else if (cross_align != 0) {
        offset = gfx::num::max(0.0f, cross_extent - cross);
      }
    }
    const Rect r = vertical ? Rect{cross_origin + offset, cursor, cross, m}
                            : Rect{cursor, cross_origin + offset, m, cross};
    out.children.push_back(layout(c, r, scroll, cell_mode, memo));
    cursor += m + gap;
  }
  return out;
}

}  // namespace ui::layout
