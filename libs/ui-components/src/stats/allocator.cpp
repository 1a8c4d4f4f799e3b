#include "ui_components/stats/allocator.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace ui_components::stats {
namespace {

// The heap's own alignment; anything above goes through posix_memalign.
constexpr std::size_t heap_align = 16;

// Zero before any constructor runs (constant initialisation). The flag and
// the counter sit on lines of their own: the flag is only read once set, the
// counter is written by every allocation.
alignas(64) std::atomic<std::uint64_t> g_current_bytes{0};
alignas(64) std::atomic<bool> g_in_use{false};

void mark_in_use() noexcept {
  // A load first: once set, the line stays shared between the cores.
  if (!g_in_use.load(std::memory_order_relaxed)) g_in_use.store(true, std::memory_order_relaxed);
}

void* heap_alloc(std::size_t size, std::size_t align) noexcept {
  if (align <= heap_align) return std::malloc(size);
  void* p = nullptr;
  if (align < sizeof(void*)) align = sizeof(void*);
  return ::posix_memalign(&p, align, size) == 0 ? p : nullptr;
}

// Header in front of a sized block: the block's offset from the raw start.
std::size_t header_bytes(std::size_t align) noexcept { return align <= heap_align ? heap_align : align; }

}  // namespace

void* CountingAllocator::alloc(std::size_t size, std::size_t align) noexcept {
  mark_in_use();
  void* p = heap_alloc(size, align);
  if (p) g_current_bytes.fetch_add(size, std::memory_order_relaxed);
  return p;
}

void* CountingAllocator::alloc_zeroed(std::size_t size, std::size_t align) noexcept {
  mark_in_use();
  void* p = align <= heap_align ? std::calloc(size ? size : 1, 1) : heap_alloc(size, align);
  if (!p) return nullptr;
  if (align > heap_align) std::memset(p, 0, size);
  g_current_bytes.fetch_add(size, std::memory_order_relaxed);
  return p;
}

void CountingAllocator::dealloc(void* block, std::size_t size, std::size_t) noexcept {
  std::free(block);
  g_current_bytes.fetch_sub(size, std::memory_order_relaxed);
}

void* CountingAllocator::realloc(void* block, std::size_t old_size, std::size_t align,
                                 std::size_t new_size) noexcept {
  void* p;
  if (align <= heap_align) {
    p = std::realloc(block, new_size ? new_size : 1);
  } else {
    p = heap_alloc(new_size, align);
    if (p) {
      std::memcpy(p, block, old_size < new_size ? old_size : new_size);
      std::free(block);
    }
  }
  if (!p) return nullptr;
  g_current_bytes.fetch_add(new_size, std::memory_order_relaxed);
  g_current_bytes.fetch_sub(old_size, std::memory_order_relaxed);
  return p;
}

void* CountingAllocator::alloc_sized(std::size_t size, std::size_t align) noexcept {
  mark_in_use();
  const std::size_t header = header_bytes(align);
  if (size > SIZE_MAX - header) return nullptr;
  auto* raw = static_cast<unsigned char*>(heap_alloc(size + header, align));
  if (!raw) return nullptr;
  unsigned char* block = raw + header;
  std::memcpy(block - sizeof(std::size_t), &size, sizeof size);
  g_current_bytes.fetch_add(size, std::memory_order_relaxed);
  return block;
}

void CountingAllocator::free_sized(void* block, std::size_t align) noexcept {
  if (!block) return;
  auto* b = static_cast<unsigned char*>(block);
  std::size_t size;
  std::memcpy(&size, b - sizeof(std::size_t), sizeof size);
  std::free(b - header_bytes(align));
  g_current_bytes.fetch_sub(size, std::memory_order_relaxed);
}

std::uint64_t CountingAllocator::current_bytes() noexcept {
  return g_current_bytes.load(std::memory_order_relaxed);
}

bool CountingAllocator::in_use() noexcept { return g_in_use.load(std::memory_order_relaxed); }

}  // namespace ui_components::stats
