#pragma once
// IdSet: a set of 64-bit widget ids in one flat table (open addressing,
// linear probing), for the sets the runtime fills once per build with every
// lowered id. Inserting never allocates per id; the table doubles when it
// is more than half full, and `clear` keeps its storage.
//
// `add` queues an id and enters the queue into the table at the next read
// (any const member) in one pass that fetches slots ahead, which is much
// cheaper than single inserts between other work when the table is larger
// than the processor's caches. Reads see every added id.
//
// Every u64 is a valid id, 0 (the root's) included. Iteration visits each id
// once in no particular order; two sets are equal when they hold the same
// ids, whatever the order of insertion. There is no erase: the runtime
// replaces or clears these sets whole.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

namespace ui::runtime {

class IdSet {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::uint64_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::uint64_t*;
    using reference = const std::uint64_t&;

    const_iterator() noexcept = default;
    reference operator*() const noexcept { return at_zero_ ? zero_ : *slot_; }
    pointer operator->() const noexcept { return &**this; }
    const_iterator& operator++() noexcept {
      if (at_zero_) {
        at_zero_ = false;
      } else {
        ++slot_;
      }
      skip_empty();
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
      return a.slot_ == b.slot_ && a.at_zero_ == b.at_zero_;
    }

   private:
    friend class IdSet;
    const_iterator(const std::uint64_t* slot, const std::uint64_t* end, bool at_zero) noexcept
        : slot_(slot), end_(end), at_zero_(at_zero) {
      skip_empty();
    }
    void skip_empty() noexcept {
      if (at_zero_) return;
      while (slot_ != end_ && *slot_ == 0) ++slot_;
    }

    static constexpr std::uint64_t zero_ = 0;
    const std::uint64_t* slot_ = nullptr;
    const std::uint64_t* end_ = nullptr;
    bool at_zero_ = false;
  };
  using iterator = const_iterator;
  using value_type = std::uint64_t;
  using key_type = std::uint64_t;
  using size_type = std::size_t;

  IdSet() noexcept = default;
  IdSet(std::initializer_list<std::uint64_t> ids);
  IdSet(const IdSet&) = default;
  IdSet& operator=(const IdSet&) = default;
  // A moved-from set is empty.
  IdSet(IdSet&& o) noexcept { swap(o); }
  IdSet& operator=(IdSet&& o) noexcept {
    IdSet tmp(static_cast<IdSet&&>(o));
    swap(tmp);
    return *this;
  }
  void swap(IdSet& o) noexcept {
    slots_.swap(o.slots_);
    std::swap(size_, o.size_);
    std::swap(used_, o.used_);
    std::swap(shift_, o.shift_);
    std::swap(has_zero_, o.has_zero_);
    pending_.swap(o.pending_);
  }

  // True when `id` was not in the set before.
  bool insert(std::uint64_t id);
  // Inserts `id` at the next read.
  void add(std::uint64_t id) { pending_.push_back(id); }
  [[nodiscard]] bool contains(std::uint64_t id) const;
  // Room for `n` ids without growing.
  void reserve(std::size_t n);
  // Empties the set; the table keeps its size.
  void clear() noexcept;

  [[nodiscard]] std::size_t size() const {
    settle();
    return size_;
  }
  [[nodiscard]] bool empty() const { return size() == 0; }

  [[nodiscard]] const_iterator begin() const {
    settle();
    return {slots_.data(), slots_.data() + slots_.size(), has_zero_};
  }
  [[nodiscard]] const_iterator end() const {
    settle();
    return {slots_.data() + slots_.size(), slots_.data() + slots_.size(), false};
  }

  friend bool operator==(const IdSet& a, const IdSet& b);

 private:
  // Slot value 0 marks a free slot; the id 0 is kept in has_zero_.
  [[nodiscard]] std::size_t home(std::uint64_t id) const noexcept;
  void grow(std::size_t slots);
  bool insert_now(std::uint64_t id);
  // Enters the queued ids. The table changes under const members, but
  // what a reader sees does not.
  void settle() const {
    if (!pending_.empty()) const_cast<IdSet*>(this)->insert_pending();
  }
  void insert_pending();

  std::vector<std::uint64_t> slots_;    // a power of two in size, or empty
  std::vector<std::uint64_t> pending_;  // added, not yet in the table
  std::size_t size_ = 0;
  std::size_t used_ = 0;  // occupied slots (size_ without the id 0)
  unsigned shift_ = 64;   // 64 - log2(slots)
  bool has_zero_ = false;
};

}  // namespace ui::runtime
