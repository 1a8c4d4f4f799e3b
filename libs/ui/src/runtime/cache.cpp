/*
 * Keeps the lowered output of subtrees and replays it in later frames instead of lowering them
 * again. An entry is replayed when size, clip, opacity, theme, layer and cell mode match and no id
 * inside is being interacted with; a subtree that merely moved along with its clip is replayed
 * shifted. Storing copies the tail that a recording added to the shared output lists. A clock that
 * advances with lookups and stores dates the entries for eviction.
 */
#include "ui/runtime/cache.hpp"

#include <algorithm>
#include <iterator>

#include "gfx/num.hpp"

namespace ui::runtime::lower::cache {

namespace {

// Entries [start, end) of `list`; `end` defaults to the list's end.
template <class T>
Rc<std::vector<T>> copy_from(const std::vector<T>& list, std::uint64_t start, std::uint64_t end = SIZE_MAX) {
  // Clamping the index lets the default `end` of SIZE_MAX mean the end of the list.
  const auto at = [&list](std::uint64_t i) {
    return list.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(i, list.size()));
  };
  return Rc<std::vector<T>>::make(at(start), at(end));
}

// Rectangles that merely touch do not overlap: 0..10 and 10..20 give a width of 0.
bool overlaps(const Rect& a, const Rect& b) noexcept {
  const float w = gfx::num::min(a.x + a.w, b.x + b.w) - gfx::num::max(a.x, b.x);
  const float h = gfx::num::min(a.y + a.h, b.y + b.h) - gfx::num::max(a.y, b.y);
  return w > 0 && h > 0;
}

}  // namespace

bool subtree_live(const State& state, std::span<const std::uint64_t> ids) {
  const bool pressed = state.press && state.press->target;
  const bool singles = state.focus || state.hover || state.capture || pressed;
  const bool transitions = !state.hover_transitions.empty();
  if (!singles && !transitions) return false;
  for (const std::uint64_t id : ids) {
    if (state.focus == id || state.hover == id || state.capture == id) return true;
    if (pressed && state.press->target == id) return true;
    if (transitions) {
      const auto it = state.hover_transitions.find(id);
      // A transition at or below 0.004 counts as at rest, so a nearly finished fade does not block
      // the cache.
      if (it != state.hover_transitions.end() && it->second > 0.004f) return true;
    }
  }
  return false;
}

bool SubtreeCache::try_reuse(LowerCtx& ctx, std::uint64_t key, const Rect& n, const Rect& c, float opacity) {
  ++clock_;
  const auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  CacheEntry& e = it->second;
  const float dx = n.x - e.rect.x;
  const float dy = n.y - e.rect.y;
  // The clip is compared relative to the rectangle. Stored at x 10 with clip x 0, a subtree now at
  // 30 with clip x 20 has dx 20 and matches; with the clip still at 0 it does not, since other
  // parts would be visible.
  const bool match = e.rect.w == n.w && e.rect.h == n.h && e.clip.x == c.x - dx && e.clip.y == c.y - dy &&
                     e.clip.w == c.w && e.clip.h == c.h && e.opacity == opacity &&
                     e.cell_mode == ctx.cell_mode && e.layer == ctx.layer && e.any_layer == ctx.any_layer &&
                     e.theme == ctx.state.theme && !subtree_live(ctx.state, e.ids);
  if (!match) return false;

  e.last_use = clock_;
  ++hits_;
  // Without this the replayed elements would look removed, and build_frame would drop their focus
  // and per-id state.
  for (const std::uint64_t id : e.ids) mark_seen(ctx.seen, ctx.recordings, id);
  Lowered& out = ctx.out;
  out.focus.insert(out.focus.end(), e.focus->begin(), e.focus->end());
  const bool moved = dx != 0.0f || dy != 0.0f;
  for (const hit::HitRegion& stored : *e.regions) {
    // The slot may hold a region of an earlier frame, so it is overwritten whole. Regions carry
    // absolute positions and are shifted one by one, while the drawn items below share one
    // transform.
    hit::HitRegion& r = next_region(ctx);
    r = stored;
    if (moved) {
      r.rect.x += dx;
      r.rect.y += dy;
    }
  }
  // A subtree outside the clip draws nothing, yet its regions, focus entries and ids are already
  // recorded.
  if (!overlaps(n, c)) return true;
  auto& items = out.scene.items;
  if (dx == 0.0f && dy == 0.0f) {
    items.insert(items.end(), e.items->begin(), e.items->end());
  } else {
    out.scene.push_transform(gfx::Transform::translate(dx, dy));
    items.insert(items.end(), e.items->begin(), e.items->end());
    out.scene.pop_transform();
  }
  return true;
}

void SubtreeCache::store(LowerCtx& ctx, Recording&& r, const Rect& n, const Rect& c, float opacity) {
  // Also removes an entry stored while the subtree could still be cached.
  if (r.uncacheable) {
    entries_.erase(r.cache_key);
    return;
  }
  // A live subtree is not stored; an entry from before stays and can match again once the
  // interaction ends.
  if (subtree_live(ctx.state, r.ids)) return;
  if (entries_.size() >= cache_capacity && !entries_.contains(r.cache_key)) {
    // Removes just the entries unused for longer than the window, so the map can grow past its
    // capacity while they are in use. The floor stops at 0 to avoid unsigned wraparound.
    const std::uint64_t floor = clock_ >= cache_keep_window ? clock_ - cache_keep_window : 0;
    std::erase_if(entries_, [floor](const auto& entry) { return entry.second.last_use < floor; });
  }
  ++clock_;
  const Lowered& out = ctx.out;
  CacheEntry& e = entries_[r.cache_key];
  e.rect = n;
  e.clip = c;
  e.items = copy_from(out.scene.items, r.items_start);
  // Bounded by the used count, because the list may still hold regions of an earlier frame behind
  // it.
  e.regions = copy_from(out.regions, r.regions_start, ctx.regions_used);
  e.focus = copy_from(out.focus, r.focus_start);
  e.ids = std::move(r.ids);
  e.last_use = clock_;
  e.opacity = opacity;
  e.theme = ctx.state.theme;
  e.layer = ctx.layer;
  e.cell_mode = ctx.cell_mode;
  e.any_layer = ctx.any_layer;
}

}  // namespace ui::runtime::lower::cache
