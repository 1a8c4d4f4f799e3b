#pragma once
// The parts of a frame that do not depend on the application type: the
// frame's geometry (insets, available size), the animation check, and
// build_frame, which turns one element tree into a scene, hit regions and a
// focus order (layout, lowering, exit fades, drag preview, focus survival,
// pruning, hit grid). Input dispatch is ui/runtime/dispatch.hpp. ui/runtime/runtime.hpp
// drives them for an application.
//
// At the edges: an available size below one cell, NaN included, is one
// cell; insets larger than the viewport give 1 x 1. The clock step dt stays
// in 0..0.1 s whatever the frame times do (a NaN time gives 0).

#include <cstdint>
#include <span>
#include <vector>

#include "gfx/input.hpp"
#include "gfx/scene/scene.hpp"
#include "ui/element/message.hpp"
#include "ui/element/node.hpp"
#include "ui/runtime/cache.hpp"
#include "ui/runtime/hit.hpp"
#include "ui/runtime/lower.hpp"
#include "ui/runtime/state.hpp"

namespace ui::runtime {

// The inner frame's size: the viewport less the insets, at least 1 x 1.
[[nodiscard]] gfx::input::Extent available_size(const gfx::input::FrameInput& in) noexcept;

// True when any inset is not zero.
[[nodiscard]] bool has_insets(const gfx::input::FrameInput& in) noexcept;

// Copies `events` into `out`, moving every pointer position by (-left, -top).
void shift_events(std::span<const gfx::input::InputEvent> events, float left, float top,
                  std::vector<gfx::input::InputEvent>& out);

// True while something animates at time t: a non-static canvas, a
// time-based animation that ends after t, a running hover transition, a
// pending wheel target or a fling; and while a focus waits to come into
// view (an autofocus takes it while the frame is lowered, after its layout).
[[nodiscard]] bool animation_check(const State& state, float t) noexcept;

// Moves `id` to the end of the focus history (at most 16 ids kept).
void remember_focus(State& state, std::uint64_t id);

// One build of `root` for the inner frame `in` (its viewport is the
// available size; no cell size means the terminal's cell mode). A focus
// waiting to come into view (State::reveal) moves the Scrolls that hold it
// before the frame is lowered (scroll::reveal_focus). A frame whose size
// in whole cells differs from the last one's places every keyed element
// where the new layout puts it: no element glides there from where it
// stood in the old size. The region and focus lists and the item buffer
// are reused for the outputs.
[[nodiscard]] lower::Lowered build_frame(State& state, const element::Node& root,
                                         const gfx::input::FrameInput& in,
                                         std::vector<hit::HitRegion>&& regions,
                                         std::vector<lower::FocusEntry>&& focus,
                                         std::vector<gfx::scene::Item>&& items,
                                         lower::cache::SubtreeCache& cache);

}  // namespace ui::runtime
