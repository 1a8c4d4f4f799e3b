/*
 * Pins the results of the fuzzy functions with literal inputs and exact expected values, so a
 * change to the scoring constants, tie rule or word splitting shows up as a failed expectation.
 * The tests share no state and can run in any order. Expected scores and distances are worked out
 * by hand from byte positions, gaps and word edits.
 */
#include "fuzzy/fuzzy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Fuzzy, MatchesCharactersInOrderIgnoringCase) {
  const struct {
    const char* query;
    const char* text;
    bool want;
  } cases[] = {
      {"", "", true},
      {"", "anything", true},
      {"abc", "a-b-c", true},
      {"abc", "ABC", true},
      {"ABC", "xaxbxc", true},
      {"abc", "acb", false},
      {"ba", "ab", false},
      {"abcd", "abc", false},
      {"a", "", false},
      {"\u00e9t\u00e9", "\u00c9T\u00c9", true},
      {"\u03c3", "\u03a3", true},   // no final-sigma rule one character at a time
      {"i\u0307", "\u0130", true},  // İ lower-cases to two characters
      {"ii", "\u0130", false},
      {"k", "\u212a", true},  // KELVIN SIGN lower-cases to k
      {"\u0441\u0435\u0440", "\u0421\u0415\u0420\u0412\u0415\u0420", true},
      {"\xff", "a\xfe", true},  // ill-formed bytes read as U+FFFD
  };
  for (const auto& c : cases)
    EXPECT_EQ(fuzzy::matches(c.query, c.text), c.want) << c.query << " in " << c.text;
}

TEST(Fuzzy, ScoresSubstringsByPositionAndSubsequencesByGaps) {
  // The text comes first here, while matches and closest take the query first.
  EXPECT_EQ(fuzzy::score("API gateway", "api"), 10000u);
  EXPECT_EQ(fuzzy::score("my api", "api"), 9997u);
  // No substring, so gaps count: a at byte 0 adds 100, g at 4 is 3 past the end of a and adds 97,
  // w at 8 adds 97.
  EXPECT_EQ(fuzzy::score("api gateway", "agw"), 294u);
  EXPECT_EQ(fuzzy::score("api gateway", "xyz"), std::nullopt);
  EXPECT_EQ(fuzzy::score("api gateway", ""), 0u);
  EXPECT_EQ(fuzzy::score("", ""), 0u);
  EXPECT_EQ(fuzzy::score("", "a"), std::nullopt);
  // A character 100 or more bytes on adds nothing; positions count bytes of
  // the lower-cased text.
  EXPECT_EQ(fuzzy::score("a" + std::string(100, '-') + "b", "ab"), 100u);
  EXPECT_EQ(fuzzy::score("a" + std::string(99, '-') + "b", "ab"), 101u);
  // The accented letter takes two bytes, so the search resumes at byte 2 and x at byte 3 has gap
  // 1: 100 + 99.
  EXPECT_EQ(fuzzy::score("\u00c9-x", "\u00e9x"), 199u);
  EXPECT_EQ(fuzzy::score(std::string(9999, '-') + "ab", "ab"), 1u);
  EXPECT_EQ(fuzzy::score(std::string(20000, '-') + "ab", "ab"), 0u);
  EXPECT_EQ(fuzzy::score("\u039f\u0394\u039f\u03a3", "\u03bf\u03c2"), 9996u);  // final sigma in both
}

TEST(Fuzzy, ClosestComparesWordSequences) {
  using Result = std::optional<std::pair<std::string_view, std::size_t>>;
  const std::vector<std::string_view> three = {"restart api", "restart web server", "stop web"};
  // All three candidates are one word edit away, so the earliest wins.
  EXPECT_EQ(fuzzy::closest("restart web", three), Result({"restart api", 1}));
  const std::vector<std::string_view> two = {"stop", "restart  web"};
  EXPECT_EQ(fuzzy::closest("restart\u3000web ", two), Result({"restart  web", 0}));
  const std::vector<std::string_view> counts = {"a b c", "d e", ""};
  // A query of white space alone has no words, so each distance is the candidate's word count: 3,
  // 2 and 0.
  EXPECT_EQ(fuzzy::closest("  ", counts), Result({"", 0}));
  const std::vector<std::string_view> no_empty = {"a b c", "d e"};
  EXPECT_EQ(fuzzy::closest("", no_empty), Result({"d e", 2}));
  EXPECT_EQ(fuzzy::closest("restart web", {}), std::nullopt);
  const std::vector<std::string_view> cased = {"restart Web", "restart web x y"};
  EXPECT_EQ(fuzzy::closest("restart web", cased), Result({"restart Web", 1}));
  const std::vector<std::string_view> reorder = {"c b a", "a c"};
  // Swapped words have no cheaper edit: "c b a" costs two substitutions, "a c" one insertion.
  EXPECT_EQ(fuzzy::closest("a b c", reorder), Result({"a c", 1}));
}

}  // namespace
