// The global operator new and delete over malloc and free, counting every
// allocation. Aligned forms go through aligned_alloc.

#include "count_new.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Running total that each operator new form below raises through allocate and no delete lowers, so
// callers subtract two readings to count a stretch of work. Relaxed order suffices because the
// number guards no other data.
std::atomic<std::uint64_t> g_allocations{0};

void* allocate(std::size_t n, std::size_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which the check below would turn into bad_alloc.
  if (n == 0) n = 1;
  // The unaligned forms pass 0 and so take malloc. aligned_alloc gets a size rounded up to a
  // multiple of align: 100 bytes at 64 become 163 / 64 * 64 = 128.
  void* p = align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__
                ? std::malloc(n)
                : std::aligned_alloc(align, (n + align - 1) / align * align);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace bench_support {
std::uint64_t allocations() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace bench_support

void* operator new(std::size_t n) { return allocate(n, 0); }
void* operator new[](std::size_t n) { return allocate(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
// free takes blocks from both malloc and aligned_alloc, so the deletes can ignore size and
// alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
