// The program's global operator new and delete, every form, through the
// counting allocator. Linked only into the program and the allocator's own
// tests (a library linked by every test must not replace them). Each block
// keeps its requested size in a header, so an unsized delete is counted too.
// Under AddressSanitizer these replace the sanitizer's operators and forward
// to its malloc, so heap errors are still found.

#include <cstddef>
#include <new>

#include "ui_components/stats/allocator.hpp"

namespace {

using ui_components::stats::CountingAllocator;

constexpr std::size_t plain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

void* allocate(std::size_t size, std::size_t align) {
  for (;;) {
    if (void* p = CountingAllocator::alloc_sized(size, align)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void* allocate_nothrow(std::size_t size, std::size_t align) noexcept {
  try {
    return allocate(size, align);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size, plain); }
void* operator new[](std::size_t size) { return allocate(size, plain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_nothrow(size, plain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_nothrow(size, plain);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return allocate(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return allocate(size, static_cast<std::size_t>(align));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate_nothrow(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate_nothrow(size, static_cast<std::size_t>(align));
}

void operator delete(void* p) noexcept { CountingAllocator::free_sized(p, plain); }
void operator delete[](void* p) noexcept { CountingAllocator::free_sized(p, plain); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountingAllocator::free_sized(p, plain); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountingAllocator::free_sized(p, plain); }
void operator delete(void* p, std::size_t) noexcept { CountingAllocator::free_sized(p, plain); }
void operator delete[](void* p, std::size_t) noexcept { CountingAllocator::free_sized(p, plain); }
void operator delete(void* p, std::align_val_t align) noexcept {
  CountingAllocator::free_sized(p, static_cast<std::size_t>(align));
}
void operator delete[](void* p, std::align_val_t align) noexcept {
  CountingAllocator::free_sized(p, static_cast<std::size_t>(align));
}
void operator delete(void* p, std::align_val_t align, const std::nothrow_t&) noexcept {
  CountingAllocator::free_sized(p, static_cast<std::size_t>(align));
}
void operator delete[](void* p, std::align_val_t align, const std::nothrow_t&) noexcept {
  CountingAllocator::free_sized(p, static_cast<std::size_t>(align));
}
void operator delete(void* p, std::size_t, std::align_val_t align) noexcept {
  CountingAllocator::free_sized(p, static_cast<std::size_t>(align));
}
void operator delete[](void* p, std::size_t, std::align_val_t align) noexcept {
  CountingAllocator::free_sized(p, static_cast<std::size_t>(align));
}
