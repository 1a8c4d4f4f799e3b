/*
 * Keeps laid-out nodes by key for reuse, dropping the least recently used at capacity. index_
 * finds an entry's place in order_, a list with the latest use first. Open frames form a stack of
 * marks telling store's caller, through close_frame's result, whether a scroll was met meanwhile.
 */
#include "ui/layout/memo.hpp"

#include <cstdio>
#include <cstdlib>

namespace ui::layout::memo {

std::optional<LayoutNode> Memo::lookup(std::uint64_t key, Rect rect, bool cell_mode) {
  ++tick_;
  const auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  const MemoEntry& e = touch(it->second);
  // A mismatch is a miss, yet touch has already made the entry the most recent.
  if (!e.node || e.width != rect.w || e.height != rect.h ||
      e.cell_mode != static_cast<std::uint8_t>(cell_mode)) {
    return std::nullopt;
  }
  return e.node->translated(rect.x, rect.y);
}

void Memo::open_frame() { marks_.push_back(0); }

bool Memo::close_frame() {
  if (marks_.empty()) return false;
  const bool held = marks_.back() != 0;
  marks_.pop_back();
  return held;
}

void Memo::mark_scroll() noexcept {
  // Enclosing frames contain the scroll too, so the whole stack is marked.
  for (auto& m : marks_) m = 1;
}

void Memo::store(std::uint64_t key, Rect rect, bool cell_mode, const LayoutNode& node, bool held_scroll) {
  MemoEntry& e = entry(key);
  if (held_scroll) {
    e.node.reset();
    e.width = 0;
    e.height = 0;
    e.cell_mode = 0;
    return;
  }
  // Stored relative to the origin, so lookup can place it at another position.
  e.node = node.translated(-rect.x, -rect.y);
  e.width = rect.w;
  e.height = rect.h;
  e.cell_mode = static_cast<std::uint8_t>(cell_mode);
}

MemoEntry& Memo::touch(Order::iterator it) {
  // Splicing moves the list node without invalidating the iterators held in index_.
  order_.splice(order_.begin(), order_, it);
  it->second.last_used = tick_;
  return it->second;
}

MemoEntry& Memo::entry(std::uint64_t key) {
  ++tick_;
  if (const auto it = index_.find(key); it != index_.end()) return touch(it->second);
  if (index_.size() >= memo_capacity) {
    if (order_.empty()) {
      std::fputs("layout memo: at capacity\n", stderr);
      std::abort();
    }
    // The key is read from the list's last node, so the index goes first.
    index_.erase(order_.back().first);
    order_.pop_back();
  }
  order_.emplace_front(key, MemoEntry{});
  index_.emplace(key, order_.begin());
  order_.front().second.last_used = tick_;
  return order_.front().second;
}

}  // namespace ui::layout::memo
