#pragma once
// Kinetic scrolling: the scroll offset of every keyed Scroll element, kept
// by widget id in the State, and the motions that move it.
//
// Offsets are in cells and grow as the content moves up or left. The
// regular range of an axis is [0, extent] with extent = max(content -
// viewport, 0); drags may pull an offset up to 4 cells beyond either edge
// (rubber band), and the kinetic step springs it back.
//
//   - layout asks for each Scroll's offset through offset_fn (clamping and
//     the element's scroll-to request);
//   - a wheel step (scroll_by) sets a target that ease_targets approaches
//     with a 0.06 s time constant, snapping within 0.05 cells;
//   - a drag (drag_scroll) moves the offset directly, with 0.35 resistance
//     beyond the edges;
//   - a fling's velocity decays with a 0.35 s time constant in the kinetic
//     step, which also springs overscrolled offsets back to the edge.
//
// At the edges: missing entries read as (0, 0); a content or viewport size
// that is NaN gives an extent of 0; a NaN delta, target or request leaves
// the offset where it was, so no NaN ever enters the maps. An infinite
// extent (absurd content sizes) keeps offsets finite only as long as the
// deltas are.

#include <cstdint>
#include <utility>

#include "gfx/geom.hpp"
#include "ui/layout/layout.hpp"
#include "ui/runtime/hit.hpp"
#include "ui/runtime/state.hpp"

namespace ui::runtime::scroll {

// The largest overscroll, in cells, beyond either edge.
inline constexpr float overscroll = 4.0f;

// The stored offset of `id`, (0, 0) when none.
[[nodiscard]] Vec2 offset(const State& state, std::uint64_t id);

// What layout applies to a Scroll element with the given viewport and
// content size: the clamped stored offset, or the element's scroll-to
// request while the region is not being moved. Stores the offset and the
// extent of keyed elements. An offset that the last layout held in the
// regular range and that a smaller extent leaves past the end comes to the
// new end at once; one a drag or a fling left in the band stays there for
// the kinetic step.
[[nodiscard]] Vec2 layout_offset(State& state, const element::Node& scroll,
                                 const layout::ScrollViewport& viewport, float content_w, float content_h);

// A scroll-offset function for layout that borrows `state` (layout_offset).
[[nodiscard]] layout::ScrollOffsetFn offset_fn(State& state);

// The eased approach to the pending wheel targets, for state.dt.
void ease_targets(State& state);

// The kinetic step of every flinging or overscrolled region, for state.dt.
void kinetic_step(State& state);

// Brings the element of state.reveal into view, when it is still the focus
// and laid out in `node` (the layout of `root`): every keyed Scroll that
// holds it, the innermost first, moves the least that shows it, or its
// start when it is longer than the Scroll. Each Scroll shows, where it has
// the room, the outermost element between it and the focus that it can
// show whole (a button's bar or form with it), and the outer ones what the
// inner one shows. Ends the request; true when an offset moved, and the
// layout must then be made again. Any wheel target or fling of a moved
// Scroll ends.
bool reveal_focus(State& state, const element::Node& root, const layout::LayoutNode& node);

// One axis of the kinetic step: (offset, velocity) after dt seconds for an
// offset x with velocity v on an axis of extent e, stepped in slices of at
// most a 60th of a second so that a slow frame moves it as 60 frames would.
[[nodiscard]] std::pair<float, float> step(float x, float v, float e, float dt);

}  // namespace ui::runtime::scroll

namespace ui::runtime {

// A wheel step of (dx, dy) cells on a Scroll region: the target moves from
// the pending target (or the offset) and is kept in the regular range.
void scroll_by(State& state, const hit::HitRegion& region, float dx, float dy);

// A drag of the content by (dx, dy) cells, with rubber band beyond the edges.
void drag_scroll(State& state, const hit::HitRegion& region, float dx, float dy);

}  // namespace ui::runtime
