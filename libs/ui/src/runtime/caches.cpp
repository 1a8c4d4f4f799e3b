/*
 * Holds the timing and bookkeeping for state that outlives a frame: eased rectangle moves, exit
 * fades and the removal of per-id entries. An element that disappears is replayed from the items
 * recorded in the frame before, with falling opacity. That works because the sources of one frame
 * are swapped in after those of the previous one have been used.
 */
#include "ui/runtime/caches.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/num.hpp"

namespace ui::runtime {

namespace {

// Progress of an animation: 1 for a duration of 0 or less, else the
// elapsed fraction clamped to 0..1; a fraction that is not a number is 1.
float progress(float now, float start, float duration) noexcept {
  // Written as a negation so that a duration that is not a number also counts as finished.
  if (!(duration > 0)) return 1.0f;
  const float t = (now - start) / duration;
  if (std::isnan(t)) return 1.0f;
  return std::clamp(t, 0.0f, 1.0f);
}

float cube(float v) noexcept { return v * v * v; }

}  // namespace

// Drops fades whose element is back or whose time is up; the negated test also drops a fade whose
// times are not numbers.
void prune_exit_fades(ExitFadeMap& fades, const IdSet& seen, float now) {
  fades.erase_if([&](std::uint64_t key, const ExitFade& f) {
    return seen.contains(key) || !(now - f.start < f.duration);
  });
}

Rect rect_transition(const RectTransition& tr, float now, float duration) noexcept {
  if (!(duration > 0)) return tr.to;
  // Fast start, slow end: at half the time the factor is 1 - 0.5^3 = 0.875, so a move from x 0 to
  // 100 stands at 87.5.
  const float e = 1.0f - cube(1.0f - progress(now, tr.start, duration));
  const auto lerp = [e](float a, float b) { return a + (b - a) * e; };
  return {lerp(tr.from.x, tr.to.x), lerp(tr.from.y, tr.to.y), lerp(tr.from.w, tr.to.w),
          lerp(tr.from.h, tr.to.h)};
}

// The points must be ordered by y for the binary search. For y values 1, 2, 2.0005 and 3 with y0 =
// 2 the result is 3, as the tolerance takes in 2.0005.
std::size_t partition_by_y(std::span<const Vec2> points, float y0) noexcept {
  const float limit = y0 + 0.001f;
  const auto it =
      std::partition_point(points.begin(), points.end(), [limit](const Vec2& p) { return p.y <= limit; });
  return static_cast<std::size_t>(it - points.begin());
}

void run_exit_fades(State& state, const IdSet& seen, FadeMap&& fades, gfx::scene::Scene& scene) {
  const float now = state.now;
  for (const auto& [key, source] : state.fade_sources) {
    // A fade already running keeps its start time instead of beginning again.
    if (seen.contains(key) || state.exit_fades.contains(key)) continue;
    state.exit_fades.insert_or_assign(key,
                                      ExitFade{key, source.keyed_scope, source.items, now, source.duration});
  }
  prune_exit_fades(state.exit_fades, seen, now);
  for (const auto& [key, fade] : state.exit_fades) {
    // Raised before the skips below, so a nested fade also keeps frames coming until its end.
    state.animate_until = gfx::num::max(state.animate_until, fade.start + fade.duration);
    // Inside an enclosing fading element: that one's replay holds these items.
    if (fade.keyed_scope && *fade.keyed_scope != key && state.exit_fades.contains(*fade.keyed_scope))
      continue;
    // Opacity falls quickly at first: 0.125 at half the duration.
    const float alpha = cube(1.0f - progress(now, fade.start, fade.duration));
    if (!(alpha > 0) || !fade.items) continue;
    scene.push_opacity(alpha);
    scene.items.insert(scene.items.end(), fade.items->begin(), fade.items->end());
    scene.pop_opacity();
  }
  // Has to come last, since the loop above needs the sources of the previous frame.
  state.fade_sources = std::move(fades);
}

// An id missing for one frame loses its state; an input that returns later has no stored caret,
// which editing reads as the end of the text.
void prune_per_id(State& s, const IdSet& seen) {
  retain_seen(s.first_seen, seen);
  retain_seen(s.hover_transitions, seen);
  retain_seen(s.scroll_targets, seen);
  retain_seen(s.scroll_velocities, seen);
  retain_seen(s.scroll_extents, seen);
  retain_seen(s.rect_transitions, seen);
  retain_seen(s.carets, seen);
  retain_seen(s.anchors, seen);
  retain_seen(s.text_values, seen);
  retain_seen(s.focus_tokens, seen);
  retain_seen(s.scroll_offsets, seen);
  retain_seen(s.scroll_reports, seen);
}

}  // namespace ui::runtime
