#include "ui/runtime/scroll.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "gfx/num.hpp"
#include "ui/runtime/lower.hpp"

namespace ui::runtime::scroll {

namespace {

using gfx::num::clamp;
using gfx::num::max;

template <class V>
V lookup(const IdMap<V>& map, std::uint64_t id) {
  const auto it = map.find(id);
  return it != map.end() ? it->second : V{};
}

// max(content - view, 0); a NaN difference gives 0.
float extent_of(float content, float view) noexcept { return max(content - view, 0.0f); }

// v clamped to [lo, hi]; a NaN v leaves `keep`.
float clamp_or(float v, float lo, float hi, float keep) noexcept {
  return std::isnan(v) ? keep : clamp(v, lo, hi);
}

float band(float v, float e) noexcept { return clamp(v, -overscroll, e + overscroll); }

// `v` with every NaN component replaced by the one of `keep`: what goes
// into the offset and velocity maps (infinite sizes can make inf - inf).
Vec2 sane(Vec2 v, Vec2 keep) noexcept {
  return {std::isnan(v.x) ? keep.x : v.x, std::isnan(v.y) ? keep.y : v.y};
}

bool inside(float v, float e) noexcept { return v >= 0.0f && v <= e; }

// One axis of a reveal request: the rectangle [p, p + l) into a view of
// length v scrolled to `current`.
float reveal(float current, float p, float l, float v) noexcept {
  if (current > p) return p;
  if (p + l > current + v) return p + l - v;
  return current;
}

// An element on the way from the root to the focus, with its layout.
struct Step {
  const element::Node* element;
  const layout::LayoutNode* node;
};

// The steps from `e` (id `implicit` unless keyed) down to the first
// element, in tree order, whose id is `target`; false when there is none.
bool path_to(const element::Node& e, const layout::LayoutNode& n, std::uint64_t implicit,
             std::uint64_t target, std::vector<Step>& path) {
  const std::uint64_t id = e.key.value_or(implicit);
  path.push_back({&e, &n});
  if (id == target) return true;
  if (const auto* s = e.get_if<element::ScrollData>()) {
    if (s->child && !n.children.empty() &&
        path_to(*s->child, n.children.front(), lower::child_id(id, 0), target, path))
      return true;
  } else {
    const auto children = e.children();
    const std::size_t count = std::min(children.size(), n.children.size());
    for (std::size_t i = 0; i < count; ++i)
      if (path_to(children[i], n.children[i], lower::child_id(id, i), target, path)) return true;
  }
  path.pop_back();
  return false;
}

constexpr float slack = 0.001f;

bool holds(const Rect& outer, const Rect& inner) noexcept {
  return outer.x <= inner.x + slack && outer.y <= inner.y + slack && inner.right() <= outer.right() + slack &&
         inner.bottom() <= outer.bottom() + slack;
}

Rect overlap(const Rect& a, const Rect& b) noexcept {
  const float x = max(a.x, b.x), y = max(a.y, b.y);
  return {x, y, max(gfx::num::min(a.right(), b.right()) - x, 0.0f),
          max(gfx::num::min(a.bottom(), b.bottom()) - y, 0.0f)};
}

// The move of an offset that brings [p, p + l) into the view [v, v + vl):
// none when it is in view, to its start when it is longer than the view.
float into_view(float p, float l, float v, float vl) noexcept {
  if (l > vl + slack || p < v) return p - v;
  if (p + l > v + vl) return p + l - (v + vl);
  return 0.0f;
}

}  // namespace

Vec2 offset(const State& state, std::uint64_t id) { return lookup(state.scroll_offsets, id); }

bool reveal_focus(State& state, const element::Node& root, const layout::LayoutNode& node) {
  const std::optional<std::uint64_t> target = std::exchange(state.reveal, std::nullopt);
  if (!target || state.focus != target) return false;
  std::vector<Step> path;
  if (!path_to(root, node, 0, *target, path)) return false;
  bool moved = false;
  // What is to come into view, in this layout's cells, and its step.
  std::size_t shown_at = path.size() - 1;
  Rect shown = path.back().node->rect;
  for (std::size_t i = shown_at; i-- > 0;) {
    const auto* data = path[i].element->get_if<element::ScrollData>();
    if (data == nullptr) continue;
    const layout::LayoutNode& scroll = *path[i].node;
    const Rect view = scroll.rect;
    for (std::size_t j = i + 1; j <= shown_at; ++j) {
      const Rect r = path[j].node->rect;
      if (r.h <= view.h + slack && (!data->horizontal || r.w <= view.w + slack) && holds(r, shown)) {
        shown = r;
        break;
      }
    }
    if (const auto& key = path[i].element->key) {
      const Vec2 extent{extent_of(scroll.content.w, view.w), extent_of(scroll.content.h, view.h)};
      const Vec2 from = offset(state, *key);
      Vec2 to{from.x, clamp_or(from.y + into_view(shown.y, shown.h, view.y, view.h), 0.0f, extent.y, from.y)};
      if (data->horizontal)
        to.x = clamp_or(from.x + into_view(shown.x, shown.w, view.x, view.w), 0.0f, extent.x, from.x);
      if (!(to == from)) {
        state.scroll_offsets[*key] = to;
        state.scroll_targets.erase(*key);
        state.scroll_velocities.erase(*key);
        state.scroll_activity.insert(*key);
        shown = shown.translated(from.x - to.x, from.y - to.y);
        moved = true;
      }
    }
    // The outer Scrolls show what this one does of it.
    shown = overlap(shown, view);
    shown_at = i;
  }
  return moved;
}

Vec2 layout_offset(State& state, const element::Node& e, const layout::ScrollViewport& viewport,
                   float content_w, float content_h) {
  const Vec2 extent{extent_of(content_w, viewport.rect.w), extent_of(content_h, viewport.rect.h)};
  Vec2 current = e.key ? offset(state, *e.key) : Vec2{};
  // An offset that the last layout held in the regular range and that a
  // smaller extent now leaves past the end (the content or the view changed
  // size) comes to the new end at once: only a drag or a fling leaves an
  // offset in the band, for the kinetic step to spring back.
  if (e.key) {
    if (const auto was = state.scroll_extents.find(*e.key); was != state.scroll_extents.end()) {
      if (inside(current.x, was->second.x) && current.x > extent.x) current.x = extent.x;
      if (inside(current.y, was->second.y) && current.y > extent.y) current.y = extent.y;
    }
  }
  const element::Handlers* h = e.handlers.get();
  if (h != nullptr && h->scroll_to && (!e.key || !state.scroll_activity.contains(*e.key))) {
    const element::ScrollTarget& t = *h->scroll_to;
    Vec2 candidate = current;
    switch (t.tag) {
      case element::ScrollTarget::Tag::Offset:
        candidate = {t.x, t.y};
        break;
      case element::ScrollTarget::Tag::End:
        candidate = {current.x, extent.y};
        break;
      case element::ScrollTarget::Tag::Reveal:
        candidate = {reveal(current.x, t.x, t.w, viewport.rect.w),
                     reveal(current.y, t.y, t.h, viewport.rect.h)};
        break;
    }
    current = {clamp_or(candidate.x, 0.0f, extent.x, current.x),
               clamp_or(candidate.y, 0.0f, extent.y, current.y)};
  }
  const Vec2 result{band(current.x, extent.x), band(current.y, extent.y)};
  if (e.key) {
    state.scroll_offsets[*e.key] = result;
    state.scroll_extents[*e.key] = extent;
  }
  return result;
}

layout::ScrollOffsetFn offset_fn(State& state) {
  return [&state](const element::Node& e, const layout::ScrollViewport& viewport, float cw, float ch) {
    return layout_offset(state, e, viewport, cw, ch);
  };
}

void ease_targets(State& state) {
  const float k = 1.0f - std::exp(-state.dt / 0.06f);
  for (auto it = state.scroll_targets.begin(); it != state.scroll_targets.end();) {
    const std::uint64_t id = it->first;
    const Vec2 t = it->second;
    const Vec2 o = offset(state, id);
    Vec2 next{o.x + (t.x - o.x) * k, o.y + (t.y - o.y) * k};
    const bool arrived = std::fabs(t.x - next.x) < 0.05f && std::fabs(t.y - next.y) < 0.05f;
    if (arrived) next = t;
    state.scroll_offsets[id] = sane(next, t);
    state.scroll_activity.insert(id);
    it = arrived ? state.scroll_targets.erase(it) : std::next(it);
  }
}

std::pair<float, float> step(float x, float v, float e, float dt) {
  // In slices of at most a 60th of a second: the spring's step gains energy
  // past about a 15th, so a slow frame would fling the offset from edge to
  // edge or leave it anywhere in the range.
  // At most 600 slices: a step of more than 10 s (no frame takes that long)
  // cannot loop on.
  constexpr float kSlice = 1.0f / 60.0f;
  const int slices = dt > kSlice ? static_cast<int>(std::fmin(std::ceil(dt / kSlice), 600.0f)) : 1;
  const float h = dt / static_cast<float>(slices);
  for (int i = 0; i < slices; ++i) {
    const float m = x < 0.0f ? x : (x > e ? x - e : 0.0f);
    if (m != 0.0f) {
      v = v + (-24.0f * v - 220.0f * m) * h;
      x = x + v * h;
      const float edge = m < 0.0f ? 0.0f : e;
      if (std::fabs(v) < 0.5f && std::fabs(x - edge) < 0.05f) {
        v = 0.0f;
        x = edge;
      }
    } else {
      v = v * std::exp(-h / 0.35f);
      x = x + v * h;
    }
    x = band(x, e);
  }
  return {x, v};
}

void kinetic_step(State& state) {
  const float dt = state.dt;
  if (!(dt > 0.0f)) return;
  std::vector<std::uint64_t> ids;
  for (const auto& [id, v] : state.scroll_velocities) ids.push_back(id);
  for (const auto& [id, o] : state.scroll_offsets) {
    const Vec2 e = lookup(state.scroll_extents, id);
    if ((!inside(o.x, e.x) || !inside(o.y, e.y)) && !state.scroll_velocities.contains(id)) ids.push_back(id);
  }
  for (const std::uint64_t id : ids) {
    if (state.held_scroll == id) continue;
    const Vec2 e = lookup(state.scroll_extents, id);
    const Vec2 o = offset(state, id);
    const Vec2 v = lookup(state.scroll_velocities, id);
    const auto [x, vx] = step(o.x, v.x, e.x, dt);
    const auto [y, vy] = step(o.y, v.y, e.y, dt);
    state.scroll_offsets[id] = sane({x, y}, o);
    if (std::fabs(vx) < 0.5f && std::fabs(vy) < 0.5f && inside(x, e.x) && inside(y, e.y)) {
      state.scroll_velocities.erase(id);
    } else {
      state.scroll_velocities[id] = sane({vx, vy}, {});
    }
    state.scroll_activity.insert(id);
  }
}

}  // namespace ui::runtime::scroll

namespace ui::runtime {

void scroll_by(State& state, const hit::HitRegion& region, float dx, float dy) {
  const std::uint64_t id = region.id;
  const auto pending = state.scroll_targets.find(id);
  const Vec2 base = pending != state.scroll_targets.end() ? pending->second : scroll::offset(state, id);
  state.scroll_activity.insert(id);
  const float ex = gfx::num::max(region.content.x - region.rect.w, 0.0f);
  const float ey = gfx::num::max(region.content.y - region.rect.h, 0.0f);
  const auto axis = [](float b, float d, float e) {
    const float t = b + d;
    return std::isnan(t) ? gfx::num::clamp(b, 0.0f, e) : gfx::num::clamp(t, 0.0f, e);
  };
  state.scroll_targets[id] = {axis(base.x, dx, ex), axis(base.y, dy, ey)};
}

void drag_scroll(State& state, const hit::HitRegion& region, float dx, float dy) {
  const std::uint64_t id = region.id;
  state.scroll_activity.insert(id);
  state.scroll_targets.erase(id);
  const Vec2 o = scroll::offset(state, id);
  const auto axis = [](float o, float d, float e) {
    if (!(e > 0.0f)) return 0.0f;
    if (std::isnan(d)) return o;
    float next;
    if (o < 0.0f || o > e) {
      next = o + 0.35f * d;
    } else {
      next = o + d;
      if (next < 0.0f) next = 0.35f * next;
      if (next > e) next = e + 0.35f * (next - e);
    }
    return gfx::num::clamp(next, -scroll::overscroll, e + scroll::overscroll);
  };
  const float ex = gfx::num::max(region.content.x - region.rect.w, 0.0f);
  const float ey = gfx::num::max(region.content.y - region.rect.h, 0.0f);
  state.scroll_offsets[id] = {axis(o.x, dx, ex), axis(o.y, dy, ey)};
}

}  // namespace ui::runtime
