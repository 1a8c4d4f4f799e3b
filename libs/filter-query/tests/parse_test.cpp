/*
 * Checks how query text becomes a Filter by running tables of queries through parse and comparing
 * either the comparisons and words it gives or the exact error text. Further tests go one step
 * lower, to parse_expr, where the tree is still visible, including what a half-typed comparison
 * leaves behind. The last group feeds in queries up to hundreds of thousands of bytes long, to pin
 * the nesting limit and to show that long chains are flattened and released on a small stack. The
 * tests share no state, only the helpers that build, print and repeat.
 */
#include "filter_query/parse.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

namespace {

using filter_query::Comparison;
using filter_query::Filter;

// Expected result for a query without comparisons; the order of the words matters, since the whole
// Filter is compared.
Filter words(std::vector<std::string> w) { return Filter{{}, std::move(w)}; }
// Expected result for a query that is one comparison and no loose words. The operator and value
// are given in their normalized spelling, so "cpu == 5e1" is expected as "=" and "50".
Filter cmp(std::string field, std::string op, std::string value) {
  return Filter{{Comparison{std::move(field), std::move(op), std::move(value)}}, {}};
}

// Renders a Filter for failure messages, comparisons first: "STATUS:run b" shows as "[status :
// run] <b> ". The brackets make blanks inside a field, value or word visible.
std::string describe(const Filter& f) {
  std::string s;
  for (const auto& c : f.comparisons) s += "[" + c.field + " " + c.op + " " + c.value + "] ";
  for (const auto& w : f.words) s += "<" + w + "> ";
  return s;
}

// A Filter is flat, so grouping, "or" and negation leave no trace in it: "not a b" and "a || b"
// both give the words a and b. A comparison still lacking its value, such as "status:", parses
// without error but adds nothing. Field names come out in lower case, while text values keep
// theirs, as "Status:Running" shows.
TEST(FilterQuery, ParsesIntoComparisonsAndWords) {
  const struct {
    const char* query;
    Filter want;
  } cases[] = {
      {"", {}},
      {" \t\n ", {}},
      {"error", words({"error"})},
      {"error timeout", words({"error", "timeout"})},
      {"Status:Running", cmp("status", ":", "Running")},
      {"cpu>50", cmp("cpu", ">", "50")},
      {"cpu > 50", cmp("cpu", ">", "50")},
      {"cpu >50", cmp("cpu", ">", "50")},
      {"cpu == 5e1", cmp("cpu", "=", "50")},
      {"cpu != 1", cmp("cpu", "!=", "1")},
      {"cpu >= 1", cmp("cpu", ">=", "1")},
      {"cpu <= 1", cmp("cpu", "<=", "1")},
      {"cpu < 1", cmp("cpu", "<", "1")},
      {"x = 007", cmp("x", "=", "7")},
      {"x = 1.50", cmp("x", "=", "1.5")},
      {"x = -0", cmp("x", "=", "-0")},
      {"x = +2", cmp("x", "=", "2")},
      {"x = NaN", cmp("x", "=", "NaN")},
      {"x = INF", cmp("x", "=", "inf")},
      {"x = -infinity", cmp("x", "=", "-inf")},
      {"x = 1e400", cmp("x", "=", "inf")},
      {"x = 1e21", cmp("x", "=", "1000000000000000000000")},
      {"x = 1e-7", cmp("x", "=", "0.0000001")},
      {"x = 0x10", cmp("x", "=", "0x10")},
      {"x = TRUE", cmp("x", "=", "true")},
      {"x = False", cmp("x", "=", "false")},
      {"x = Null", cmp("x", "=", "null")},
      {"x = nullable", cmp("x", "=", "nullable")},
      {"t = 12:30", cmp("t", "=", "12:30")},
      {"addr:host:8080", cmp("addr", ":", "host:8080")},
      {"name = 'a b'", cmp("name", "=", "a b")},
      {R"(name = "a\"b")", cmp("name", "=", "a\"b")},
      {R"(name = "a\\b\n\q")", cmp("name", "=", "a\\b\nq")},
      {R"(name = "it's")", cmp("name", "=", "it's")},
      {R"("quoted field":x)", cmp("quoted field", ":", "x")},
      {"'abc", words({"abc"})},
      {"'abc\\", words({"abc"})},
      {"host IN (a, 'b c', 3)", cmp("host", "in", "a,b c,3")},
      {"host NOT IN ()", cmp("host", "not in", "")},
      {"host IN (a,)", cmp("host", "in", "a")},
      {"host IN(1.0,null)", cmp("host", "in", "1,null")},
      {"host in (a)", words({"host", "in", "a"})},
      {"host IN a", words({"host", "IN", "a"})},
      {"name like x", words({"name", "like", "x"})},
      {"name LIKE api%", cmp("name", "like", "api%")},
      {"name NOT LIKE x", cmp("name", "not like", "x")},
      {"name LIKE", words({"name", "LIKE"})},
      {"name NOT LIKE", words({"name", "LIKE"})},
      {"status:", {}},
      {"cpu >=", {}},
      {"a or b", words({"a", "b"})},
      {"a || b", words({"a", "b"})},
      {"a and b", words({"a", "b"})},
      {"a AND b", words({"a", "b"})},
      {"a && b", words({"a", "b"})},
      {"a b", words({"a", "b"})},
      {"(a b)", words({"a", "b"})},
      {"not a b", words({"a", "b"})},
      {"!a !b", words({"a", "b"})},
      {"a or", words({"a"})},
      {"a and", words({"a"})},
      {"a ||", words({"a"})},
      {"android oregon notes", words({"android", "oregon", "notes"})},
      {"a&b", words({"a&b"})},
      {"a|b", words({"a|b"})},
      {"a&&b", words({"a", "b"})},
      {"a||b", words({"a", "b"})},
      {"a != b", cmp("a", "!=", "b")},
      {"STATUS:run b", Filter{{{"status", ":", "run"}}, {"b"}}},
      {"(x:1 or y:2) web", Filter{{{"x", ":", "1"}, {"y", ":", "2"}}, {"web"}}},
      {"Статус:Работает", cmp("статус", ":", "Работает")},
      {"\u03a3\u039f\u03a6\u039f\u03a3:x", cmp("\u03c3\u03bf\u03c6\u03bf\u03c2", ":", "x")},
      {"a = \xff", cmp("a", "=", "\xff")},
      {"名前=東京", cmp("名前", "=", "東京")},
      {"a\u00a0b\u3000c\u2009d", words({"a", "b", "c", "d"})},
      {"a\u200bb", words({"a\u200bb"})},
  };
  for (const auto& c : cases) {
    const auto got = filter_query::parse(c.query);
    // A failed parse has no Filter to dereference, so this must stop the test before the next
    // line. The message reads error() only when the assertion fails, which is just when an error
    // exists.
    ASSERT_TRUE(got.has_value()) << c.query << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.query << " gave " << describe(*got);
  }
}

TEST(FilterQuery, ReportsTheFirstErrorWithItsPosition) {
  const struct {
    const char* query;
    const char* message;
  } cases[] = {
      {"host IN (a b)", "parse error at pos 11: expected ',' or ')', found 'b'"},
      {"host IN (", "parse error at pos 9: expected value, found end of input"},
      {"host IN (,)", "parse error at pos 9: expected value, found ','"},
      {"(a", "parse error at pos 2: expected closing ')', found end of input"},
      {"(a b c", "parse error at pos 6: expected closing ')', found end of input"},
      {")", "parse error at pos 0: expected expression, found ')'"},
      {"()", "parse error at pos 1: expected expression, found ')'"},
      {"a )", "parse error at pos 2: expected end of input, found ')'"},
      {"a and )", "parse error at pos 6: expected expression, found ')'"},
      {"not", "parse error at pos 3: expected expression, found end of input"},
      {"= 1", "parse error at pos 0: expected identifier or text, found '='"},
      {"&&a", "parse error at pos 0: expected identifier or text, found '&'"},
      {"x = )", "parse error at pos 4: expected value after '=', found ')'"},
      {"x: and y", "parse error at pos 3: expected value after ':', found 'a'"},
      {"x NOT LIKE (y)", "parse error at pos 11: expected value after 'not like', found '('"},
      {"x => 1", "parse error at pos 3: expected value, found '>'"},
      {"x = !y", "parse error at pos 4: expected value, found '!'"},
      {"x = 1 = 2", "parse error at pos 6: expected end of input, found '='"},
      {"   )", "parse error at pos 0: expected expression, found ')'"},
      {"\u00e9: )", "parse error at pos 4: expected value after ':', found ')'"},
      {"x: )\u00e9", "parse error at pos 3: expected value after ':', found ')'"},
      {"(\u00e9", "parse error at pos 3: expected closing ')', found end of input"},
      {"a ! = b", "parse error at pos 4: expected identifier or text, found '='"},
      {"a:b =\u00e9", "parse error at pos 4: expected end of input, found '='"},
      {"x:y \u00e9)", "parse error at pos 6: expected end of input, found ')'"},
  };
  for (const auto& c : cases) {
    const auto got = filter_query::parse(c.query);
    // The mirror of the check above: describe(*got) is evaluated only if the query parsed after
    // all, when there is a Filter to show.
    ASSERT_FALSE(got.has_value()) << c.query << " gave " << describe(*got);
    EXPECT_EQ(got.error(), c.message) << c.query;
  }
}

// Blanks in front count towards the position here: "  )" fails at 2, whereas parse reports "   )"
// at 0. The error also arrives as separate expected, found and pos fields instead of one finished
// sentence.
TEST(FilterQuery, ParseExprKeepsLeadingBlanksAndTheTree) {
  auto blank = filter_query::parse_expr("  ");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().expected, "expression");
  EXPECT_EQ(blank.error().found, "end of input");
  EXPECT_EQ(blank.error().pos, 2u);
  EXPECT_EQ(filter_query::parse_expr("  )").error().pos, 2u);

  auto tree = filter_query::parse_expr("a or not b:1");
  ASSERT_TRUE(tree);
  // std::get throws when the node holds another alternative, so each step down also checks the
  // shape of the tree. The references point into `tree`, which has to stay alive and unmoved while
  // they are used.
  const auto& top = std::get<filter_query::Expr::Or>(tree->node);
  EXPECT_EQ(std::get<filter_query::Expr::Term>(top.left->node).text, "a");
  // "not" binds tighter than "or": the right side of the Or is Not(b:1), and the Not does not
  // enclose the whole query.
  const auto& neg = std::get<filter_query::Expr::Not>(top.right->node);
  const auto& c = std::get<filter_query::Expr::Compare>(neg.operand->node);
  EXPECT_EQ(c.field, "b");
  EXPECT_EQ(c.op, filter_query::CompareOp::Contains);
  // The tree holds the value as a double, whereas the Filter tables expect numbers as text.
  EXPECT_EQ(std::get<double>(c.value.data), 1.0);

  // An operator without a value is kept as a Partial node that remembers which operator was typed.
  // parse turns the same query into an empty Filter.
  auto partial = filter_query::parse_expr("cpu >=");
  ASSERT_TRUE(partial);
  EXPECT_EQ(std::get<filter_query::Expr::Partial>(partial->node).op, filter_query::CompareOp::Ge);

  // "a b" is And(a, b); parentheses leave no node.
  auto grouped = filter_query::parse_expr("(a b)");
  ASSERT_TRUE(grouped);
  EXPECT_TRUE(std::holds_alternative<filter_query::Expr::And>(grouped->node));
}

TEST(FilterQuery, ValueOfFindsTheLastComparison) {
  // Both spellings of the field are stored as "status", so the later one wins and "b" is found
  // instead of "a". The lookup itself does not fold case, which is why "Status" finds nothing
  // below.
  const auto f = filter_query::parse("Status:a x=1 status:b");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->value_of("status"), "b");
  EXPECT_EQ(f->value_of("x"), "1");
  EXPECT_EQ(f->value_of("Status"), std::nullopt);
  EXPECT_EQ(f->value_of("y"), std::nullopt);
}

// Builds the long inputs; reserving the full size first spares repeated reallocation for strings
// such as 100,000 copies of "not ", which take 400,000 bytes.
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(FilterQuery, BoundsNestingWithAnError) {
  const std::size_t max = filter_query::kMaxNesting;
  // Exactly kMaxNesting levels must still parse, for brackets as well as for both spellings of
  // negation.
  const auto ok = filter_query::parse(repeat("(", max) + "a" + repeat(")", max));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->words, std::vector<std::string>{"a"});
  EXPECT_TRUE(filter_query::parse(repeat("!", max) + "a"));
  EXPECT_TRUE(filter_query::parse(repeat("not ", max) + "a"));

  const std::string tail = ": expected at most 256 levels of nesting, found ";
  // The error points at the first opener beyond the limit. With one byte per level that is offset
  // 256, the 257th character; with "not " it is 256 * 4 = 1024.
  EXPECT_EQ(filter_query::parse(repeat("(", 100000)).error(), "parse error at pos 256" + tail + "'('");
  EXPECT_EQ(filter_query::parse(repeat("!", 100000) + "a").error(), "parse error at pos 256" + tail + "'!'");
  EXPECT_EQ(filter_query::parse(repeat("not ", 100000) + "a").error(),
            "parse error at pos 1024" + tail + "'n'");
  // Mixing the three kinds of nesting must also end in an error, not in deep recursion.
  EXPECT_FALSE(filter_query::parse(repeat("(!not ", 50000)));
}

// Runs `body` on a thread with a 1 MiB stack: far too small for recursion
// over the hundreds of thousands of levels of the trees below.
void on_small_stack(void (*body)()) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 1u << 20);
  pthread_t thread;
  // If the thread cannot be started, the assertion leaves this function before the join, which
  // would otherwise use an unset handle. The function pointer travels as the thread's argument, so
  // `body` cannot capture anything.
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  reinterpret_cast<void (*)()>(arg)();
                  return nullptr;
                },
                reinterpret_cast<void*>(body)),
            0);
  // Waiting here means that failures inside `body` are recorded before the calling test ends.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(FilterQuery, LongChainsFlattenAndReleaseWithoutRecursion) {
  on_small_stack([] {
    // Words side by side make a left-deep And chain as high as there are words.
    const auto many = filter_query::parse(repeat("w ", 100'000));
    // A fatal assertion leaves only this lambda, not the whole test; the thread then ends normally
    // and is joined.
    ASSERT_TRUE(many);
    EXPECT_EQ(many->words.size(), 100'000u);

    // The same for a chain of Or nodes, whose 50,000 comparisons and one final word land in
    // separate lists.
    const auto alternatives = filter_query::parse(repeat("x:1 || ", 50'000) + "y");
    ASSERT_TRUE(alternatives);
    EXPECT_EQ(alternatives->comparisons.size(), 50'000u);
    EXPECT_EQ(alternatives->words, std::vector<std::string>{"y"});

    // Nested groups each holding a long chain; a tree replaced by assignment.
    auto tree = filter_query::parse_expr(repeat("(" + repeat("a ", 500), 100) + repeat(")", 100));
    ASSERT_TRUE(tree);
    // Moving the tree into `other` makes the assignment below release all 100 groups at once,
    // still on the small stack. The nesting of 100 stays under the limit of 256, so the length of
    // the chains is what is tested.
    filter_query::Expr other = std::move(*tree);
    other = filter_query::Expr(filter_query::Expr::Term{"t"});
    EXPECT_EQ(std::get<filter_query::Expr::Term>(other.node).text, "t");
  });
}

}  // namespace
