/*
 * Checks ownership in a type-erased message box and a reference-counted callback: values survive
 * copy, move and take, and are destroyed once. The counting payload keeps static totals shared by
 * the tests, so a test must zero the totals it reads before it starts.
 */
#include "ui/element/message.hpp"
#include "ui/element/callback.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <variant>

namespace {

using ui::element::Callback;
using ui::element::MsgBox;

struct Counted {
  static inline int live = 0;
  static inline int copies = 0;
  int value;
  explicit Counted(int v) : value(v) { ++live; }
  // Only this constructor raises copies; a move raises live alone, which lets the tests tell the
  // two apart.
  Counted(const Counted& o) : value(o.value) {
    ++live;
    ++copies;
  }
  Counted(Counted&& o) noexcept : value(o.value) { ++live; }
  ~Counted() { --live; }
};

using Big = std::array<std::string, 4>;  // larger than the inline storage

TEST(MsgBox, HoldsSmallAndLargeMessages) {
  MsgBox a(42);
  EXPECT_TRUE(a.holds<int>());
  // The stored type must match exactly: an int is not found as a long.
  EXPECT_FALSE(a.holds<long>());
  EXPECT_EQ(a.get<int>(), 42);

  MsgBox s(std::string(100, 'x'));
  MsgBox s2 = s;
  EXPECT_EQ(s2.get<std::string>(), std::string(100, 'x'));
  MsgBox s3 = std::move(s);
  EXPECT_FALSE(s.has_value());
  EXPECT_EQ(std::move(s3).take<std::string>().size(), 100u);
  EXPECT_FALSE(s3.has_value());

  MsgBox big(Big{"a", "b", "c", "d"});
  MsgBox big2 = big;
  // Replaces the large value with a small one in the same box, while big2 keeps its own copy.
  big = MsgBox(7);
  EXPECT_EQ(big.get<int>(), 7);
  EXPECT_EQ(big2.get<Big>()[3], "d");

  using V = std::variant<int, std::string>;
  MsgBox v(V{std::string("row")});
  EXPECT_EQ(std::get<std::string>(v.get<V>()), "row");
}

TEST(MsgBox, CopiesAndDestroysExactlyOnce) {
  Counted::live = 0;
  Counted::copies = 0;
  {
    MsgBox a(Counted(1));
    EXPECT_EQ(Counted::live, 1);
    MsgBox b = a;
    MsgBox c = std::move(a);
    EXPECT_EQ(Counted::live, 2);
    EXPECT_EQ(Counted::copies, 1);
    // Destroys the old value of b and copies that of c, so the live count stays at 2.
    b = c;
    EXPECT_EQ(Counted::live, 2);
    c.reset();
    EXPECT_EQ(Counted::live, 1);
    // The taken value is a temporary that dies with this statement, leaving none alive.
    EXPECT_EQ(b.take<Counted>().value, 1);
    EXPECT_EQ(Counted::live, 0);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(MsgBox, FromOptional) {
  EXPECT_FALSE(MsgBox::from(std::optional<int>{}).has_value());
  EXPECT_EQ(MsgBox::from(std::optional<int>{3}).get<int>(), 3);
}

TEST(Callback, SharesOneRecordAndReleasesItWithTheLastReference) {
  Counted::live = 0;
  Callback<int(int)> empty;
  EXPECT_FALSE(empty);
  {
    Callback<int(int)> f([c = Counted(10)](int x) { return c.value + x; });
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(f.use_count(), 1u);
    auto g = f;
    EXPECT_EQ(f.use_count(), 2u);
    EXPECT_EQ(g.identity(), f.identity());
    EXPECT_EQ(g(5), 15);
    // Gives up one of two references; g still owns the captured value.
    f.reset();
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(g(1), 11);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(Callback, PassesOwnedArgumentsThrough) {
  Callback<std::size_t(std::string)> len([](std::string s) { return s.size(); });
  EXPECT_EQ(len(std::string("four")), 4u);
  Callback<void(int&)> bump([](int& x) { ++x; });
  int n = 1;
  bump(n);
  EXPECT_EQ(n, 2);
}

}  // namespace
