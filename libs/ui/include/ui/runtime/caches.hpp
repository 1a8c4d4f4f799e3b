#pragma once
// Per-frame caches: keeping the per-id maps of the State to the ids of the
// latest build, the exit fades of elements that vanished, and the easing of
// rectangle transitions.
//
// An exit fade replays the items its element drew in its last build under
// an opacity of (1 - t)^3 for the element's animation duration, after
// everything lowering drew; fades run in insertion order, and a fade whose
// enclosing keyed animated element is fading too is drawn by that one's
// replay only. Durations of 0 or less end a fade at once; a NaN time never
// keeps one alive past its duration test.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>

#include "gfx/geom.hpp"
#include "gfx/scene/scene.hpp"
#include "ui/runtime/state.hpp"

namespace ui::runtime {

// Keeps exactly the entries of `map` whose id is in `seen`.
template <class Map>
void retain_seen(Map& map, const IdSet& seen) {
  if (seen.empty()) {
    map.clear();
    return;
  }
  std::erase_if(map, [&seen](const auto& entry) { return !seen.contains(entry.first); });
}

// Drops the exit fades whose element is back or whose fade has ended.
void prune_exit_fades(ExitFadeMap& fades, const IdSet& seen, float now);

// The rectangle of a running transition at `now` for duration `duration`:
// from + (to - from) x (1 - (1 - t)^3), t the clamped progress; the target
// for a duration of 0 or less (and for a progress that is not a number).
[[nodiscard]] Rect rect_transition(const RectTransition& transition, float now, float duration) noexcept;

// The number of leading points (sorted by y) whose y is at most y0 + 0.001.
[[nodiscard]] std::size_t partition_by_y(std::span<const Vec2> points, float y0) noexcept;

// The exit fades of one build at state.now: vanished fade sources of the
// last build start fading, ended or returned fades are dropped, the running
// ones are appended to `scene`, and `fades` (this build's sources) becomes
// state.fade_sources.
void run_exit_fades(State& state, const IdSet& seen, FadeMap&& fades, gfx::scene::Scene& scene);

// Keeps every per-id map of the state to `seen`, in this order: first-seen
// times, hover transitions, scroll targets, velocities and extents,
// rectangle transitions, carets, anchors, text values, focus tokens, scroll
// offsets, scroll reports. Scroll activity, fade sources and exit fades
// keep their own rules.
void prune_per_id(State& state, const IdSet& seen);

}  // namespace ui::runtime
