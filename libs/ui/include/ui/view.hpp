#pragma once
// View<M>: what a view function builds its element tree with. It holds the
// frame arena of this rebuild, so factories read like the screen they
// describe:
//
//   ui::element::Element<Msg> services(ui::View<Msg> v, const Model& m) {
//     return v.column(v.row(v.text("Services").bold(), v.spacer().width(Fill), v.text(m.status)),
//                     v.column_of(m.services, [&](const Service& s) { return service_row(v, s); }))
//         .gap(1);
//   }
//
// Containers take any number of children as arguments: elements and
// optional elements (an empty option adds nothing), passed as temporaries or
// moved in. column_of(range, fn) makes a Column of fn(item) for every item,
// in order; fn may answer an optional element to leave an item out; row_of
// makes a Row the same way. A widget
// whose messages are of another type B builds through View<B>(v), on the
// same arena, and joins the tree through map(). Loops that append one child
// at a time use Element::child and Element::children.
//
// A View is a reference to the arena: cheap to copy (view functions take it
// by value), and valid while the arena lives; the elements it makes must be
// dropped before the arena's reset, as any element. An arena converts to a
// View, so a caller holding one (the runtime's root call, a test) passes the
// arena itself.

#include <concepts>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ranges>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ui/arena.hpp"
#include "ui/element/element.hpp"

namespace ui {

namespace detail {

// An element of message type M, or an optional one, passed as an rvalue.
template <class C, class M>
concept ChildArgument = !std::is_lvalue_reference_v<C> &&
                        (std::same_as<std::remove_cvref_t<C>, element::Element<M>> ||
                         std::same_as<std::remove_cvref_t<C>, std::optional<element::Element<M>>>);

}  // namespace detail

template <class M>
class View {
 public:
  using Element = element::Element<M>;

  View(FrameArena& arena) noexcept : arena_(&arena) {}  // NOLINT: an arena is a view of itself
  // A view of another message type on the same arena, for a widget's tree.
  template <class B>
  explicit View(const View<B>& other) noexcept : arena_(&other.arena()) {}

  [[nodiscard]] FrameArena& arena() const noexcept { return *arena_; }

  // ---- containers ------------------------------------------------------------

  template <class... C>
    requires(detail::ChildArgument<C, M> && ...)
  Element column(C&&... children) const {
    return collect(Element::column(*arena_), std::forward<C>(children)...);
  }
  template <class... C>
    requires(detail::ChildArgument<C, M> && ...)
  Element row(C&&... children) const {
    return collect(Element::row(*arena_), std::forward<C>(children)...);
  }
  template <class... C>
    requires(detail::ChildArgument<C, M> && ...)
  Element wrap(C&&... children) const {
    return collect(Element::wrap(*arena_), std::forward<C>(children)...);
  }
  template <class... C>
    requires(detail::ChildArgument<C, M> && ...)
  Element layers(C&&... children) const {
    return collect(Element::layers(*arena_), std::forward<C>(children)...);
  }

  // A Column of fn(item) for every item of the range, in order.
  template <std::ranges::input_range R, class F>
    requires std::invocable<F&, std::ranges::range_reference_t<R>> &&
             detail::ChildArgument<std::invoke_result_t<F&, std::ranges::range_reference_t<R>>, M>
  Element column_of(R&& range, F fn) const {
    return fill(Element::column(*arena_), std::forward<R>(range), fn);
  }

  // A Row of fn(item) for every item of the range, in order.
  template <std::ranges::input_range R, class F>
    requires std::invocable<F&, std::ranges::range_reference_t<R>> &&
             detail::ChildArgument<std::invoke_result_t<F&, std::ranges::range_reference_t<R>>, M>
  Element row_of(R&& range, F fn) const {
    return fill(Element::row(*arena_), std::forward<R>(range), fn);
  }

  // ---- leaves ------------------------------------------------------------------

  // Text copied into the arena; broken only at line feeds.
  Element text(std::string_view s) const { return Element::text(*arena_, s); }
  // Text copied into the arena, word-wrapped at the available width.
  Element wrapped_text(std::string_view s) const { return Element::wrapped_text(*arena_, s); }
  // Styled runs on one line; the runs and their texts are copied.
  Element spans(std::span<const element::Span> runs) const { return Element::spans(*arena_, runs); }
  Element spans(std::initializer_list<element::Span> runs) const { return Element::spans(*arena_, runs); }
  Element button(std::string_view label, M message) const {
    return Element::button(*arena_, label, std::move(message));
  }
  Element checkbox(std::string_view label, bool checked, M message) const {
    return Element::checkbox(*arena_, label, checked, std::move(message));
  }
  // A text field showing `value`; every edit sends on_change(new text).
  template <class F>
    requires std::is_invocable_r_v<M, F&, std::string>
  Element text_input(std::string_view value, F on_change) const {
    return Element::text_input(*arena_, value, std::move(on_change));
  }
  Element scroll(Element child) const { return Element::scroll(*arena_, std::move(child)); }
  Element spacer() const { return Element::spacer(*arena_); }
  // painter(scene, width in two-column units, height in rows, time in s)
  template <class F>
    requires std::is_invocable_v<F&, gfx::scene::Scene&, float, float, float>
  Element canvas(F painter) const {
    return Element::canvas(*arena_, std::move(painter));
  }
  Element image(element::Bitmap bitmap) const { return Element::image(*arena_, std::move(bitmap)); }
  // SVG path data in a 24 x 24 box, stroked when stroke > 0, else filled;
  // malformed data draws nothing. Size 4 x 2 cells.
  Element icon(std::string_view path_data, float stroke) const {
    return Element::icon(*arena_, path_data, stroke);
  }
  Element icon(Rc<element::Path> path, float stroke) const {
    return Element::icon(*arena_, std::move(path), stroke);
  }

 private:
  template <class R, class F>
  static Element fill(Element e, R&& range, F& fn) {
    auto list = e.children_mut();
    if constexpr (std::ranges::sized_range<R>)
      list.reserve(static_cast<std::size_t>(std::ranges::size(range)));
    for (auto&& item : range) list.push(std::invoke(fn, std::forward<decltype(item)>(item)));
    return e;
  }
  template <class... C>
  static Element collect(Element e, C&&... children) {
    if constexpr (sizeof...(C) > 0) {
      auto list = e.children_mut();
      list.reserve(sizeof...(C));
      (list.push(std::move(children)), ...);
    }
    return e;
  }

  FrameArena* arena_;
};

}  // namespace ui
