/*
 * Turns a parsed math tree into nested MathBox values that draw.cpp can paint. layout_node picks a
 * builder by node type; builders lay out their parts recursively, at a smaller size for scripts
 * and limits, and join them mostly through row and compose, which align baselines. Places hold
 * baseline offsets, whereas finished children hold top-left offsets, and compose converts between
 * the two. Tall signs come from the font's variants where one is tall enough and from stroked
 * shapes otherwise. F is the current font size throughout, and y grows downward.
 */
#include "ui_components/math/layout.hpp"

#include <algorithm>
#include <utility>

#include "text/utf8.hpp"
#include "ui_components/math/font.hpp"

namespace ui_components::math::layout {

namespace mf = ui_components::math::font;
using md_parser::math::symbol;

namespace {

float rule_thickness(float F) { return 0.05f * F + 0.012f; }

// A child positioned relative to the shared baseline; it owns its box until compose moves it on.
struct Place {
  float dx;
  float dy;  // child's baseline below the composite's baseline
  MathBox box;
};

// Finds the extent above and below the shared baseline, then turns each baseline offset into a top
// offset. Take a child with baseline 0.8 and height 1 at dy 0, and one with baseline 0.5 and
// height 0.7 at dy 0.5: ascent is 0.8, depth 0.7, height 1.5, and the second child's top lands at
// 0.8. Children are kept, and so drawn, in the order given.
MathBox compose(std::vector<Place> places) {
  float ascent = 0, depth = 0, width = 0;
  for (const Place& p : places) {
    ascent = std::max(ascent, p.box.baseline - p.dy);
    depth = std::max(depth, p.dy + p.box.height - p.box.baseline);
    width = std::max(width, p.dx + p.box.width);
  }
  MathBox out;
  out.kind = MathBox::Composite;
  out.width = width;
  out.height = ascent + depth;
  out.baseline = ascent;
  out.children.reserve(places.size());
  for (Place& p : places) {
    const float dy = p.dy + ascent - p.box.baseline;
    out.children.push_back({p.dx, dy, std::move(p.box)});
  }
  return out;
}

// Sets boxes side by side on one baseline, each starting where the last one's width ends.
MathBox row(std::vector<MathBox> boxes) {
  std::vector<Place> places;
  places.reserve(boxes.size());
  float x = 0;
  for (MathBox& b : boxes) {
    const float w = b.width;
    places.push_back({x, 0, std::move(b)});
    x += w;
  }
  return compose(std::move(places));
}

MathBox space(float w) {
  MathBox b;
  b.width = w;
  return b;
}
// These are 3/18 and 4/18 of an em, the widths TeX uses for its thin and medium spaces.
MathBox thin(float F) { return space(F / 6); }
MathBox medium(float F) { return space(2 * F / 9); }

MathBox rule(float w, float t) {
  MathBox b;
  b.kind = MathBox::Rule;
  b.width = w;
  b.height = t;
  // The baseline runs through the middle of the bar, so a rule placed at dy is centred on dy.
  b.baseline = t / 2;
  return b;
}

// Scales a variant from ems to F. origin_y locates the glyph's own baseline for drawing, while
// `baseline` is the line used for alignment; the two differ when a sign is centred or hung.
MathBox variant_box(const mf::StretchVariant& v, float F, float baseline) {
  MathBox b;
  b.kind = MathBox::Variant;
  b.glyph = v.glyph;
  b.scale = F;
  b.origin_y = v.ascent * F;
  b.width = v.advance * F;
  b.height = v.height * F;
  b.baseline = baseline;
  return b;
}

// Every character but the space has a glyph in the face.
bool covered(std::string_view text) {
  const mf::MathFont* font = mf::math_face();
  // Without a face nothing counts as covered, so symbols are spelled out by their fallback names.
  if (font == nullptr) return false;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = text::next(text, i);
    if (c != U' ' && !mf::glyph_id(*font, c)) return false;
  }
  return true;
}

// Removes one pair of parentheses where the position already shows the grouping, as in a fraction
// or a script. A second nested pair stays visible.
const MathNode& ungroup(const MathNode& n) {
  if (const auto* g = n.as<MathNode::Group>()) return *g->inner;
  return n;
}

MathBox layout_list(const std::vector<MathNode>& nodes, float F) {
  std::vector<MathBox> boxes;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) boxes.push_back(layout_text(", ", F, false));
    boxes.push_back(layout_node(nodes[i], F));
  }
  return row(std::move(boxes));
}

// Both delimiters are sized from the content, so they are built before the content is moved into
// the row.
MathBox layout_fence(char32_t open, char32_t close, MathBox content, float F) {
  MathBox l = stretchy_delimiter(F, open, content.height, content.baseline, 0);
  MathBox r = stretchy_delimiter(F, close, content.height, content.baseline, 1);
  std::vector<MathBox> boxes;
  boxes.push_back(std::move(l));
  boxes.push_back(std::move(content));
  boxes.push_back(std::move(r));
  return row(std::move(boxes));
}

// Stacks limits above and below a base, centred on the widest of the three. The base keeps its
// baseline, so the result aligns as the bare base would.
MathBox layout_limits(MathBox base, std::optional<MathBox> over, std::optional<MathBox> under, float F) {
  const float gap = 0.12f * F;
  float W = base.width;
  if (over) W = std::max(W, over->width);
  if (under) W = std::max(W, under->width);
  std::vector<Place> places;
  if (over) {
    // Puts the bottom of the upper box one gap above the base's top. With F = 1, a base baseline
    // of 0.8 and a depth of 0.2, dy is -1.12.
    const float dy = -base.baseline - gap - over->depth();
    places.push_back({(W - over->width) / 2, dy, std::move(*over)});
  }
  if (under) {
    const float dy = base.depth() + gap + under->baseline;
    places.push_back({(W - under->width) / 2, dy, std::move(*under)});
  }
  places.push_back({(W - base.width) / 2, 0, std::move(base)});
  return compose(std::move(places));
}

// The sign must span the body, a gap and the bar. Its right end overlaps the bar by 0.04 F so that
// no seam shows between them.
MathBox layout_sqrt(MathBox body, float F) {
  const float t = rule_thickness(F), g = 0.12f * F, need = g + body.height + t;
  // The bar's centre lies half its thickness plus the gap above the body's top.
  const float bar_dy = -(t / 2 + g + body.baseline);
  std::vector<Place> places;
  if (const auto v = mf::vertical_variant(U'√', need / F)) {
    // The baseline is set at the sign's bottom edge, which makes dy below align the sign's top
    // with the top edge of the bar.
    MathBox rad = variant_box(*v, F, v->height * F);
    const float rw = rad.width;
    const float dy = v->height * F - t - g - body.baseline;
    places.push_back({0, dy, std::move(rad)});
    places.push_back({rw - 0.04f * F, bar_dy, rule(0.15f * F + body.width, t)});
    places.push_back({rw + 0.02f * F, 0, std::move(body)});
  } else {
    const float rw = 0.42f * F + 0.06f * body.height;
    // The baseline works out as the body's baseline plus gap and bar, so the shape ends exactly at
    // the body's bottom.
    MathBox rad = shape_box(ShapeKind::Radical, 0, t, rw, need, body.baseline - body.height + need);
    places.push_back({0, 0, std::move(rad)});
    places.push_back({rw - 0.04f * F, bar_dy, rule(0.15f * F + body.width, t)});
    places.push_back({rw + 0.06f * F, 0, std::move(body)});
  }
  return compose(std::move(places));
}

MathBox layout_root(const MathNode& index, const MathNode& body, float F) {
  MathBox r = layout_sqrt(layout_node(body, F), F);
  // The index shrinks twice but stops at 0.5: at F = 1 this is 0.49, raised to 0.5.
  MathBox i = layout_node(index, std::max(0.7f * small_size(F), 0.5f));
  // Hangs the index with its baseline 0.1 F below the top of the root. The root itself starts 0.12
  // F in, so the index overlaps its left part.
  const float dy = -(r.baseline - 0.1f * F);
  std::vector<Place> places;
  places.push_back({0, dy, std::move(i)});
  places.push_back({0.12f * F, 0, std::move(r)});
  return compose(std::move(places));
}

// Built without compose, because the baseline is chosen rather than taken from a child: the
// stack's middle sits 0.25 F above it. At F = 1 with two rows of height 1, the height is 2.18 and
// the baseline 1.34. The child offsets are therefore top-left ones.
MathBox layout_binom(const MathNode& top, const MathNode& bottom, float F) {
  MathBox a = layout_node(top, F), b = layout_node(bottom, F);
  const float W = std::max(a.width, b.width);
  MathBox c;
  c.kind = MathBox::Composite;
  c.width = W;
  c.height = a.height + 0.18f * F + b.height;
  c.baseline = 0.25f * F + c.height / 2;
  const float bdy = a.height + 0.18f * F;
  c.children.push_back({(W - a.width) / 2, 0, std::move(a)});
  c.children.push_back({(W - b.width) / 2, bdy, std::move(b)});
  return layout_fence(U'(', U')', std::move(c), F);
}

// Writes the name followed by the arguments from index `from` in parentheses. Earlier arguments
// have been shown already, such as the base of a log. With none left the name stands alone,
// without empty parentheses.
MathBox layout_apply(MathBox name, const std::vector<MathNode>& args, std::size_t from, float F) {
  if (args.size() <= from) return name;
  MathBox list;
  if (from == 0) {
    list = layout_list(args, F);
  } else {
    std::vector<MathBox> boxes;
    for (std::size_t i = from; i < args.size(); ++i) {
      if (i > from) boxes.push_back(layout_text(", ", F, false));
      boxes.push_back(layout_node(args[i], F));
    }
    list = row(std::move(boxes));
  }
  std::vector<MathBox> boxes;
  boxes.push_back(std::move(name));
  boxes.push_back(layout_fence(U'(', U')', std::move(list), F));
  return row(std::move(boxes));
}

MathBox layout_accent(std::string_view name, MathBox arg, float F) {
  MathBox accent;
  if (name == "bar") {
    accent = rule(arg.width, rule_thickness(F));
  } else if (name == "vec") {
    accent = layout_text("→", small_size(F), false);
  } else {
    accent = layout_text("^", small_size(F), false);
  }
  // An accent wider than its argument starts at the left edge instead of sticking out to a
  // negative x.
  const float dx = std::max(arg.width - accent.width, 0.0f) / 2;
  const float dy = -(accent.depth() + 0.12f * F + arg.baseline);
  std::vector<Place> places;
  places.push_back({dx, dy, std::move(accent)});
  places.push_back({0, 0, std::move(arg)});
  return compose(std::move(places));
}

MathBox layout_big_operator(char32_t sign, const MathNode& body, const MathNode& lower, const MathNode& upper,
                            float F) {
  MathBox op;
  // Asks for a sign at least 1.35 em high. Either form is centred 0.25 F above the baseline, the
  // height also used for fraction bars; in the fallback 0.725 F is half of the 1.45 F height.
  if (const auto v = mf::vertical_variant(sign, 1.35f)) {
    op = variant_box(*v, F, v->height * F / 2 + 0.25f * F);
  } else {
    op = shape_box(sign == U'∑' ? ShapeKind::Sum : ShapeKind::Product, 0, rule_thickness(F) * 1.25f,
                   1.05f * F, 1.45f * F, 0.25f * F + 0.725f * F);
  }
  const float s = small_size(F);
  // layout_limits takes the upper box first, the reverse of the order in which the call's
  // arguments arrive.
  MathBox limits = layout_limits(std::move(op), layout_node(upper, s), layout_node(lower, s), F);
  std::vector<MathBox> boxes;
  boxes.push_back(std::move(limits));
  boxes.push_back(thin(F));
  boxes.push_back(layout_node(body, F));
  return row(std::move(boxes));
}

// The arguments are the integrand, then an optional lower limit, then an optional upper one.
// Limits stand beside the sign rather than above and below it.
MathBox layout_integral(char32_t sign, const std::vector<MathNode>& args, float F) {
  MathBox op;
  float c = 0;
  if (const auto v = mf::vertical_variant(sign, 2.1f)) {
    op = variant_box(*v, F, v->height * F / 2 + 0.25f * F);
    // The sign leans, so the upper limit is moved right by this amount and the lower one left.
    c = v->italic_correction * F;
  } else {
    op = shape_box(sign == U'∫' ? ShapeKind::Integral : ShapeKind::ContourIntegral, 0,
                   rule_thickness(F) * 1.15f, 0.75f * F, 2.1f * F, 1.3f * F);
    c = 0.15f * F;
  }
  if (args.size() >= 2) {
    const float s = small_size(F);
    // Measurements are taken before the sign is moved into the list below.
    const float ow = op.width, ob = op.baseline, od = op.depth();
    std::vector<Place> places;
    places.push_back({0, 0, std::move(op)});
    // The upper limit's baseline sits 0.5 F below the sign's top, and the lower limit's baseline
    // 0.1 F above its bottom.
    if (args.size() >= 3) places.push_back({ow + c, 0.5f * F - ob, layout_node(args[2], s)});
    places.push_back({std::max(ow - c - 0.1f * F, 0.0f), od - 0.1f * F, layout_node(args[1], s)});
    op = compose(std::move(places));
  }
  std::vector<MathBox> boxes;
  boxes.push_back(std::move(op));
  boxes.push_back(thin(F));
  boxes.push_back(layout_node(args[0], F));
  return row(std::move(boxes));
}

// The cells of one matrix row (a List without braces) at F.
void matrix_row(const MathNode& r, float F, std::vector<MathBox>& cells) {
  for (const MathNode& item : r.as<MathNode::List>()->items) cells.push_back(layout_node(item, F));
}

// Each row must be a List, because matrix_row uses it without a check; layout_node tests this
// before choosing a matrix. Rows may differ in length, and a short one leaves its last columns
// blank.
MathBox layout_matrix(const std::vector<MathNode>& rows, float F) {
  std::vector<std::vector<MathBox>> cells(rows.size());
  std::size_t columns = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    matrix_row(rows[i], F, cells[i]);
    columns = std::max(columns, cells[i].size());
  }
  // A column's width depends on all rows, so every cell is laid out before any is placed.
  std::vector<float> col_w(columns, 0.0f);
  for (const auto& r : cells)
    for (std::size_t j = 0; j < r.size(); ++j) col_w[j] = std::max(col_w[j], r[j].width);
  MathBox m;
  m.kind = MathBox::Composite;
  float top = 0, total = 0;
  for (auto& r : cells) {
    float ascent = 0, depth = 0;
    for (const MathBox& c : r) {
      ascent = std::max(ascent, c.baseline);
      depth = std::max(depth, c.depth());
    }
    float x = 0;
    for (std::size_t j = 0; j < r.size(); ++j) {
      // Cells are centred in their column and share a baseline within their row.
      const float dx = x + (col_w[j] - r[j].width) / 2;
      const float dy = top + ascent - r[j].baseline;
      x += col_w[j] + 0.55f * F;
      m.children.push_back({dx, dy, std::move(r[j])});
    }
    top += ascent + depth + 0.35f * F;
    total += ascent + depth + 0.35f * F;
  }
  float width = 0;
  for (const float w : col_w) width += w;
  // The guard keeps the unsigned `columns - 1` from wrapping when there are no columns.
  if (columns > 0) width += 0.55f * F * static_cast<float>(columns - 1);
  m.width = width;
  // The loop adds a gap after each row, so the last one is taken off: two rows of height 1 at F =
  // 1 total 2.7 and give 2.35. The maximum covers a matrix with no rows.
  m.height = std::max(total - 0.35f * F, 0.0f);
  m.baseline = 0.25f * F + m.height / 2;
  return m;
}

MathBox named_symbol(std::string_view name, float F) { return layout_symbol(symbol(name), F, name); }

// Lays out a call by its name. A known name with too few arguments passes its test by and ends at
// the last line, which prints it as an ordinary function.
MathBox layout_call(const MathNode::Call& call, float F) {
  const auto& a = call.args;
  const std::string_view name = call.name;
  const float s = small_size(F);
  // Primes come first, so that a name such as f' gets its marks as a superscript before the
  // argument list is attached.
  if (const auto primes = md_parser::math::split_primes(name)) {
    std::string marks;
    for (std::size_t i = 0; i < primes->count; ++i) marks += "′";
    MathBox base = named_symbol(primes->base, F);
    return layout_apply(layout_scripts(std::move(base), layout_text(marks, s, false), std::nullopt, F), a, 0,
                        F);
  }
  const std::size_t n = a.size();
  if (name == "sub" && n >= 2)
    return layout_scripts(layout_node(a[0], F), std::nullopt, layout_node(a[1], s), F);
  if (name == "sup" && n >= 2)
    return layout_scripts(layout_node(a[0], F), layout_node(a[1], s), std::nullopt, F);
  // The call gives the subscript before the superscript, while layout_scripts expects them the
  // other way round.
  if (name == "subsup" && n >= 3)
    return layout_scripts(layout_node(a[0], F), layout_node(a[2], s), layout_node(a[1], s), F);
  if (name == "sum" && n >= 3) return layout_big_operator(U'∑', a[0], a[1], a[2], F);
  if (name == "prod" && n >= 3) return layout_big_operator(U'∏', a[0], a[1], a[2], F);
  if ((name == "int" || name == "iint" || name == "iiint") && n >= 1) return layout_integral(U'∫', a, F);
  if (name == "oint" && n >= 1) return layout_integral(U'∮', a, F);
  if (name == "lim" && n >= 2) {
    std::vector<MathBox> boxes;
    boxes.push_back(layout_limits(layout_text("lim", F, false), std::nullopt, layout_node(a[0], s), F));
    boxes.push_back(thin(F));
    boxes.push_back(layout_node(a[1], F));
    return row(std::move(boxes));
  }
  // The first argument becomes the subscript, so the parentheses start from argument 1.
  if (name == "log" && n >= 2)
    return layout_apply(layout_scripts(layout_text("log", F, false), std::nullopt, layout_node(a[0], s), F),
                        a, 1, F);
  if (name == "abs" && n >= 1) return layout_fence(U'|', U'|', layout_list(a, F), F);
  if (name == "norm" && n >= 1) return layout_fence(U'‖', U'‖', layout_list(a, F), F);
  if (name == "ceil" && n >= 1) return layout_fence(U'⌈', U'⌉', layout_list(a, F), F);
  if (name == "floor" && n >= 1) return layout_fence(U'⌊', U'⌋', layout_list(a, F), F);
  if (name == "fact" && n >= 1) {
    std::vector<MathBox> boxes;
    boxes.push_back(layout_node(a[0], F));
    boxes.push_back(layout_text("!", F, false));
    return row(std::move(boxes));
  }
  if ((name == "vec" || name == "hat" || name == "bar") && n >= 1)
    return layout_accent(name, layout_node(a[0], F), F);
  // Several arguments are kept under one root, separated by commas.
  if (name == "sqrt" && n >= 1) return layout_sqrt(layout_list(a, F), F);
  if (name == "root" && n >= 2) return layout_root(a[0], a[1], F);
  if (name == "binom" && n >= 2) return layout_binom(a[0], a[1], F);
  return layout_apply(named_symbol(name, F), a, 0, F);
}

// Matches the operator as written in the source, before it is turned into a display symbol. Listed
// relations get thin spaces on both sides, other binary operators medium ones.
bool thin_spaced(std::string_view op) {
  static constexpr std::string_view relations[] = {
      "<",  "=",  ">",     "==",    "!=",     "<=",       ">=",       ":=",
      "->", "in", "notin", "equiv", "approx", "subseteq", "supseteq", "Rightarrow"};
  return std::ranges::find(relations, op) != std::end(relations);
}

}  // namespace

// The floor is absolute, not relative to F: starting from 1, sizes run 0.7, 0.5, 0.5, so deep
// scripts stay legible.
float small_size(float F) { return std::max(0.7f * F, 0.5f); }

MathBox shape_box(ShapeKind k, std::uint8_t side, float t, float w, float h, float baseline) {
  MathBox b;
  b.kind = MathBox::Shape;
  b.shape = k;
  b.side = side;
  b.thickness = t;
  b.width = w;
  b.height = h;
  b.baseline = baseline;
  return b;
}

// Places glyphs by running advance. Height and baseline depend on the size alone, not on the
// letters, so texts of one size line up and ask for equal delimiters.
MathBox layout_text(std::string_view text, float size, bool italic) {
  MathBox b;
  float x = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = text::next(text, i);
    b.glyphs.push_back({c, x, size, italic});
    x += mf::advance(c, italic) * size;
  }
  b.width = x;
  b.height = size;
  b.baseline = 0.792f * size;
  return b;
}

MathBox layout_text_unit(std::string_view text) { return layout_text(text, 1, false); }

// Shows `display` if the face has all of its characters, and otherwise spells out `fallback` in
// italics.
MathBox layout_symbol(std::string_view display, float size, std::string_view fallback) {
  if (!covered(display)) return layout_text(fallback, size, true);
  bool italic = false;
  std::size_t i = 0;
  const char32_t c = display.empty() ? 0 : text::next(display, i);
  // Having read one character and reached the end means a single symbol. Lone Latin letters and
  // small Greek ones are variables and set in italics, while names such as sin stay upright.
  if (!display.empty() && i == display.size())
    italic = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x03B1 && c <= 0x03C9);
  return layout_text(display, size, italic);
}

std::string pretty_operator(std::string_view op) {
  if (op == "==") return "≡";
  if (op == "!=") return "≠";
  if (op == "->") return "→";
  if (op == "<=") return "≤";
  if (op == ">=") return "≥";
  if (op == "&&" || op == "and") return "∧";
  if (op == "or" || op == "||") return "∨";
  if (op == "*") return "·";
  // Operators made of letters, such as in, are looked up in the symbol table; other unknown ones
  // are returned unchanged.
  const bool letters = !op.empty() && std::ranges::all_of(op, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
  if (letters) return std::string(symbol(op));
  return std::string(op);
}

// Attaches scripts after the base, both at the same x when both are present. Positions follow the
// base's top and bottom but have a minimum shift: for plain text at F = 1 the superscript rises by
// max(0.42, 0.432) and the subscript drops by max(0.2, 0.128).
MathBox layout_scripts(MathBox base, std::optional<MathBox> sup, std::optional<MathBox> sub, float F) {
  float c = 0;
  const MathBox* walk = &base;
  // Descends to the box that reaches furthest right, with ties going to the later child. If it
  // ends in an italic glyph, the scripts move out a little to clear its slant. The pointer looks
  // into `base`, so this must finish before the move below.
  while (walk->kind == MathBox::Composite && !walk->children.empty()) {
    const PlacedBox* best = &walk->children.front();
    for (const PlacedBox& ch : walk->children)
      if (ch.dx + ch.box.width >= best->dx + best->box.width) best = &ch;
    walk = &best->box;
  }
  if (walk->kind == MathBox::Glyphs && !walk->glyphs.empty() && walk->glyphs.back().italic)
    c = 0.07f * walk->glyphs.back().size;
  const float x = base.width + c + 0.02f * F;
  const float base_baseline = base.baseline, base_depth = base.depth();
  std::vector<Place> places;
  places.push_back({0, 0, std::move(base)});
  if (sup) places.push_back({x, -std::max(0.42f * F, base_baseline - 0.36f * F), std::move(*sup)});
  if (sub) places.push_back({x, std::max(0.2f * F, base_depth - 0.08f * F), std::move(*sub)});
  return compose(std::move(places));
}

MathBox layout_fraction(MathBox N, MathBox D, float F) {
  float W = std::max(N.width, D.width);
  // Narrow fractions get a bar that overhangs by 0.1 F on each side: parts 0.6 wide at F = 1 give
  // a bar of 0.8.
  if (W < F) W += 0.2f * F;
  const float t = rule_thickness(F), a = -0.25f * F;
  std::vector<Place> places;
  // The bar is centred 0.25 F above the baseline, and each part clears its edge by 0.15 F. At F =
  // 1 with plain text the numerator's baseline is at -0.639 and the denominator's at 0.723.
  const float ndx = (W - N.width) / 2, ndy = a - t / 2 - 0.15f * F - N.depth();
  const float ddx = (W - D.width) / 2, ddy = a + t / 2 + 0.15f * F + D.baseline;
  places.push_back({ndx, ndy, std::move(N)});
  places.push_back({0, a, rule(W, t)});
  places.push_back({ddx, ddy, std::move(D)});
  return compose(std::move(places));
}

// Tries three forms in turn: the ordinary glyph for content up to 1.3 F high, a taller variant
// from the font, and a stroked shape. H and B are the content's height and baseline; `side` is 1
// for a closing delimiter, which draw.cpp mirrors.
MathBox stretchy_delimiter(float F, char32_t c, float H, float B, std::uint8_t side) {
  const mf::MathFont* font = mf::math_face();
  // Four bytes hold the longest UTF-8 character. `ch` points into this buffer and must not outlive
  // the call.
  char buf[4];
  const std::string_view ch(buf, text::encode(c, buf));
  if (H <= 1.3f * F && font != nullptr && mf::glyph_id(*font, c)) return layout_text(ch, F, false);
  const float want = H + 0.1f * F;
  // Variant heights are in ems, hence the division. The variant is centred at 0.25 F above the
  // baseline and does not use B.
  if (const auto v = mf::vertical_variant(c, want / F))
    return variant_box(*v, F, v->height * F / 2 + 0.25f * F);
  ShapeKind k;
  switch (c) {
    case U'(':
    case U')':
      k = ShapeKind::Paren;
      break;
    case U'[':
    case U']':
      k = ShapeKind::Bracket;
      break;
    case U'{':
    case U'}':
      k = ShapeKind::Brace;
      break;
    case U'|':
      k = ShapeKind::Bar;
      break;
    case U'‖':
      k = ShapeKind::DoubleBar;
      break;
    case U'⌈':
    case U'⌉':
      k = ShapeKind::Ceil;
      break;
    case U'⌊':
    case U'⌋':
      k = ShapeKind::Floor;
      break;
    default:
      return layout_text(ch, F, false);
  }
  // Width grows with height between 0.3 F and 0.65 F: at F = 1 a height of 3 gives 0.42, while 6
  // would give 0.84 and is cut to 0.65.
  const float w = std::min(0.65f * F, std::max(0.3f * F, 0.14f * want));
  // The extra 0.1 F of height is shared equally, 0.05 F above the content and 0.05 F below.
  return shape_box(k, side, rule_thickness(F), w, want, B + 0.05f * F);
}

// The entry point of the recursion. Node types are tested one by one, and what remains is taken to
// be a Binary.
MathBox layout_node(const MathNode& node, float F) {
  if (const auto* eq = node.as<MathNode::Equation>()) {
    std::vector<MathBox> boxes;
    for (std::size_t i = 0; i < eq->members.size(); ++i) {
      if (i > 0) {
        boxes.push_back(thin(F));
        boxes.push_back(layout_text("=", F, false));
        boxes.push_back(thin(F));
      }
      boxes.push_back(layout_node(eq->members[i], F));
    }
    return row(std::move(boxes));
  }
  if (const auto* num = node.as<MathNode::Number>()) return layout_text(num->text, F, false);
  if (const auto* id = node.as<MathNode::Identifier>()) return named_symbol(id->text, F);
  if (const auto* g = node.as<MathNode::Group>())
    return layout_fence(U'(', U')', layout_node(*g->inner, F), F);
  if (const auto* list = node.as<MathNode::List>()) {
    if (list->braces) return layout_fence(U'{', U'}', layout_list(list->items, F), F);
    // A non-empty list made up entirely of unbraced lists is a matrix, so [[a, b], [c, d]] becomes
    // a grid, while [a, [b]] stays a comma-separated list.
    const bool matrix = !list->items.empty() && std::ranges::all_of(list->items, [](const MathNode& n) {
      const auto* l = n.as<MathNode::List>();
      return l != nullptr && !l->braces;
    });
    return layout_fence(U'[', U']', matrix ? layout_matrix(list->items, F) : layout_list(list->items, F), F);
  }
  if (const auto* call = node.as<MathNode::Call>()) return layout_call(*call, F);
  if (const auto* un = node.as<MathNode::Unary>()) {
    MathBox operand = layout_node(*un->operand, F);
    std::vector<MathBox> boxes;
    if (un->prefix) {
      // Minus and not get their math signs; if the face lacks one, layout_symbol falls back to the
      // source spelling.
      const std::string_view display = un->op == "-" ? "−" : un->op == "not" ? "¬" : std::string_view(un->op);
      boxes.push_back(layout_symbol(display, F, un->op));
      boxes.push_back(std::move(operand));
      return row(std::move(boxes));
    }
    if (un->op == "'")
      return layout_scripts(std::move(operand), layout_text("′", small_size(F), false), std::nullopt, F);
    boxes.push_back(std::move(operand));
    boxes.push_back(layout_text(un->op, F, false));
    return row(std::move(boxes));
  }
  const auto& bin = std::get<MathNode::Binary>(node.kind);
  const std::string_view op = bin.op;
  // Parentheses around an exponent are dropped, since its raised position already groups it. The
  // base keeps its own, as (a+b)^2 would otherwise read differently.
  if (op == "^" || op == "**")
    return layout_scripts(layout_node(*bin.left, F), layout_node(ungroup(*bin.right), small_size(F)),
                          std::nullopt, F);
  if (op == "_")
    return layout_scripts(layout_node(*bin.left, F), std::nullopt,
                          layout_node(ungroup(*bin.right), small_size(F)), F);
  if (op == "/")
    return layout_fraction(layout_node(ungroup(*bin.left), F), layout_node(ungroup(*bin.right), F), F);
  std::string display = op == "-" ? std::string("−") : pretty_operator(op);
  // Goes back to the source text when the face cannot show the symbol, or when there is no face at
  // all.
  if (!covered(display)) display = std::string(op);
  const bool relation = thin_spaced(op);
  std::vector<MathBox> boxes;
  boxes.push_back(layout_node(*bin.left, F));
  boxes.push_back(relation ? thin(F) : medium(F));
  boxes.push_back(layout_text(display, F, false));
  boxes.push_back(relation ? thin(F) : medium(F));
  boxes.push_back(layout_node(*bin.right, F));
  return row(std::move(boxes));
}

// At size 1 the resulting lengths are multiples of the base font size.
MathBox layout_node_unit(const MathNode& node) { return layout_node(node, 1); }

}  // namespace ui_components::math::layout
