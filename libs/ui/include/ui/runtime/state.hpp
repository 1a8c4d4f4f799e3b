#pragma once
// The runtime's state between frames: focus, hover, pointer capture, the
// press being tracked, scroll positions, text-edit state, animations, the
// hit grid of the last build and the theme. Lowering reads and writes it;
// input dispatch works on it between builds.
//
// Per-id records are hash maps keyed by the 64-bit widget id and keep only
// the ids of the latest build (see ui/runtime/caches.hpp), so an element
// that is left out of one build starts from scratch when it comes back.
// The fade sources and the exit fades are kept in insertion order, so that
// vanished elements replay in the order in which they were lowered.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gfx/geom.hpp"
#include "gfx/scene/scene.hpp"
#include "ui/element/handlers.hpp"
#include "ui/layout/memo.hpp"
#include "ui/rc.hpp"
#include "ui/runtime/hit.hpp"
#include "ui/runtime/id_set.hpp"
#include "ui/theme.hpp"

namespace ui::runtime {

using gfx::Rect;
using gfx::Vec2;

// Widget ids are hashes already; one multiply spreads the implicit ones.
struct IdHash {
  std::size_t operator()(std::uint64_t id) const noexcept {
    return static_cast<std::size_t>((id ^ (id >> 29)) * 0x9e3779b97f4a7c15ull);
  }
};
template <class V>
using IdMap = std::unordered_map<std::uint64_t, V, IdHash>;

// A map keyed by id that iterates in insertion order. Replacing the value
// of a present key keeps its place; erasing keeps the order of the rest.
template <class V>
class OrderedMap {
 public:
  using Entry = std::pair<std::uint64_t, V>;

  [[nodiscard]] bool contains(std::uint64_t key) const { return index_.contains(key); }
  [[nodiscard]] const V* find(std::uint64_t key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  // Inserts at the end, or replaces the value in place.
  void insert_or_assign(std::uint64_t key, V value) {
    auto [it, fresh] = index_.try_emplace(key, static_cast<std::uint32_t>(entries_.size()));
    if (fresh) {
      entries_.emplace_back(key, std::move(value));
    } else {
      entries_[it->second].second = std::move(value);
    }
  }
  // Removes every entry for which pred(key, value) holds.
  template <class P>
  void erase_if(P pred) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (pred(entries_[i].first, std::as_const(entries_[i].second))) continue;
      if (out != i) entries_[out] = std::move(entries_[i]);
      ++out;
    }
    if (out == entries_.size()) return;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(out), entries_.end());
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i)
      index_.emplace(entries_[i].first, static_cast<std::uint32_t>(i));
  }
  void clear() noexcept {
    entries_.clear();
    index_.clear();
  }

  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  [[nodiscard]] auto begin() const noexcept { return entries_.begin(); }
  [[nodiscard]] auto end() const noexcept { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
  IdMap<std::uint32_t> index_;
};

// Items shared between a fade source, its exit fade and the drag preview.
using SharedItems = Rc<std::vector<gfx::scene::Item>>;

// What a keyed element with an animation duration drew in the last build.
struct FadeSource {
  std::uint64_t key = 0;
  std::optional<std::uint64_t> keyed_scope;  // enclosing keyed animated element
  SharedItems items;
  float duration = 0;
};

// A vanished element still fading out.
struct ExitFade {
  std::uint64_t key = 0;
  std::optional<std::uint64_t> keyed_scope;
  SharedItems items;
  float start = 0;  // frame time at which it was first missing
  float duration = 0;
};

using FadeMap = OrderedMap<FadeSource>;
using ExitFadeMap = OrderedMap<ExitFade>;

// A keyed animated element moving from one rectangle to another.
struct RectTransition {
  Rect from;
  Rect to;
  float start = -std::numeric_limits<float>::infinity();
};

// The primary press being tracked by input dispatch.
struct PressState {
  std::optional<std::uint64_t> target{};         // region that will get the click
  std::optional<std::uint64_t> text_input{};     // the target when it is a TextInput
  std::optional<std::uint64_t> drag_payload{};   // topmost region under the press with one
  std::optional<std::uint64_t> scroll_target{};  // Scroll region a drag will scroll
  std::uint32_t selection_layer = 0;
  std::uint8_t selection_kind = 2;  // 0 top-layer Text, 1 any-layer Text, 2 none
  Vec2 start{};
  Vec2 last{};
  Vec2 velocity{};  // cells per second, smoothed
  float last_move_time = 0;
  bool text_selection = false;
  bool dragging = false;  // left the drag threshold
};

namespace selection {

struct CellPos {
  std::uint64_t column = 0;
  std::uint64_t row = 0;
  friend bool operator==(const CellPos&, const CellPos&) = default;
};

// A text selection over screen cells, optionally clipped to bounds.
struct Selection {
  CellPos anchor;
  CellPos head;
  std::optional<Rect> bounds;
};

}  // namespace selection

// The drop target of a running drag: none yet, an id, or no drag at all.
struct DropTarget {
  enum class Tag : std::uint8_t { NoneYet, Some, NoDrag };
  Tag tag = Tag::NoDrag;
  std::uint64_t id = 0;
};

struct WheelLatch {
  std::uint64_t id = 0;
  float time = 0;
};

struct ScrollbarDrag {
  std::uint64_t id = 0;
  float grab = 0;
  std::uint8_t axis = 2;  // 0 horizontal, 1 vertical, 2 none
};

struct Swipe {
  float sum = 0;
  float time = 0;
  std::uint8_t state = 2;  // 2 idle
};

// The items of the element being dragged, captured by lowering with the
// drag payload they belong to; no items when nothing was captured.
struct DragPreview {
  std::uint64_t payload = 0;
  SharedItems items;
};

// Move-only (the layout memo is). The special members are compiled once in
// the library (the maps make them large): a source holding a State does not
// generate them again.
struct State {
  State();
  State(const State&) = delete;
  State(State&&) noexcept;
  State& operator=(const State&) = delete;
  State& operator=(State&&) noexcept;
  ~State();

  std::optional<std::uint64_t> focus;
  // The focus taken by a key, an autofocus or a focus token, which the next
  // layout brings into view (ui/runtime/scroll.hpp, reveal_focus).
  std::optional<std::uint64_t> reveal;
  std::optional<std::uint64_t> notified_focus;
  std::optional<std::uint64_t> hover;
  std::optional<std::uint64_t> capture;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> viewport_cells;
  std::optional<WheelLatch> wheel_latch;
  std::optional<std::uint64_t> held_scroll;
  std::optional<PressState> press;
  DropTarget drop_target;
  std::vector<std::uint64_t> focus_history;  // at most 16, most recent last
  layout::memo::Memo layout_memo;
  hit::HitGrid hit_grid;
  std::optional<std::string> selected_text;
  std::optional<selection::Selection> selection;
  ScrollbarDrag scrollbar_drag;
  IdMap<std::uint64_t> carets;   // character index
  IdMap<std::uint64_t> anchors;  // character index
  IdMap<std::string> text_values;
  IdMap<Vec2> scroll_offsets;
  IdSet scroll_activity;  // not pruned
  IdMap<std::uint64_t> focus_tokens;
  IdMap<element::ScrollInfo> scroll_reports;
  IdMap<float> first_seen;         // time an animated element first appeared
  IdMap<float> hover_transitions;  // overlay level 0..1; absent means 0
  IdMap<Vec2> scroll_targets;
  IdMap<Vec2> scroll_velocities;
  IdMap<Vec2> scroll_extents;
  IdMap<RectTransition> rect_transitions;  // keyed by element key
  FadeMap fade_sources;
  ExitFadeMap exit_fades;
  IdSet last_seen;   // seen ids of the last build
  IdSet spare_seen;  // storage of an earlier build's seen ids, reused by the next
  std::uint64_t ime_serial = 0;
  DragPreview drag_preview;
  std::optional<Vec2> pointer;
  Swipe swipe;
  Theme theme;
  float now = 0;
  float last_time = 0;
  float dt = 0;  // now - last time, 0..0.1
  float animate_until = 0;
  std::uint8_t copy_request = 0;
  std::uint8_t keep_animating = 0;
};

}  // namespace ui::runtime
