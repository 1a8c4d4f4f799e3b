// The counting allocator with the program's global operators installed: this
// program links global/counting_new.cpp, so every C++ allocation is counted.
#include "ui_components/stats/allocator.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ui_components/stats/stats.hpp"

// Let a failed request return null under AddressSanitizer instead of stopping.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

namespace {

using ui_components::stats::CountingAllocator;

// 2^62 bytes is more than a 64-bit system can supply, yet leaves room to add a header without
// wrapping, so requests of this size fail in the allocation itself.
constexpr std::size_t too_big = std::size_t{1} << 62;

bool aligned(const void* p, std::size_t align) { return reinterpret_cast<std::uintptr_t>(p) % align == 0; }

// Follows one block from 100 to 300 to 40 bytes and back to nothing, checking count, alignment and
// contents after the steps.
TEST(CountingAllocator, ResizeAndFreeReturnTheCountAtEveryAlignment) {
  for (const std::size_t align : {1u, 8u, 16u, 64u, 4096u}) {
    SCOPED_TRACE(align);
    // Read after SCOPED_TRACE, whose stored message may itself allocate through the counted
    // operators.
    const std::uint64_t start = CountingAllocator::current_bytes();
    auto* p = static_cast<unsigned char*>(CountingAllocator::alloc(100, align));
    // The count is saved before the assertions, so that nothing they allocate can slip into the
    // difference.
    const std::uint64_t after_alloc = CountingAllocator::current_bytes();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned(p, align));
    EXPECT_EQ(after_alloc - start, 100u);  // requested size only, never the alignment padding
    for (int i = 0; i < 100; ++i) p[i] = static_cast<unsigned char>(i);

    // The caller passes the old size and alignment along. The count must end at 300 rather than
    // 400, since the new size replaces the old one.
    auto* q = static_cast<unsigned char*>(CountingAllocator::realloc(p, 100, align, 300));
    const std::uint64_t after_resize = CountingAllocator::current_bytes();
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(aligned(q, align));
    EXPECT_EQ(after_resize - start, 300u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], i);
    std::memset(q, 0xAB, 300);  // the whole new size is usable

    q = static_cast<unsigned char*>(CountingAllocator::realloc(q, 300, align, 40));  // shrinking too
    ASSERT_NE(q, nullptr);
    // Byte 39 is the last one that survives the shrink to 40, and it still holds the fill pattern.
    EXPECT_EQ(q[39], 0xAB);
    EXPECT_EQ(CountingAllocator::current_bytes() - start, 40u);
    CountingAllocator::dealloc(q, 40, align);
    EXPECT_EQ(CountingAllocator::current_bytes(), start);
  }
}

TEST(CountingAllocator, ZeroedBlocksCountLikePlainOnes) {
  for (const std::size_t align : {16u, 64u}) {
    const std::uint64_t start = CountingAllocator::current_bytes();
    auto* p = static_cast<unsigned char*>(CountingAllocator::alloc_zeroed(5000, align));
    const std::uint64_t after = CountingAllocator::current_bytes();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(after - start, 5000u);
    EXPECT_TRUE(aligned(p, align));
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(p[i], 0) << i;
    CountingAllocator::dealloc(p, 5000, align);
    EXPECT_EQ(CountingAllocator::current_bytes(), start);
  }
}

// A refused request must not change the count, and a refused resize must also leave the old block
// usable.
TEST(CountingAllocator, FailuresLeaveCountAndBlocksAlone) {
  for (const std::size_t align : {16u, 64u}) {
    SCOPED_TRACE(align);
    const std::uint64_t start = CountingAllocator::current_bytes();
    EXPECT_EQ(CountingAllocator::alloc(too_big, align), nullptr);
    EXPECT_EQ(CountingAllocator::alloc_zeroed(too_big, align), nullptr);
    EXPECT_EQ(CountingAllocator::alloc_sized(SIZE_MAX - 4, align), nullptr);  // the header would wrap
    EXPECT_EQ(CountingAllocator::current_bytes(), start);
    EXPECT_TRUE(CountingAllocator::in_use());

    auto* p = static_cast<unsigned char*>(CountingAllocator::alloc(100, align));
    ASSERT_NE(p, nullptr);
    std::memset(p, 7, 100);
    // After a failed resize the caller still owns p with its 100 bytes, which is why they are
    // checked and then freed below.
    EXPECT_EQ(CountingAllocator::realloc(p, 100, align, too_big), nullptr);
    EXPECT_EQ(CountingAllocator::current_bytes() - start, 100u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 7);
    CountingAllocator::dealloc(p, 100, align);
    EXPECT_EQ(CountingAllocator::current_bytes(), start);
  }
}

// The alignment of 64 rounds the size up from 200 to 256, so the cases below expect 256 bytes for
// one object and 768 for an array of three.
struct alignas(64) Aligned {
  unsigned char bytes[200];
};

// Every operator form counts the requested size and gives it back, also when
// delete comes without a size.
TEST(CountingOperators, EveryFormCountsTheRequestedSize) {
  // `make` and `drop` must be matching forms of new and delete; `size` is what the count should
  // rise by, and `align` is what the returned address must satisfy.
  struct Case {
    const char* name;
    std::size_t size;
    std::size_t align;
    std::function<void*()> make;
    std::function<void(void*)> drop;
  };
  const std::vector<Case> cases = {
      {"new/delete", 100, 16, [] { return ::operator new(100); }, [](void* p) { ::operator delete(p); }},
      {"new/sized delete", 100, 16, [] { return ::operator new(100); },
       [](void* p) { ::operator delete(p, 100); }},
      {"new[]/delete[]", 77, 16, [] { return ::operator new[](77); },
       [](void* p) { ::operator delete[](p); }},
      {"nothrow", 5, 16, [] { return ::operator new(5, std::nothrow); },
       [](void* p) { ::operator delete(p); }},
      {"zero bytes", 0, 16, [] { return ::operator new(0); }, [](void* p) { ::operator delete(p); }},
      {"aligned", sizeof(Aligned), 64, [] { return static_cast<void*>(new Aligned); },
       [](void* p) { delete static_cast<Aligned*>(p); }},
      {"aligned array", 3 * sizeof(Aligned), 64, [] { return static_cast<void*>(new Aligned[3]); },
       [](void* p) { delete[] static_cast<Aligned*>(p); }},
      {"aligned unsized", 1000, 4096, [] { return ::operator new(1000, std::align_val_t{4096}); },
       [](void* p) { ::operator delete(p, std::align_val_t{4096}); }},
      {"aligned nothrow", 10, 128, [] { return ::operator new[](10, std::align_val_t{128}, std::nothrow); },
       [](void* p) { ::operator delete[](p, std::align_val_t{128}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case table was built before this reading, so its own memory is part of both readings and
    // cancels out.
    const std::uint64_t start = CountingAllocator::current_bytes();
    void* p = c.make();
    const std::uint64_t after = CountingAllocator::current_bytes();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned(p, c.align));
    EXPECT_EQ(after - start, c.size);
    // Writing the full requested size checks that the block is really that large; for the
    // zero-byte case this writes nothing.
    std::memset(p, 1, c.size);
    c.drop(p);
    EXPECT_EQ(CountingAllocator::current_bytes(), start);
  }
}

// The throwing forms must report failure with bad_alloc and the nothrow forms with null, and the
// count has to be the same afterwards in both cases.
TEST(CountingOperators, FailedNewThrowsOrReturnsNullWithoutCounting) {
  const std::uint64_t start = CountingAllocator::current_bytes();
  EXPECT_THROW((void)::operator new(too_big), std::bad_alloc);
  EXPECT_THROW((void)::operator new(too_big, std::align_val_t{64}), std::bad_alloc);
  EXPECT_EQ(::operator new(too_big, std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](SIZE_MAX, std::align_val_t{64}, std::nothrow), nullptr);
  EXPECT_EQ(CountingAllocator::current_bytes(), start);
}

// Eight threads allocate and free at the same time; a lost update in the shared count would leave
// it different from the start value.
TEST(CountingOperators, ThreadsAllocatingAtOnceLeaveTheCountExact) {
  const std::uint64_t start = CountingAllocator::current_bytes();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      std::vector<std::unique_ptr<char[]>> held;
      for (int i = 0; i < 20000; ++i) {
        // Sizes run from 1 to 300 and differ by thread: i = 100 in thread 3 gives 1 + 703 % 300 =
        // 104 bytes.
        held.emplace_back(new char[static_cast<std::size_t>(1 + (i * 7 + t) % 300)]);
        // On reaching 65 blocks the oldest 32 are freed, so frees mix with allocations throughout
        // the loop rather than coming only at the end.
        if (held.size() > 64) held.erase(held.begin(), held.begin() + 32);
      }
    });
  }
  for (auto& t : threads) t.join();
  // The vector's own storage was allocated after `start` was read, so it has to be released before
  // the comparison; clear alone would keep it.
  threads.clear();
  threads.shrink_to_fit();
  EXPECT_EQ(CountingAllocator::current_bytes(), start);
}

#if defined(__SANITIZE_ADDRESS__)
// The operators forward to the sanitizer's malloc and free, so it still sees
// writes past a block and reads after delete.
TEST(CountingOperators, AddressSanitizerStillSeesHeapErrors) {
  // The threadsafe style runs the test program anew for the dying child, which avoids forking in
  // the middle of a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto* volatile p = new char[16];
        p[16] = 1;
      },
      "heap-buffer-overflow");
  EXPECT_DEATH(
      {
        auto* volatile p = new char[16];
        delete[] p;
        std::exit(p[3]);
      },
      "heap-use-after-free");
}
#endif

// Drives the status line with a hand-set clock and a sampler held after its first reading, so
// everything but the heap figure is predictable.
TEST(CountingOperators, StatusLineShowsTheCountedHeap) {
  using namespace std::chrono;
  // The clock functions share ownership of these values, because the sampler may still use them
  // after the test body has returned.
  auto now = std::make_shared<std::atomic<std::int64_t>>(0);
  auto stepped = std::make_shared<std::atomic<bool>>(false);
  auto clocks = ui_components::stats::Clocks::system();
  clocks.monotonic = [now] { return steady_clock::time_point(nanoseconds(now->load())); };
  clocks.sleep = [stepped] {  // one reading, then the sampler stays out of the way
    stepped->store(true);
    stepped->notify_all();
    for (;;) std::this_thread::sleep_for(hours(1));
  };
  auto stats = ui_components::stats::Stats::spawn_sampler(std::nullopt, clocks);
  // Blocks until the sampler has reached its sleep. Without this, its first reading could arrive
  // after set_live and replace the values set there.
  stepped->wait(false);

  ASSERT_TRUE(stats.tick());
  // The heap figure depends on what the process has allocated so far, so the pattern checks only
  // its form.
  EXPECT_TRUE(std::regex_match(stats.status_line(), std::regex("0ms · [0-9]+\\.[0-9]MB · 0% cpu")))
      << stats.status_line();
  // 100u << 20 bytes is exactly 100 MB in units of 2^20, the figure expected after the slash in
  // the second status line.
  stats.set_live({.cpu_percent = 3, .resident_bytes = 100u << 20, .power_watts = std::nullopt});
  *now += duration_cast<nanoseconds>(seconds(2)).count();
  ASSERT_TRUE(stats.tick());
  EXPECT_TRUE(std::regex_match(stats.status_line(), std::regex("0ms · [0-9]+\\.[0-9]/100MB · 3% cpu")))
      << stats.status_line();
}

}  // namespace
