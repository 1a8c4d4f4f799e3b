#pragma once
// FrameArena: the bump allocator that one view rebuild builds its element
// tree in. Texts, span runs and children lists live here and are released
// all at once by reset(); the element tree must be dropped before that.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ui {

class FrameArena {
 public:
  static constexpr std::size_t default_chunk_size = 64 * 1024;

  explicit FrameArena(std::size_t first_chunk_size = default_chunk_size) noexcept;
  ~FrameArena();
  FrameArena(const FrameArena&) = delete;
  FrameArena& operator=(const FrameArena&) = delete;

  // A block of `size` bytes aligned to `align` (a power of two). Never fails:
  // when no memory can be had the program stops with "out of memory".
  [[nodiscard]] void* allocate(std::size_t size, std::size_t align) {
    auto p = (reinterpret_cast<std::uintptr_t>(cur_) + (align - 1)) & ~std::uintptr_t(align - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(end_);
    if (p <= end && size <= end - p) [[likely]] {
      last_ = reinterpret_cast<char*>(p);
      cur_ = last_ + size;
      return last_;
    }
    return allocate_slow(size, align);
  }

  template <class T>
  [[nodiscard]] T* allocate_array(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) out_of_memory();
    return static_cast<T*>(allocate(n * sizeof(T), alignof(T)));
  }

  // Extends the block at `p`, which is `old_size` bytes long, to `new_size`
  // bytes without moving it. Possible only when it is the newest allocation
  // and its chunk has room; returns false otherwise (nothing changes).
  bool grow_in_place(void* p, std::size_t old_size, std::size_t new_size) noexcept {
    if (p != last_ || static_cast<char*>(p) + old_size != cur_) return false;
    if (new_size > static_cast<std::size_t>(end_ - last_)) return false;
    cur_ = last_ + new_size;
    return true;
  }

  // Copies the bytes of `text` into the arena (alignment 1).
  [[nodiscard]] std::string_view copy(std::string_view text) {
    if (text.empty()) return {};
    auto dst = static_cast<char*>(allocate(text.size(), 1));
    std::memcpy(dst, text.data(), text.size());
    return {dst, text.size()};
  }

  // Releases everything allocated so far. The newest (largest) chunk is kept
  // for the next rebuild; the others go back to the system.
  void reset() noexcept;

  [[nodiscard]] std::size_t chunk_count() const noexcept;
  [[nodiscard]] std::size_t capacity() const noexcept;       // bytes in all chunks
  [[nodiscard]] std::size_t used_in_chunk() const noexcept;  // bytes used of the newest chunk

  [[noreturn]] static void out_of_memory() noexcept;

 private:
  struct Chunk {
    Chunk* prev;
    std::size_t size;  // bytes of data after the header
    char* data() noexcept { return reinterpret_cast<char*>(this + 1); }
  };

  void* allocate_slow(std::size_t size, std::size_t align);

  Chunk* chunk_ = nullptr;  // newest chunk; older ones are linked through prev
  char* cur_ = nullptr;     // first free byte of the newest chunk
  char* end_ = nullptr;     // end of the newest chunk
  char* last_ = nullptr;    // start of the newest allocation
  std::size_t first_chunk_size_;
};

}  // namespace ui
