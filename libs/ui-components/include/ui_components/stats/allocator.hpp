#pragma once
// The process-wide counting allocator. The program replaces the global
// operator new and delete (global/counting_new.cpp, linked only into the
// program and this allocator's own tests) so that every C++ allocation of
// every thread passes through here; the work goes to the C heap (malloc,
// posix_memalign, realloc, free), and the allocator keeps the number of bytes
// allocated now, by requested size, for the status line of the runtime
// statistics. Memory that C libraries take with malloc is not counted.
//
// No lock, no state beyond two relaxed atomics, nothing allocated by the
// allocator itself: it serves the very first allocation of the process.
// Alignments are powers of two; up to 16 is plain heap alignment. A failed
// request returns null and leaves the count alone; a failed resize leaves the
// old block as it was. `in_use` becomes true at the first allocation request
// (even one that fails) and stays true.

#include <cstddef>
#include <cstdint>

namespace ui_components::stats {

class CountingAllocator {
 public:
  // Blocks whose size the caller passes back on free and resize.
  static void* alloc(std::size_t size, std::size_t align) noexcept;
  static void* alloc_zeroed(std::size_t size, std::size_t align) noexcept;
  static void dealloc(void* block, std::size_t size, std::size_t align) noexcept;
  static void* realloc(void* block, std::size_t old_size, std::size_t align, std::size_t new_size) noexcept;

  // Blocks that keep their requested size in a header just before them, for
  // the C++ operators whose delete may come without a size. Counted by the
  // requested size only. free_sized with null does nothing; `align` must be
  // the alignment the block was obtained with.
  static void* alloc_sized(std::size_t size, std::size_t align) noexcept;
  static void free_sized(void* block, std::size_t align) noexcept;

  // Single relaxed loads, for display.
  static std::uint64_t current_bytes() noexcept;
  static bool in_use() noexcept;
};

}  // namespace ui_components::stats
