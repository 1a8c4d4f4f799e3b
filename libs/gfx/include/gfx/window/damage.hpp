#pragma once
// Frame damage: the region, in cells, in which the scene about to be
// presented may look different from the one presented last: nothing, one
// rectangle, or the whole frame. It compares display lists, never pixels,
// and answers with the whole frame whenever it cannot bound a change
// cheaply (a changed path, image, clip, transform or opacity).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gfx/geom.hpp"
#include "gfx/scene/scene.hpp"

namespace gfx::window::damage {

// What a renderer keeps of the frame it presented last.
struct PreviousFrame {
  std::shared_ptr<const scene::Scene> scene;
  uint32_t width = 0;   // pixels
  uint32_t height = 0;  // pixels
  uint32_t zoom = 0;    // zoom step
};

struct Damage {
  enum class Kind : uint8_t { None, Rect, Full };
  Kind kind = Kind::None;
  gfx::Rect rect;  // cells; meaningful for Kind::Rect only

  static constexpr Damage none() { return {}; }
  static constexpr Damage full() { return {Kind::Full, {}}; }
  static constexpr Damage area(const gfx::Rect& r) { return {Kind::Rect, r}; }

  bool is_none() const { return kind == Kind::None; }
  bool is_full() const { return kind == Kind::Full; }
  bool is_rect() const { return kind == Kind::Rect; }

  friend bool operator==(const Damage& a, const Damage& b) {
    return a.kind == b.kind && (a.kind != Kind::Rect || a.rect == b.rect);
  }
};

// The positions at which a new display list differs from the previous one,
// known only when the lists have the same length and the damage came out as
// a rectangle or nothing: then each listed pair holds drawing items (a
// rectangle, outline, text or shadow in the old list, one with bounds in the
// new) and the lists agree everywhere else, every push and pop included.
struct ChangedItems {
  bool known = false;
  std::vector<size_t> positions;  // ascending

  // Nothing known, keeping the memory of the positions.
  void reset() {
    known = false;
    positions.clear();
  }
};

// The damage of presenting `scene` at width × height pixels and zoom step
// `zoom` after `previous`: the whole frame without a previous frame, after a
// change of size, zoom or background; nothing for the very same scene;
// otherwise the display-list damage grown by one cell on every side and
// limited to the viewport (cells). `changed`, when given, receives the
// positions that differ where they are known (and known = false otherwise).
Damage frame_damage(const std::optional<PreviousFrame>& previous,
                    const std::shared_ptr<const scene::Scene>& scene, uint32_t width, uint32_t height,
                    uint32_t zoom, const gfx::Rect& viewport, ChangedItems* changed = nullptr);

// The region where two item lists differ, in viewport cells, not grown.
// Equal lengths are compared pair by pair; different lengths by the common
// prefix and suffix. `changed` as for frame_damage.
Damage display_list_damage(std::span<const scene::Item> old_items, std::span<const scene::Item> new_items,
                           ChangedItems* changed = nullptr);

// The smallest rectangle holding both; a NaN bound yields to the other's.
gfx::Rect union_rect(const gfx::Rect& a, const gfx::Rect& b);

// What a renderer remembers of the frames it presented: their numbers and
// damage rectangles in cells, oldest first, at most 8 (pushing a ninth drops
// the oldest).
class DamageHistory {
 public:
  static constexpr size_t kCapacity = 8;
  struct Entry {
    uint64_t frame = 0;
    gfx::Rect damage;
    bool operator==(const Entry&) const = default;
  };

  void push(uint64_t frame, const gfx::Rect& damage);
  void clear() { start_ = size_ = 0; }
  size_t size() const { return size_; }
  // Oldest first.
  const Entry& operator[](size_t i) const { return ring_[(start_ + i) % kCapacity]; }

  // The region to redraw in a buffer of age `age` (>= 1) when presenting
  // frame `counter` with damage `current`: the current damage, joined with
  // that of every frame the buffer has missed, or the viewport when the
  // history does not reach back far enough.
  gfx::Rect region_for_age(uint64_t counter, uint32_t age, const gfx::Rect& current,
                           const gfx::Rect& viewport) const;

 private:
  std::array<Entry, kCapacity> ring_{};
  size_t start_ = 0, size_ = 0;
};

// What changed since frame `since` was drawn: nothing when no entry is
// newer; the whole frame when some are but the oldest entry kept is newer
// than since + 1 (the history does not reach back to it); else the union of
// the newer entries' damage (a rectangle).
Damage damage_since(const DamageHistory& history, uint64_t since);

// A shadow is painted out to three standard deviations of its blur; in cells
// that is this many columns and rows per unit of blur (the renderers' sigma
// is blur × 7/4 of a quarter zoom step, a cell 2 by 4 zoom steps).
inline constexpr float kShadowReachX = 21.0f / 8.0f;
inline constexpr float kShadowReachY = 21.0f / 16.0f;

}  // namespace gfx::window::damage
