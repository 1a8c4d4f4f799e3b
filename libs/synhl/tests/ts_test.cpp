#include "synhl/ts.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using synhl::ts::Parser;
using synhl::ts::Query;
using synhl::ts::QueryCursor;
using synhl::ts::QueryErrorKind;

TEST(TreeSitterTest, TestGrammarsParse) {
  const struct {
    const TSLanguage* language;
    const char* text;
    const char* root;
  } cases[] = {
      {tree_sitter_json(), "{\"a\": [1, true]}", "document"},
      {tree_sitter_javascript(), "const x = `a${b}`;\n", "program"},
      {tree_sitter_python(), "def f(x):\n    return x\n", "module"},
      {tree_sitter_markdown(), "# Title\n\ntext\n", "document"},
      {tree_sitter_markdown_inline(), "some *text*", "inline"},
  };
  auto parser = Parser::make();
  ASSERT_TRUE(parser);
  for (const auto& c : cases) {
    EXPECT_EQ(synhl::ts::abi_version(c.language), 14u);
    ASSERT_TRUE(parser->set_language(c.language));
    auto tree = parser->parse(c.text);
    ASSERT_TRUE(tree);
    EXPECT_STREQ(ts_node_type(tree->root_node()), c.root);
    EXPECT_FALSE(ts_node_has_error(tree->root_node())) << c.text;
    const synhl::ts::Tree copy = *tree;  // a copy outlives the original
    tree.reset();
    EXPECT_EQ(ts_node_end_byte(copy.root_node()), std::string_view(c.text).size());
  }
}

TEST(TreeSitterTest, IncrementalReparse) {
  auto parser = Parser::make();
  ASSERT_TRUE(parser && parser->set_language(tree_sitter_json()));
  auto tree = parser->parse("[1, 2]");
  ASSERT_TRUE(tree);
  // "[1, 2]" -> "[1, 23]"
  tree->edit(TSInputEdit{5, 5, 6, {0, 5}, {0, 5}, {0, 6}});
  auto next = parser->parse("[1, 23]", &*tree);
  ASSERT_TRUE(next);
  TSNode array = ts_node_named_child(next->root_node(), 0);
  EXPECT_EQ(ts_node_end_byte(ts_node_named_child(array, 1)), 6u);
  EXPECT_FALSE(ts_node_has_error(next->root_node()));
}

TEST(QueryTest, ErrorTexts) {
  const struct {
    const char* source;
    QueryErrorKind kind;
    const char* text;
  } cases[] = {
      {"(string) @s\n\n  (array\n (foo))", QueryErrorKind::NodeType,
       "Query error at 4:3. Invalid node type foo"},
      {"(pair nokey: (string))", QueryErrorKind::Field, "Query error at 1:7. Invalid field name nokey"},
      // The runtime leaks on these unless the layer works around it (the sanitizer build tells).
      {"; key: x\n(pair nokey: (string) @s (#eq? @s \"a;b: \\\" c:\"))", QueryErrorKind::Field,
       "Query error at 2:7. Invalid field name nokey"},
      {"(pair key: (_) @k)\n(pair\n  nokey : (_) @v)", QueryErrorKind::Field,
       "Query error at 3:3. Invalid field name nokey"},
      {"((string) @s (#eq? @t \"x\"))", QueryErrorKind::Capture,
       "Query error at 1:21. Invalid capture name t"},
      {"(string", QueryErrorKind::Syntax, "Query error at 1:8. Invalid syntax"},
      // The runtime never returns on a quantifier after a quantifier: refused before it sees them.
      {"; i\n(string)??", QueryErrorKind::Syntax,
       "Query error at 2:10. Invalid syntax: a quantifier after a quantifier"},
      {"(string)**", QueryErrorKind::Syntax,
       "Query error at 1:10. Invalid syntax: a quantifier after a quantifier"},
      {"(array (string)* ; many\n +) @a", QueryErrorKind::Syntax,
       "Query error at 2:2. Invalid syntax: a quantifier after a quantifier"},
      // The wildcard is one byte: "_??" is a wildcard with two quantifiers, in a field too.
      {"_??", QueryErrorKind::Syntax, "Query error at 1:3. Invalid syntax: a quantifier after a quantifier"},
      {"(pair key: _?\?)", QueryErrorKind::Syntax,
       "Query error at 1:14. Invalid syntax: a quantifier after a quantifier"},
      // A quantifier on a group whose first step is quantified, at any depth: the
      // runtime loops or reads past its steps.
      {"((string)?)?", QueryErrorKind::Syntax,
       "Query error at 1:12. Invalid syntax: a quantifier on a group that starts with a quantified pattern"},
      {"((string)*)*", QueryErrorKind::Syntax,
       "Query error at 1:12. Invalid syntax: a quantifier on a group that starts with a quantified pattern"},
      {"(object ((((pair)* (pair)) ; x\n)) *)", QueryErrorKind::Syntax,
       "Query error at 2:4. Invalid syntax: a quantifier on a group that starts with a quantified pattern"},
      {"[(string) ((number)?)]+", QueryErrorKind::Syntax,
       "Query error at 1:23. Invalid syntax: a quantifier on a group that starts with a quantified pattern"},
      // A group or alternative with no node (its member is a predicate): the runtime
      // writes the capture past its steps.
      {"((d?))@s", QueryErrorKind::Syntax, "Query error at 1:1. Invalid syntax: a group without a node"},
      {"(pair value: ((#eq? @v \"a\")))", QueryErrorKind::Syntax,
       "Query error at 1:14. Invalid syntax: a group without a node"},
      {"[(string) (#set! a)]", QueryErrorKind::Syntax,
       "Query error at 1:11. Invalid syntax: an alternative without a node"},
      // Its recursion would overflow the stack.
      {"(array (array (array (array (array (array (array (array (array (array (array (array (array (array "
       "(array (array (array (array (array (array (array (array (array (array (array (array (array (array "
       "(array (array (array (array (array (array (array (array (array (array (array (array (array (array "
       "(array (array (array (array (array (array (array (array (array (array (array (array (array (array "
       "(array (array (array (array (array (array (array (array (array (array (array (array (array (array "
       "(array (array (array (array (array (array (array (array (array (array (array (array (array (array "
       "(array (array (array (array (array (array (array (array (array (array (array (array (array (array "
       "(array (array (array (array (array (array (array (array (array (array (array (array (array (array",
       QueryErrorKind::Syntax, "Query error at 1:708. Invalid syntax: patterns nested more than 100 deep"},
      {"(string) @s\n((number) @n (#eq? @n))", QueryErrorKind::Predicate,
       "Query error at 2:1. Invalid predicate #eq? expects 2 arguments, got 1"},
      {"((number) @n (#not-eq? @n \"1\" \"2\"))", QueryErrorKind::Predicate,
       "Query error at 1:1. Invalid predicate #not-eq? expects 2 arguments, got 3"},
      {"((number) @n (#eq? \"1\" @n))", QueryErrorKind::Predicate,
       "Query error at 1:1. Invalid predicate #eq?: the first argument must be a capture"},
      {"((number) @n (#match? @n @n))", QueryErrorKind::Predicate,
       "Query error at 1:1. Invalid predicate #match? expects a capture and a regular expression"},
      {"((number) @n (#any-of? @n))", QueryErrorKind::Predicate,
       "Query error at 1:1. Invalid predicate #any-of? expects at least 2 arguments, got 1"},
      {"((number) @n (#not-any-of? @n \"1\" @n))", QueryErrorKind::Predicate,
       "Query error at 1:1. Invalid predicate #not-any-of? expects a capture and strings"},
      {"((number) @n (#set!))", QueryErrorKind::Predicate,
       "Query error at 1:1. Invalid predicate #set! expects a key and an optional value, got 0 arguments"},
      {"((number) @n (#set! a b c))", QueryErrorKind::Predicate,
       "Query error at 1:1. Invalid predicate #set! expects a key and an optional value, got 3 arguments"},
  };
  for (const auto& c : cases) {
    auto q = Query::make(tree_sitter_json(), c.source);
    ASSERT_FALSE(q) << c.source;
    EXPECT_EQ(q.error().kind, c.kind) << c.source;
    EXPECT_EQ(q.error().to_string(), c.text) << c.source;
  }
  // One quantifier each, and question marks in names, strings and comments, compile.
  for (const char* fine :
       {"((string)? @s (#match? @s \"a??\"))\n(array (_)* @x) ; ?? +*\n", "(array (number)+ @n . (string)?)",
        // Groups and alternations quantified once, also around a repetition ('+' leaves the
        // first step alone), predicates without '#', negated fields and supertypes' syntax.
        "((pair) (pair)?)* [(string) (number)]? ((string)+)? (object (pair)* @p .)",
        "((pair key: (_) @k value: _ @v) (#eq? @k @v) (match? @k \"^a\"))\n(pair !key) @p\n(_ _? @x)"})
    EXPECT_TRUE(Query::make(tree_sitter_json(), fine)) << fine;
  auto bad_regex = Query::make(tree_sitter_json(), "(document)\n ((string) @s (#match? @s \"(\"))");
  ASSERT_FALSE(bad_regex);
  EXPECT_THAT(
      bad_regex.error().to_string(),
      ::testing::StartsWith("Query error at 2:2. Invalid predicate #match?: bad regular expression: "));
}

// The texts of every capture the cursor yields, in order, as "name=text".
std::vector<std::string> captures(const char* source, std::string_view text) {
  auto q = Query::make(tree_sitter_json(), source);
  EXPECT_TRUE(q) << q.error().to_string();
  if (!q) return {};
  auto parser = Parser::make();
  EXPECT_TRUE(parser->set_language(tree_sitter_json()));
  auto tree = parser->parse(text);
  QueryCursor cursor;
  cursor.exec(*q, tree->root_node(), text);
  std::vector<std::string> out;
  while (auto c = cursor.next_capture()) {
    const TSQueryCapture& cap = c->first.captures[c->second];
    out.push_back(std::string(q->capture_name(cap.index)) + "=" +
                  std::string(synhl::ts::node_text(cap.node, text)));
  }
  return out;
}

TEST(QueryTest, TextPredicates) {
  using V = std::vector<std::string>;
  const std::string_view doc = R"({"a": 1, "b": 2, "ab": 1, "c": true})";
  const struct {
    const char* source;
    V expected;
  } cases[] = {
      {R"(((pair key: (string (string_content) @k)) (#eq? @k "ab")))", V{"k=ab"}},
      {R"(((pair key: (string (string_content) @k)) (#not-eq? @k "ab")))", V{"k=a", "k=b", "k=c"}},
      {R"(((pair key: (string (string_content) @k) value: (_) @v) (#eq? @k @v)))", V{}},
      {R"(((pair key: (string) @k value: (_) @v) (#not-eq? @k @v)))",
       V{"k=\"a\"", "v=1", "k=\"b\"", "v=2", "k=\"ab\"", "v=1", "k=\"c\"", "v=true"}},
      {R"(((string_content) @k (#match? @k "^a")))", V{"k=a", "k=ab"}},
      {R"(((string_content) @k (#match? @k "b")))", V{"k=b", "k=ab"}},
      {R"(((string_content) @k (#not-match? @k "^a")))", V{"k=b", "k=c"}},
      {R"(((number) @n (#any-of? @n "2" "3")))", V{"n=2"}},
      {R"(((number) @n (#not-any-of? @n "2" "3")))", V{"n=1", "n=1"}},
      {R"(((pair key: (string (string_content) @k) value: (number) @n) (#eq? @n "1") (#match? @k "b")))",
       V{"k=ab", "n=1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(captures(c.source, doc), c.expected) << c.source;
}

// A capture with several nodes in one match passes only when each node does;
// one with no node passes.
TEST(QueryTest, PredicatesOverEveryNodeOfACapture) {
  const std::string_view text = "[1, 2]";
  auto parser = Parser::make();
  ASSERT_TRUE(parser->set_language(tree_sitter_json()));
  auto tree = parser->parse(text);
  const TSNode array = ts_node_named_child(tree->root_node(), 0);
  TSQueryCapture nodes[] = {{ts_node_named_child(array, 0), 0}, {ts_node_named_child(array, 1), 0}};
  const struct {
    const char* predicate;
    bool both, none;
  } cases[] = {
      {R"((#any-of? @n "1" "2"))", true, true}, {R"((#eq? @n "1"))", false, true},
      {R"((#not-eq? @n "3"))", true, true},     {R"((#not-eq? @n "2"))", false, true},
      {R"((#match? @n "^[12]$"))", true, true}, {R"((#not-match? @n "1"))", false, true},
      {R"((#eq? @n @n))", false, true},  // 1 against 2
  };
  for (const auto& c : cases) {
    auto q = Query::make(tree_sitter_json(), std::string("((number) @n ") + c.predicate + ")");
    ASSERT_TRUE(q) << c.predicate;
    EXPECT_EQ(q->satisfies_text_predicates(TSQueryMatch{0, 0, 2, nodes}, text), c.both) << c.predicate;
    EXPECT_EQ(q->satisfies_text_predicates(TSQueryMatch{0, 0, 0, nodes}, text), c.none) << c.predicate;
  }
}

TEST(QueryTest, MatchesFilteredAndPropertiesKept) {
  const char* source = R"(
((number) @n (#eq? @n "2") (#set! priority "105") (#set! @n injection.include-children))
((true) @t (#is-not? local) (#select-adjacent! @t @t))
)";
  auto q = Query::make(tree_sitter_json(), source);
  ASSERT_TRUE(q) << q.error().to_string();
  ASSERT_EQ(q->pattern_count(), 2u);
  const auto props = q->property_settings(0);
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[0].key, "priority");
  EXPECT_EQ(props[0].value, "105");
  EXPECT_FALSE(props[0].capture);
  EXPECT_EQ(props[1].key, "injection.include-children");
  EXPECT_FALSE(props[1].value);
  EXPECT_EQ(props[1].capture, q->capture_index("n"));
  const auto general = q->general_predicates(1);
  ASSERT_EQ(general.size(), 2u);
  EXPECT_EQ(general[0].name, "is-not?");
  EXPECT_EQ(std::get<std::string>(general[0].args.at(0).value), "local");
  EXPECT_EQ(general[1].name, "select-adjacent!");
  EXPECT_TRUE(general[1].args.at(1).is_capture());
  EXPECT_TRUE(q->property_settings(7).empty());
  EXPECT_FALSE(q->capture_index("missing"));

  const std::string_view text = "[1, 2, true, 2]";
  auto parser = Parser::make();
  ASSERT_TRUE(parser->set_language(tree_sitter_json()));
  auto tree = parser->parse(text);
  QueryCursor cursor;
  cursor.exec(*q, tree->root_node(), text);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> matches;  // pattern, start byte
  while (auto m = cursor.next_match())
    matches.emplace_back(m->pattern_index, ts_node_start_byte(m->captures[0].node));
  EXPECT_EQ(matches, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 4}, {1, 7}, {0, 13}}));

  // A node past the end of the given text sees only the part inside it.
  QueryCursor short_text;
  short_text.exec(*q, tree->root_node(), text.substr(0, 4));
  auto m = short_text.next_match();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->pattern_index, 1u);
}

}  // namespace

namespace {

using synhl::ts::Node;

TEST(NodeTest, Navigation) {
  auto parser = Parser::make();
  ASSERT_TRUE(parser->set_language(tree_sitter_javascript()));
  const std::string_view text = "f(x, y);\nlet z = 1;\n";
  auto tree = parser->parse(text);
  ASSERT_TRUE(tree);
  const Node root = tree->root();
  EXPECT_EQ(root.kind(), "program");
  EXPECT_FALSE(root.parent());

  // An empty range gives the node that starts there, not the one ending there.
  const Node open = *root.descendant_for_byte_range(1, 1);
  EXPECT_EQ(open.kind(), "(");
  EXPECT_FALSE(open.is_named());
  const Node x = *root.named_descendant_for_byte_range(2, 2);
  EXPECT_EQ(x.kind(), "identifier");
  EXPECT_EQ(root.named_descendant_for_byte_range(1, 1)->kind(), "arguments");
  EXPECT_EQ(root.named_descendant_for_byte_range(2, 4)->kind(), "arguments");
  EXPECT_EQ(root.descendant_for_byte_range(8, 8)->kind(), "program");  // the newline
  // Nothing at the very end of a node or outside it.
  EXPECT_FALSE(root.descendant_for_byte_range(text.size(), text.size()));
  EXPECT_FALSE(root.named_descendant_for_byte_range(3, 500));
  EXPECT_FALSE(x.descendant_for_byte_range(3, 3));
  EXPECT_EQ(*x.descendant_for_byte_range(2, 3), x);

  // Siblings of any kind and named ones.
  EXPECT_EQ(x.next_sibling()->kind(), ",");
  EXPECT_EQ(x.prev_sibling()->kind(), "(");
  EXPECT_EQ(synhl::ts::node_text(*x.next_named_sibling(), text), "y");
  EXPECT_FALSE(x.prev_named_sibling());
  const Node args = *x.parent();
  EXPECT_EQ(args.kind(), "arguments");
  EXPECT_EQ(args.child_count(), 5u);
  EXPECT_EQ(args.named_child_count(), 2u);
  EXPECT_EQ(args.child(4)->kind(), ")");
  EXPECT_FALSE(args.child(5));
  EXPECT_EQ(*args.named_child(0), x);
  EXPECT_FALSE(args.named_child(2));
  EXPECT_EQ(args.start_byte(), 1u);
  EXPECT_EQ(args.end_byte(), 7u);
  const Node z = *root.named_descendant_for_byte_range(13, 13);
  EXPECT_EQ(z.start_point().row, 1u);
  EXPECT_EQ(z.start_point().column, 4u);
  EXPECT_EQ(z.end_point().column, 5u);

  // The cursor over the root's children.
  synhl::ts::TreeCursor cursor(root);
  std::vector<std::string_view> kinds;
  if (cursor.goto_first_child()) {
    do kinds.push_back(cursor.node().kind());
    while (cursor.goto_next_sibling());
  }
  EXPECT_EQ(kinds, (std::vector<std::string_view>{"expression_statement", "lexical_declaration"}));
}

// A query whose matches pile up in tree-sitter's cursor (seconds for the
// document below without a bound).
constexpr std::string_view kSlowCursor = R"((([","(_)(escape_sequence)][[(string)[_]_@b]*@c])@n))";

// The cursor drops the oldest matches beyond its limit.
TEST(QueryTest, CursorKeepsItsMatchLimit) {
  auto q = Query::make(tree_sitter_json(), kSlowCursor);
  ASSERT_TRUE(q) << q.error().to_string();
  const std::string_view text =
      R"({"a": [1, 2.5, "x", true, null], "b": {"c": "d"}, "e": [["f", "g"], [3]]})";
  auto parser = Parser::make();
  ASSERT_TRUE(parser->set_language(tree_sitter_json()));
  auto tree = parser->parse(text);
  QueryCursor cursor;
  cursor.exec(*q, tree->root_node(), text);
  std::size_t n = 0;
  while (cursor.next_match()) ++n;
  EXPECT_GT(n, 0u);
  EXPECT_TRUE(ts_query_cursor_did_exceed_match_limit(cursor.get()));
}

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...", the command name may hold anything.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == parent) out.push_back(std::stoi(name));
  }
  return out;
}

// Awaits `condition`, for at most a minute.
template <class F>
bool await(F condition) {
  for (int i = 0; i < 6000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Each limit ends a child (the first check of Query::make refuses this
// loop, so it is tried directly), and a refusal at a limit is not kept: the
// next compile of the source tries it again.
TEST(QueryTrialTest, LimitsEndTheChildAndAreNotKept) {
  using namespace std::chrono_literals;
  using synhl::ts::TrialLimits;
  using Outcome = synhl::ts::TrialVerdict::Outcome;
  std::string captures;
  for (int i = 0; i < 900; ++i) captures += "(_) @c" + std::to_string(i) + " ";
  const std::size_t mib = std::size_t{1} << 20;
  const std::string loop = "((string)?)?";
  const struct {
    std::string source;
    TrialLimits limits;
    bool stop;  // the child is stopped while it runs
    const char* reason;
  } cases[] = {
      {loop, {600s, 1s, 256 * mib}, false, "the query compiler used more than 1 s of processor time"},
      {captures, {600s, 600s, 2 * mib}, false, "the query compiler needed more than 2 MiB"},
      {loop, {300ms, 600s, 256 * mib}, true, "the query compiler made no progress for 0.3 s"},
  };
  for (const auto& c : cases) {
    synhl::ts::set_trial_limits(c.limits);
    for (int round = 0; round < 2; ++round) {
      const std::uint64_t before = synhl::ts::trial_count();
      std::thread stopper;
      if (c.stop) {
        stopper = std::thread([] {
          std::vector<pid_t> children;
          ASSERT_TRUE(await([&] { return !(children = children_of(::getpid())).empty(); }));
          for (const pid_t child : children) ::kill(child, SIGSTOP);
        });
      }
      const auto verdict = synhl::ts::trial_compile(tree_sitter_json(), c.source);
      if (stopper.joinable()) stopper.join();
      EXPECT_EQ(verdict.outcome, Outcome::Refused) << c.reason;
      EXPECT_EQ(verdict.reason, c.reason);
      EXPECT_EQ(synhl::ts::trial_count() - before, 1u) << c.reason << ", round " << round;
    }
  }
  synhl::ts::set_trial_limits({});
  EXPECT_EQ(synhl::ts::trial_compile(tree_sitter_json(), captures).outcome, Outcome::Compiles);
  const auto rejected = synhl::ts::trial_compile(tree_sitter_json(), "(string) (nope)");
  EXPECT_EQ(rejected.outcome, Outcome::Fails);
  EXPECT_EQ(rejected.error, TSQueryErrorNodeType);
  EXPECT_EQ(rejected.offset, 10u);
}

// Large valid sources pass the trial under the default limits (compiled
// here too, they take seconds in a sanitizer's build), and smaller ones
// compile many at once (each a text of its own, so each is tried in a child
// of its own).
TEST(QueryTrialTest, LargeValidSourcesCompile) {
  using Outcome = synhl::ts::TrialVerdict::Outcome;
  std::string strings;  // 240 KB
  for (int i = 0; i < 20000; ++i) strings += "(string) @c\n";
  const auto pairs = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
      text += "((pair key: (string) @k) @p (#eq? @k \"k" + std::to_string(i) + "\"))\n";
    return text;
  };
  EXPECT_EQ(synhl::ts::trial_compile(tree_sitter_json(), strings).outcome, Outcome::Compiles);
  EXPECT_EQ(synhl::ts::trial_compile(tree_sitter_json(), pairs(5000)).outcome, Outcome::Compiles);

  const std::string some_pairs = pairs(200);
  std::vector<std::thread> threads;
  std::atomic<int> compiled = 0;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      const auto q = Query::make(tree_sitter_json(), some_pairs + "; " + std::to_string(t) + "\n");
      EXPECT_TRUE(q) << q.error().to_string();
      if (q && q->pattern_count() == 200) ++compiled;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(compiled, 16);
}

// A verdict as text: "compiles", "fails: error 2 at 10" or "refused: <reason>".
std::string verdict_text(const synhl::ts::TrialVerdict& v) {
  using Outcome = synhl::ts::TrialVerdict::Outcome;
  if (v.outcome == Outcome::Compiles) return "compiles";
  if (v.outcome == Outcome::Fails)
    return fmt::format("fails: error {} at {}", static_cast<int>(v.error), v.offset);
  return "refused: " + v.reason;
}

// How a test caps the address space of a child: at `bytes`, or at `bytes`
// more than the child maps already.
struct AddressCap {
  rlim_t bytes = RLIM_INFINITY;
  bool above_mapped = false;
};

// The verdict of a trial of `source` under `limits` (none kept) in a child
// of this process whose address space is capped, so that this process is
// not: "1 trial: <verdict_text>".
std::string verdict_under_cap(const TSLanguage* language, std::string_view source, AddressCap cap,
                              const synhl::ts::TrialLimits& limits = {}) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    synhl::ts::set_trial_limits(limits);  // and forgets every verdict
    if (cap.bytes != RLIM_INFINITY) {
      rlimit as{};
      ::getrlimit(RLIMIT_AS, &as);
      std::size_t pages = 0;
      std::ifstream("/proc/self/statm") >> pages;
      // No more than a cap this process was started under.
      as.rlim_cur =
          std::min(as.rlim_max,
                   cap.bytes + (cap.above_mapped ? pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) : 0));
      if (::setrlimit(RLIMIT_AS, &as) != 0) ::_exit(2);
    }
    const std::uint64_t before = synhl::ts::trial_count();
    const auto verdict = synhl::ts::trial_compile(language, source);
    const std::string text =
        fmt::format("{} trial: {}", synhl::ts::trial_count() - before, verdict_text(verdict));
    ::_exit(::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return fmt::format("the child failed ({})", status);
  return text;
}

// A trial needs little more address space than the memory it may use: its
// verdicts are the same whether the address space is capped or not, as
// long as the cap leaves room for that.
TEST(QueryTrialTest, VerdictsHoldUnderAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's shadow memory alone maps terabytes: the caps count from what is mapped.
  constexpr bool above_mapped = true;
#else
  constexpr bool above_mapped = false;
#endif
  const std::string crashed = "refused: the query compiler crashed on it";
  const struct {
    const char* name;
    const TSLanguage* language;
    std::string_view source;
    std::string verdict;
  } cases[] = {
      {"the seed's ECMAScript highlights", tree_sitter_javascript(),
       synhl_test::seed_text("ecma/highlights.scm"), "compiles"},
      {"a slow cursor", tree_sitter_json(), kSlowCursor, "compiles"},
      {"a failed assertion", tree_sitter_json(), "[(_ (document (_))*) \"{\"]", crashed + " (SIGABRT)"},
      {"a read past a list", tree_sitter_json(), "(comment)(_(f?))\"\"(number _(s!).)",
       crashed + " (SIGSEGV)"},
  };
  const rlim_t gib = rlim_t{1} << 30;
  for (const auto& c : cases) {
    for (const rlim_t cap : {RLIM_INFINITY, 4 * gib, 2 * gib})
      EXPECT_EQ(verdict_under_cap(c.language, c.source, {cap, above_mapped}), "1 trial: " + c.verdict)
          << c.name << ", capped at " << cap;
  }
}

// A trial needs little more address space than the memory it may use, and
// with less left than that, it runs within what is left: a small file
// still compiles (it takes about 2 MB), and a refusal for memory names what
// was left.
TEST(QueryTrialTest, LessAddressSpaceLeftThanTheTrialMayUse) {
  const std::size_t mib = std::size_t{1} << 20;
  std::string captures;  // takes about 7 MB
  for (int i = 0; i < 900; ++i) captures += "(_) @c" + std::to_string(i) + " ";
  EXPECT_EQ(verdict_under_cap(tree_sitter_json(), captures, {6 * mib, true}, {.memory = 4 * mib}),
            "1 trial: refused: the query compiler needed more than 4 MiB");
  EXPECT_EQ(verdict_under_cap(tree_sitter_javascript(), synhl_test::seed_text("ecma/highlights.scm"),
                              {6 * mib, true}),
            "1 trial: compiles");
  EXPECT_THAT(
      verdict_under_cap(tree_sitter_json(), captures, {6 * mib, true}),
      ::testing::MatchesRegex("1 trial: refused: the query compiler needed more than the [2-4] MiB of "
                              "address space left to it"));
}

// Runs a trial that loops until its processor-time limit of ten minutes;
// only as the helper of the next test.
TEST(QueryTrialTest, DISABLED_LongTrialHelper) {
  synhl::ts::set_trial_limits({std::chrono::minutes(10), std::chrono::minutes(10), std::size_t{256} << 20});
  synhl::ts::trial_compile(tree_sitter_json(), "((string)?)?");
}

// A trial child ends with the process that started it, however that ends:
// this process takes in the orphans of its descendants and reaps the child.
TEST(QueryTrialTest, TheChildEndsWithItsParent) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
  for (const int sig : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(sigabbrev_np(sig));
    std::string self = "/proc/self/exe";  // this program, even when its file was replaced
    std::string filter = "--gtest_filter=QueryTrialTest.DISABLED_LongTrialHelper";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t helper = 0;
    ASSERT_EQ(::posix_spawn(&helper, self.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::vector<pid_t> trial;
    ASSERT_TRUE(await([&] { return !(trial = children_of(helper)).empty(); }));
    ASSERT_EQ(trial.size(), 1u);
    ::kill(helper, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(helper, &status, 0), helper);
    // Ours now: killed, not still looping (else killed here).
    const bool ended = await([&] { return ::waitpid(trial[0], &status, WNOHANG) == trial[0]; });
    if (!ended) {
      ::kill(trial[0], SIGKILL);
      ::waitpid(trial[0], &status, 0);
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
}

TEST(NodeTest, ErrorsAndQueryCursorLimitedToARange) {
  auto parser = Parser::make();
  ASSERT_TRUE(parser->set_language(tree_sitter_json()));
  auto bad = parser->parse("[1,");
  EXPECT_TRUE(bad->root().has_error());
  auto padded = parser->parse("  [1]");
  EXPECT_EQ(padded->root().start_byte(), 2u);
  EXPECT_FALSE(padded->root().descendant_for_byte_range(0, 0));  // before the root's first token

  const std::string_view text = "[1, 2, 3, 4]";
  auto tree = parser->parse(text);
  EXPECT_FALSE(tree->root().has_error());
  auto q = Query::make(tree_sitter_json(), "(number) @n");
  ASSERT_TRUE(q);
  QueryCursor cursor;
  cursor.set_byte_range(4, 8);  // "2, 3"
  cursor.exec(*q, tree->root(), text);
  std::vector<std::string_view> seen;
  while (auto m = cursor.next_match()) seen.push_back(synhl::ts::node_text(m->captures[0].node, text));
  EXPECT_EQ(seen, (std::vector<std::string_view>{"2", "3"}));
  QueryCursor all;
  all.set_byte_range(0, std::uint64_t{1} << 40);  // clamped
  all.exec(*q, tree->root(), text);
  std::size_t n = 0;
  while (all.next_match()) ++n;
  EXPECT_EQ(n, 4u);
}

}  // namespace
