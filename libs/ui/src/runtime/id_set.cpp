/*
 * Keeps a set of 64-bit ids in an open-addressing hash table with linear probing. Zero marks an
 * empty slot, so the id 0 lives in a flag beside the table. Ids can also wait in a pending list
 * that is inserted as one batch with its slots prefetched. The table is a power of two in size and
 * stays at most half full, so a probe ends at an empty slot.
 */
#include "ui/runtime/id_set.hpp"

#include <algorithm>
#include <bit>

namespace ui::runtime {

namespace {

constexpr std::size_t min_slots = 16;

}  // namespace

IdSet::IdSet(std::initializer_list<std::uint64_t> ids) {
  reserve(ids.size());
  for (const std::uint64_t id : ids) insert_now(id);
}

std::size_t IdSet::home(std::uint64_t id) const noexcept {
  // Fibonacci hashing: the high bits of the product index the table.
  return static_cast<std::size_t>(((id ^ (id >> 29)) * 0x9e3779b97f4a7c15ull) >> shift_);
}

bool IdSet::insert(std::uint64_t id) {
  settle();
  return insert_now(id);
}

void IdSet::insert_pending() {
  reserve(used_ + pending_.size());
  // A slot fetched this many ids ahead is in the cache when its id comes.
  constexpr std::size_t ahead = 16;
  const std::size_t n = pending_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + ahead < n) __builtin_prefetch(&slots_[home(pending_[i + ahead])], 1);
    insert_now(pending_[i]);
  }
  pending_.clear();
}

bool IdSet::insert_now(std::uint64_t id) {
  if (id == 0) {
    if (has_zero_) return false;
    has_zero_ = true;
    ++size_;
    return true;
  }
  // With 16 slots the ninth nonzero id doubles the table to 32. Growth comes before the probe
  // because it changes the mask and the home slots.
  if (2 * (used_ + 1) > slots_.size()) grow(slots_.empty() ? min_slots : 2 * slots_.size());
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = home(id);; i = (i + 1) & mask) {
    std::uint64_t& slot = slots_[i];
    if (slot == id) return false;
    if (slot == 0) {
      slot = id;
      ++used_;
      ++size_;
      return true;
    }
  }
}

bool IdSet::contains(std::uint64_t id) const {
  settle();
  if (id == 0) return has_zero_;
  // Needed before the mask: with no table yet, slots_.size() - 1 would wrap.
  if (used_ == 0) return false;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = home(id);; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == id) return true;
    if (slot == 0) return false;
  }
}

void IdSet::reserve(std::size_t n) {
  std::size_t want = min_slots;
  while (want < 2 * n) want *= 2;
  if (want > slots_.size()) grow(want);
}

void IdSet::clear() noexcept {
  pending_.clear();
  if (used_ != 0) std::fill(slots_.begin(), slots_.end(), 0);
  used_ = 0;
  size_ = 0;
  has_zero_ = false;
}

void IdSet::grow(std::size_t slots) {
  std::vector<std::uint64_t> old(slots, 0);
  old.swap(slots_);
  // Keeps log2(slots) high bits of the product: 16 slots give a shift of 60 and indexes 0 to 15.
  shift_ = 64u - static_cast<unsigned>(std::countr_zero(slots));
  const std::size_t mask = slots - 1;
  for (const std::uint64_t id : old) {
    if (id == 0) continue;
    std::size_t i = home(id);
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = id;
  }
}

bool operator==(const IdSet& a, const IdSet& b) {
  if (a.size() != b.size() || a.has_zero_ != b.has_zero_) return false;
  for (const std::uint64_t id : a.slots_) {
    // The sizes are equal and ids are unique, so finding each of a's ids in b is enough.
    if (id != 0 && !b.contains(id)) return false;
  }
  return true;
}

}  // namespace ui::runtime
