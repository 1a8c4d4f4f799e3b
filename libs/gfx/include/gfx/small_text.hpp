#pragma once
// An immutable UTF-8 text of 20 bytes that keeps texts of up to 19 bytes in
// place and longer ones in one heap block. Display-list text items use it so
// that most labels cost no allocation and an item stays within a cache line.
//
// The representation is canonical (a text of up to 19 bytes is always stored
// in place, zero-padded), so two texts kept in place are equal exactly when
// their 20 bytes are.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace gfx {

class SmallText {
 public:
  static constexpr size_t kInline = 19;

  SmallText() noexcept { std::memset(b_, 0, sizeof b_); }
  SmallText(std::string_view s) { init(s.data(), s.size()); }          // NOLINT: implicit on purpose
  SmallText(const char* s) : SmallText(std::string_view(s)) {}         // NOLINT
  SmallText(const std::string& s) : SmallText(std::string_view(s)) {}  // NOLINT

  SmallText(const SmallText& o) {
    if (o.is_inline()) {
      std::memcpy(b_, o.b_, sizeof b_);
    } else {
      init(o.heap_ptr(), o.heap_size());
    }
  }
  SmallText(SmallText&& o) noexcept {
    std::memcpy(b_, o.b_, sizeof b_);
    std::memset(o.b_, 0, sizeof o.b_);
  }
  SmallText& operator=(const SmallText& o) {
    if (this != &o) {
      SmallText copy(o);
      swap(copy);
    }
    return *this;
  }
  SmallText& operator=(SmallText&& o) noexcept {
    if (this != &o) {
      release();
      std::memcpy(b_, o.b_, sizeof b_);
      std::memset(o.b_, 0, sizeof o.b_);
    }
    return *this;
  }
  ~SmallText() { release(); }

  void swap(SmallText& o) noexcept {
    unsigned char t[sizeof b_];
    std::memcpy(t, b_, sizeof b_);
    std::memcpy(b_, o.b_, sizeof b_);
    std::memcpy(o.b_, t, sizeof b_);
  }

  bool is_inline() const { return b_[kTag] != kHeap; }
  size_t size() const { return is_inline() ? b_[kTag] : heap_size(); }
  bool empty() const { return size() == 0; }
  const char* data() const { return is_inline() ? reinterpret_cast<const char*>(b_) : heap_ptr(); }
  std::string_view view() const { return {data(), size()}; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }  // NOLINT: implicit on purpose

  friend bool operator==(const SmallText& a, const SmallText& b) {
    if (a.b_[kTag] != b.b_[kTag]) return false;  // different in-place lengths, or one on the heap
    if (a.is_inline()) {
      uint64_t a0, a1, b0, b1;
      uint32_t a2, b2;
      std::memcpy(&a0, a.b_, 8), std::memcpy(&a1, a.b_ + 8, 8), std::memcpy(&a2, a.b_ + 16, 4);
      std::memcpy(&b0, b.b_, 8), std::memcpy(&b1, b.b_ + 8, 8), std::memcpy(&b2, b.b_ + 16, 4);
      return ((a0 ^ b0) | (a1 ^ b1) | (a2 ^ b2)) == 0;
    }
    return a.view() == b.view();
  }
  friend bool operator==(const SmallText& a, std::string_view b) { return a.view() == b; }

 private:
  // b_[kTag] holds the length of a text kept in place, or kHeap; a heap text
  // keeps its pointer in b_[0..8) and its size in b_[8..16).
  static constexpr size_t kTag = kInline;
  static constexpr unsigned char kHeap = 0xff;

  void init(const char* s, size_t n) {
    std::memset(b_, 0, sizeof b_);
    if (n <= kInline) {
      if (n) std::memcpy(b_, s, n);
      b_[kTag] = static_cast<unsigned char>(n);
      return;
    }
    char* p = new char[n];
    std::memcpy(p, s, n);
    const uint64_t size = n;
    std::memcpy(b_, &p, sizeof p);
    std::memcpy(b_ + 8, &size, sizeof size);
    b_[kTag] = kHeap;
  }
  void release() noexcept {
    if (!is_inline()) delete[] heap_ptr();
  }
  char* heap_ptr() const {
    char* p;
    std::memcpy(&p, b_, sizeof p);
    return p;
  }
  size_t heap_size() const {
    uint64_t n;
    std::memcpy(&n, b_ + 8, sizeof n);
    return static_cast<size_t>(n);
  }

  unsigned char b_[kInline + 1];
};

}  // namespace gfx
