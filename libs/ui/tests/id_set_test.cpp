/*
 * Checks IdSet, a set of 64-bit ids filled by insert, which reports whether the id was new, or by
 * add. Reads such as size, contains and iteration must give the same answer whichever way an id
 * came in. A std::set serves as the reference for the contents.
 */
#include "ui/runtime/id_set.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

namespace {

using ui::runtime::IdSet;

// Makes the contents comparable, since iteration order is not fixed. A std::set would hide an id
// that is yielded twice, so the callers check size() as well.
std::set<std::uint64_t> ordered(const IdSet& s) { return {s.begin(), s.end()}; }

TEST(IdSet, HoldsEveryIdOnceWhateverItsValue) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  IdSet s;
  EXPECT_TRUE(s.empty());
  EXPECT_FALSE(s.contains(0));
  EXPECT_EQ(s.begin(), s.end());
  // 0 and the largest value are ordinary ids here; neither may be mistaken for an empty slot.
  for (const std::uint64_t id : {std::uint64_t{0}, std::uint64_t{1}, max, std::uint64_t{1} << 63}) {
    EXPECT_TRUE(s.insert(id)) << id;
    EXPECT_FALSE(s.insert(id)) << id;
    EXPECT_TRUE(s.contains(id)) << id;
  }
  EXPECT_EQ(s.size(), 4u);
  EXPECT_EQ(ordered(s), (std::set<std::uint64_t>{0, 1, std::uint64_t{1} << 63, max}));
  EXPECT_FALSE(s.contains(2));
}

TEST(IdSet, AddedIdsAreSeenByEveryRead) {
  // Enough ids to grow the table several times, with repeats and 0 among them.
  IdSet s;
  std::set<std::uint64_t> want;
  for (std::uint64_t i = 0; i < 5000; ++i) {
    const std::uint64_t id = (i % 3000) * 0x100000001b3ull;  // repeats after 3000
    s.add(id);
    want.insert(id);
  }
  EXPECT_EQ(s.size(), want.size());
  EXPECT_TRUE(s.contains(0));
  EXPECT_TRUE(s.contains(2999 * 0x100000001b3ull));
  // The factors run from 0 to 2999, so this is the first multiple that was not added.
  EXPECT_FALSE(s.contains(3000 * 0x100000001b3ull));
  EXPECT_EQ(ordered(s), want);

  // Adds after reads, and a plain insert in between.
  s.add(7);
  EXPECT_TRUE(s.insert(8));
  EXPECT_FALSE(s.insert(7));
  // 7 and 8 are not multiples of the factor above, so both are new; the refused second 7 does not
  // count.
  EXPECT_EQ(s.size(), want.size() + 2);
}

TEST(IdSet, EqualityIgnoresOrderAndClearKeepsNothing) {
  const IdSet a{1, 2, 3, 0};
  IdSet b;
  for (const std::uint64_t id : {3, 0, 2, 1}) b.add(id);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, (IdSet{1, 2, 3}));
  // Same size as a, but with 4 in place of 0, so comparing sizes alone would not do.
  EXPECT_NE(a, (IdSet{1, 2, 3, 4}));

  b.add(9);
  b.clear();
  EXPECT_TRUE(b.empty());
  EXPECT_FALSE(b.contains(1));
  EXPECT_FALSE(b.contains(0));
  EXPECT_EQ(b.begin(), b.end());
  b.insert(5);
  EXPECT_EQ(b, (IdSet{5}));

  // A moved-from set is empty and usable.
  IdSet c = std::move(b);
  EXPECT_EQ(c, (IdSet{5}));
  EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move)
  b.insert(6);
  EXPECT_TRUE(b.contains(6));
}

}  // namespace
