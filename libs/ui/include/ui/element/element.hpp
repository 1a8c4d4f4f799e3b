#pragma once
// Element<M>: the typed builder of the view tree. Every element a view
// builds produces messages of type M; trees of different message types
// cannot be mixed, and a widget's tree joins the application's through
// map(). Underneath each Element is one message-erased Node.
//
// Every builder operation consumes the element and returns it, so a view
// writes one chain per element. Views build through ui::View<M>
// (ui/view.hpp), which holds the frame arena:
//
//   ui::View<Msg> v(arena);
//   v.column(v.text("Services").bold(),
//            v.button("restart", Msg::restart(id)).id("restart", id))
//       .gap(1).padding(1, 2, 1, 2);
//
// On a temporary the operations return the element by value (moving it
// costs one pointer); on a named element (an lvalue) they modify it and
// return a reference to it.

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ui/arena.hpp"
#include "ui/element/node.hpp"

namespace ui::element {

template <class M>
class Element;

template <class M>
class ChildrenRef;

namespace detail {

template <class M, class R>
MsgBox to_box(R&& r) {
  if constexpr (std::is_same_v<std::remove_cvref_t<R>, std::optional<M>>) {
    return r ? MsgBox(std::move(*r)) : MsgBox();
  } else {
    std::optional<M> o(std::forward<R>(r));
    return o ? MsgBox(std::move(*o)) : MsgBox();
  }
}

// Wraps a callback that answers std::optional<M> (or M) into one that
// answers a boxed message.
template <class M, class F>
auto boxed(F&& f) {
  return [f = std::forward<F>(f)](auto&&... args) mutable -> MsgBox {
    return to_box<M>(std::invoke(f, std::forward<decltype(args)>(args)...));
  };
}

}  // namespace detail

// Declares a builder operation for rvalue chains and for named elements.
#define UI_ELEMENT_OP(name, params, args) \
  Element name params&& {                 \
    this->name##_impl args;               \
    return std::move(*this);              \
  }                                       \
  Element& name params& {                 \
    this->name##_impl args;               \
    return *this;                         \
  }

template <class M>
class Element {
 public:
  using Message = M;

  // Adopts an erased node whose messages are all of type M.
  explicit Element(NodePtr&& node) noexcept : node_(std::move(node)) {}
  Element(Element&&) noexcept = default;
  Element& operator=(Element&&) noexcept = default;

  // ---- constructors -------------------------------------------------------

  static Element column(FrameArena& ctx) { return container(ElementKind::Column, ctx); }
  static Element row(FrameArena& ctx) { return container(ElementKind::Row, ctx); }
  static Element wrap(FrameArena& ctx) { return container(ElementKind::Wrap, ctx); }
  static Element layers(FrameArena& ctx) { return container(ElementKind::Layers, ctx); }

  // Text copied into the arena; broken only at line feeds.
  static Element text(FrameArena& ctx, std::string_view text) {
    return make(ctx, ElementKind::Text, TextData{ctx.copy(text), false});
  }
  // Text copied into the arena, word-wrapped at the available width.
  static Element wrapped_text(FrameArena& ctx, std::string_view text) {
    return make(ctx, ElementKind::Text, TextData{ctx.copy(text), true});
  }
  // Styled runs on one line; the runs and their texts are copied into the arena.
  static Element spans(FrameArena& ctx, std::span<const Span> runs) {
    Span* copy = ctx.allocate_array<Span>(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      ::new (static_cast<void*>(copy + i)) Span(runs[i]);
      copy[i].text = ctx.copy(runs[i].text);
    }
    return make(ctx, ElementKind::Spans, SpansData{{copy, runs.size()}});
  }
  static Element spans(FrameArena& ctx, std::initializer_list<Span> runs) {
    return spans(ctx, std::span<const Span>(runs.begin(), runs.size()));
  }
  static Element button(FrameArena& ctx, std::string_view label, M message) {
    return make(ctx, ElementKind::Button, ButtonData{MsgBox(ctx, std::move(message)), ctx.copy(label)});
  }
  static Element checkbox(FrameArena& ctx, std::string_view label, bool checked, M message) {
    return make(ctx, ElementKind::Checkbox,
                CheckboxData{MsgBox(ctx, std::move(message)), ctx.copy(label), checked});
  }
  // A text field showing `value`; every edit calls on_change(std::string)
  // for the message to send.
  template <class F>
    requires std::is_invocable_r_v<M, F&, std::string>
  static Element text_input(FrameArena& ctx, std::string_view value, F on_change) {
    ChangeFn fn([f = std::move(on_change)](std::string text) mutable -> MsgBox {
      return MsgBox(static_cast<M>(std::invoke(f, std::move(text))));
    });
    TextInputData data;
    data.value = ctx.copy(value);
    data.on_change = std::move(fn);
    return make(ctx, ElementKind::TextInput, std::move(data));
  }
  static Element scroll(FrameArena& ctx, Element child) {
    return make(ctx, ElementKind::Scroll, ScrollData{std::move(child.node_), false, false});
  }
  static Element spacer(FrameArena& ctx) { return make(ctx, ElementKind::Spacer, SpacerData{}); }
  // painter(scene, width in two-column units, height in rows, time in s)
  template <class F>
    requires std::is_invocable_v<F&, gfx::scene::Scene&, float, float, float>
  static Element canvas(FrameArena& ctx, F painter) {
    return make(ctx, ElementKind::Canvas, CanvasData{PainterFn(std::move(painter)), false});
  }
  static Element image(FrameArena& ctx, Bitmap bitmap) {
    return make(ctx, ElementKind::Image, ImageData{std::move(bitmap)});
  }
  // SVG path data in a 24 x 24 box; stroked when stroke > 0, else filled.
  // Malformed path data gives an icon that draws nothing. Size 4 x 2 cells.
  static Element icon(FrameArena& ctx, std::string_view path_data, float stroke) {
    return icon(ctx, make_icon_path(path_data), stroke);
  }
  static Element icon(FrameArena& ctx, Rc<Path> path, float stroke) {
    Element e = make(ctx, ElementKind::Icon, IconData{std::move(path), stroke});
    e.node_->width = Size::fixed(4.0f);
    e.node_->height = Size::fixed(2.0f);
    return e;
  }

  // ---- children -------------------------------------------------------------

  // Appends `c` as the last child. Only containers collect children.
  UI_ELEMENT_OP(child, (Element && c), (std::move(c)))
  // Appends the child when there is one; an empty option changes nothing.
  UI_ELEMENT_OP(child, (std::optional<Element> && c), (std::move(c)))
  // Appends every element of the range, in order (the elements are moved).
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_value_t<R>, Element>
  Element children(R&& range) && {
    children_impl(std::forward<R>(range));
    return std::move(*this);
  }
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_value_t<R>, Element>
  Element& children(R&& range) & {
    children_impl(std::forward<R>(range));
    return *this;
  }
  // The children list, for appending in place.
  ChildrenRef<M> children_mut() &;

  // ---- id -------------------------------------------------------------------

  // Keys the element: its id is the hash of the key parts (texts, integers,
  // tuples of them). A later call replaces the key.
  template <class... K>
  Element id(const K&... parts) && {
    node_->key = key_id(parts...);
    return std::move(*this);
  }
  template <class... K>
  Element& id(const K&... parts) & {
    node_->key = key_id(parts...);
    return *this;
  }

  // ---- size, spacing, style ---------------------------------------------------

  UI_ELEMENT_OP(width, (Size s), (s))
  UI_ELEMENT_OP(height, (Size s), (s))
  // The least height a Fill height gives this element in a Column (cells).
  UI_ELEMENT_OP(min_height, (float cells), (cells))
  UI_ELEMENT_OP(padding, (float top, float right, float bottom, float left),
                (Padding{top, right, bottom, left}))
  UI_ELEMENT_OP(padding, (float all), (Padding{all, all, all, all}))
  UI_ELEMENT_OP(gap, (float g), (g))
  UI_ELEMENT_OP(main_align, (Align a), (a))
  UI_ELEMENT_OP(cross_align, (Align a), (a))
  UI_ELEMENT_OP(text_color, (Color c), (c))
  UI_ELEMENT_OP(background, (Color c), (c))
  UI_ELEMENT_OP(border, (Color c), (c))
  UI_ELEMENT_OP(shadow, (Shadow s), (s))
  UI_ELEMENT_OP(font_scale, (float s), (s))
  // Stored clamped to 0..1.
  UI_ELEMENT_OP(opacity, (float o), (o))
  UI_ELEMENT_OP(fade_in, (float seconds), (seconds))
  UI_ELEMENT_OP(slide_in, (Vec2 offset), (offset))
  // Sets the font here and on every element below that has none yet.
  UI_ELEMENT_OP(font, (std::uint16_t font_id), (font_id))
  UI_ELEMENT_OP(radius, (float r), (r))
  UI_ELEMENT_OP(bold, (bool on = true), (on))
  UI_ELEMENT_OP(italic, (bool on = true), (on))
  UI_ELEMENT_OP(dim, (bool on = true), (on))
  UI_ELEMENT_OP(underline, (bool on = true), (on))
  UI_ELEMENT_OP(selected, (bool on = true), (on))
  UI_ELEMENT_OP(disabled, (bool on = true), (on))
  UI_ELEMENT_OP(focus_ring, (bool on = true), (on))
  // Takes the keyboard focus as a button does (Tab, Shift+Tab, Up and Down,
  // a click), without a ring and so without the room a ring takes in cells:
  // focused, it shows under the pressed overlay, and Enter or Space sends
  // its click. For a control drawn as plain text or a panel.
  UI_ELEMENT_OP(tab_stop, (bool on = true), (on))
  UI_ELEMENT_OP(any_layer, (bool on = true), (on))
  // A clickable element drawn without the overlay that lights it under the pointer.
  UI_ELEMENT_OP(no_hover, (bool on = true), (on))
  // Pointer input anywhere in the element's rect (padding and border
  // included) stops at it: a press, release, move, wheel or secondary press
  // there reaches the element and what lies inside it, never an element
  // beneath it. The element itself takes nothing it has no handler for.
  UI_ELEMENT_OP(block_pointer, (bool on = true), (on))
  // In a Row whose children need more than its width, this child gives up
  // width before the others do: order 1 first, then 2, and so on (0, the
  // default: never). It is cut, a text ending in "…", or left out; or,
  // given `keep` (cells), it does with less width down to `keep` and is
  // never left out (a control whose box is wider than what it shows gives
  // its spare cells). See ui/layout/layout.hpp. A table gives its columns
  // the same orders in its header and in its rows, so that they give way
  // alike.
  UI_ELEMENT_OP(give_way, (std::uint8_t order, float keep = -1.0f), (order, keep))
  UI_ELEMENT_OP(cache_key, (std::uint64_t k), (k))

  // ---- kind-specific settings (no effect on other kinds) -----------------------

  // TextInput: text shown while the value is empty (copied into the arena).
  UI_ELEMENT_OP(placeholder, (std::string_view text), (text))
  // TextInput: show this character once per character of the value.
  UI_ELEMENT_OP(mask, (char32_t c), (c))
  UI_ELEMENT_OP(multiline, (bool on = true), (on))
  UI_ELEMENT_OP(submit_on_enter, (bool on = true), (on))
  // TextInput: highlighter, value -> coloured runs (single-line, unmasked).
  template <class F>
    requires std::is_invocable_r_v<std::vector<HighlightRun>, F&, std::string_view>
  Element renderer(F f) && {
    renderer_impl(HighlightFn(std::move(f)));
    return std::move(*this);
  }
  // Icon: the character that stands for it in terminal cells (0, the
  // default: the icon draws nothing there).
  UI_ELEMENT_OP(cell_char, (char32_t c), (c))
  // Text: word-wrap at the available width.
  UI_ELEMENT_OP(wrap_text, (bool on = true), (on))
  // Scroll: scroll horizontally too / draw no scrollbars.
  UI_ELEMENT_OP(horizontal, (bool on = true), (on))
  UI_ELEMENT_OP(hide_scrollbar, (bool on = true), (on))
  // Scroll (vertical): Fill heights inside share the viewport; it scrolls
  // only when the content with every Fill part at its floor is taller.
  UI_ELEMENT_OP(fit_fill, (bool on = true), (on))
  // Canvas: the painting does not change over time.
  UI_ELEMENT_OP(static_paint, (bool on = true), (on))

  // ---- handlers -----------------------------------------------------------------

  UI_ELEMENT_OP(on_click, (M m), (std::move(m)))
  UI_ELEMENT_OP(on_secondary_click, (M m), (std::move(m)))
  UI_ELEMENT_OP(on_focus, (M m), (std::move(m)))
  UI_ELEMENT_OP(on_blur, (M m), (std::move(m)))
  UI_ELEMENT_OP(on_click_outside, (M m), (std::move(m)))
  // Appends a key binding; an earlier equal binding keeps precedence.
  UI_ELEMENT_OP(on_key, (KeyBinding b, M m), (b, std::move(m)))
  // A named key (gfx::input::Key code; fn numbers function key 14).
  UI_ELEMENT_OP(on_key, (std::uint8_t key_code, std::uint8_t fn, M m),
                (KeyBinding::key(key_code, fn), std::move(m)))
  // A character without Ctrl and Alt.
  UI_ELEMENT_OP(on_key, (char32_t ch, M m), (KeyBinding::character(ch), std::move(m)))
  // A named key given as a key enum (gfx::input::Key), with or without the
  // function-key number.
  template <class K>
    requires std::is_enum_v<K>
  Element on_key(K key, M m) && {
    on_key_impl(KeyBinding::key(key), std::move(m));
    return std::move(*this);
  }
  template <class K>
    requires std::is_enum_v<K>
  Element& on_key(K key, M m) & {
    on_key_impl(KeyBinding::key(key), std::move(m));
    return *this;
  }
  template <class K>
    requires std::is_enum_v<K>
  Element on_key(K key, std::uint8_t fn, M m) && {
    on_key_impl(KeyBinding::key(key, fn), std::move(m));
    return std::move(*this);
  }
  template <class K>
    requires std::is_enum_v<K>
  Element& on_key(K key, std::uint8_t fn, M m) & {
    on_key_impl(KeyBinding::key(key, fn), std::move(m));
    return *this;
  }

  // Callback handlers: f(argument) -> std::optional<M>; no message means the
  // event is not consumed.
#define UI_ELEMENT_CALLBACK(name, Fn)                                  \
  template <class F>                                                   \
  Element name(F f)&& {                                                \
    set_callback(&Handlers::name, Fn(detail::boxed<M>(std::move(f)))); \
    return std::move(*this);                                           \
  }                                                                    \
  template <class F>                                                   \
  Element& name(F f)& {                                                \
    set_callback(&Handlers::name, Fn(detail::boxed<M>(std::move(f)))); \
    return *this;                                                      \
  }
  UI_ELEMENT_CALLBACK(on_key_event, KeyEventFn)   // (const gfx::input::InputEvent&)
  UI_ELEMENT_CALLBACK(on_file_drop, FileDropFn)   // (std::string_view path)
  UI_ELEMENT_CALLBACK(on_secondary, SecondaryFn)  // (float x, float y)
  UI_ELEMENT_CALLBACK(on_pointer, PointerFn)      // (PointerEvent)
  UI_ELEMENT_CALLBACK(on_drop, DropFn)            // (std::uint64_t payload, DropPhase)
  UI_ELEMENT_CALLBACK(on_wheel, WheelFn)          // (WheelEvent)
  UI_ELEMENT_CALLBACK(on_scroll, ScrollFn)        // (ScrollInfo)
#undef UI_ELEMENT_CALLBACK

  UI_ELEMENT_OP(autofocus, (), ())
  UI_ELEMENT_OP(blur_on_escape, (), ())
  UI_ELEMENT_OP(focus_on, (std::uint64_t token), (token))
  UI_ELEMENT_OP(scroll_to, (ScrollTarget target), (target))
  UI_ELEMENT_OP(cursor, (Cursor shape), (shape))
  UI_ELEMENT_OP(drag_payload, (std::uint64_t payload), (payload))

  // ---- mapping ----------------------------------------------------------------

  // The same tree producing f(m) for every message m it would produce: stored
  // messages are converted now (once each), callbacks are wrapped and convert
  // their results when they fire. One shared copy of f serves the whole tree.
  template <class F, class B = std::remove_cvref_t<std::invoke_result_t<F&, M>>>
  Element<B> map(F f) && {
    MapFn fn([f = std::move(f)](MsgBox m) mutable -> MsgBox {
      return MsgBox(static_cast<B>(std::invoke(f, m.template take<M>())));
    });
    node_->map_messages(fn);
    return Element<B>(std::move(node_));
  }

  // ---- access -------------------------------------------------------------------

  [[nodiscard]] Node& node() & noexcept { return *node_; }
  [[nodiscard]] const Node& node() const& noexcept { return *node_; }
  [[nodiscard]] NodePtr into_node() && noexcept { return std::move(node_); }

 private:
  template <class>
  friend class Element;
  friend class ChildrenRef<M>;

  template <class P>
  static Element make(FrameArena& ctx, ElementKind kind, P&& payload) {
    return Element(NodePtr::make(ctx, kind, std::forward<P>(payload), &ctx));
  }
  static Element container(ElementKind kind, FrameArena& ctx) { return make(ctx, kind, ContainerData{}); }
  static Rc<Path> make_icon_path(std::string_view data) {
    auto parsed = gfx::svg::parse_path(data);
    return parsed ? Rc<Path>::make(std::move(*parsed)) : Rc<Path>::make();
  }

  void child_impl(Element&& c) { node_->child_list().push_back(*node_->arena, std::move(c.node_)); }
  void child_impl(std::optional<Element>&& c) {
    if (c) child_impl(std::move(*c));
  }
  template <class R>
  void children_impl(R&& range) {
    ChildList& list = node_->child_list();
    if constexpr (std::ranges::sized_range<R>) {
      list.reserve(*node_->arena, list.size() + static_cast<std::size_t>(std::ranges::size(range)));
    }
    for (auto&& e : range) {
      Element el(std::move(e));
      list.push_back(*node_->arena, std::move(el.node_));
    }
  }

  void width_impl(Size s) { node_->width = s; }
  void height_impl(Size s) { node_->height = s; }
  void min_height_impl(float cells) { node_->min_height = cells >= 0.0f ? cells : 0.0f; }
  void padding_impl(Padding p) { node_->padding = p; }
  void gap_impl(float g) { node_->gap = g; }
  void main_align_impl(Align a) { node_->main_align = a; }
  void cross_align_impl(Align a) { node_->cross_align = a; }
  void text_color_impl(Color c) { node_->text_color = c; }
  void background_impl(Color c) { node_->background = c; }
  void border_impl(Color c) { node_->border = c; }
  void shadow_impl(Shadow s) { node_->shadow = s; }
  void font_scale_impl(float s) { node_->font_scale = s; }
  void opacity_impl(float o) { node_->opacity = o > 1.0f ? 1.0f : (o >= 0.0f ? o : 0.0f); }
  void fade_in_impl(float s) { node_->fade_in = s; }
  void slide_in_impl(Vec2 v) { node_->slide_in = v; }
  void font_impl(std::uint16_t f) { node_->apply_font(f); }
  void radius_impl(float r) { node_->radius = r; }
  void bold_impl(bool on) { node_->bold = on; }
  void italic_impl(bool on) { node_->italic = on; }
  void dim_impl(bool on) { node_->dim = on; }
  void underline_impl(bool on) { node_->underline = on; }
  void selected_impl(bool on) { node_->selected = on; }
  void disabled_impl(bool on) { node_->disabled = on; }
  void focus_ring_impl(bool on) { node_->focus_ring = on; }
  void tab_stop_impl(bool on) { node_->tab_stop = on; }
  void any_layer_impl(bool on) { node_->any_layer = on; }
  void no_hover_impl(bool on) { node_->no_hover = on; }
  void block_pointer_impl(bool on) { node_->block_pointer = on; }
  void give_way_impl(std::uint8_t order, float keep) {
    node_->give_way = order;
    node_->give_way_keep = keep;
  }
  void cache_key_impl(std::uint64_t k) { node_->cache_key = k; }

  void placeholder_impl(std::string_view text) {
    if (auto* t = node_->get_if<TextInputData>()) t->placeholder = node_->arena->copy(text);
  }
  void mask_impl(char32_t c) {
    if (auto* t = node_->get_if<TextInputData>()) t->mask = c;
  }
  void multiline_impl(bool on) {
    if (auto* t = node_->get_if<TextInputData>()) t->multiline = on;
  }
  void submit_on_enter_impl(bool on) {
    if (auto* t = node_->get_if<TextInputData>()) t->submit_on_enter = on;
  }
  void renderer_impl(HighlightFn fn) {
    if (auto* t = node_->get_if<TextInputData>()) t->renderer = std::move(fn);
  }
  void cell_char_impl(char32_t c) {
    if (auto* i = node_->get_if<IconData>()) i->cell = c;
  }
  void wrap_text_impl(bool on) {
    if (auto* t = node_->get_if<TextData>()) t->wrap = on;
  }
  void horizontal_impl(bool on) {
    if (auto* s = node_->get_if<ScrollData>()) s->horizontal = on;
  }
  void hide_scrollbar_impl(bool on) {
    if (auto* s = node_->get_if<ScrollData>()) s->hide_scrollbar = on;
  }
  void fit_fill_impl(bool on) {
    if (auto* s = node_->get_if<ScrollData>()) s->fit_fill = on;
  }
  void static_paint_impl(bool on) {
    if (auto* c = node_->get_if<CanvasData>()) c->static_paint = on;
  }

  void on_click_impl(M&& m) { node_->ensure_handlers().on_click = MsgBox(*node_->arena, std::move(m)); }
  void on_secondary_click_impl(M&& m) {
    node_->ensure_handlers().on_secondary_click = MsgBox(*node_->arena, std::move(m));
  }
  void on_focus_impl(M&& m) { node_->ensure_handlers().on_focus = MsgBox(*node_->arena, std::move(m)); }
  void on_blur_impl(M&& m) { node_->ensure_handlers().on_blur = MsgBox(*node_->arena, std::move(m)); }
  void on_click_outside_impl(M&& m) {
    node_->ensure_handlers().on_click_outside = MsgBox(*node_->arena, std::move(m));
  }
  void on_key_impl(KeyBinding b, M&& m) {
    node_->ensure_handlers().keys.push_back(KeyEntry{b, MsgBox(*node_->arena, std::move(m))});
  }
  template <class Fn>
  void set_callback(Fn Handlers::*slot, Fn&& fn) {
    // The callback exists before the block, as it is made first.
    node_->ensure_handlers().*slot = std::move(fn);
  }
  void autofocus_impl() { node_->ensure_handlers().autofocus = true; }
  void blur_on_escape_impl() { node_->ensure_handlers().blur_on_escape = true; }
  void focus_on_impl(std::uint64_t token) { node_->ensure_handlers().focus_token = token; }
  void scroll_to_impl(ScrollTarget t) { node_->ensure_handlers().scroll_to = t; }
  void cursor_impl(Cursor c) { node_->ensure_handlers().cursor = c; }
  void drag_payload_impl(std::uint64_t p) { node_->ensure_handlers().drag_payload = p; }

  NodePtr node_;
};

#undef UI_ELEMENT_OP

// The children list of a container element, for appending in place.
template <class M>
class ChildrenRef {
 public:
  void push(Element<M>&& child) { list_->push_back(*node_->arena, std::move(child.node_)); }
  // Appends the child when there is one.
  void push(std::optional<Element<M>>&& child) {
    if (child) push(std::move(*child));
  }
  // Room for `n` children in all, so that appending up to there moves nothing.
  void reserve(std::size_t n) { list_->reserve(*node_->arena, n); }
  [[nodiscard]] std::size_t size() const noexcept { return list_->size(); }
  [[nodiscard]] bool empty() const noexcept { return list_->empty(); }

 private:
  friend class Element<M>;
  explicit ChildrenRef(Node& node) : node_(&node), list_(&node.child_list()) {}
  Node* node_;
  ChildList* list_;
};

template <class M>
ChildrenRef<M> Element<M>::children_mut() & {
  return ChildrenRef<M>(*node_);
}

}  // namespace ui::element
