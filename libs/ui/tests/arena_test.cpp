/*
 * Exercises the arena through its public calls: blocks come in address order within a chunk, a
 * full chunk leads to a further one, and a reset drops the older chunks and rewinds the one it
 * keeps. Some tests also write to the returned memory instead of only checking addresses. The last
 * test makes its request in a child process, because that request ends the process.
 */
#include "ui/arena.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using ui::FrameArena;

TEST(FrameArena, AllocationsAreAlignedAndDisjoint) {
  FrameArena arena(256);
  char* prev_end = nullptr;
  // Blocks of 5 bytes often end off the next boundary, so padding is needed; rising and falling
  // alignments are mixed.
  for (std::size_t align : {1u, 8u, 2u, 16u, 4u, 64u, 1u}) {
    auto* p = static_cast<char*>(arena.allocate(5, align));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u);
    if (prev_end != nullptr) {
      EXPECT_GE(p, prev_end);
    }
    std::memset(p, 0x5a, 5);
    prev_end = p + 5;
  }
}

TEST(FrameArena, CopyKeepsTextUntilReset) {
  FrameArena arena(256);
  std::string owned = "hello, arena";
  auto view = arena.copy(owned);
  owned.assign("overwritten!");
  EXPECT_EQ(view, "hello, arena");
  EXPECT_NE(view.data(), owned.data());
  EXPECT_TRUE(arena.copy("").empty());
}

TEST(FrameArena, GrowsNewestAllocationInPlace) {
  FrameArena arena(1024);
  void* a = arena.allocate(64, 8);
  EXPECT_TRUE(arena.grow_in_place(a, 64, 128));
  void* b = arena.allocate(8, 8);
  // 128 is a multiple of 8, so b follows the grown block without padding; an offset of 64 would
  // mean the growth was not recorded.
  EXPECT_EQ(static_cast<char*>(b), static_cast<char*>(a) + 128);
  // `a` is no longer the newest block.
  EXPECT_FALSE(arena.grow_in_place(a, 128, 256));
  // Not beyond the chunk.
  EXPECT_FALSE(arena.grow_in_place(b, 8, 1 << 20));
  EXPECT_TRUE(arena.grow_in_place(b, 8, 16));
}

TEST(FrameArena, TakesLargerChunksAndKeepsTheNewestOnReset) {
  FrameArena arena(256);
  for (int i = 0; i < 100; ++i) (void)arena.allocate(100, 8);
  EXPECT_GT(arena.chunk_count(), 1u);
  // A block larger than any chunk so far gets a chunk of its own size.
  void* big = arena.allocate(100000, 16);
  std::memset(big, 1, 100000);
  // Taken while several chunks exist, so the smaller figure after the reset shows that the older
  // ones no longer count.
  const auto newest = arena.capacity();
  arena.reset();
  EXPECT_EQ(arena.chunk_count(), 1u);
  EXPECT_EQ(arena.used_in_chunk(), 0u);
  EXPECT_LT(arena.capacity(), newest);
  EXPECT_GE(arena.capacity(), 100000u);
  // The kept chunk serves the next frame without new chunks.
  for (int i = 0; i < 100; ++i) (void)arena.allocate(100, 8);
  EXPECT_EQ(arena.chunk_count(), 1u);
}

TEST(FrameArena, ResetOfAnEmptyArenaIsHarmless) {
  FrameArena arena;
  arena.reset();
  EXPECT_EQ(arena.chunk_count(), 0u);
  void* p = arena.allocate(10, 1);
  EXPECT_NE(p, nullptr);
}

TEST(FrameArenaDeathTest, ImpossibleSizeStopsWithOutOfMemory) {
  FrameArena arena;
  EXPECT_DEATH((void)arena.allocate(SIZE_MAX - 8, 8), "out of memory");
}

}  // namespace
