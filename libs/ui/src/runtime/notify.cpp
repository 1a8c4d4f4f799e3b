/*
 * Derives from the runtime state and the current hit regions what has to be told outward: scroll
 * messages, the cursor code and the state of text input. A region's scroll geometry is compared
 * with the copy kept in `state.scroll_reports`, so an unchanged region stays silent. Only
 * scroll_reports writes that map; notifications_pending makes the same comparison without
 * recording anything, so it can be asked first.
 */
#include "ui/runtime/notify.hpp"

#include "ui/runtime/scroll.hpp"

namespace ui::runtime {

namespace {

// Float equality of all six numbers (a NaN is never equal).
bool same(const element::ScrollInfo& a, const element::ScrollInfo& b) noexcept {
  return a.offset.x == b.offset.x && a.offset.y == b.offset.y && a.content.x == b.content.x &&
         a.content.y == b.content.y && a.viewport.x == b.viewport.x && a.viewport.y == b.viewport.y;
}

// A region with no stored report counts as unreported, so its first geometry goes out even at
// offset zero.
bool reported(const State& state, const hit::HitRegion& r) {
  const auto it = state.scroll_reports.find(r.id);
  return it != state.scroll_reports.end() && same(it->second, scroll_info(state, r));
}

const hit::HitRegion* focused_region(std::optional<std::uint64_t> focus,
                                     std::span<const hit::HitRegion> regions) {
  // A focused id whose region is gone or not live on the top layer gives null as well.
  if (!focus) return nullptr;
  const std::uint32_t top = hit::top_layer(regions);
  for (const auto& r : regions) {
    if (r.id == *focus && hit::is_live(r, top)) return &r;
  }
  return nullptr;
}

}  // namespace

element::ScrollInfo scroll_info(const State& state, const hit::HitRegion& r) {
  return {scroll::offset(state, r.id), r.content, {r.rect.w, r.rect.h}};
}

void scroll_reports(State& state, std::span<const hit::HitRegion> regions,
                    std::vector<element::MsgBox>& out) {
  for (const auto& r : regions) {
    if (!r.on_scroll || reported(state, r)) continue;
    const element::ScrollInfo info = scroll_info(state, r);
    // Stored before the handler runs, so a handler that returns an empty message is not asked
    // again until the geometry changes.
    state.scroll_reports[r.id] = info;
    if (element::MsgBox m = r.on_scroll(info)) out.push_back(std::move(m));
  }
}

bool notifications_pending(const State& state, std::span<const hit::HitRegion> regions) {
  if (state.focus != state.notified_focus) return true;
  for (const auto& r : regions) {
    if (r.on_scroll && !reported(state, r)) return true;
  }
  return false;
}

std::uint8_t cursor_icon(const State& state, std::span<const hit::HitRegion> regions) {
  if (!state.pointer) return 0;
  // Both are needed: a selection outlives its press, and the text cursor should hold only during
  // the drag.
  if (state.selection && state.press) return 2;
  const std::uint32_t top = state.hit_grid.top_layer_of(regions);
  auto candidates = state.hit_grid.query(regions, *state.pointer);
  bool over_text = false;
  while (const auto i = candidates.next_hit()) {
    const hit::HitRegion& r = regions[*i];
    if (!hit::is_live(r, top)) continue;
    if (r.kind == hit::RegionKind::TextInput) return 2;
    if (r.cursor != hit::no_cursor) return r.cursor;
    if (r.kind == hit::RegionKind::Button || r.kind == hit::RegionKind::Checkbox || r.on_click) return 1;
    // Only remembered, since a clickable region beneath the text still takes precedence with its
    // own cursor or 1.
    if (r.kind == hit::RegionKind::Text) over_text = true;
    if (r.blocks_pointer) break;
  }
  return over_text ? 2 : 0;
}

FocusText focus_accepts_text(std::optional<std::uint64_t> focus, std::span<const hit::HitRegion> regions) {
  const hit::HitRegion* r = focused_region(focus, regions);
  const bool accepts = r != nullptr && (r->kind == hit::RegionKind::TextInput || r->on_key_event);
  // Without focus the id is 0; a focused id is passed on even when it accepts no text.
  return {accepts, focus.value_or(0)};
}

ImeState ime_state(const State& state, std::span<const hit::HitRegion> regions) {
  const FocusText f = focus_accepts_text(state.focus, regions);
  return {f.accepts, f.focused, state.ime_serial};
}

}  // namespace ui::runtime
