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
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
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

 private:
  template <class T, class... Ts>
  static constexpr size_t index_of() {
    size_t i = 0;
    ((std::is_same_v<T, Ts> ? false : (++i, true)) && ...);
    return i;
  }
  template <class T>
  static constexpr size_t kIndex =
      index_of<T, FillRect, StrokeRect, Text, Path, Image, Shadow, PushClip, PushClipPath, PopClip,
               PushTransform, PopTransform, PushOpacity, PopOpacity>();

 public:
  // True for the thirteen kind types.
  template <class T>
  static constexpr bool is_kind = kIndex<T> < 13;
  template <class T>
    requires is_kind<T>
  static constexpr Kind kind_of = static_cast<Kind>(kIndex<T>);

  // Every kind converts to an item.
  template <class T, class U = std::remove_cvref_t<T>>
    requires is_kind<U>
  Item(T&& value) noexcept(std::is_nothrow_constructible_v<U, T&&>) {  // NOLINT: implicit on purpose
    std::memset(storage_, 0, sizeof storage_);
    ::new (static_cast<void*>(storage_)) U(std::forward<T>(value));
    kind_ = kind_of<U>;
  }
  Item(const Item& other) : kind_(other.kind_) {
    std::memset(storage_, 0, sizeof storage_);
    dispatch(kind_, [&]<class T>() { ::new (static_cast<void*>(storage_)) T(other.as<T>()); });
  }
  Item(Item&& other) noexcept : kind_(other.kind_) {
    std::memset(storage_, 0, sizeof storage_);
    dispatch(kind_, [&]<class T>() { ::new (static_cast<void*>(storage_)) T(std::move(other.mut<T>())); });
  }
  Item& operator=(const Item& other) {
    if (this != &other) {
      Item copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Item& operator=(Item&& other) noexcept {
    if (this != &other) {
      destroy();
      kind_ = other.kind_;
      std::memset(storage_, 0, sizeof storage_);
      dispatch(kind_, [&]<class T>() { ::new (static_cast<void*>(storage_)) T(std::move(other.mut<T>())); });
    }
    return *this;
  }
  ~Item() { destroy(); }

  Kind kind() const { return kind_; }

  template <class T>
    requires is_kind<T>
  bool is() const {
    return kind_ == kind_of<T>;
  }
  template <class T>
    requires is_kind<T>
  const T* get_if() const {
    return is<T>() ? &as<T>() : nullptr;
  }
  template <class T>
    requires is_kind<T>
  T* get_if() {
    return is<T>() ? &mut<T>() : nullptr;
  }

  // Calls f with the item's kind value (const T&) and returns its result.
  template <class F>
  decltype(auto) visit(F&& f) const {
    switch (kind_) {
      case Kind::FillRect:
        return f(as<FillRect>());
      case Kind::StrokeRect:
        return f(as<StrokeRect>());
      case Kind::Text:
        return f(as<Text>());
      case Kind::Path:
        return f(as<Path>());
      case Kind::Image:
        return f(as<Image>());
      case Kind::Shadow:
        return f(as<Shadow>());
      case Kind::PushClip:
        return f(as<PushClip>());
      case Kind::PushClipPath:
        return f(as<PushClipPath>());
      case Kind::PopClip:
        return f(as<PopClip>());
      case Kind::PushTransform:
        return f(as<PushTransform>());
      case Kind::PopTransform:
        return f(as<PopTransform>());
      case Kind::PushOpacity:
        return f(as<PushOpacity>());
      case Kind::PopOpacity:
        break;
    }
    return f(as<PopOpacity>());
  }

  // Same kind and equal fields. Floats compare as numbers: 0 equals -0 and a
  // NaN equals nothing, so an item holding a NaN is unequal even to itself.
  // Bitmaps compare by identity, never by pixels. Kinds without owned data
  // (and texts kept in place) are compared a cache line at a time.
  bool eq(const Item& other) const;
  friend bool operator==(const Item& a, const Item& b) { return a.eq(b); }

  // The same comparison, field by field: what eq falls back to for paths,
  // images and long texts.
  bool eq_fields(const Item& other) const;

  // The region the item paints, in its own coordinates (before any
  // transform), for the frame damage; none for paths, images and the push
  // and pop kinds.
  std::optional<Rect> bounds() const;

 private:
  template <class F>
  static void dispatch(Kind k, F&& f) {
    switch (k) {
      case Kind::FillRect:
        return f.template operator()<FillRect>();
      case Kind::StrokeRect:
        return f.template operator()<StrokeRect>();
      case Kind::Text:
        return f.template operator()<Text>();
      case Kind::Path:
        return f.template operator()<Path>();
      case Kind::Image:
        return f.template operator()<Image>();
      case Kind::Shadow:
        return f.template operator()<Shadow>();
      case Kind::PushClip:
        return f.template operator()<PushClip>();
      case Kind::PushClipPath:
        return f.template operator()<PushClipPath>();
      case Kind::PopClip:
        return f.template operator()<PopClip>();
      case Kind::PushTransform:
        return f.template operator()<PushTransform>();
      case Kind::PopTransform:
        return f.template operator()<PopTransform>();
      case Kind::PushOpacity:
        return f.template operator()<PushOpacity>();
      case Kind::PopOpacity:
        return f.template operator()<PopOpacity>();
    }
  }
  template <class T>
  const T& as() const {
    return *std::launder(reinterpret_cast<const T*>(storage_));
  }
  template <class T>
  T& mut() {
    return *std::launder(reinterpret_cast<T*>(storage_));
  }
  void destroy() noexcept {
    dispatch(kind_, [&]<class T>() {
      if constexpr (!std::is_trivially_destructible_v<T>) mut<T>().~T();
    });
  }

  // The kind's value lives at the start of the storage, which is zeroed
  // before it is built so that no byte of an item is indeterminate.
  static constexpr size_t kStorage = 56;
  alignas(8) unsigned char storage_[kStorage];
  Kind kind_;
  unsigned char pad_[7] = {};

  friend struct ItemLayout;
};

static_assert(sizeof(Item) == 64, "display-list items are one cache line");

// Where the compared fields of each kind lie in an item: float lanes (4-byte
// steps from the start of the item, compared as floats) and, for texts kept
// in place, bytes compared exactly. Kinds that own data elsewhere (paths,
// images, clip paths) and texts on the heap are compared field by field.
struct ItemLayout {
  static constexpr uint16_t kFloatLanes[13] = {
      0x01ff,  // FillRect: rect, color, radius
      0x01ff,  // StrokeRect
      0x0fe0,  // Text: pos, color, size
      0,       // Path
      0,       // Image
      0x0fff,  // Shadow: rect, color, offset, radius, blur
      0x000f,  // PushClip: rect
      0,       // PushClipPath
      0,       // PopClip
      0x003f,  // PushTransform: six entries
      0,       // PopTransform
      0x0001,  // PushOpacity
      0,       // PopOpacity
  };
  static constexpr uint32_t kByFields = 1u << static_cast<int>(Item::Kind::Path) |
                                        1u << static_cast<int>(Item::Kind::Image) |
                                        1u << static_cast<int>(Item::Kind::PushClipPath);
  // Text: bytes 0..19 (the text kept in place, with its length) and 48..53
  // (font and the four flags).
  static constexpr uint32_t kTextBytesLow = 0x000fffff;
  static constexpr uint32_t kTextBytesHigh = 0x003f;

  static_assert(offsetof(Item, storage_) == 0);
  static_assert(offsetof(Item::FillRect, color) == 16 && offsetof(Item::FillRect, radius) == 32);
  static_assert(offsetof(Item::StrokeRect, color) == 16 && offsetof(Item::StrokeRect, radius) == 32);
  static_assert(offsetof(Item::Text, text) == 0 && sizeof(SmallText) == 20 &&
                offsetof(Item::Text, pos) == 20 && offsetof(Item::Text, color) == 28 &&
                offsetof(Item::Text, size) == 44 && offsetof(Item::Text, font) == 48 &&
                offsetof(Item::Text, dim) == 53);
  static_assert(offsetof(Item::Shadow, color) == 16 && offsetof(Item::Shadow, offset) == 32 &&
                offsetof(Item::Shadow, radius) == 40 && offsetof(Item::Shadow, blur) == 44);
  static_assert(offsetof(Item::PushClip, rect) == 0 && offsetof(Item::PushTransform, transform) == 0 &&
                offsetof(Item::PushOpacity, opacity) == 0);
  static_assert(sizeof(Item::Text) <= 56 && sizeof(Item::Path) <= 56 && sizeof(Item::Image) <= 56 &&
                sizeof(Item::Shadow) <= 56 && sizeof(Item::PushClipPath) <= 56);

  static bool eq(const Item& a, const Item& b) {
    if (a.kind_ != b.kind_) return false;
    const auto k = static_cast<unsigned>(a.kind_);
#if defined(__SSE2__)
    if ((kByFields >> k) & 1) return a.eq_fields(b);
    const auto* pa = reinterpret_cast<const __m128i*>(&a);
    const auto* pb = reinterpret_cast<const __m128i*>(&b);
    const __m128i a0 = _mm_loadu_si128(pa), a1 = _mm_loadu_si128(pa + 1), a2 = _mm_loadu_si128(pa + 2);
    const __m128i b0 = _mm_loadu_si128(pb), b1 = _mm_loadu_si128(pb + 1), b2 = _mm_loadu_si128(pb + 2);
    const auto lanes = [](__m128i x, __m128i y) {
      return static_cast<unsigned>(_mm_movemask_ps(_mm_cmpeq_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y))));
    };
    const unsigned floats = lanes(a0, b0) | lanes(a1, b1) << 4 | lanes(a2, b2) << 8;
    const unsigned want = kFloatLanes[k];
    if (a.kind_ != Item::Kind::Text) return (floats & want) == want;
    const auto bytes = [](__m128i x, __m128i y) {
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
    };
    const unsigned high = bytes(_mm_loadu_si128(pa + 3), _mm_loadu_si128(pb + 3));
    const bool rest = ((floats & want) == want) & ((high & kTextBytesHigh) == kTextBytesHigh);
    const SmallText& ta = a.as<Item::Text>().text;
    const SmallText& tb = b.as<Item::Text>().text;
    if (ta.is_inline() & tb.is_inline()) {
      const unsigned low = bytes(a0, b0) | bytes(a1, b1) << 16;
      return rest & ((low & kTextBytesLow) == kTextBytesLow);
    }
    return rest && ta == tb;
#else
    (void)k;
    return a.eq_fields(b);
#endif
  }
};

inline bool Item::eq(const Item& other) const { return ItemLayout::eq(*this, other); }

// Equal when every pair at the same position is equal; stops at the first
// difference. The caller checks that the lengths match.
bool items_equal(std::span<const Item> a, std::span<const Item> b);

// The number of leading positions, up to the shorter length, at which the
// items are equal (Item::eq): the length of the common prefix. Where the
// processor has 64-byte vectors, a pair whose bytes are all equal is
// settled by one comparison and a test for NaN.
size_t equal_prefix(std::span<const Item> a, std::span<const Item> b);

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
