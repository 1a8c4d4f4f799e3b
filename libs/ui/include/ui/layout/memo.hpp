#pragma once
// The layout memo: an element with a cache_key may have its whole layout
// subtree reused from an earlier frame when it is laid out in a rect of the
// same size (exact float equality) and the same cell mode; only the position
// may differ. A subtree holding a Scroll is never reused, since its layout
// follows the scroll offsets. At most memo_capacity subtrees are kept; a new
// key at capacity evicts the least recently used one, in constant time.
//
// The runtime owns one memo, lends it to the root layout call of every frame
// and clears it when the frame's size in whole cells changes.

#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/layout/layout.hpp"

namespace ui::layout::memo {

// Room for every keyed subtree of a frame of some 8,000 elements, so that a
// frame that shows the same subtrees again never evicts what it reads next.
inline constexpr std::size_t memo_capacity = 8192;

struct MemoEntry {
  std::optional<LayoutNode> node;  // at (0, 0); absent when the subtree held a Scroll
  float width = 0;
  float height = 0;
  std::uint8_t cell_mode = 0;
  std::uint64_t last_used = 0;
};

class Memo {
 public:
  Memo() = default;
  // The index points into the use order: a memo moves but is not copied.
  Memo(const Memo&) = delete;
  Memo& operator=(const Memo&) = delete;
  Memo(Memo&&) = default;
  Memo& operator=(Memo&&) = default;

  // The stored layout for `key` moved to `rect`'s position, when one was
  // stored for a rect of the same size in the same mode. Marks the key used.
  [[nodiscard]] std::optional<LayoutNode> lookup(std::uint64_t key, Rect rect, bool cell_mode);

  // Opens the mark of a keyed element whose layout starts now.
  void open_frame();
  // Takes the innermost mark off: whether a Scroll was arranged inside it.
  bool close_frame();
  // Records that a Scroll is being arranged inside every open keyed element.
  void mark_scroll() noexcept;

  // Stores `node` (laid out in `rect`) under `key`; a subtree that held a
  // Scroll leaves the key known but never hitting.
  void store(std::uint64_t key, Rect rect, bool cell_mode, const LayoutNode& node, bool held_scroll);

  // The entry for `key`, inserted empty when absent (evicting the least
  // recently used at capacity). Marks the key used.
  MemoEntry& entry(std::uint64_t key);

  // Drops every entry; the marks and the use counter stay.
  void clear() noexcept {
    index_.clear();
    order_.clear();
  }

  [[nodiscard]] std::size_t size() const noexcept { return index_.size(); }
  [[nodiscard]] bool contains(std::uint64_t key) const { return index_.contains(key); }
  [[nodiscard]] std::uint64_t tick() const noexcept { return tick_; }

 private:
  using Order = std::list<std::pair<std::uint64_t, MemoEntry>>;
  // Marks the entry used: it moves to the front of the use order.
  MemoEntry& touch(Order::iterator it);

  std::vector<std::uint8_t> marks_;
  // The entries, most recently used first, so that the one to evict is
  // always the last; the index finds an entry by key.
  Order order_;
  std::unordered_map<std::uint64_t, Order::iterator> index_;
  std::uint64_t tick_ = 0;
};

}  // namespace ui::layout::memo
