// A GoogleTest program with one suite of each kind the per-suite CTest
// registration must handle; gtest_suites_check.cmake registers it and checks
// what CTest makes of each suite. Some suites fail or skip on purpose: the
// program is never registered as a test itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(Mixed, Runs) { SUCCEED(); }
TEST(Mixed, Skips) { GTEST_SKIP() << "one case of the suite skips"; }

TEST(AllSkip, First) { GTEST_SKIP(); }
TEST(AllSkip, Second) { GTEST_SKIP(); }

TEST(Fails, Skips) { GTEST_SKIP(); }
TEST(Fails, Breaks) { FAIL() << "Fails.Breaks broke"; }

TEST(PartlyOff, Runs) { SUCCEED(); }
TEST(PartlyOff, DISABLED_Broken) { FAIL() << "a disabled case ran"; }

TEST(DISABLED_Off, Broken) { FAIL() << "a disabled suite ran"; }

// Both cases run in one process, in order.
int shared_counter = 0;
TEST(OneProcess, First) { shared_counter = 1; }
TEST(OneProcess, Second) { EXPECT_EQ(shared_counter, 1); }

TEST(Environment, ReachesTheSuite) {
  const char* spaced = std::getenv("FIXTURE_SPACED");
  const char* dir = std::getenv("FIXTURE_DIR");
  ASSERT_NE(spaced, nullptr);
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(std::string(spaced), "x y");
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir));
}

// Parameter values with the characters a CMake list treats specially.
class Param : public testing::TestWithParam<const char*> {};
TEST_P(Param, Case) { SUCCEED(); }
INSTANTIATE_TEST_SUITE_P(Inst, Param, testing::Values("a;b", "[", "]\\"));

template <class T>
class Typed : public testing::Test {};
using TypedTypes = testing::Types<int, char>;
TYPED_TEST_SUITE(Typed, TypedTypes);
TYPED_TEST(Typed, Case) { SUCCEED(); }

}  // namespace
