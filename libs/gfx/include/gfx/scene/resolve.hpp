#pragma once
// The resolve walk: a display list read once, in painting order, with its
// nested transforms, clips and opacities, turned into flat primitives for a
// target. Geometry is mapped through the transform in effect; what a target
// cannot draw directly (rotated rectangles and shadows, every path) becomes
// polygons; path strokes are outlined; the opacity in effect is folded into
// each colour. Each primitive goes to the target's sink with the clip in
// effect. Everything stays in cells: the sinks scale to their own units.
//
// The walk is a template over its sink, so that a target's drawing code is
// called directly for every primitive. A sink is any callable as
//   sink(DrawOp&& op, const Clip& clip)
// invoked synchronously and in walk order. It may take the contours of a
// polygon over; texts and bitmaps are borrowed from the scene and valid only
// during the call.

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "gfx/bitmap.hpp"
#include "gfx/color.hpp"
#include "gfx/geom.hpp"
#include "gfx/num.hpp"
#include "gfx/raster/span_table.hpp"
#include "gfx/scene/path.hpp"
#include "gfx/scene/scene.hpp"
#include "gfx/text_style.hpp"
#include "gfx/window/damage.hpp"

namespace gfx::scene::resolve {

// A clip path: contours in cells, flattened under the transform in effect
// when it was pushed, shared between nested clips.
using ClipPath = std::shared_ptr<const Contours>;

// The clip in effect. A point is inside when it lies in `rect` and inside
// every path of `paths` (non-zero rule).
struct Clip {
  // The clip paths pushed so far, outermost first; empty for rectangles only.
  std::vector<ClipPath> paths;
  // The viewport intersected with every pushed clip rectangle and the bounds
  // of every pushed clip path.
  Rect rect;

  // The innermost path, which identifies the whole list; nullptr when the
  // clip is made of rectangles only.
  const ClipPath* last_path() const { return paths.empty() ? nullptr : &paths.back(); }
};

// The primitives, in cells.
namespace ops {
// Rectangle: the bounding box of the item rectangle's mapped corners; the
// radius as in the item (never transformed); the colour with the opacity in
// effect.
struct FillRect {
  float radius = 0;
  Rect rect;
  Color color;
};
struct StrokeRect {
  float radius = 0;
  Rect rect;
  Color color;
};
// One line of text at the mapped position. Size and styles as in the item;
// dimming is already in the colour, so `dim` is always 0.
struct Text : TextStyle {
  Vec2 pos;
  Color color;
  std::string_view text;
};
// A polygon to fill; the contours belong to the op.
struct Polygon {
  bool even_odd = false;
  Color color;
  Contours contours;
};
// A bitmap into the bounding box of the mapped corners, at the opacity in
// effect.
struct Image {
  float opacity = 1;
  Rect rect;
  const Bitmap* bitmap = nullptr;
};
// A soft shadow: radius, blur and offset as in the item (never transformed);
// the rectangle is the box of the item rectangle's mapped corners, without
// the offset.
struct Shadow {
  float radius = 0;
  float blur = 0;
  Vec2 offset;
  Rect rect;
  Color color;
};
}  // namespace ops

// One primitive: a variant of the six kinds, named DrawOp::FillRect etc.
// std::visit and std::get_if work on it directly.
struct DrawOp
    : std::variant<ops::FillRect, ops::StrokeRect, ops::Text, ops::Polygon, ops::Image, ops::Shadow> {
  using FillRect = ops::FillRect;
  using StrokeRect = ops::StrokeRect;
  using Text = ops::Text;
  using Polygon = ops::Polygon;
  using Image = ops::Image;
  using Shadow = ops::Shadow;
  using variant::variant;

  const variant& base() const { return *this; }
  variant& base() { return *this; }
};

template <class S>
concept DrawSink = std::invocable<S&, DrawOp&&, const Clip&>;

// A sink that draws into a bounded target may also say what cannot reach it:
//   sink.misses(box, clip)
// is true when nothing inside `box` (cells) drawn under `clip` can touch the
// target. The walk then asks for every drawing item before it builds the
// item's primitives (before flattening and outlining a path), with a box
// that holds everything they paint (detail::cull_box), and skips every
// primitive under a clip whose rectangle is empty. Items whose box is not
// finite are never skipped. Other sinks see every primitive.
template <class S>
concept CullingSink = DrawSink<S> && requires(S& s, const Rect& box, const Clip& clip) {
  { s.misses(box, clip) } -> std::convertible_to<bool>;
};

// A clip mask: the covered spans of a clip's paths at one target scale.
using ClipMask = std::shared_ptr<const raster::SpanTable>;

// The masks built during one walk, keyed by the clip's last path. Holding
// the key keeps the path alive, so a path made later in the walk can never
// take an earlier one's address.
struct ClipMaskCache {
  std::vector<std::pair<ClipPath, ClipMask>> entries;
  void clear() { entries.clear(); }
};

// nullptr when the clip has no paths; otherwise the cached mask of the clip,
// or one built now (the intersection of its paths scaled by (sx, sy), rows
// within `bounds` in target units) and cached.
ClipMask clip_mask(ClipMaskCache& cache, const Clip& clip, float sx, float sy, const Rect& bounds);

// The nesting state of a walk. A renderer that walks every frame keeps one
// to reuse its storage; the walk clears it on entry and on exit.
struct WalkState {
  std::vector<Clip> clips;
  std::vector<Transform> transforms;
  std::vector<float> opacities;

  void clear() {
    clips.clear();
    transforms.clear();
    opacities.clear();
  }
};

// Shared steps of the walk, out of line.
namespace detail {

// Whether items of a kind draw (rather than push or pop).
constexpr bool draws(Item::Kind k) {
  using K = Item::Kind;
  return k == K::FillRect || k == K::StrokeRect || k == K::Text || k == K::Path || k == K::Image ||
         k == K::Shadow;
}

// The box of a rectangle's four mapped corners (NaN coordinates ignored).
inline Rect mapped_box(const Transform& t, const Rect& r) {
  const Vec2 p0 = t.apply({r.x, r.y});
  const Vec2 p1 = t.apply({r.x + r.w, r.y});
  const Vec2 p2 = t.apply({r.x, r.y + r.h});
  const Vec2 p3 = t.apply({r.x + r.w, r.y + r.h});
  const float x0 = num::min(num::min(p0.x, p1.x), num::min(p2.x, p3.x));
  const float y0 = num::min(num::min(p0.y, p1.y), num::min(p2.y, p3.y));
  const float x1 = num::max(num::max(p0.x, p1.x), num::max(p2.x, p3.x));
  const float y1 = num::max(num::max(p0.y, p1.y), num::max(p2.y, p3.y));
  return {x0, y0, x1 - x0, y1 - y0};
}
// The clip rectangle c cut by r; a NaN in r yields to c.
Rect intersect_clip(const Rect& c, const Rect& r);
// The alpha under opacity o: a·o when o < 1, else a.
inline Color with_opacity(Color c, float o) {
  if (o < 1) c.a = c.a * o;
  return c;
}
// The rectangle's outline flattened under t.
Contours rect_contours(const Rect& r, const Transform& t, float tolerance);
// Pushes the polygons of a path item: its fill, then its stroke outline.
template <class Emit>
void path_polygons(const Item::Path& item, const Transform& t, float tolerance, float opacity, Emit&& emit);
// The stroke outline of flattened contours, back in cells.
Contours stroke_outline(const Contours& cells, const Stroke& stroke);
// A box in cells that holds every polygon of a path item under t: the box
// of its mapped points (curves stay inside their control points), grown by
// the farthest a stroke outline reaches from its line (miter joins up to 8
// half widths). Empty when the path draws nothing; nullopt when it cannot
// be bounded (a coordinate or the width is not finite).
std::optional<Rect> path_box(const Item::Path& item, const Transform& t);

// A box in cells that holds everything the primitives of a drawing item
// paint under t, for culling: rectangles and images the box of their
// mapped corners; shadows that box moved by the offset and grown by the
// blur's reach (the whole grown polygon when t rotates); texts from a row
// above the line to a row below its size, from two ems left of the pen
// rightwards without end (the line's width is not measured); paths
// path_box. nullopt when the box is not finite, and for the push and pop
// kinds.
inline std::optional<Rect> cull_box(const Item& item, const Transform& t);
inline Rect cull_rect(const Transform& t, const Rect& r);

// Aborts: a walk was given the cull index of another list.
[[noreturn]] void broken_index();

}  // namespace detail

// Boxes of runs of drawing items, so that a culling walk over a small
// region steps over whole runs instead of testing every item. A run is up to
// kRun consecutive drawing items (no push or pop between them, so one
// transform, clip and opacity); its box is the union of the items' cull
// boxes under the run's transform, and a run with an item that cannot be
// bounded is never skipped. The walk skips a run when the sink misses its
// box, which a sink's `misses` must allow: missing a box means missing every
// box inside it.
//
// An index describes one list of items; a renderer keeps it across frames
// and updates the runs of the positions that changed instead of building it
// anew.
class CullIndex {
 public:
  static constexpr uint32_t kRun = 32;
  struct Run {
    uint32_t begin = 0;  // first item
    uint32_t end = 0;    // one past the last item
    bool bounded = false;
    Rect box;     // cells; meaningful when bounded
    Transform t;  // the transform in effect over the run
  };

  // The index of `items`: one pass that follows their transforms as the
  // walk does. Lists of 2^32 items or more get no runs (nothing skipped).
  static CullIndex build(std::span<const Item> items);

  // Makes this the index of `items`, as build does, reusing the memory the
  // index already holds.
  void rebuild(std::span<const Item> items);

  // Brings the index up to date for `items`, which differ from the list it
  // was built for only at `positions`, each holding a drawing item in both
  // lists (so every transform stays as it was): the boxes of the runs that
  // hold them are made anew (nothing for lists too long to have runs).
  // Aborts when the list has another length or a position holds no drawing
  // item.
  void update(std::span<const Item> items, std::span<const size_t> positions);

  size_t item_count() const { return count_; }
  std::span<const Run> runs() const { return runs_; }

 private:
  void measure(std::span<const Item> items, Run& run) const;

  size_t count_ = 0;
  std::vector<Run> runs_;
  std::vector<Transform> transforms_;  // rebuild's scratch: the open transforms
};

// Walks the items with `viewport` as the root clip and calls the sink for
// every primitive. `tolerance` is the flattening tolerance in cells. A
// culling sink also steps over the runs of `index` it misses; the index must
// be that of `items` (the walk aborts on a list of another length).
template <DrawSink Sink>
void resolve_items(std::span<const Item> items, const Rect& viewport, float tolerance, WalkState& state,
                   Sink&& sink, const CullIndex* index = nullptr);

template <DrawSink Sink>
void resolve_scene(const Scene& scene, const Rect& viewport, float tolerance, Sink&& sink) {
  WalkState state;
  resolve_items(scene.items, viewport, tolerance, state, sink);
}

template <DrawSink Sink>
void resolve_scene(const Scene& scene, const Rect& viewport, float tolerance, WalkState& state, Sink&& sink,
                   const CullIndex* index = nullptr) {
  resolve_items(scene.items, viewport, tolerance, state, sink, index);
}

// ---- Screen text ----

// A visible character: the op that drew it (numbered from 0 in walk order),
// its row, the op's y, its left and right edges in cells.
struct ScreenChar {
  uint64_t op_index = 0;
  uint64_t row = 0;
  float y = 0;
  float left = 0;
  float right = 0;
  char32_t code_point = 0;
  bool operator==(const ScreenChar&) const = default;
};

// An opaque rectangle that hides the characters of earlier ops under it.
struct Occluder {
  uint64_t op_index = 0;
  Rect rect;
  bool operator==(const Occluder&) const = default;
};

// The sink that lists the characters on screen and the opaque fills that may
// hide them. Walk with the viewport (0, 0, columns, rows) and tolerance 0.2.
// Everything it fills belongs to the caller.
class ScreenTextSink {
 public:
  ScreenTextSink(uint64_t rows, ClipMaskCache& cache, std::vector<ScreenChar>& chars, uint64_t& op_counter,
                 std::vector<Occluder>& occluders)
      : rows_(rows), cache_(cache), chars_(chars), counter_(op_counter), occluders_(occluders) {}

  void operator()(DrawOp&& op, const Clip& clip);

 private:
  void text(const DrawOp::Text& t, const Clip& clip);

  uint64_t rows_;
  ClipMaskCache& cache_;
  std::vector<ScreenChar>& chars_;
  uint64_t& counter_;
  std::vector<Occluder>& occluders_;
};

inline ScreenTextSink screen_text_sink(uint64_t rows, ClipMaskCache& cache, std::vector<ScreenChar>& chars,
                                       uint64_t& op_counter, std::vector<Occluder>& occluders) {
  return {rows, cache, chars, op_counter, occluders};
}

// ---- The walk ----

template <class Emit>
void detail::path_polygons(const Item::Path& item, const Transform& t, float tolerance, float opacity,
                           Emit&& emit) {
  if (!item.stroke && !item.fill) return;
  Contours cells = item.path.flatten(t, tolerance);
  if (!item.stroke) {
    emit(DrawOp::Polygon{item.even_odd, with_opacity(*item.fill, opacity), std::move(cells)});
    return;
  }
  Contours outline = stroke_outline(cells, *item.stroke);
  if (item.fill) emit(DrawOp::Polygon{item.even_odd, with_opacity(*item.fill, opacity), std::move(cells)});
  emit(DrawOp::Polygon{false, with_opacity(item.stroke->color, opacity), std::move(outline)});
}

// The box of a rectangle's mapped corners for culling: without rotation
// two corners suffice; not finite when a coordinate is not.
[[gnu::always_inline]] inline Rect detail::cull_rect(const Transform& t, const Rect& r) {
  if (t.rotates_or_skews()) return mapped_box(t, r);
  const float xa = t.a * r.x + t.tx, xb = t.a * (r.x + r.w) + t.tx;
  const float ya = t.d * r.y + t.ty, yb = t.d * (r.y + r.h) + t.ty;
  const float x0 = xa < xb ? xa : xb, y0 = ya < yb ? ya : yb;
  return {x0, y0, (xa < xb ? xb : xa) - x0, (ya < yb ? yb : ya) - y0};
}

[[gnu::always_inline]] inline std::optional<Rect> detail::cull_box(const Item& item, const Transform& t) {
  Rect box;
  switch (item.kind()) {
    case Item::Kind::FillRect:
      box = cull_rect(t, item.get_if<Item::FillRect>()->rect);
      break;
    case Item::Kind::StrokeRect:
      box = cull_rect(t, item.get_if<Item::StrokeRect>()->rect);
      break;
    case Item::Kind::Image:
      box = cull_rect(t, item.get_if<Item::Image>()->rect);
      break;
    case Item::Kind::Shadow: {
      const auto& it = *item.get_if<Item::Shadow>();
      const float blur = num::max(it.blur, 0.0f);
      if (t.rotates_or_skews()) {
        // The polygon of the moved rectangle grown by at most a cell.
        const float g = num::min(it.blur * 0.25f, 1.0f);
        box = mapped_box(t, {it.rect.x + it.offset.x - g, it.rect.y + it.offset.y - g, it.rect.w + 2 * g,
                             it.rect.h + 2 * g});
      } else {
        const Rect r = cull_rect(t, it.rect);
        const float gx = window::damage::kShadowReachX * blur, gy = window::damage::kShadowReachY * blur;
        box = {r.x + it.offset.x - gx, r.y + it.offset.y - gy, r.w + 2 * gx, r.h + 2 * gy};
      }
      break;
    }
    case Item::Kind::Text: {
      const auto& it = *item.get_if<Item::Text>();
      const Vec2 p = t.apply(it.pos);
      const float rows = num::max(it.size, 1.0f);
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(rows)) return std::nullopt;
      return Rect{p.x - 2 * rows, p.y - 1, std::numeric_limits<float>::max(), rows + 2};
    }
    case Item::Kind::Path:
      return path_box(*item.get_if<Item::Path>(), t);
    default:
      return std::nullopt;
  }
  // A NaN or infinity anywhere makes the sum so (and so does a finite box
  // whose sum overflows, which is then not culled either).
  if (!std::isfinite(box.x + box.y + box.w + box.h)) return std::nullopt;
  return box;
}

template <DrawSink Sink>
void resolve_items(std::span<const Item> items, const Rect& viewport, float tolerance, WalkState& state,
                   Sink&& sink, const CullIndex* index) {
  using detail::mapped_box;
  using detail::with_opacity;
  state.clear();
  state.clips.push_back(Clip{{}, viewport});
  state.transforms.push_back(Transform::identity());
  state.opacities.push_back(1.0f);

  // The top entries, kept in locals between pushes and pops: copies of the
  // transform and opacity, the clip by address (refreshed after the clip
  // list changes, which may reallocate it).
  Transform t = state.transforms.back();
  float o = state.opacities.back();
  const Clip* top = &state.clips.back();
  const auto emit = [&](DrawOp&& op) { sink(std::move(op), *top); };
  // The next run of the index not yet reached.
  const CullIndex::Run* run = nullptr;
  const CullIndex::Run* runs_end = nullptr;
  if constexpr (CullingSink<Sink>) {
    if (index) {
      if (index->item_count() != items.size()) detail::broken_index();
      run = index->runs().data();
      runs_end = run + index->runs().size();
    }
  }
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    // A culling sink gets nothing under a clip that lets nothing through (a
    // group inside a clipped-away container costs one test an item), nor
    // anything whose box misses it: an item outside a band or a small
    // damage region costs a box and a test, whatever its kind; a run of the
    // index whose box it misses costs one test for all its items.
    if constexpr (CullingSink<Sink>) {
      if (run != runs_end && run->begin == i) {
        const CullIndex::Run& r = *run++;
        if (r.bounded && sink.misses(r.box, *top)) {
          i = r.end - 1;
          continue;
        }
      }
      if (detail::draws(item.kind())) {
        if (!(top->rect.w > 0 && top->rect.h > 0)) continue;
        const std::optional<Rect> box = detail::cull_box(item, t);
        if (box && sink.misses(*box, *top)) continue;
      }
    }

    switch (item.kind()) {
      case Item::Kind::FillRect: {
        const auto& it = *item.get_if<Item::FillRect>();
        if (t.rotates_or_skews()) {
          emit(DrawOp::Polygon{false, with_opacity(it.color, o),
                               detail::rect_contours(it.rect, t, tolerance)});
        } else {
          emit(DrawOp::FillRect{it.radius, mapped_box(t, it.rect), with_opacity(it.color, o)});
        }
        break;
      }
      case Item::Kind::StrokeRect: {
        const auto& it = *item.get_if<Item::StrokeRect>();
        emit(DrawOp::StrokeRect{it.radius, mapped_box(t, it.rect), with_opacity(it.color, o)});
        break;
      }
      case Item::Kind::Text: {
        const auto& it = *item.get_if<Item::Text>();
        Color c = with_opacity(it.color, o);
        if (it.dim) c.a = c.a * (c.a * 0.55f);
        emit(DrawOp::Text{
            {it.size, it.font, it.bold, it.italic, it.underline, 0}, t.apply(it.pos), c, it.text.view()});
        break;
      }
      case Item::Kind::Path: {
        detail::path_polygons(*item.get_if<Item::Path>(), t, tolerance, o, emit);
        break;
      }
      case Item::Kind::Image: {
        const auto& it = *item.get_if<Item::Image>();
        emit(DrawOp::Image{o, mapped_box(t, it.rect), &it.bitmap});
        break;
      }
      case Item::Kind::Shadow: {
        const auto& it = *item.get_if<Item::Shadow>();
        // Shadows too faint to change a byte are skipped (NaN included).
        if (!(it.color.a * o >= 1.0f / 255.0f)) break;
        if (t.rotates_or_skews()) {
          const float g = num::min(it.blur * 0.25f, 1.0f);
          const Rect grown{it.rect.x + it.offset.x - g, it.rect.y + it.offset.y - g, it.rect.w + 2 * g,
                           it.rect.h + 2 * g};
          emit(DrawOp::Polygon{false, with_opacity(it.color, o), detail::rect_contours(grown, t, tolerance)});
        } else {
          emit(DrawOp::Shadow{it.radius, it.blur, it.offset, mapped_box(t, it.rect),
                              with_opacity(it.color, o)});
        }
        break;
      }
      case Item::Kind::PushClip: {
        const auto& it = *item.get_if<Item::PushClip>();
        Clip next{top->paths, detail::intersect_clip(top->rect, mapped_box(t, it.rect))};
        state.clips.push_back(std::move(next));
        top = &state.clips.back();
        break;
      }
      case Item::Kind::PushClipPath: {
        const auto& it = *item.get_if<Item::PushClipPath>();
        auto path = std::make_shared<const Contours>(it.path.flatten(t, tolerance));
        Clip next{top->paths, detail::intersect_clip(top->rect, contours_bounds(*path))};
        next.paths.push_back(std::move(path));
        state.clips.push_back(std::move(next));
        top = &state.clips.back();
        break;
      }
      case Item::Kind::PopClip:
        if (state.clips.size() > 1) state.clips.pop_back();
        top = &state.clips.back();
        break;
      case Item::Kind::PushTransform:
        state.transforms.push_back(t.nested(item.get_if<Item::PushTransform>()->transform));
        t = state.transforms.back();
        break;
      case Item::Kind::PopTransform:
        if (state.transforms.size() > 1) state.transforms.pop_back();
        t = state.transforms.back();
        break;
      case Item::Kind::PushOpacity:
        state.opacities.push_back(o * num::clamp(item.get_if<Item::PushOpacity>()->opacity, 0.0f, 1.0f));
        o = state.opacities.back();
        break;
      case Item::Kind::PopOpacity:
        if (state.opacities.size() > 1) state.opacities.pop_back();
        o = state.opacities.back();
        break;
    }
  }
  state.clear();
}

}  // namespace gfx::scene::resolve
