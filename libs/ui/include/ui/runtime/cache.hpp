#pragma once
// The lowered-subtree cache: what the subtree of an element with a
// cache_key lowered (display items, hit regions, focus entries and the ids
// lowered inside it), replayed in a later build instead of lowering the
// subtree again. A replayed subtree may have moved: its items are wrapped
// in an exact translation and its regions shifted.
//
// An entry is replayed only when the element has the same size, the same
// clip relative to itself, the same opacity, layer, any-layer flag and cell
// mode, the runtime theme is equal, and none of its ids is focused,
// hovered, captured, the target of the press, or in a hover transition;
// every float compares exactly, so a NaN never matches. Subtrees with
// layers, scroll regions, canvases, text inputs or animations are never
// stored, and storing one forgets the key's entry. At 8,192 entries a new
// key first evicts the entries not used in the last 4,096 lookups and
// stores: room for every keyed subtree of a frame of some 2,000 rows (about
// 20,000 elements), so that a frame that shows them again replays them all.
//
// The runtime owns one cache, lends it to every lowering pass and clears it
// when the viewport's size in whole cells changes.

#include <cstdint>
#include <span>
#include <vector>

#include "gfx/geom.hpp"
#include "gfx/scene/scene.hpp"
#include "ui/rc.hpp"
#include "ui/runtime/hit.hpp"
#include "ui/runtime/lower.hpp"
#include "ui/runtime/state.hpp"
#include "ui/theme.hpp"

namespace ui::runtime::lower::cache {

inline constexpr std::size_t cache_capacity = 8192;
inline constexpr std::uint64_t cache_keep_window = cache_capacity / 2;

struct CacheEntry {
  Rect rect;
  Rect clip;
  Rc<std::vector<gfx::scene::Item>> items;
  Rc<std::vector<hit::HitRegion>> regions;
  Rc<std::vector<FocusEntry>> focus;
  std::vector<std::uint64_t> ids;  // the element's own first, in lowering order
  std::uint64_t last_use = 0;
  float opacity = 1;
  Theme theme;
  std::uint32_t layer = 0;
  bool cell_mode = false;
  bool any_layer = false;
};

// True when any of `ids` is focused, hovered, captured, the press target or
// has a hover transition above 0.004.
[[nodiscard]] bool subtree_live(const State& state, std::span<const std::uint64_t> ids);

class SubtreeCache final : public SubtreeCacheHook {
 public:
  bool try_reuse(LowerCtx& ctx, std::uint64_t key, const Rect& node_rect, const Rect& clip,
                 float opacity) override;
  void store(LowerCtx& ctx, Recording&& recording, const Rect& node_rect, const Rect& clip,
             float opacity) override;

  // Drops every entry; the clock and the hit count stay.
  void clear() noexcept { entries_.clear(); }

  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  [[nodiscard]] bool contains(std::uint64_t key) const { return entries_.contains(key); }
  [[nodiscard]] const CacheEntry* find(std::uint64_t key) const {
    const auto it = entries_.find(key);
    return it != entries_.end() ? &it->second : nullptr;
  }
  [[nodiscard]] std::uint64_t clock() const noexcept { return clock_; }
  [[nodiscard]] std::uint64_t hits() const noexcept { return hits_; }

 private:
  IdMap<CacheEntry> entries_;
  std::uint64_t clock_ = 0;
  std::uint64_t hits_ = 0;
};

}  // namespace ui::runtime::lower::cache
