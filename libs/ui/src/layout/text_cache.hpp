#pragma once
// The per-thread cache of text measuring: 64-bit key -> (last use, value) in
// one open-addressed table. Keys are SipHash values, so their low bits index
// the table directly. Entries leave only by pruning, which runs on a miss
// once more than `limit` are held and drops those not used in the last
// `window` lookups.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ui::layout::detail {

template <class V>
class TextCache {
 public:
  TextCache(std::size_t limit, std::uint64_t window) : limit_(limit), window_(window) {}

  template <class F>
  V get(std::uint64_t key, F&& compute) {
    ++tick_;
    if (Slot* s = find(key)) {
      s->last_used = tick_;
      return s->value;
    }
    if (size_ > limit_) prune();
    V value = compute();
    insert(key, tick_, value);
    return value;
  }

  [[nodiscard]] bool contains(std::uint64_t key) const { return find(key) != nullptr; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  void clear() noexcept {
    slots_.clear();
    size_ = 0;
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint64_t last_used = 0;  // 0: free (ticks start at 1)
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

  void insert(std::uint64_t key, std::uint64_t used, V value) {
    if ((size_ + 1) * 4 > slots_.size() * 3) rehash(slots_.empty() ? 64 : slots_.size() * 2);
    place(key, used, std::move(value));
    ++size_;
  }

  void place(std::uint64_t key, std::uint64_t used, V&& value) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = key & mask;
    while (slots_[i].last_used != 0) i = (i + 1) & mask;
    slots_[i] = Slot{key, used, std::move(value)};
  }

  void rehash(std::size_t capacity) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
    for (Slot& s : old) {
      if (s.last_used != 0) place(s.key, s.last_used, std::move(s.value));
    }
  }

  void prune() {
    const std::uint64_t floor = tick_ >= window_ ? tick_ - window_ : 0;
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.size()));
    size_ = 0;
    for (Slot& s : old) {
      if (s.last_used != 0 && s.last_used >= floor) {
        place(s.key, s.last_used, std::move(s.value));
        ++size_;
      }
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  std::uint64_t tick_ = 0;
  std::size_t limit_;
  std::uint64_t window_;
};

}  // namespace ui::layout::detail
