#pragma once
// The per-thread cache of text measuring: 64-bit key -> (last use, value) in
// one open-addressed table. Keys are SipHash values, so their low bits index
// the table directly. Entries leave only by pruning, which runs on a miss
// once more than `limit` are held and drops those not used in the last
// `window` lookups.
//
// The cache is bounded in bytes as well: `bytes(value)` tells what an entry
// holds. When a new entry would take the total over `byte_limit`, the least
// recently used entries leave first; a value larger than the whole budget
// is returned without being kept.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace ui::layout::detail {

template <class V, class Bytes>
class TextCache {
 public:
  TextCache(std::size_t limit, std::uint64_t window, std::size_t byte_limit)
      : limit_(limit), window_(window), byte_limit_(byte_limit) {}

  template <class F>
  V get(std::uint64_t key, F&& compute) {
    ++tick_;
    if (Slot* s = find(key)) {
      s->last_used = tick_;
      return s->value;
    }
    if (size_ > limit_) prune();
    V value = compute();
    const std::size_t cost = sizeof(Slot) + Bytes{}(value);
    if (cost <= byte_limit_) {
      if (bytes_ + cost > byte_limit_) evict_to(byte_limit_ - cost);
      insert(key, tick_, value, cost);
    }
    return value;
  }

  [[nodiscard]] bool contains(std::uint64_t key) const { return find(key) != nullptr; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] std::size_t bytes() const noexcept { return bytes_; }
  void clear() noexcept {
    slots_.clear();
    size_ = 0;
    bytes_ = 0;
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint64_t last_used = 0;  // 0: free (ticks start at 1)
    std::size_t bytes = 0;
    V value{};
  };

  [[nodiscard]] Slot* find(std::uint64_t key) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = key & mask;; i = (i + 1) & mask) {
      Slot& s = const_cast<Slot&>(slots_[i]);
      if (s.last_used == 0) return nullptr;
      if (s.key == key) return &s;
    }
  }

  void insert(std::uint64_t key, std::uint64_t used, V value, std::size_t bytes) {
    if ((size_ + 1) * 4 > slots_.size() * 3) rehash(slots_.empty() ? 64 : slots_.size() * 2);
    place(Slot{key, used, bytes, std::move(value)});
    ++size_;
    bytes_ += bytes;
  }

  void place(Slot&& slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot.key & mask;
    while (slots_[i].last_used != 0) i = (i + 1) & mask;
    slots_[i] = std::move(slot);
  }

  void rehash(std::size_t capacity) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
    for (Slot& s : old) {
      if (s.last_used != 0) place(std::move(s));
    }
  }

  // Keeps the entries used at or after `floor`.
  void keep_from(std::uint64_t floor) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.size()));
    size_ = 0;
    bytes_ = 0;
    for (Slot& s : old) {
      if (s.last_used != 0 && s.last_used >= floor) {
        ++size_;
        bytes_ += s.bytes;
        place(std::move(s));
      }
    }
  }

  void prune() { keep_from(tick_ >= window_ ? tick_ - window_ : 0); }

  // Drops the least recently used entries until at most `budget` bytes stay.
  void evict_to(std::size_t budget) {
    std::vector<std::pair<std::uint64_t, std::size_t>> by_use;  // (last use, bytes)
    by_use.reserve(size_);
    for (const Slot& s : slots_) {
      if (s.last_used != 0) by_use.emplace_back(s.last_used, s.bytes);
    }
    std::sort(by_use.begin(), by_use.end(), std::greater<>());
    // Last uses are distinct ticks: keep the most recent entries that fit.
    std::size_t kept = 0;
    std::uint64_t floor = tick_;
    for (const auto& [used, bytes] : by_use) {
      if (kept + bytes > budget) break;
      kept += bytes;
      floor = used;
    }
    keep_from(floor);
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  std::size_t bytes_ = 0;
  std::uint64_t tick_ = 0;
  std::size_t limit_;
  std::uint64_t window_;
  std::size_t byte_limit_;
};

}  // namespace ui::layout::detail
