#pragma once
// Lowering: turns a laid-out element tree into the outputs of one build:
// the display list, the hit regions and the focus order. One depth-first
// pass in child order; items are appended in painting order (a parent's
// decorations before its children, a later child over an earlier one).
//
// Ids: an element's id is its key, else the implicit id its parent hands
// down (0 for the root): child i of a parent with id p gets
// ((p ^ FNV offset) * FNV prime ^ i) * FNV prime, wrapping.
//
// Lowering also keeps the per-id records of the State up to date: seen ids,
// first-seen times, rectangle and hover transitions, autofocus and focus
// tokens, the fade sources of this build, the drag preview, animate_until
// and keep_animating.
//
// In cells (a frame drawn into terminal cells) fade-ins, slide-ins and
// rectangle transitions do not play and no fade sources are kept, so no
// exit fade starts: a cell shows one character, and an element drawn
// translucent or moving over another would interleave the two texts
// character by character. An element shows whole and in place from its
// first frame and is gone from the first frame without it.
//
// At the edges: element and layout trees of different lengths are lowered
// pairwise up to the shorter one; an element whose layout rect is not
// finite, or that lies wholly outside its clip, draws nothing but keeps its
// region (with an empty visible rect) and its focus entry; region rects are
// always cut to the clip, so they stay finite under a finite root clip. A
// Scroll with content whose layout node has no child is a broken invariant
// that stops the program.
//
// Hooks for the parts built on top:
//   - SubtreeCacheHook: a cache of lowered subtrees keyed by cache_key. When
//     one is set, `lower` offers it every keyed element without an
//     animation and records what a miss produces (Recording).
//   - lower_text_input: the drawing of a TextInput (ui/runtime/text_input.hpp);
//     it registers the region with its text window.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "gfx/geom.hpp"
#include "gfx/scene/scene.hpp"
#include "ui/element/node.hpp"
#include "ui/layout/layout.hpp"
#include "ui/runtime/hit.hpp"
#include "ui/runtime/state.hpp"

namespace ui::runtime::lower {

using element::Node;
using layout::LayoutNode;

// An entry of the focus order: a focusable region's id and layer.
struct FocusEntry {
  std::uint64_t id = 0;
  std::uint32_t layer = 0;
  friend bool operator==(const FocusEntry&, const FocusEntry&) = default;
};

// The outputs of one build.
struct Lowered {
  gfx::scene::Scene scene;
  std::vector<hit::HitRegion> regions;  // registration order
  std::vector<FocusEntry> focus;        // registration (tree) order
};

// An open recording of the subtree cache: what one keyed subtree lowered.
struct Recording {
  std::vector<std::uint64_t> ids;
  std::uint64_t cache_key = 0;
  std::uint64_t items_start = 0;
  std::uint64_t regions_start = 0;
  std::uint64_t focus_start = 0;
  bool uncacheable = false;
};

struct LowerCtx;

// The lowered-subtree cache as lowering sees it.
class SubtreeCacheHook {
 public:
  virtual ~SubtreeCacheHook() = default;
  // Replays the stored subtree for `key` into ctx when it matches; true
  // when it did (lowering of the element then ends).
  virtual bool try_reuse(LowerCtx& ctx, std::uint64_t key, const Rect& node_rect, const Rect& clip,
                         float opacity) = 0;
  // Stores (or forgets) what a missed keyed element recorded.
  virtual void store(LowerCtx& ctx, Recording&& recording, const Rect& node_rect, const Rect& clip,
                     float opacity) = 0;
};

// The context of one lowering pass.
struct LowerCtx {
  // `seen` takes over the storage of an earlier build's seen ids.
  LowerCtx(State& state, float now, bool cell_mode = false)
      : state(state), seen(std::move(state.spare_seen)), now(now), cell_mode(cell_mode) {
    seen.clear();
    seen.reserve(state.last_seen.size());
  }

  std::optional<std::uint64_t> keyed_scope;  // innermost keyed animated element
  // Written by the TextInput being lowered: first visible character, row.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> text_window;
  std::vector<Recording> recordings;  // innermost last
  State& state;
  // out.regions[0 .. regions_used) are this build's regions; the list may
  // hold more, left by an earlier build for reuse (see next_region), until
  // trim_regions drops them.
  Lowered out;
  std::size_t regions_used = 0;
  IdSet seen;
  FadeMap fades;
  SubtreeCacheHook* cache = nullptr;
  float now = 0;
  std::uint32_t layer = 0;
  std::uint32_t last_layer = 0;
  bool any_layer = false;
  bool cell_mode = false;
};

// The implicit id of child `index` of a parent with id `parent`.
[[nodiscard]] constexpr std::uint64_t child_id(std::uint64_t parent, std::uint64_t index) noexcept {
  constexpr std::uint64_t offset = 0xcbf29ce484222325ull;
  constexpr std::uint64_t prime = 0x100000001b3ull;
  return ((parent ^ offset) * prime ^ index) * prime;
}

// Lowers `element` (laid out as `node`) and its subtree. The root is lowered
// with implicit id 0, the viewport as clip and opacity 1.
void lower(LowerCtx& ctx, const Node& element, const LayoutNode& node, std::uint64_t implicit_id, Rect clip,
           float opacity);

// The per-element body of `lower`: ids, fade, focus requests, decorations,
// the kind's drawing and its region; containers call `lower` per child.
void lower_widgets(LowerCtx& ctx, const Node& element, const LayoutNode& node, std::uint64_t implicit_id,
                   Rect clip, float opacity);

// The slot of the next region: a region an earlier build left in the list
// is emptied in place (no list growth, no new record), else one is
// appended. Either way it reads as a default region.
[[nodiscard]] hit::HitRegion& next_region(LowerCtx& ctx);

// Drops the regions an earlier build left after this build's last one.
void trim_regions(LowerCtx& ctx);

// Registers one hit region for `element` with visible rect `visible` and
// content size (w, h), and its focus entry when it is focusable. In cell
// mode (the terminal) the region grows to the whole cells `visible` touches,
// where the terminal draws it and reports presses.
void push_region(LowerCtx& ctx, const Node& element, std::uint64_t id, Rect visible, hit::RegionKind kind,
                 float w, float h);

// The first-seen time of `id` (inserted when absent: now for a new id,
// now - duration for one that was already shown), and whether it was
// inserted. Raises animate_until to first-seen + duration.
std::pair<bool, float> first_seen(State& state, float now, std::uint64_t id, float duration);

// Steps the hover transition of `id` and draws its overlay on `rect`: the
// pressed overlay while a press on it has not become a drag.
void hover_overlay(State& state, gfx::scene::Scene& scene, std::uint64_t id, Rect rect, float radius,
                   float opacity);

// The part of `rect` inside `clip` (never a negative size; with a finite
// clip always finite).
[[nodiscard]] Rect visible_rect(const Rect& rect, const Rect& clip) noexcept;

// `c` with its alpha multiplied by `a` (an element's opacity).
[[nodiscard]] constexpr gfx::Color times_alpha(gfx::Color c, float a) noexcept {
  return c.with_alpha(c.a * a);
}

// Marks every open recording uncacheable.
void mark_uncacheable(LowerCtx& ctx) noexcept;

// The TextInput branch of lower_widgets: marks the recordings uncacheable,
// draws the input (ui/runtime/text_input.hpp) and registers its region.
void lower_text_input(LowerCtx& ctx, const Node& element, const LayoutNode& node, std::uint64_t id, Rect clip,
                      float opacity);

}  // namespace ui::runtime::lower

namespace ui::runtime::lower::cache {

// Inserts `id` into the seen set and appends it to every open recording.
void mark_seen(IdSet& seen, std::vector<Recording>& recordings, std::uint64_t id);

}  // namespace ui::runtime::lower::cache
