/*
 * Walks an element tree depth first and writes one line of text for each node into a single string
 * handed down by reference. A node's line begins with its kind, and its fields follow in a fixed
 * order, nearly all of them left out when unset or at their default, so a change to one property
 * touches one line. The order of the fields and their spelling are therefore part of the golden
 * files' format. Comparing with a golden file is a separate last step that sees only the finished
 * text.
 */
#pragma once
// An element tree as text, one node per line, indented two spaces a level:
// its kind, key, sizes, box, flags, colours, what it shows (texts, spans,
// labels, input values) and what it sends (messages of clicks, focus, key
// bindings; the message an input's change callback makes of "x"). Two trees
// built alike dump alike, so a dump kept as a golden file guards a tree
// against unintended change.
//
// Messages print through `name`, given the boxed message; callbacks other
// than an input's change print only that they are there. Floats print with
// up to three decimals, colours as rgba in 0..255. Golden files are compared
// whole; `golden_check` writes the dump instead when ORVEX_UPDATE_GOLDEN is
// set in the environment, and reports the first differing line otherwise.
// For test programs that link the ui library.

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>

#include <fmt/format.h>

#include "ui/element/node.hpp"

namespace test_support {

using MessageName = std::function<std::string(const ::ui::element::MsgBox&)>;

// The name of a type, as the compiler spells it, without its namespaces.
template <class T>
std::string_view short_type_name() {
  // The compiler writes the template argument into this string, for example "[T = app::Msg]",
  // which the steps below cut to "app::Msg" and then to "Msg". The string has static storage, so
  // the returned view stays valid.
  std::string_view p = __PRETTY_FUNCTION__;
  const auto at = p.find("T = ");
  if (at == std::string_view::npos) return p;
  p.remove_prefix(at + 4);
  // GCC may list further names after a semicolon where Clang closes with the bracket, so the
  // argument ends at whichever comes first.
  p = p.substr(0, p.find_first_of(";]"));
  // The last name after "::" that is outside template arguments.
  int depth = 0;
  // Moves past each "::" met at depth 0, so "a::Box<b::C>" gives "Box<b::C>": the "::" inside the
  // angle brackets is passed over.
  std::size_t start = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '<') ++depth;
    if (p[i] == '>') --depth;
    if (depth == 0 && p[i] == ':' && i + 1 < p.size() && p[i + 1] == ':') start = i + 2;
  }
  return p.substr(start);
}

namespace detail {

inline std::string num(float v) {
  // The fixed three decimals guarantee a point in every finite number, which stops the trimming of
  // zeros: "100.000" becomes "100." and then "100", not "1".
  std::string s = fmt::format("{:.3f}", v);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // A tiny negative such as -0.0001 rounds to "-0.000" and trims to "-0"; it prints as plain zero
  // so that the sign of a rounded-off value makes no difference.
  return s == "-0" ? "0" : s;
}

inline std::string size(const ::ui::element::Size& s) {
  using Tag = ::ui::element::Size::Tag;
  switch (s.tag) {
    case Tag::Auto:
      return "auto";
    case Tag::Fixed:
      return num(s.value);
    case Tag::Fill:
      return "fill(" + num(s.value) + ")";
  }
  return "?";
}

inline std::string colour(const gfx::Color& c) {
  // Channels are scaled but not rounded to whole numbers, so 0.5 prints as 127.5. Alpha is scaled
  // the same way.
  const auto b = [](float v) { return num(v * 255.0f); };
  return fmt::format("rgba({},{},{},{})", b(c.r), b(c.g), b(c.b), b(c.a));
}

inline std::string quoted(std::string_view s) {
  std::string out = "\"";
  // Escaping line feeds keeps a node on one line, and escaping the backslash keeps a real line
  // feed apart from a typed backslash followed by n. Other bytes pass through unchanged.
  for (const char ch : s) {
    if (ch == '\n')
      out += "\\n";
    else if (ch == '"' || ch == '\\')
      out += std::string("\\") + ch;
    else
      out += ch;
  }
  return out + "\"";
}

inline const char* kind_name(::ui::element::ElementKind k) {
  using K = ::ui::element::ElementKind;
  // There is no default case, so a compiler that checks switches over enums can point out a kind
  // that has no name here.
  switch (k) {
    case K::Column:
      return "Column";
    case K::Row:
      return "Row";
    case K::Wrap:
      return "Wrap";
    case K::Layers:
      return "Layers";
    case K::Text:
      return "Text";
    case K::Spans:
      return "Spans";
    case K::Button:
      return "Button";
    case K::Checkbox:
      return "Checkbox";
    case K::TextInput:
      return "TextInput";
    case K::Scroll:
      return "Scroll";
    case K::Spacer:
      return "Spacer";
    case K::Canvas:
      return "Canvas";
    case K::Image:
      return "Image";
    case K::Icon:
      return "Icon";
  }
  return "?";
}

inline std::string binding(const ::ui::element::KeyBinding& b) {
  // In the order of KeyBinding::Tag.
  const char* tags[] = {"key", "char", "ctrl", "alt", "alt-key", "shift-key"};
  // The tag's numeric value is an unchecked index into the table, so a new or moved tag needs the
  // same change in the table.
  const std::string tag = tags[static_cast<int>(b.tag)];
  if (b.is_named_key()) return fmt::format("{}:{}/{}", tag, b.key_code, b.fn_number);
  // At least four hex digits of the code point, so a plain 'a' reads "char:U+0061".
  return fmt::format("{}:U+{:04X}", tag, static_cast<std::uint32_t>(b.ch));
}

}  // namespace detail

// One node's own line of the dump, without its indent or its children.
inline std::string node_line(const ::ui::element::Node& n, const MessageName& name) {
  using namespace ::ui::element;
  using detail::colour;
  using detail::num;
  using detail::quoted;
  using detail::size;
  std::string line = detail::kind_name(n.kind);
  const auto add = [&](std::string_view field) {
    line += ' ';
    line += field;
  };
  // An empty box adds no field, and `name` is not called for it.
  const auto message = [&](std::string_view what, const MsgBox& m) {
    if (m) add(fmt::format("{}={}", what, name(m)));
  };
  // Tests whether a key is set, not its value, so a key of 0 still prints, as sixteen zeros.
  if (n.key) add(fmt::format("key={:016x}", *n.key));
  if (n.cache_key) add(fmt::format("cache={:016x}", *n.cache_key));
  // A size set explicitly to the default prints nothing, just like one never set.
  if (n.width != Size{}) add("w=" + size(n.width));
  if (n.height != Size{}) add("h=" + size(n.height));
  if (n.padding != Padding{})
    add(fmt::format("pad={},{},{},{}", num(n.padding.top), num(n.padding.right), num(n.padding.bottom),
                    num(n.padding.left)));
  if (n.gap != 0) add("gap=" + num(n.gap));
  if (n.radius != 0) add("radius=" + num(n.radius));
  if (n.min_height != 0) add("min_h=" + num(n.min_height));
  // Enum values print as their numbers, so reordering the enumerators changes golden files even
  // where the layout is the same.
  if (n.main_align != Align::Start) add(fmt::format("main={}", static_cast<int>(n.main_align)));
  if (n.cross_align != Align::Start) add(fmt::format("cross={}", static_cast<int>(n.cross_align)));
  // The first entry is spelled as a pair because it fixes the element type; the braced entries
  // after it convert to that type.
  for (const auto& [on, flag] : {std::pair{n.bold, "bold"},
                                 {n.italic, "italic"},
                                 {n.dim, "dim"},
                                 {n.underline, "underline"},
                                 {n.selected, "selected"},
                                 {n.disabled, "disabled"},
                                 {n.focus_ring, "focus_ring"},
                                 {n.tab_stop, "tab_stop"},
                                 {n.any_layer, "any_layer"},
                                 {n.no_hover, "no_hover"}})
    if (on) add(flag);
  if (n.text_color) add("fg=" + colour(*n.text_color));
  if (n.background) add("bg=" + colour(*n.background));
  if (n.border) add("border=" + colour(*n.border));
  if (n.shadow)
    add(fmt::format("shadow={}/{}/{},{}", colour(n.shadow->color), num(n.shadow->blur), num(n.shadow->dx),
                    num(n.shadow->dy)));
  // These are optionals, so a value that is set prints even when it has no visible effect: an
  // opacity of 1 gives "opacity=1", an unset one gives nothing.
  if (n.font_scale) add("scale=" + num(*n.font_scale));
  if (n.opacity) add("opacity=" + num(*n.opacity));
  if (n.fade_in) add("fade_in=" + num(*n.fade_in));
  if (n.slide_in) add(fmt::format("slide_in={},{}", num(n.slide_in->x), num(n.slide_in->y)));
  if (n.font) add(fmt::format("font={}", *n.font));

  if (const auto* t = n.get_if<TextData>()) add(quoted(t->text) + (t->wrap ? " wrap" : ""));
  if (const auto* s = n.get_if<SpansData>())
    for (const Span& span : s->spans) {
      // A span's style is joined to its text by slashes without spaces, as in "hi"/b/u, so the
      // bounds between spans stay visible.
      std::string run = quoted(span.text);
      if (span.fg) run += "/fg=" + colour(*span.fg);
      if (span.bg) run += "/bg=" + colour(*span.bg);
      for (const auto& [on, flag] : {std::pair{span.bold, "b"},
                                     {span.italic, "i"},
                                     {span.underline, "u"},
                                     {span.dim, "d"},
                                     {span.strikethrough, "s"}})
        if (on) run += std::string("/") + flag;
      add(run);
    }
  if (const auto* b = n.get_if<ButtonData>()) {
    add("label=" + quoted(b->label));
    message("sends", b->message);
  }
  if (const auto* c = n.get_if<CheckboxData>()) {
    add("label=" + quoted(c->label) + (c->checked ? " checked" : ""));
    message("sends", c->message);
  }
  if (const auto* i = n.get_if<TextInputData>()) {
    add("value=" + quoted(i->value));
    if (!i->placeholder.empty()) add("placeholder=" + quoted(i->placeholder));
    if (i->mask) add(fmt::format("mask=U+{:04X}", static_cast<std::uint32_t>(*i->mask)));
    if (i->multiline) add("multiline");
    if (i->submit_on_enter) add("submit_on_enter");
    if (i->renderer) add("highlighted");
    if (i->on_change) {
      // The callback really runs on each dump, so whatever else it does besides making a message
      // happens too.
      const MsgBox changed = i->on_change(std::string("x"));
      message("changes", changed);
    }
  }
  if (const auto* s = n.get_if<ScrollData>()) {
    if (s->horizontal) add("horizontal");
    if (s->hide_scrollbar) add("no_bar");
    if (s->fit_fill) add("fit_fill");
  }
  if (const auto* c = n.get_if<CanvasData>()) add(c->static_paint ? "static" : "painted");
  // Only the dimensions are printed, so two bitmaps of equal size with different pixels dump
  // alike.
  if (const auto* img = n.get_if<ImageData>())
    add(fmt::format("{}x{}", img->bitmap.width(), img->bitmap.height()));
  if (const auto* icon = n.get_if<IconData>()) {
    add("stroke=" + num(icon->stroke));
    if (icon->cell != 0) add(fmt::format("cell=U+{:04X}", static_cast<std::uint32_t>(icon->cell)));
    if (!icon->path) add("no_path");
  }
  if (const Handlers* h = n.handlers.get()) {
    if (h->drag_payload) add(fmt::format("drag={}", *h->drag_payload));
    if (h->focus_token) add(fmt::format("focus_token={:x}", *h->focus_token));
    message("click", h->on_click);
    message("secondary_click", h->on_secondary_click);
    message("focus", h->on_focus);
    message("blur", h->on_blur);
    message("click_outside", h->on_click_outside);
    // Bindings keep their stored order, so reordering them shows up as a difference.
    for (const KeyEntry& k : h->keys)
      add(fmt::format("bind[{}]={}", detail::binding(k.binding), name(k.message)));
    // The casts reduce each callback to whether one is set.
    for (const auto& [on, what] : {std::pair{static_cast<bool>(h->on_key_event), "on_key"},
                                   {static_cast<bool>(h->on_file_drop), "on_file_drop"},
                                   {static_cast<bool>(h->on_secondary), "on_secondary"},
                                   {static_cast<bool>(h->on_pointer), "on_pointer"},
                                   {static_cast<bool>(h->on_drop), "on_drop"},
                                   {static_cast<bool>(h->on_wheel), "on_wheel"},
                                   {static_cast<bool>(h->on_scroll), "on_scroll"}})
      if (on) add(what);
    if (h->scroll_to)
      add(fmt::format("scroll_to={}:{},{},{},{}", static_cast<int>(h->scroll_to->tag), num(h->scroll_to->x),
                      num(h->scroll_to->y), num(h->scroll_to->w), num(h->scroll_to->h)));
    if (h->autofocus) add("autofocus");
    if (h->blur_on_escape) add("blur_on_escape");
    if (h->cursor) add(fmt::format("cursor={}", static_cast<int>(*h->cursor)));
  }
  return line;
}

namespace detail {

inline void dump_into(const ::ui::element::Node& n, const MessageName& name, int depth, std::string& out) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += node_line(n, name);
  out += '\n';
  // A Scroll holds its content in its own data, not among the children, so without this step the
  // whole subtree under it would be absent from the dump.
  if (const auto* s = n.get_if<::ui::element::ScrollData>(); s != nullptr && s->child)
    dump_into(*s->child, name, depth + 1, out);
  for (const ::ui::element::Node& child : n.children()) dump_into(child, name, depth + 1, out);
}

}  // namespace detail

inline std::string dump_tree(const ::ui::element::Node& root, const MessageName& name) {
  std::string out;
  detail::dump_into(root, name, 0, out);
  return out;
}

// Compares `dump` with the file at `path`; with ORVEX_UPDATE_GOLDEN set,
// writes it there instead. Empty when they agree (or it was written), else
// what differs.
inline std::string golden_check(const std::string& path, const std::string& dump) {
  // Only the variable's presence counts: a value of 0 also writes the file.
  if (std::getenv("ORVEX_UPDATE_GOLDEN") != nullptr) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the return. Binary mode keeps line feeds as they are on every platform.
    std::ofstream(path, std::ios::binary) << dump;
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return "no golden file " + path + " (run with ORVEX_UPDATE_GOLDEN=1 to write it)";
  std::stringstream want;
  // An empty file makes this insertion set the stream's fail bit, but str() still gives the empty
  // text, so the comparison below holds.
  want << in.rdbuf();
  if (want.str() == dump) return {};
  std::istringstream a(want.str()), b(dump);
  std::string la, lb;
  for (int line = 1;; ++line) {
    // Both streams are read on every pass, even when the first has ended, which keeps them on the
    // same line number.
    const bool more_a = static_cast<bool>(std::getline(a, la)),
               more_b = static_cast<bool>(std::getline(b, lb));
    // getline drops the line feed, so "a\n" and "a" give equal lines. As the texts are known to
    // differ, ending together without a differing line leaves only the final line feed.
    if (!more_a && !more_b) return path + ": differs only in line ends";
    if (!more_a || !more_b || la != lb)
      return fmt::format("{}:{}:\n  golden: {}\n  built:  {}", path, line, more_a ? la : "<end>",
                         more_b ? lb : "<end>");
  }
}

}  // namespace test_support
