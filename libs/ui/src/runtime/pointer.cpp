/*
 * Routes mouse, wheel, pinch and file-drop events to the hit regions and appends the resulting
 * messages to `out`. A press either gives a region the capture, grabs a scrollbar thumb or leaves
 * a PressState; moves check these three in that order, and a release ends them. A PressState stays
 * a click until the pointer passes the drag threshold, then becomes a payload drag, text selection
 * or scroll. Regions later in the span lie on top, so backward walks and index comparisons follow
 * the stacking. Velocities, the wheel latch and swipes are timed by `st.now`, which has to be
 * current before dispatch.
 */
#include "ui/runtime/pointer.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "gfx/num.hpp"
#include "ui/runtime/editing.hpp"
#include "ui/runtime/keys.hpp"
#include "ui/runtime/scroll.hpp"

namespace ui::runtime::pointer {

namespace {

using element::MsgBox;
using element::PointerEvent;
using gfx::input::InputEvent;
using hit::first_with;
using hit::HitRegion;
using hit::RegionKind;
using Regions = std::span<const HitRegion>;
using Out = std::vector<MsgBox>;

// Compared with the larger of the two axis distances, so a shift of (0.9, 0.9) is still a click.
constexpr float drag_threshold = 1.0f;
constexpr float latch_time = 0.25f;
constexpr float swipe_time = 0.25f;
constexpr float swipe_distance = 14.0f;
// Position units per unit of `st.now`, tested on the faster axis alone.
constexpr float fling_speed = 2.0f;
// The longest gap between the last velocity sample and the release that still lets a fling start.
constexpr float fling_pause = 0.1f;
// Floor for divisors that reach zero when the content just fits or the thumb fills its track.
constexpr float tiny = 1.1920929e-7f;

bool interactive(const HitRegion& r) { return r.focusable || r.on_click.has_value(); }

// The pointer position relative to the region; x in half units on a canvas.
Vec2 local(const HitRegion& r, Vec2 p) {
  // On a canvas that starts at x = 10, a pointer at x = 14 gives 2; y is never scaled.
  const float x = p.x - r.rect.x;
  return {r.kind == RegionKind::Canvas ? x * 0.5f : x, p.y - r.rect.y};
}

PointerEvent pointer_event(const HitRegion& r, Vec2 p, PointerEvent::Phase phase) {
  const Vec2 l = local(r, p);
  return {l.x, l.y, static_cast<std::uint8_t>(phase)};
}

// An empty message means the handler had nothing to say, so it leaves no entry in the queue.
void emit(MsgBox m, Out& out) {
  if (m) out.push_back(std::move(m));
}

// The topmost region under `p` that is live on the top layer and meets
// `pred`. A live region that blocks the pointer hides everything beneath
// it: the walk ends there.
template <class Pred>
const HitRegion* topmost(const State& st, Regions regions, Vec2 p, std::uint32_t top, Pred pred) {
  hit::Candidates c = st.hit_grid.query(regions, p);
  while (auto i = c.next_hit()) {
    const HitRegion& r = regions[*i];
    if (!hit::is_live(r, top)) continue;
    // Tested before the blocking check, so a blocking region can itself be the match.
    if (pred(r)) return &r;
    if (r.blocks_pointer) return nullptr;
  }
  return nullptr;
}

// The topmost live region under `p` that blocks the pointer; null when none.
const HitRegion* blocker(const State& st, Regions regions, Vec2 p, std::uint32_t top) {
  return topmost(st, regions, p, top, [](const HitRegion& r) { return r.blocks_pointer; });
}

bool overflows_y(const HitRegion& r) { return r.content.y > r.rect.h; }
bool overflows_x(const HitRegion& r) { return r.content.x > r.rect.w; }

// ---- Scrollbars -------------------------------------------------------

// Grabs the thumb of the topmost scroll area whose bar lies under `p`. A
// horizontal bar yields to a control drawn over it (`above`, the topmost
// interactive region under `p`): in a strip one row high the bar's row is
// the row of its chips, and each chip takes its own clicks.
bool scrollbar_grab(State& st, Regions regions, Vec2 p, std::uint32_t top, const HitRegion* above) {
  // Compares positions in the span, so `above` has to point into the same `regions`.
  const auto drawn_over = [&](std::size_t scroll) {
    return above != nullptr && static_cast<std::size_t>(above - regions.data()) > scroll;
  };
  hit::Candidates c = st.hit_grid.query(regions, p);
  while (auto i = c.next_hit()) {
    const HitRegion& r = regions[*i];
    if (!hit::is_live(r, top)) continue;
    // A region without a visible bar ends the search only if it blocks the pointer; otherwise bars
    // beneath it stay reachable.
    if (r.kind != RegionKind::Scroll || r.hide_scrollbar) {
      if (r.blocks_pointer) return false;
      continue;
    }
    const Vec2 o = scroll::offset(st, r.id);
    // Returns how far into the thumb the pointer holds it. With size 10, content 40 and offset 15
    // at pos 0, the thumb is 2.5 long and starts at 15 / 30 * 7.5 = 3.75. A pointer at 4 gives
    // 0.25; one at 8 misses the thumb and gives half its length, 1.25, so the next move centres
    // the thumb on the pointer.
    const auto grab = [&](float pos, float size, float content, float offset, float at) {
      const float thumb = gfx::num::max(size * size / content, 1.0f);
      const float thumb_top = pos + offset / gfx::num::max(content - size, tiny) * (size - thumb);
      return thumb_top <= at && at < thumb_top + thumb ? at - thumb_top : thumb * 0.5f;
    };
    const Rect& rc = r.rect;
    // The vertical bar is the last column of the rect and is tested first, so it wins the corner
    // when both axes overflow.
    if (p.x >= rc.x + rc.w - 1 && overflows_y(r)) {
      st.scrollbar_drag = {r.id, grab(rc.y, rc.h, r.content.y, o.y, p.y), 1};
      return true;
    }
    if (p.y >= rc.y + rc.h - 1 && overflows_x(r) && !drawn_over(*i)) {
      st.scrollbar_drag = {r.id, grab(rc.x, rc.w, r.content.x, o.x, p.x), 0};
      return true;
    }
    if (r.blocks_pointer) return false;
  }
  return false;
}

// Inverts the arithmetic of scrollbar_grab: with size 10, content 40 and a grab of 1.25, a pointer
// at 8 gives the fraction 6.75 / 7.5 = 0.9 and the offset 30 * 0.9 = 27. The thumb length has to
// be computed the same way in both places, or the thumb jumps on the first move.
void scrollbar_move(State& st, Regions regions, Vec2 p) {
  const ScrollbarDrag& d = st.scrollbar_drag;
  const HitRegion* r = first_with(regions, d.id);
  if (r == nullptr) return;
  const bool vertical = d.axis == 1;
  const float at = vertical ? p.y : p.x;
  const float pos = vertical ? r->rect.y : r->rect.x;
  const float size = vertical ? r->rect.h : r->rect.w;
  const float content = vertical ? r->content.y : r->content.x;
  const float thumb = gfx::num::max(size * size / content, 1.0f);
  const float fraction = gfx::num::clamp((at - d.grab - pos) / gfx::num::max(size - thumb, tiny), 0.0f, 1.0f);
  const float offset = gfx::num::max(content - size, 0.0f) * fraction;
  // A non-finite offset would stay in the state and spoil later thumb positions.
  if (!std::isfinite(offset)) return;
  // Starts from the current offset so that the other axis keeps its value.
  Vec2 o = scroll::offset(st, r->id);
  (vertical ? o.y : o.x) = offset;
  st.scroll_offsets[r->id] = o;
  st.scroll_activity.insert(r->id);
  // The thumb sets the offset directly, so a target stored earlier for this area no longer
  // applies.
  st.scroll_targets.erase(r->id);
}

// ---- Primary press ----------------------------------------------------

void press(State& st, Vec2 p, Regions regions, std::uint32_t top, Out& out) {
  // Old press, drop target and selection go first, so they are cleared even when the press ends in
  // a capture or on a scrollbar. Focus is left alone here.
  st.pointer = p;
  st.press.reset();
  st.drop_target = {};
  st.selection.reset();

  const HitRegion* r =
      topmost(st, regions, p, top, [](const HitRegion& r) { return interactive(r) || r.on_pointer; });
  // Only the topmost candidate is asked, so a button drawn over a canvas keeps the press from it.
  // The capture is taken only when the handler returns a message; an empty one falls through to
  // the ordinary press.
  if (r != nullptr && r->on_pointer) {
    if (MsgBox m = r->on_pointer(pointer_event(*r, p, PointerEvent::Press))) {
      st.capture = r->id;
      if (r->focusable && !r->any_layer) st.focus = r->id;
      out.push_back(std::move(m));
      return;
    }
  }

  const HitRegion* target = topmost(st, regions, p, top, interactive);
  // Returns before any PressState exists, so letting go of a thumb can never click the control
  // under it.
  if (scrollbar_grab(st, regions, p, top, target)) return;

  PressState ps;
  // A press on a region that blocks the pointer targets it, so that its
  // release is no click outside for whatever lies beneath.
  if (const HitRegion* t = topmost(st, regions, p, top,
                                   [](const HitRegion& r) { return interactive(r) || r.blocks_pointer; })) {
    ps.target = t->id;
    if (first_with(regions, t->id)->kind == RegionKind::TextInput) {
      // Drops the old anchor at once; focus and caret change only on the release or once the drag
      // starts.
      st.anchors.erase(t->id);
      ps.text_input = t->id;
      ps.selection_layer = top;
      ps.selection_kind = 2;
    }
  }
  // Selection kinds, as layer_bounds reads them: 0 is text of the top layer, 1 is text in an
  // `any_layer` region, 2 has no bounds.
  if (!ps.text_input) {
    const HitRegion* text =
        topmost(st, regions, p, top, [](const HitRegion& r) { return r.kind == RegionKind::Text; });
    ps.text_selection = text != nullptr;
    if (text == nullptr) {
      ps.selection_kind = 2;
    } else if (text->any_layer) {
      ps.selection_layer = text->layer;
      ps.selection_kind = 1;
    } else {
      ps.selection_layer = top;
      ps.selection_kind = 0;
    }
  }
  // Payload, text and scroll area are looked up independently, so one press may carry several. The
  // order of the checks in move and release decides which one wins: payload, text input, text
  // selection, then scroll.
  if (const HitRegion* d =
          topmost(st, regions, p, top, [](const HitRegion& r) { return r.drag_payload.has_value(); })) {
    ps.drag_payload = d->drag_payload;
  }
  if (const HitRegion* s =
          topmost(st, regions, p, top, [](const HitRegion& r) { return r.kind == RegionKind::Scroll; })) {
    ps.scroll_target = s->id;
    // Pressing an area that is still coasting stops its fling.
    st.scroll_velocities.erase(s->id);
    st.held_scroll = s->id;
  }
  ps.start = ps.last = p;
  ps.last_move_time = st.now;
  st.press = ps;
}

// ---- Pointer move -----------------------------------------------------

// The smallest rect around the selectable regions of a layer; none for the
// unbounded base layer and when nothing qualifies.
std::optional<Rect> layer_bounds(Regions regions, std::uint32_t layer, std::uint8_t kind) {
  // Kind 0 on layer 0 is ordinary text of the base layer, which may be selected without limits.
  if (kind == 2 || (layer == 0 && kind == 0)) return std::nullopt;
  const bool any = kind == 1;
  std::optional<Rect> bounds;
  for (const HitRegion& r : regions) {
    // Regions with and without `any_layer` are kept apart even when they share a layer number.
    if (r.layer != layer || r.any_layer != any) continue;
    // Plain regions without any of these handlers or keys are skipped, so a bare backdrop does not
    // widen the bounds.
    if (r.kind == RegionKind::Plain && !r.focusable && !r.on_click && !r.on_pointer && !r.on_click_outside &&
        r.keys.empty()) {
      continue;
    }
    if (!bounds) {
      bounds = r.rect;
      continue;
    }
    // Joins by corners, not by sizes: {0, 0, 4, 2} and {6, 1, 2, 3} give {0, 0, 8, 4}.
    const float x0 = gfx::num::min(bounds->x, r.rect.x);
    const float y0 = gfx::num::min(bounds->y, r.rect.y);
    const float x1 = gfx::num::max(bounds->x + bounds->w, r.rect.x + r.rect.w);
    const float y1 = gfx::num::max(bounds->y + bounds->h, r.rect.y + r.rect.h);
    bounds = Rect{x0, y0, x1 - x0, y1 - y0};
  }
  return bounds;
}

// Rects that do not meet give a size of zero, never a negative one: x ranges 0..4 and 6..8 yield x
// = 6 and width 0.
Rect intersect(const Rect& a, const Rect& b) {
  const float x0 = gfx::num::max(a.x, b.x);
  const float y0 = gfx::num::max(a.y, b.y);
  const float w = gfx::num::min(a.x + a.w, b.x + b.w) - x0;
  const float h = gfx::num::min(a.y + a.h, b.y + b.h) - y0;
  return {x0, y0, gfx::num::max(w, 0.0f), gfx::num::max(h, 0.0f)};
}

// Negative coordinates are raised to zero before the unsigned conversion, so a drag past the left
// or top edge selects from the first cell.
selection::CellPos cell(Vec2 p) {
  return {gfx::num::sat_cast<std::uint64_t>(gfx::num::max(p.x, 0.0f)),
          gfx::num::sat_cast<std::uint64_t>(gfx::num::max(p.y, 0.0f))};
}

// Only the presence of the variable counts, not its value.
bool hover_trace_on() { return std::getenv("GFX_DEBUG_HOVER") != nullptr; }

void hover(State& st, Vec2 p, Regions regions, std::uint32_t top, Out& out) {
  // The hovered region and the one that receives the Hover event may differ: a button over a
  // canvas is marked as hovered, while the canvas still gets the event unless the button blocks
  // the pointer.
  const HitRegion* h =
      topmost(st, regions, p, top, [](const HitRegion& r) { return interactive(r) || r.on_pointer; });
  st.hover = h != nullptr ? std::optional(h->id) : std::nullopt;
  const HitRegion* r = topmost(st, regions, p, top, [](const HitRegion& r) { return bool(r.on_pointer); });
  if (r != nullptr) {
    MsgBox m = r->on_pointer(pointer_event(*r, p, PointerEvent::Hover));
    if (hover_trace_on()) fmt::print(stderr, "hover: dispatch -> region {} msg={}\n", r->id, m.has_value());
    emit(std::move(m), out);
  } else if (hover_trace_on()) {
    std::string list = "[";
    for (const HitRegion& x : regions) {
      if (!x.on_pointer) continue;
      if (list.size() > 1) list += ", ";
      list += fmt::format("({}, {}, {}, {})", x.rect, x.id, x.layer, x.any_layer);
    }
    list += "]";
    fmt::print(stderr, "hover: dispatch -> NO region at {} (top layer {}, {} regions, hoverable: {})\n", p,
               top, regions.size(), list);
  }
}

void move(State& st, Vec2 p, Regions regions, std::uint32_t top, Out& out) {
  st.pointer = p;
  // The captured region gets Drag events wherever the pointer is. If it has vanished, moves are
  // still swallowed until the release.
  if (st.capture) {
    const HitRegion* r = first_with(regions, *st.capture);
    if (r != nullptr && r->on_pointer) emit(r->on_pointer(pointer_event(*r, p, PointerEvent::Drag)), out);
    return;
  }
  // Axis 2 means that no thumb is held.
  if (st.scrollbar_drag.axis != 2) {
    scrollbar_move(st, regions, p);
    return;
  }
  if (!st.press) {
    hover(st, p, regions, top, out);
    return;
  }

  PressState& ps = *st.press;
  // Updated even below the threshold, so the first scroll step covers only the latest move. From 0
  // over 0.6 to 1.5 the drag begins on the second move and scrolls by 0.9, not 1.5.
  const Vec2 previous = ps.last;
  ps.last = p;
  if (!ps.dragging) {
    const float dx = p.x - ps.start.x;
    const float dy = p.y - ps.start.y;
    // Written as a negation so that a NaN distance, such as infinity minus infinity, does not
    // start a drag.
    if (!(gfx::num::max(std::fabs(dx), std::fabs(dy)) >= drag_threshold)) return;
    ps.dragging = true;
    if (ps.drag_payload) {
      st.drop_target = {DropTarget::Tag::NoneYet, 0};
    } else if (!ps.text_input && !ps.text_selection) {
      // The direction of the first stretch picks the area again, measured from the press point: a
      // vertical drag that began on a sideways strip goes to the list around it. Ties count as
      // vertical. If nothing overflows that way, the area found by the press stays.
      const bool vertical = std::fabs(dy) >= std::fabs(dx);
      if (const HitRegion* s = topmost(st, regions, ps.start, top, [&](const HitRegion& r) {
            return r.kind == RegionKind::Scroll && (vertical ? overflows_y(r) : overflows_x(r));
          })) {
        ps.scroll_target = s->id;
      }
    }
  }

  if (ps.scroll_target && !ps.drag_payload) {
    const float dt = st.now - ps.last_move_time;
    // Guards the division against moves that arrive at almost the same time.
    if (dt > 0.001f) {
      // A running average of the scroll speed, negated because content moves against the offset.
      // From rest, moving by -2 in 0.1 gives 0.4 * 20 = 8; an equal second step gives 0.6 * 8 + 8
      // = 12.8.
      const Vec2 v{0.6f * ps.velocity.x - 0.4f * ((p.x - previous.x) / dt),
                   0.6f * ps.velocity.y - 0.4f * ((p.y - previous.y) / dt)};
      if (std::isfinite(v.x) && std::isfinite(v.y)) ps.velocity = v;
      ps.last_move_time = st.now;
    }
  }

  if (ps.drag_payload) {
    const std::uint64_t payload = *ps.drag_payload;
    const HitRegion* next = topmost(st, regions, p, top, [](const HitRegion& r) { return bool(r.on_drop); });
    const std::optional<std::uint64_t> next_id = next != nullptr ? std::optional(next->id) : std::nullopt;
    const std::optional<std::uint64_t> current =
        st.drop_target.tag == DropTarget::Tag::Some ? std::optional(st.drop_target.id) : std::nullopt;
    // The old target gets Leave before the new one gets Enter; staying over the same target sends
    // neither.
    if (current != next_id || st.drop_target.tag == DropTarget::Tag::NoneYet) {
      if (current) {
        const HitRegion* old = first_with(regions, *current);
        if (old != nullptr && old->on_drop) emit(old->on_drop(payload, element::DropPhase::Leave), out);
      }
      if (next != nullptr) emit(next->on_drop(payload, element::DropPhase::Enter), out);
    }
    // NoneYet keeps no id, so a release away from all targets sends no drop message.
    st.drop_target =
        next_id ? DropTarget{DropTarget::Tag::Some, *next_id} : DropTarget{DropTarget::Tag::NoneYet, 0};
    st.hover = next_id;
    return;
  }

  if (ps.text_input) {
    const std::uint64_t id = *ps.text_input;
    if (const HitRegion* r = first_with(regions, id)) {
      // The anchor is set once, from the press point, and the caret follows the pointer; the text
      // between the two is the selection.
      st.focus = id;
      if (!st.anchors.contains(id)) st.anchors[id] = editing::index_at_point(*r, ps.start.x, ps.start.y);
      st.carets[id] = editing::index_at_point(*r, p.x, p.y);
    }
    return;
  }

  if (ps.text_selection) {
    // Computed anew on each move, since regions may shift or scroll while the drag lasts.
    std::optional<Rect> bounds = layer_bounds(regions, ps.selection_layer, ps.selection_kind);
    if (ps.scroll_target) {
      if (const HitRegion* s = first_with(regions, *ps.scroll_target)) {
        // A selection that began in a scroll area is also cut to its rect.
        bounds = bounds ? intersect(s->rect, *bounds) : s->rect;
      }
    }
    if (st.selection) {
      st.selection->head = cell(p);
      st.selection->bounds = bounds;
    } else {
      st.selection = selection::Selection{cell(ps.start), cell(p), bounds};
    }
    return;
  }

  if (ps.scroll_target) {
    const std::uint64_t id = *ps.scroll_target;
    // The area may have been picked again by direction, so the hold moves along and the new area's
    // own fling stops.
    if (st.held_scroll != id) {
      st.scroll_velocities.erase(id);
      st.held_scroll = id;
    }
    if (const HitRegion* s = first_with(regions, id)) {
      // Negated so that the content follows the pointer: dragging up by 2 scrolls down by 2.
      drag_scroll(st, *s, -(p.x - previous.x), -(p.y - previous.y));
    }
  }
}

// ---- Primary release --------------------------------------------------

void release(State& st, Vec2 p, Regions regions, std::uint32_t top, Out& out) {
  st.pointer = p;
  // Done before any return, so the thumb is let go whatever else the release ends.
  st.scrollbar_drag.axis = 2;
  // Capture and press are both cleared before the handler runs. It gets Release even with the
  // pointer outside its rect.
  if (const std::optional<std::uint64_t> captured = std::exchange(st.capture, std::nullopt)) {
    st.press.reset();
    const HitRegion* r = first_with(regions, *captured);
    if (r != nullptr && r->on_pointer) emit(r->on_pointer(pointer_event(*r, p, PointerEvent::Release)), out);
    return;
  }
  st.held_scroll.reset();
  if (!st.press) return;
  const PressState ps = *std::exchange(st.press, std::nullopt);

  if (!ps.dragging) {
    // A release on a blocking region reaches nothing beneath it: neither
    // the press target nor a region it would be outside of.
    const HitRegion* over = blocker(st, regions, p, top);
    // With a blocker at index 5 only regions 5 and up are considered; without one the floor is 0
    // and all are.
    const std::size_t floor = over != nullptr ? static_cast<std::size_t>(over - regions.data()) : 0;
    if (ps.target) {
      for (const HitRegion& r : regions.subspan(floor)) {
        // Several regions may share an id; the first one that holds the release point takes the
        // click. A release outside them all goes on to the click-outside search.
        if (r.id != *ps.target || !r.rect.contains(p)) continue;
        if (r.focusable && !r.any_layer) st.focus = r.id;
        if (r.kind == RegionKind::TextInput) {
          editing::press_caret(st, r, p);
          // ime_state passes this serial on, so a click on an input that already has focus still
          // shows as a change.
          ++st.ime_serial;
        } else if (r.on_key_event) {
          ++st.ime_serial;
        }
        emit(r.on_click, out);
        // Returns even if there was no click message, since a hit on the press target is never a
        // click outside.
        return;
      }
    }
    // The topmost match alone is told, so one click closes one thing at a time. Testing `i` before
    // the decrement keeps the unsigned index from wrapping at zero.
    for (std::size_t i = regions.size(); i-- > floor;) {
      const HitRegion& r = regions[i];
      if (r.layer == top && !r.any_layer && !r.rect.contains(p) && r.on_click_outside) {
        out.push_back(r.on_click_outside);
        return;
      }
    }
    return;
  }

  if (ps.drag_payload) {
    const DropTarget target = std::exchange(st.drop_target, DropTarget{});
    if (target.tag == DropTarget::Tag::Some) {
      const HitRegion* r = first_with(regions, target.id);
      if (r != nullptr && r->on_drop) {
        // The target dates from the last move, so the release point is checked again; outside the
        // rect it gets Leave instead of Drop.
        const auto phase = r->rect.contains(p) ? element::DropPhase::Drop : element::DropPhase::Leave;
        emit(r->on_drop(*ps.drag_payload, phase), out);
      }
    }
    return;
  }
  if (ps.text_input) {
    if (const HitRegion* r = first_with(regions, *ps.text_input)) {
      // The anchor stays where the drag put it, so the selection survives the release.
      st.carets[r->id] = editing::index_at_point(*r, p.x, p.y);
    }
    return;
  }
  if (ps.text_selection && st.selection) {
    st.copy_request = 1;
    return;
  }
  if (ps.scroll_target) {
    const std::uint64_t id = *ps.scroll_target;
    const HitRegion* s = first_with(regions, id);
    Vec2 v = ps.velocity;
    if (s != nullptr) {
      // An axis with nothing to scroll loses its speed before the threshold test, so a sideways
      // flick on a vertical list starts no fling.
      if (!(s->content.x - s->rect.w > 0)) v.x = 0;
      if (!(s->content.y - s->rect.h > 0)) v.y = 0;
    }
    // Holding still before letting go lets the last sample age past `fling_pause`, which cancels
    // the fling.
    if (s != nullptr && gfx::num::max(std::fabs(v.x), std::fabs(v.y)) >= fling_speed &&
        st.now - ps.last_move_time <= fling_pause) {
      st.scroll_velocities[id] = v;
    } else {
      st.scroll_velocities.erase(id);
    }
  }
}

// ---- Other buttons, pinch, dropped files ------------------------------

void secondary(State& st, Vec2 p, Regions regions, std::uint32_t top, Out& out) {
  st.pointer = p;
  hit::Candidates c = st.hit_grid.query(regions, p);
  while (auto i = c.next_hit()) {
    const HitRegion& r = regions[*i];
    if (!hit::is_live(r, top)) continue;
    if (r.on_secondary) {
      const Vec2 l = local(r, p);
      // An empty answer passes the click to `on_secondary_click` of the same region, then to the
      // regions beneath, down to the first one that blocks the pointer.
      if (MsgBox m = r.on_secondary(l.x, l.y)) {
        out.push_back(std::move(m));
        return;
      }
    }
    if (r.on_secondary_click) {
      out.push_back(r.on_secondary_click);
      return;
    }
    if (r.blocks_pointer) return;
  }
}

void pinch(const State& st, const InputEvent& event, Regions regions, std::uint32_t top, Out& out) {
  // Uses the last known pointer position, so a pinch before any pointer event is dropped.
  if (!st.pointer) return;
  hit::Candidates c = st.hit_grid.query(regions, *st.pointer);
  while (auto i = c.next_hit()) {
    const HitRegion& r = regions[*i];
    if (!hit::is_live(r, top)) continue;
    if (r.on_key_event) {
      // Handlers get the whole event through `on_key_event`, the same callback that makes a
      // focused region accept text.
      if (MsgBox m = r.on_key_event(event)) {
        out.push_back(std::move(m));
        return;
      }
    }
    if (r.blocks_pointer) return;
  }
}

void file_dropped(std::string_view path, Regions regions, std::uint32_t top, Out& out) {
  // The drop is matched without a position: the topmost live region whose handler returns a
  // message takes the file, and `blocks_pointer` plays no part.
  for (std::size_t i = regions.size(); i-- > 0;) {
    const HitRegion& r = regions[i];
    if (!hit::is_live(r, top) || !r.on_file_drop) continue;
    if (MsgBox m = r.on_file_drop(path)) {
      out.push_back(std::move(m));
      return;
    }
  }
}

// ---- Wheel ------------------------------------------------------------

void wheel(State& st, const InputEvent::Wheel& w, Regions regions, std::uint32_t top, Out& out) {
  const Vec2 p = w.pos;
  const float dx = w.delta.x;
  const float dy = w.delta.y;
  if (const HitRegion* r =
          topmost(st, regions, p, top, [](const HitRegion& r) { return bool(r.on_wheel); })) {
    const Vec2 l = local(*r, p);
    // An empty answer lets the step scroll the areas as if there were no handler.
    if (MsgBox m = r->on_wheel(element::WheelEvent{l.x, l.y, dx, dy, std::uint8_t{w.precise}})) {
      out.push_back(std::move(m));
      return;
    }
  }

  // A mostly vertical step on an area that scrolls only sideways moves it
  // sideways, as far on screen as the rows would have gone: a row is two
  // columns wide.
  const auto step = [&](const HitRegion& r) {
    // A step of (0, 3) scrolls such a strip by 6 columns.
    if (std::fabs(dy) >= std::fabs(dx) && overflows_x(r) && !overflows_y(r)) {
      scroll_by(st, r, dx + 2.0f * dy, 0.0f);
    } else {
      scroll_by(st, r, dx, dy);
    }
    // Scrolling ends a swipe in progress, so its sum cannot carry over into the next one.
    st.swipe.state = 2;
  };

  // Over a blocking region the wheel reaches only what lies above it.
  const HitRegion* over = blocker(st, regions, p, top);
  const std::size_t floor = over != nullptr ? static_cast<std::size_t>(over - regions.data()) : 0;
  // Within `latch_time` of the last step the same area keeps scrolling, even if the pointer is now
  // over another one. Each step renews the time, so the latch lasts as long as the wheel keeps
  // turning.
  if (st.wheel_latch && st.now - st.wheel_latch->time <= latch_time) {
    for (std::size_t i = regions.size(); i-- > floor;) {
      const HitRegion& r = regions[i];
      if (r.id != st.wheel_latch->id || r.kind != RegionKind::Scroll) continue;
      if (hit::is_live(r, top)) {
        st.wheel_latch->time = st.now;
        step(r);
        return;
      }
      // The latched area is no longer live, so a new one is picked below.
      break;
    }
  }

  // The scroll areas under the pointer, topmost first. A mostly vertical
  // step goes to the topmost one that scrolls at all (a strip that scrolls
  // only sideways included), else to the topmost one.
  const HitRegion* first = nullptr;
  const HitRegion* first_x = nullptr;
  const HitRegion* first_overflowing = nullptr;
  hit::Candidates c = st.hit_grid.query(regions, p);
  while (auto i = c.next_hit()) {
    const HitRegion& r = regions[*i];
    if (!hit::is_live(r, top) || r.kind != RegionKind::Scroll) {
      // The blocker ends the walk, but only after it has been considered itself if it is a scroll
      // area.
      if (&r == over) break;
      continue;
    }
    if (first == nullptr) first = &r;
    if (first_x == nullptr && overflows_x(r)) first_x = &r;
    if (first_overflowing == nullptr && (overflows_x(r) || overflows_y(r))) first_overflowing = &r;
    if (&r == over) break;
  }
  const HitRegion* pick = nullptr;
  if (std::fabs(dy) >= std::fabs(dx)) {
    pick = first_overflowing != nullptr ? first_overflowing : first;
    if (pick == nullptr) {
      st.swipe.state = 2;
      return;
    }
  } else {
    // Without an area that overflows sideways this stays null and the step may count as a swipe.
    pick = first_x;
  }
  if (pick != nullptr) {
    // Latched even if the area is already at its end, so the steps that follow do not leak into
    // another area.
    st.wheel_latch = WheelLatch{pick->id, st.now};
    step(*pick);
    return;
  }

  Swipe& s = st.swipe;
  // Only a precise, clearly sideways step counts: (10, 5) does, (10, 6) resets the swipe.
  if (over != nullptr || !(std::fabs(dx) >= 2 * std::fabs(dy)) || !w.precise) {
    s.state = 2;
    return;
  }
  // State 0 is gathering, 1 has fired and 2 is idle. A pause longer than `swipe_time` starts a new
  // sum, which also rearms a swipe that has fired.
  if (s.state == 2 || st.now - s.time > swipe_time) {
    s.sum = dx;
    s.state = 0;
  } else {
    s.sum += dx;
  }
  // Steps of 5, 5 and 5 reach 15 and fire on the third. State 1 is set only when a binding
  // matched, so an unmatched swipe tries again on the next step, while a matched one fires once.
  if (std::fabs(s.sum) >= swipe_distance && s.state != 1) {
    const auto key = s.sum < 0 ? gfx::input::Key::Left : gfx::input::Key::Right;
    if (match_key_binding(st.focus, element::KeyBinding::alt_key(key), regions, top, out)) s.state = 1;
  }
  s.time = st.now;
}

bool has_nan(Vec2 p) { return std::isnan(p.x) || std::isnan(p.y); }

}  // namespace

// Appends to `out` and leaves earlier messages in place; kinds of event without a branch here are
// ignored.
void dispatch(State& st, const InputEvent& event, Regions regions, std::uint32_t top, Out& out) {
  event.visit([&](const auto& e) {
    using T = std::decay_t<decltype(e)>;
    if constexpr (std::is_same_v<T, InputEvent::MouseDown> || std::is_same_v<T, InputEvent::MouseUp> ||
                  std::is_same_v<T, InputEvent::MouseMove> || std::is_same_v<T, InputEvent::RightMouseDown> ||
                  std::is_same_v<T, InputEvent::Wheel>) {
      // A NaN position would otherwise be stored as the pointer and enter the drag arithmetic.
      // Infinite ones pass.
      if (has_nan(e.pos)) return;
    }
    if constexpr (std::is_same_v<T, InputEvent::MouseDown>) {
      press(st, e.pos, regions, top, out);
    } else if constexpr (std::is_same_v<T, InputEvent::MouseUp>) {
      release(st, e.pos, regions, top, out);
    } else if constexpr (std::is_same_v<T, InputEvent::MouseMove>) {
      move(st, e.pos, regions, top, out);
    } else if constexpr (std::is_same_v<T, InputEvent::RightMouseDown>) {
      secondary(st, e.pos, regions, top, out);
    } else if constexpr (std::is_same_v<T, InputEvent::Wheel>) {
      wheel(st, e, regions, top, out);
    } else if constexpr (std::is_same_v<T, InputEvent::Pinch>) {
      pinch(st, event, regions, top, out);
    } else if constexpr (std::is_same_v<T, InputEvent::FileDropped>) {
      file_dropped(e.path, regions, top, out);
    }
  });
}

}  // namespace ui::runtime::pointer
