#pragma once
// The display list: the one contract between everything that draws and
// everything that presents. Items are plain values appended in painting order
// (later items paint over earlier ones) and stored contiguously; an item owns
// its text, path commands and dash list and holds its bitmap by reference
// count. An item is 64 bytes; kinds that own nothing allocate nothing, and
// texts of up to 19 bytes live inside the item.
//
// Nesting: push and pop items need not balance. A pop with nothing of its
// kind open is ignored and pushes still open at the end are dropped; clips,
// transforms and opacities nest independently of each other.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "gfx/bitmap.hpp"
#include "gfx/color.hpp"
#include "gfx/geom.hpp"
#include "gfx/scene/path.hpp"
#include "gfx/small_text.hpp"

namespace gfx::scene {

// An optional value kept on the heap: one pointer wide, copied deeply. The
// path item keeps its stroke in one, so that the item stays small.
template <class T>
class BoxedOptional {
 public:
  BoxedOptional() = default;
  BoxedOptional(std::nullopt_t) {}                                       // NOLINT: implicit on purpose
  BoxedOptional(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT
  BoxedOptional(std::optional<T> value) {                                // NOLINT
    if (value) p_ = std::make_unique<T>(std::move(*value));
  }
  BoxedOptional(const BoxedOptional& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  BoxedOptional(BoxedOptional&&) noexcept = default;
  BoxedOptional& operator=(const BoxedOptional& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  BoxedOptional& operator=(BoxedOptional&&) noexcept = default;

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return p_ != nullptr; }
  const T& operator*() const { return *p_; }
  T& operator*() { return *p_; }
  const T* operator->() const { return p_.get(); }
  T* operator->() { return p_.get(); }
  const T* get() const { return p_.get(); }
  void reset() { p_.reset(); }

  // Both absent, or both present and equal.
  friend bool operator==(const BoxedOptional& a, const BoxedOptional& b) {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return *a.p_ == *b.p_;
  }
  friend bool operator==(const BoxedOptional& a, std::nullopt_t) { return !a.p_; }

 private:
  std::unique_ptr<T> p_;
};

class Item {
 public:
  // Filled rectangle; radius > 0 rounds the corners.
  struct FillRect {
    Rect rect;
    Color color;
    float radius = 0;
    bool operator==(const FillRect&) const = default;
  };
  // Rectangle outline; the target chooses the line width.
  struct StrokeRect {
    Rect rect;
    Color color;
    float radius = 0;
    bool operator==(const StrokeRect&) const = default;
  };
  // One run of text on one line, `pos` its top-left corner, `size` in rows.
  // `font` 0 is the built-in cell font, 1 to 16 faces registered at run time.
  // `bold` and `italic` ask the target for synthetic styles; `dim` lowers the
  // alpha to alpha² × 0.55.
  struct Text {
    SmallText text;
    Vec2 pos;
    Color color;
    float size = 1;
    uint16_t font = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool dim = false;
    bool operator==(const Text&) const = default;
  };
  // A vector shape, filled and/or stroked; `even_odd` picks the fill rule
  // (the stroke outline is always filled non-zero). Neither: draws nothing.
  struct Path {
    scene::Path path;
    BoxedOptional<Stroke> stroke;
    std::optional<Color> fill;
    bool even_odd = false;
    bool operator==(const Path&) const = default;
  };
  // A bitmap scaled into the rectangle.
  struct Image {
    Rect rect;
    Bitmap bitmap;
    bool operator==(const Image&) const = default;
  };
  // Soft shadow of a (rounded) rectangle, displaced by `offset`.
  struct Shadow {
    Rect rect;
    Color color;
    Vec2 offset;
    float radius = 0;
    float blur = 0;
    bool operator==(const Shadow&) const = default;
  };
  // Clips to the rectangle, intersected with the clip in effect.
  struct PushClip {
    Rect rect;
    bool operator==(const PushClip&) const = default;
  };
  // Clips to the filled path as well.
  struct PushClipPath {
    scene::Path path;
    bool operator==(const PushClipPath&) const = default;
  };
  struct PopClip {
    bool operator==(const PopClip&) const = default;
  };
  // Nests a transform: it applies first, the one in effect second.
  struct PushTransform {
    Transform transform;
    bool operator==(const PushTransform&) const = default;
  };
  struct PopTransform {
    bool operator==(const PopTransform&) const = default;
  };
  // Multiplies the opacity in effect (the walk clamps it to 0..1).
  struct PushOpacity {
    float opacity = 1;
    bool operator==(const PushOpacity&) const = default;
  };
  struct PopOpacity {
    bool operator==(const PopOpacity&) const = default;
  };

  enum class Kind : uint8_t {
    FillRect,
    StrokeRect,
    Text,
    Path,
    Image,
    Shadow,
    PushClip,
    PushClipPath,
    PopClip,
    PushTransform,
    PopTransform,
    PushOpacity,
    PopOpacity,
  };

  using Variant = std::variant<FillRect, StrokeRect, Text, Path, Image, Shadow, PushClip, PushClipPath,
                               PopClip, PushTransform, PopTransform, PushOpacity, PopOpacity>;

  template <class T>
  requires std::is_constructible_v<Variant, T&&> &&
      (!std::is_same_v<std::remove_cvref_t<T>, Item>)Item(T&& value)
      : v_(std::forward<T>(value)) {}  // NOLINT: every kind converts to an item

  Kind kind() const { return static_cast<Kind>(v_.index()); }

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v_);
  }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&v_);
  }
  template <class T>
  T* get_if() {
    return std::get_if<T>(&v_);
  }
  template <class F>
  decltype(auto) visit(F&& f) const {
    return std::visit(std::forward<F>(f), v_);
  }

  // Same kind and equal fields. Floats compare as numbers: 0 equals -0 and a
  // NaN equals nothing, so an item holding a NaN is unequal even to itself.
  // Bitmaps compare by identity, never by pixels.
  bool eq(const Item& other) const;
  friend bool operator==(const Item& a, const Item& b) { return a.eq(b); }

 private:
  template <class T>
  const T& as() const {
    return *std::get_if<T>(&v_);
  }

  Variant v_;
};

static_assert(sizeof(Item) <= 64, "display-list items must stay within a cache line");

// Item equality is on the hot path of the damage diff (every item of every
// frame), so it lives here to be inlined and compares four floats at a time.
namespace detail {

inline bool eq4(const float* a, const float* b) {
#if defined(__SSE2__)
  return _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(a), _mm_loadu_ps(b))) == 0xf;
#else
  return (a[0] == b[0]) & (a[1] == b[1]) & (a[2] == b[2]) & (a[3] == b[3]);
#endif
}
inline bool eq(const Rect& a, const Rect& b) { return eq4(&a.x, &b.x); }
inline bool eq(const Color& a, const Color& b) { return eq4(&a.r, &b.r); }
inline bool eq(const Vec2& a, const Vec2& b) { return (a.x == b.x) & (a.y == b.y); }

}  // namespace detail

inline bool Item::eq(const Item& other) const {
  if (v_.index() != other.v_.index()) return false;
  const Item& o = other;
  switch (kind()) {
    case Kind::FillRect: {
      const auto &a = as<FillRect>(), &b = o.as<FillRect>();
      return detail::eq(a.rect, b.rect) & detail::eq(a.color, b.color) & (a.radius == b.radius);
    }
    case Kind::StrokeRect: {
      const auto &a = as<StrokeRect>(), &b = o.as<StrokeRect>();
      return detail::eq(a.rect, b.rect) & detail::eq(a.color, b.color) & (a.radius == b.radius);
    }
    case Kind::Text: {
      const auto &a = as<Text>(), &b = o.as<Text>();
      const bool style = (a.font == b.font) & (a.bold == b.bold) & (a.italic == b.italic) &
                         (a.underline == b.underline) & (a.dim == b.dim);
      return detail::eq(a.pos, b.pos) & detail::eq(a.color, b.color) & (a.size == b.size) & style &&
             a.text == b.text;
    }
    case Kind::Path:
      return as<Path>() == o.as<Path>();
    case Kind::Image: {
      const auto &a = as<Image>(), &b = o.as<Image>();
      return detail::eq(a.rect, b.rect) && a.bitmap == b.bitmap;
    }
    case Kind::Shadow: {
      const auto &a = as<Shadow>(), &b = o.as<Shadow>();
      return detail::eq(a.rect, b.rect) & detail::eq(a.color, b.color) & detail::eq(a.offset, b.offset) &
             (a.radius == b.radius) & (a.blur == b.blur);
    }
    case Kind::PushClip:
      return detail::eq(as<PushClip>().rect, o.as<PushClip>().rect);
    case Kind::PushClipPath:
      return as<PushClipPath>().path == o.as<PushClipPath>().path;
    case Kind::PushTransform:
      return as<PushTransform>() == o.as<PushTransform>();
    case Kind::PushOpacity:
      return as<PushOpacity>().opacity == o.as<PushOpacity>().opacity;
    case Kind::PopClip:
    case Kind::PopTransform:
    case Kind::PopOpacity:
      return true;
  }
  return false;
}

// Equal when every pair at the same position is equal; stops at the first
// difference. The caller checks that the lengths match.
bool items_equal(std::span<const Item> a, std::span<const Item> b);

// One frame's display list and the colour the viewport is cleared to.
struct Scene {
  std::vector<Item> items;
  Color background;

  // Builders: each appends exactly one item and stores its arguments
  // unchanged (no clamping, no normalising, no dropping of empty items).
  void fill_rect(const Rect& rect, const Color& color) { items.emplace_back(Item::FillRect{rect, color, 0}); }
  void fill_rounded_rect(const Rect& rect, const Color& color, float radius) {
    items.emplace_back(Item::FillRect{rect, color, radius});
  }
  void stroke_rect(const Rect& rect, const Color& color) {
    items.emplace_back(Item::StrokeRect{rect, color, 0});
  }
  void stroke_rounded_rect(const Rect& rect, const Color& color, float radius) {
    items.emplace_back(Item::StrokeRect{rect, color, radius});
  }
  void fill_path(scene::Path path, const Color& color) {
    items.emplace_back(Item::Path{std::move(path), std::nullopt, color, false});
  }
  void fill_path_even_odd(scene::Path path, const Color& color) {
    items.emplace_back(Item::Path{std::move(path), std::nullopt, color, true});
  }
  // A solid stroke: no dashes, dash offset 0, square caps.
  void stroke_path(scene::Path path, float width, const Color& color) {
    items.emplace_back(Item::Path{std::move(path), Stroke::solid(color, width), std::nullopt, false});
  }
  void stroke_path_with(scene::Path path, Stroke stroke) {
    items.emplace_back(Item::Path{std::move(path), std::move(stroke), std::nullopt, false});
  }
  void fill_stroke_path(scene::Path path, std::optional<Color> fill, Stroke stroke) {
    items.emplace_back(Item::Path{std::move(path), std::move(stroke), fill, false});
  }
  void fill_stroke_path_rule(scene::Path path, std::optional<Color> fill, Stroke stroke, bool even_odd) {
    items.emplace_back(Item::Path{std::move(path), std::move(stroke), fill, even_odd});
  }
  void image(const Rect& rect, Bitmap bitmap) { items.emplace_back(Item::Image{rect, std::move(bitmap)}); }
  void shadow(const Rect& rect, const Color& color, float radius, float blur, float dx, float dy) {
    items.emplace_back(Item::Shadow{rect, color, {dx, dy}, radius, blur});
  }
  void push_clip(const Rect& rect) { items.emplace_back(Item::PushClip{rect}); }
  void push_clip_path(scene::Path path) { items.emplace_back(Item::PushClipPath{std::move(path)}); }
  void pop_clip() { items.emplace_back(Item::PopClip{}); }
  void push_transform(const Transform& transform) { items.emplace_back(Item::PushTransform{transform}); }
  void pop_transform() { items.emplace_back(Item::PopTransform{}); }
  void push_opacity(float opacity) { items.emplace_back(Item::PushOpacity{opacity}); }
  void pop_opacity() { items.emplace_back(Item::PopOpacity{}); }

  // Wraps the whole list in a translation by (dx, dy): nothing for an empty
  // list or for (0, 0) (-0 counts as 0, NaN does not); otherwise a
  // PushTransform goes in front and a PopTransform at the end.
  void translate_all(float dx, float dy);
};

}  // namespace gfx::scene
