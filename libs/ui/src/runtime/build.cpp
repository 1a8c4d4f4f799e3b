/*
 * Turns an element tree and one frame's input into the drawn scene, hit regions and focus order,
 * and carries the interface state from one frame to the next. The layout comes first, lowering
 * then fills the output and the set of seen ids, and the later steps use that set to decide which
 * focus, hover and per-id state survives. The order matters: the seen set is complete after
 * lowering and is moved away once pruning is done. Small helpers beside it handle insets, shifted
 * events and the question whether another frame is needed.
 */
#include "ui/runtime/build.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "gfx/num.hpp"
#include "ui/clipboard.hpp"
#include "ui/layout/layout.hpp"
#include "ui/runtime/caches.hpp"
#include "ui/runtime/scroll.hpp"
#include "ui/runtime/selection.hpp"
#include "ui/terminal_mode.hpp"

namespace ui::runtime {

namespace {

constexpr std::size_t focus_history_size = 16;

float at_least_one(float v) noexcept { return gfx::num::max(v, 1.0f); }

}  // namespace

// Insets larger than the viewport still leave one unit per axis: a width of 100 with insets of 60
// and 60 gives 1, not -20.
gfx::input::Extent available_size(const gfx::input::FrameInput& in) noexcept {
  const auto& [left, top, right, bottom] = in.insets;
  return {at_least_one(in.viewport.w - left - right), at_least_one(in.viewport.h - top - bottom)};
}

bool has_insets(const gfx::input::FrameInput& in) noexcept {
  return std::ranges::any_of(in.insets, [](float v) { return v != 0.0f; });
}

// Moves pointer positions into the inset area's coordinates: with left 10 and top 20, a press at
// (30, 50) becomes (20, 30). The result replaces what `out` held, so `events` must not point into
// `out`.
void shift_events(std::span<const gfx::input::InputEvent> events, float left, float top,
                  std::vector<gfx::input::InputEvent>& out) {
  using E = gfx::input::InputEvent;
  out.assign(events.begin(), events.end());
  const auto move = [&](Vec2& p) {
    p.x -= left;
    p.y -= top;
  };
  for (E& e : out) {
    std::visit(
        [&](auto& v) {
          using T = std::decay_t<decltype(v)>;
          // Alternatives outside this list, such as keys and text, pass through unchanged.
          if constexpr (std::is_same_v<T, E::MouseDown> || std::is_same_v<T, E::MouseUp> ||
                        std::is_same_v<T, E::MouseMove> || std::is_same_v<T, E::RightMouseDown> ||
                        std::is_same_v<T, E::Wheel>) {
            move(v.pos);
          }
        },
        e.value);
  }
}

// A hover transition counts as settled at exactly 1, so whatever steps these values has to land on
// 1 or frames keep being requested.
bool animation_check(const State& s, float t) noexcept {
  if (s.keep_animating != 0 || t < s.animate_until || s.reveal) return true;
  if (!s.scroll_targets.empty() || !s.scroll_velocities.empty()) return true;
  return std::ranges::any_of(s.hover_transitions, [](const auto& e) { return e.second != 1.0f; });
}

// Keeps the history free of duplicates with the newest id at the back. At 17 entries the front
// one, the longest unfocused, is dropped.
void remember_focus(State& state, std::uint64_t id) {
  auto& h = state.focus_history;
  std::erase(h, id);
  h.push_back(id);
  if (h.size() > focus_history_size) h.erase(h.begin());
}

lower::Lowered build_frame(State& st, const element::Node& root, const gfx::input::FrameInput& in,
                           std::vector<hit::HitRegion>&& regions, std::vector<lower::FocusEntry>&& focus,
                           std::vector<gfx::scene::Item>&& items, lower::cache::SubtreeCache& cache) {
  // 1. Clock.
  st.now = in.time;
  // Bounds the step so that a long pause does not make animations jump: 2 seconds between frames
  // count as 0.1, and a clock that runs backwards counts as 0.
  st.dt = gfx::num::min(0.1f, gfx::num::max(0.0f, st.now - st.last_time));
  if (std::isnan(st.dt)) st.dt = 0.0f;
  st.last_time = st.now;
  // Animation requests hold for one frame. With minus infinity the time test in animation_check
  // fails until something in this frame raises the value, as run_exit_fades does.
  st.animate_until = -std::numeric_limits<float>::infinity();
  st.keep_animating = 0;

  // 2. Scroll animation.
  scroll::ease_targets(st);
  scroll::kinetic_step(st);

  // 3. Viewport in whole cells.
  const float width = in.viewport.w;
  const float height = in.viewport.h;
  const std::pair<std::uint64_t, std::uint64_t> cells{gfx::num::sat_cast<std::uint64_t>(width),
                                                      gfx::num::sat_cast<std::uint64_t>(height)};
  // The comparison is between converted whole numbers, so a resize that leaves both equal keeps
  // the selection, the layout memo and the subtree cache.
  if (st.viewport_cells != cells) {
    st.viewport_cells = cells;
    st.selection.reset();
    st.layout_memo.clear();
    cache.clear();
    // A new size is no motion: whatever the layout moves (a dialog that
    // stays centred) stands in its new place from this frame on.
    st.rect_transitions.clear();
  }

  // 4. Layout. A frame in cells measures every font in cells, as the cell
  // grid draws it.
  const bool cell_mode = !in.cell_px.has_value();
  // Being a named object, it lives until the function returns and so spans the second layout and
  // the lowering too.
  const CellMeasuring in_cells(cell_mode);
  const Rect viewport{0, 0, width, height};
  layout::LayoutNode node = layout::layout(root, viewport, scroll::offset_fn(st), cell_mode, &st.layout_memo);
  // A focus that a key, an autofocus or a focus token moved comes into view.
  if (st.reveal && scroll::reveal_focus(st, root, node))
    node = layout::layout(root, viewport, scroll::offset_fn(st), cell_mode, &st.layout_memo);

  // 5. Outputs.
  lower::LowerCtx ctx(st, st.now, cell_mode);
  ctx.cache = &cache;
  // The earlier regions stay: lowering reuses them in place.
  focus.clear();
  // Clearing keeps the capacity of the buffers the caller hands in, and they go back to it inside
  // the returned value.
  items.clear();
  ctx.out.regions = std::move(regions);
  ctx.out.focus = std::move(focus);
  ctx.out.scene.items = std::move(items);
  ctx.out.scene.background = st.theme.background();
  // Emptied before lowering, so that a preview found in step 8 was recorded in this frame.
  st.drag_preview.items = {};

  // 6. Lowering.
  lower::lower(ctx, root, node, 0, viewport, 1.0f);
  // Must come before the hit map is rebuilt from the regions, or entries left over from a longer
  // earlier frame would still be hit.
  lower::trim_regions(ctx);

  // 7. Exit fades.
  run_exit_fades(st, ctx.seen, std::move(ctx.fades), ctx.out.scene);

  // 8. Drag preview.
  if (st.press && st.drop_target.tag != DropTarget::Tag::NoDrag &&
      st.press->drag_payload == st.drag_preview.payload && st.drag_preview.items) {
    gfx::scene::Scene& scene = ctx.out.scene;
    // The preview follows the pointer by the distance travelled since the press: from (10, 10) to
    // (14, 30) it is shifted by (4, 20).
    scene.push_transform(gfx::Transform::translate(st.press->last.x - st.press->start.x,
                                                   st.press->last.y - st.press->start.y));
    scene.push_opacity(0.8f);
    scene.items.insert(scene.items.end(), st.drag_preview.items->begin(), st.drag_preview.items->end());
    scene.pop_opacity();
    scene.pop_transform();
  }

  // 9. Focus survival.
  if (st.focus && ctx.seen.contains(*st.focus)) {
    remember_focus(st, *st.focus);
  } else if (st.focus) {
    // The focused element is gone, so focus falls back to the most recent id that is still
    // present. With history 3, 5, 7 and 7 gone, 5 gets the focus and 3 stays in the history; the
    // next frame that still shows 5 adds it again.
    st.focus.reset();
    while (!st.focus_history.empty()) {
      const std::uint64_t id = st.focus_history.back();
      st.focus_history.pop_back();
      if (ctx.seen.contains(id)) {
        st.focus = id;
        break;
      }
    }
  }

  // 10. Hover and capture.
  if (st.capture && !ctx.seen.contains(*st.capture)) st.capture.reset();
  if (st.hover && !ctx.seen.contains(*st.hover)) st.hover.reset();

  // 11, 12. Pruning; the last seen ids.
  prune_per_id(st, ctx.seen);
  // The older set has to be moved out before it is overwritten. From here on ctx.seen is moved
  // from and must not be read.
  st.spare_seen = std::move(st.last_seen);
  st.last_seen = std::move(ctx.seen);

  // 13. Screen text selection: highlights over the frame, the text kept
  // and copied when asked.
  st.selected_text.reset();
  if (st.selection) {
    // Reads the scene before the highlights are added, with exit fades and the drag preview
    // already in it.
    selection::SelectedText sel =
        selection::select_text(ctx.out.scene, cells.first, cells.second, *st.selection);
    gfx::Color color = st.theme.accent();
    color.a *= 0.35f;
    for (const Rect& r : sel.highlights) ctx.out.scene.fill_rect(r, color);
    if (!sel.text.empty()) {
      if (st.copy_request != 0) (void)clipboard::set_text(sel.text);
      st.selected_text = std::move(sel.text);
    }
  }
  // Dropped even when there was nothing to copy, so an old request cannot fire on a later
  // selection.
  st.copy_request = 0;

  // 14. Hit map.
  st.hit_grid.rebuild(ctx.out.regions, width, height);

  // A member is not moved implicitly on return; without the move the whole output would be copied.
  return std::move(ctx.out);
}

}  // namespace ui::runtime
