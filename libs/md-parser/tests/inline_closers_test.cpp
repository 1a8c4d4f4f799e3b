// The closer searches (their own walks, their tables, and walks that hand
// over to the tables half way) against plain forward scans written the way
// the rules read, on random texts over the characters that matter, from
// every start.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "inline/closers.hpp"

namespace {

using md_parser::inline_::Closers;
constexpr std::size_t none = Closers::none;

// Gives 0 when t[p] is not c. The callers ask only where it is, so adding the result to p moves
// them on.
std::size_t run_at(std::string_view t, std::size_t p, char c) {
  std::size_t e = p;
  while (e < t.size() && t[e] == c) ++e;
  return e - p;
}

bool only_white_space(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && c != '\n' && c != '\t') return false;
  }
  return true;
}

// Only a run of exactly n backticks closes, and other runs are skipped whole: with n = 1, "``a`"
// from 0 skips the pair and answers 3.
std::size_t plain_code(std::string_view t, std::size_t from, std::size_t n) {
  for (std::size_t p = from; p < t.size();) {
    if (t[p] != '`') {
      ++p;
      continue;
    }
    const std::size_t m = run_at(t, p, '`');
    if (m == n) return p;
    p += m;
  }
  return none;
}

// A backslash hides the byte after it; a step past the end just ends the loop. A "_" run must also
// have something other than white space between from and itself, and an empty stretch does not
// count. In " _a_" from 0 with k = 1, the run at 1 is passed over and the one at 3 closes.
std::size_t plain_emphasis(std::string_view t, std::size_t from, std::size_t k, char c) {
  for (std::size_t p = from; p < t.size();) {
    if (t[p] == '\\') {
      p += 2;
    } else if (t[p] == c) {
      const std::size_t m = run_at(t, p, c);
      if (m == k && (c == '*' || !only_white_space(t.substr(from, p - from)))) return p;
      p += m;
    } else {
      ++p;
    }
  }
  return none;
}

std::size_t plain_pair(std::string_view t, std::size_t from, char c) {
  for (std::size_t p = from; p + 1 < t.size(); ++p) {
    if (t[p] == c && t[p + 1] == c) return p;
  }
  return none;
}

// The check for a space before reads t[p - 1] even when p equals from, so the byte ahead of the
// search start counts. In "a$$b$" the "$" at 1 has another after it and is skipped; the one at 2
// closes.
std::size_t plain_math(std::string_view t, std::size_t from) {
  for (std::size_t p = from; p < t.size(); ++p) {
    const bool next_dollar = p + 1 < t.size() && t[p + 1] == '$';
    const bool space_before = p > 0 && (t[p - 1] == ' ' || t[p - 1] == '\n');
    if (t[p] == '$' && !next_dollar && !space_before) return p;
  }
  return none;
}

std::size_t plain_angle(std::string_view t, std::size_t from) {
  for (std::size_t p = from; p < t.size(); ++p) {
    if (t[p] == '\n') return none;
    if (t[p] == '>') return p;
  }
  return none;
}

// The first "]" decides: unless a second follows at once the search fails, even if a "]]" comes
// later.
std::size_t plain_wiki(std::string_view t, std::size_t from) {
  for (std::size_t p = from; p < t.size(); ++p) {
    if (t[p] == '\n' || t[p] == '[') return none;
    if (t[p] == ']') return p + 1 < t.size() && t[p + 1] == ']' ? p : none;
  }
  return none;
}

// from lies just inside the opening bracket, so a closing one met at depth 0 is its partner:
// "a(b)c)" from 0 answers 5.
std::size_t plain_bracket(std::string_view t, std::size_t from, char open, char close) {
  int depth = 0;
  for (std::size_t p = from; p < t.size();) {
    if (t[p] == '\\') {
      p += 2;
      continue;
    }
    if (t[p] == open) ++depth;
    if (t[p] == close) {
      if (depth == 0) return p;
      --depth;
    }
    ++p;
  }
  return none;
}

// The alphabet must not be empty, or size() - 1 wraps around.
std::string random_text(std::mt19937& rng, std::string_view alphabet, std::size_t max_len) {
  std::string s(std::uniform_int_distribution<std::size_t>(0, max_len)(rng), ' ');
  for (char& c : s) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
  return s;
}

TEST(InlineClosers, AgreeWithPlainScans) {
  std::mt19937 rng(61);
  for (int round = 0; round < 3000; ++round) {
    const std::string t = random_text(rng, "ab `*_~$<>[]()\\\n", 40);
    for (const std::size_t budget : {std::size_t{0}, std::size_t{9}, none}) {
      Closers tables(t, budget);
      // Starts are visited forward, as a scan visits them, and then once more
      // backward, which the tables must answer as well.
      for (int pass = 0; pass < 2; ++pass) {
        // The end of the text is a start too, and searches from there must find nothing.
        for (std::size_t i = 0; i <= t.size(); ++i) {
          const std::size_t from = pass == 0 ? i : t.size() - i;
          for (std::size_t n = 1; n <= 3; ++n) {
            // A code span's search starts just after its opening run.
            if (from == t.size() || t[from] != '`') {
              ASSERT_EQ(tables.code(from, n), plain_code(t, from, n)) << t << " @" << from;
            }
            ASSERT_EQ(tables.emphasis(from, n, '*'), plain_emphasis(t, from, n, '*')) << t << " @" << from;
            ASSERT_EQ(tables.emphasis(from, n, '_'), plain_emphasis(t, from, n, '_')) << t << " @" << from;
          }
          ASSERT_EQ(tables.pair(from, '~'), plain_pair(t, from, '~')) << t << " @" << from;
          ASSERT_EQ(tables.pair(from, '$'), plain_pair(t, from, '$')) << t << " @" << from;
          ASSERT_EQ(tables.math(from), plain_math(t, from)) << t << " @" << from;
          ASSERT_EQ(tables.angle(from), plain_angle(t, from)) << t << " @" << from;
          ASSERT_EQ(tables.wiki(from), plain_wiki(t, from)) << t << " @" << from;
          ASSERT_EQ(tables.bracket(from, '['), plain_bracket(t, from, '[', ']')) << t << " @" << from;
          ASSERT_EQ(tables.bracket(from, '('), plain_bracket(t, from, '(', ')')) << t << " @" << from;
        }
      }
    }
  }
}

TEST(InlineClosers, WhiteSpaceBeforeAClosingDollarIsUnicode) {
  // U+2003 takes bytes 1 to 3, so the dollars stand at 4 and 6. The one at 4 follows white space
  // and cannot close. plain_math knows only the space and the newline and would answer 4, so this
  // case is checked apart from the random texts.
  const std::string t = "a\u2003$b$";
  Closers tables(t);
  EXPECT_EQ(tables.math(0), t.size() - 1);
}

}  // namespace
