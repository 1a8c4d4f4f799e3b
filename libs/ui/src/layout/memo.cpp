#include "ui/layout/memo.hpp"

#include <cstdio>
#include <cstdlib>

namespace ui::layout::memo {

std::optional<LayoutNode> Memo::lookup(std::uint64_t key, Rect rect, bool cell_mode) {
  ++tick_;
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  MemoEntry& e = it->second;
  e.last_used = tick_;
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
  e.node = node.translated(-rect.x, -rect.y);
  e.width = rect.w;
  e.height = rect.h;
  e.cell_mode = static_cast<std::uint8_t>(cell_mode);
}

MemoEntry& Memo::entry(std::uint64_t key) {
  ++tick_;
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    if (entries_.size() >= memo_capacity) {
      auto oldest = entries_.end();
      for (auto i = entries_.begin(); i != entries_.end(); ++i) {
        if (oldest == entries_.end() || i->second.last_used < oldest->second.last_used) oldest = i;
      }
      if (oldest == entries_.end()) {
        std::fputs("layout memo: at capacity\n", stderr);
        std::abort();
      }
      entries_.erase(oldest);
    }
    it = entries_.emplace(key, MemoEntry{}).first;
  }
  it->second.last_used = tick_;
  return it->second;
}

}  // namespace ui::layout::memo
