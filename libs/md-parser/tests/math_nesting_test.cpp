// Formulas nest at most 256 levels (brackets, calls, unary and chained
// binary operators all count), so 100,000 "(" or "+1" fail cleanly instead
// of exhausting the stack of the parser or of the writers.

#include <gtest/gtest.h>

#include <string>

#include "md_parser/math.hpp"

namespace {

constexpr std::string_view kTooDeep = "Expression nested too deeply";

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// `levels` of the kind around "x".
std::string nested(std::string_view open, std::string_view close, std::size_t levels) {
  return repeat(open, levels) + "x" + repeat(close, levels);
}

TEST(MathNesting, EveryKindOfLevelCountsUpTo256) {
  const struct {
    std::string_view open, close;
    std::size_t per_level;  // levels one repetition adds
  } kinds[] = {
      {"(", ")", 1}, {"[", "]", 1}, {"{", "}", 1}, {"f(", ")", 1}, {"-(", ")", 2}, {"(", ")'", 2},
  };
  for (const auto& k : kinds) {
    const std::size_t fits = 256 / k.per_level;
    const std::string deepest = nested(k.open, k.close, fits);
    EXPECT_TRUE(md_parser::math::parse(deepest)) << k.open << " x" << fits;
    EXPECT_TRUE(md_parser::math::render_html(deepest, false)) << k.open;
    EXPECT_TRUE(md_parser::math::to_unicode(deepest)) << k.open;
    for (const std::size_t n : {fits + 1, std::size_t{100'000}}) {
      const auto parsed = md_parser::math::parse(nested(k.open, k.close, n));
      ASSERT_FALSE(parsed) << k.open << " x" << n;
      EXPECT_EQ(parsed.error(), kTooDeep) << k.open << " x" << n;
    }
  }
}

TEST(MathNesting, OperatorChainsBuildLevels) {
  for (const std::string_view op : {"+1", "^2", " _ i", " -> y"}) {
    const std::string ok = "x" + repeat(op, 256);
    EXPECT_TRUE(md_parser::math::to_unicode(ok)) << op;
    EXPECT_TRUE(md_parser::math::render_html(ok, true)) << op;
    for (const std::size_t n : {257, 100'000}) {
      const auto parsed = md_parser::math::parse("x" + repeat(op, n));
      ASSERT_FALSE(parsed) << op << " x" << n;
      EXPECT_EQ(parsed.error(), kTooDeep) << op;
    }
  }
  // A bracketed operand is a level of its own below the operator.
  EXPECT_TRUE(md_parser::math::parse("x" + repeat("*(1)", 255)));
  EXPECT_EQ(md_parser::math::parse("x" + repeat("*(1)", 256)).error(), kTooDeep);
  // Levels are the depth of the tree, not the number of operators: each "+"
  // of x*x+x*x+…+x adds one level, its products sit side by side below.
  EXPECT_TRUE(md_parser::math::parse("x" + repeat("*x+x", 255)));
  EXPECT_EQ(md_parser::math::parse("x" + repeat("*x+x", 256)).error(), kTooDeep);
  // Equation members do not nest.
  const auto flat = md_parser::math::to_unicode("x" + repeat(" = x", 100'000));
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->size(), 1 + 4 * 100'000u);
}

TEST(MathNesting, BracketsAndChainsAddUp) {
  EXPECT_TRUE(md_parser::math::parse(repeat("(", 200) + "1" + repeat("+1", 56) + repeat(")", 200)));
  const auto deep = md_parser::math::parse(repeat("(", 200) + "1" + repeat("+1", 57) + repeat(")", 200));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), kTooDeep);
  // The limit is found where the 257th level opens, before the missing ")".
  EXPECT_EQ(md_parser::math::parse(repeat("(", 300)).error(), kTooDeep);
  // A syntax error inside a chain is found before its depth is known.
  EXPECT_EQ(md_parser::math::parse("x" + repeat("+1", 300) + "+)").error(),
            "Expected primary expression but found )");
}

}  // namespace
