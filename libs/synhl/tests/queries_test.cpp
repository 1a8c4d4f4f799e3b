#include "synhl/grammar/queries.hpp"

#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using synhl::grammar::GrammarError;
using synhl::grammar::load_queries;
using synhl::grammar::QuerySet;
using synhl::grammar::resolve_query;
using synhl::grammar::validate_queries;
using synhl_test::TempHome;

class QueryFilesTest : public TempHome {
 protected:
  std::optional<std::string> resolve(std::string_view folder, std::string_view kind = "highlights") {
    std::vector<std::string> visited;
    return resolve_query(kiv() / "queries", folder, kind, visited);
  }
};

TEST_F(QueryFilesTest, OnlyHighlights) {
  put("queries/json/highlights.scm", "(string) @string\n");
  const QuerySet set = load_queries("json");
  EXPECT_EQ(set.highlights, "(string) @string\n");
  EXPECT_FALSE(set.textobjects || set.symbols || set.locals || set.injections || set.indents);
  EXPECT_EQ(load_queries("python"), QuerySet{});
}

TEST_F(QueryFilesTest, Inheritance) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;  // folder, highlights text
    std::optional<std::string> expected;                     // resolving folder "a"
  } cases[] = {
      {"only an inheritance line", {{"a", "; inherits: b\n"}, {"b", "B\n"}}, "B\n\n"},
      {"without blanks, no final line feed", {{"a", "x\n;inherits:b\ny"}, {"b", "B"}}, "x\nB\n\ny\n"},
      {"cycle", {{"a", "a1\n; inherits: b\na2\n"}, {"b", "b1\n; inherits: a\nb2\n"}}, "a1\nb1\nb2\n\na2\n"},
      {"diamond",
       {{"a", "; inherits: b,c\n"}, {"b", "; inherits: d\nB\n"}, {"c", "; inherits: d\nC\n"}, {"d", "D\n"}},
       "D\n\nB\n\nC\n\n"},
      {"own folder", {{"a", "; inherits: a\nA\n"}}, "A\n"},
      {"empty list", {{"a", "; inherits:\n;inherits: , ,\t,\nA\n"}}, "A\n"},
      {"blanks around items",
       {{"a", "  ;  inherits:  b , , c  \n"}, {"b", "B\n"}, {"c", "C\n"}},
       "B\n\nC\n\n"},
      {"missing folder adds nothing", {{"a", "; inherits: nowhere,b\n"}, {"b", "B\n"}}, "B\n\n"},
      {"not inheritance lines",
       {{"a", "; Inherits: b\n; inherits : b\n;; inherits: b\nx ; inherits: b\n"}, {"b", "B\n"}},
       "; Inherits: b\n; inherits : b\n;; inherits: b\nx ; inherits: b\n"},
      {"CR LF", {{"a", "x\r\n; inherits: b\r\ny\r\n"}, {"b", "B\r\nB2"}}, "x\nB\nB2\n\ny\n"},
      {"lone CR kept", {{"a", "x\ry\r\r\n"}}, "x\ry\r\n"},
      {"empty file is present", {{"a", ""}}, ""},
      {"no file", {{"b", "B\n"}}, std::nullopt},
      {"not UTF-8", {{"a", "x\xff\n"}}, std::nullopt},
      {"inherited file not UTF-8", {{"a", "; inherits: b\nA\n"}, {"b", "\xc3\n"}}, "A\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(kiv() / "queries");
    for (const auto& [folder, text] : c.files)
      put(std::filesystem::path("queries") / folder / "highlights.scm", text);
    EXPECT_EQ(resolve("a"), c.expected) << c.name;
  }
}

TEST_F(QueryFilesTest, InheritanceIsPerKind) {
  // The seed's javascript textobjects inherit folders that have no such file.
  put("queries/javascript/textobjects.scm", "; comment\n; inherits: _javascript,ecma\n(x) @y\n");
  put("queries/javascript/highlights.scm", "; inherits: ecma\n");
  put("queries/ecma/highlights.scm", "(e) @e\n");
  put("queries/ecma/locals.scm", "(l) @l\n");
  const QuerySet set = load_queries("javascript");
  EXPECT_EQ(set.highlights, "(e) @e\n\n");
  EXPECT_EQ(set.textobjects, "; comment\n(x) @y\n");
  EXPECT_FALSE(set.locals);  // javascript has no locals file of its own
  EXPECT_FALSE(set.symbols);

  std::vector<std::string> visited{"b"};
  put("queries/a/locals.scm", "; inherits: b\nA\n");
  put("queries/b/locals.scm", "B\n");
  EXPECT_EQ(resolve_query(kiv() / "queries", "a", "locals", visited), "A\n");
  EXPECT_EQ(visited, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(resolve_query(kiv() / "queries", "a", "locals", visited), std::nullopt);
}

TEST(ValidateQueriesTest, FirstBadKindInOrder) {
  const TSLanguage* json = tree_sitter_json();
  EXPECT_TRUE(validate_queries(json, QuerySet{}));

  QuerySet set;
  set.highlights = "(string) @string\n((pair key: (_) @k) (#eq? @k \"\\\"a\\\"\"))\n";
  set.symbols = "";
  set.locals = "(object) @local.scope\n(nope) @x\n";
  set.indents = "(((\n";
  auto r = validate_queries(json, set);
  ASSERT_FALSE(r);
  const auto* q = r.error().get_if<GrammarError::Query>();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->kind, "locals");
  EXPECT_EQ(r.error().to_string(), "invalid locals.scm: Query error at 2:2. Invalid node type nope");

  set.locals.reset();
  r = validate_queries(json, set);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().to_string(), ::testing::StartsWith("invalid indents.scm: Query error at "));

  set.indents = "((string) @s (#match? @s \"[\"))\n";
  r = validate_queries(json, set);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().to_string(),
              ::testing::StartsWith("invalid indents.scm: Query error at 1:1. Invalid predicate"));
}

// Given a list for refusals, the check takes a refused text out and goes on:
// a later text that does not compile still fails it.
TEST(ValidateQueriesTest, RefusedTextsAreTakenOutAndTheCheckGoesOn) {
  const TSLanguage* json = tree_sitter_json();
  QuerySet set;
  set.highlights = "[(_ (document (_))*) \"{\"]\n";  // fails an assertion of the compiler
  set.symbols = std::string(synhl::ts::kMaxQueryBytes + 1, ';');
  set.locals = "(nope) @x\n";
  std::vector<GrammarError> refused;
  auto r = validate_queries(json, set, refused);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "invalid locals.scm: Query error at 1:2. Invalid node type nope");
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(
      refused[0].to_string(),
      "invalid highlights.scm: Query error at 1:1. Refused: the query compiler crashed on it (SIGABRT)");
  EXPECT_EQ(refused[1].to_string(),
            "invalid symbols.scm: Query error at 1:1. Refused: longer than 1048576 bytes");
  EXPECT_EQ(set.highlights, std::nullopt);
  EXPECT_EQ(set.symbols, std::nullopt);

  set.locals = "(object) @local.scope\n";
  refused.clear();
  EXPECT_TRUE(validate_queries(json, set, refused));
  EXPECT_TRUE(refused.empty());
  EXPECT_TRUE(set.locals);
}

// Query files the tree-sitter runtime would abort, crash, hang or fill
// memory on are refused like any query that does not compile, without ever
// being compiled in this process (an abort or a crash here ends the test);
// the grammar's other files still serve.
TEST_F(QueryFilesTest, HostileFilesAreQueryErrors) {
  std::string captures;  // tens of thousands of different names
  for (int i = 0; i < 70000; ++i) captures += fmt::format("(_) @c{} ", i);
  const std::string past_names =
      fmt::format("Query error at 1:{}. Refused: more than 1000 capture names", captures.find("@c1000 ") + 1);
  const std::string crashed = "Query error at 1:1. Refused: the query compiler crashed on it";
  const struct {
    const char* grammar;
    std::string text;
    std::string error;  // after "invalid highlights.scm: "
  } cases[] = {
      // The compiler fails an assertion.
      {"json", "[(_ (document (_))*) \"{\"]", crashed + " (SIGABRT)"},
      {"javascript", "[[(_(function_declaration(_))*)(call_expression)]((m?)[\"const\"])]",
       crashed + " (SIGABRT)"},
      // It reads past the end of a list it made (and crashes, when what lies
      // there is the allocator's).
      {"json", "(comment)(_(f?))\"\"(number _(s!).)", crashed + " (SIGSEGV)"},
      {"json", "(number _ (s!) .)\n(number _ (s!) .)\n(number _ (s!) .)\n(number _ (s!) .)",
       crashed + " (SIGSEGV)"},
      {"javascript",
       "(array (_) @last (#match? @last \"x\") .)\n(array (_) @last (#match? @last \"x\") .)\n"
       "(array (_) @last (#match? @last \"x\") .)\n(array (_) @last (#match? @last \"x\") .)",
       crashed + " (SIGSEGV)"},
      // Its time and memory grow with the square of the capture names.
      {"json", captures, past_names},
      {"json", "(string) @s\n" + std::string(std::size_t{1} << 20, ';'),
       "Query error at 1:1. Refused: longer than 1048576 bytes"},
      // Forms it loops on, or runs past its lists with, are refused before a child tries them.
      {"json", "_??", "Query error at 1:3. Invalid syntax: a quantifier after a quantifier"},
      {"json", "(pair key: _?\?)", "Query error at 1:14. Invalid syntax: a quantifier after a quantifier"},
      {"json", "((string)?)?",
       "Query error at 1:12. Invalid syntax: a quantifier on a group that starts with a quantified pattern"},
      {"json", "((d?))@s", "Query error at 1:1. Invalid syntax: a group without a node"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    const TSLanguage* language =
        std::string_view(c.grammar) == "json" ? tree_sitter_json() : tree_sitter_javascript();
    const std::string folder = fmt::format("queries/{}/", c.grammar);
    put(folder + "highlights.scm", c.text);
    put(folder + "locals.scm", "(comment) @local.scope\n");
    QuerySet set = load_queries(c.grammar);
    ASSERT_EQ(set.highlights, c.text + "\n");
    const auto valid = validate_queries(language, set);
    ASSERT_FALSE(valid);
    const auto* q = valid.error().get_if<GrammarError::Query>();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->kind, "highlights");
    EXPECT_EQ(valid.error().to_string(), "invalid highlights.scm: " + c.error);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(synhl::grammar::compile_query(c.grammar, language, *set.highlights));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("invalid syntax query"));
    EXPECT_TRUE(synhl::grammar::compile_query(c.grammar, language, *set.locals));
    set.highlights.reset();
    EXPECT_TRUE(validate_queries(language, set));
  }
}

// A file is tried in a child once per grammar, however often and from however
// many threads at once it is compiled.
TEST_F(QueryFilesTest, EachFileIsTriedOncePerGrammar) {
  QuerySet set;
  set.highlights = "[(_ (document (_))*) \"{\"]\n; tried once\n";
  const std::uint64_t before = synhl::ts::trial_count();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] { EXPECT_FALSE(validate_queries(tree_sitter_json(), set)); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(synhl::ts::trial_count() - before, 1u);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(synhl::grammar::compile_query("json", tree_sitter_json(), *set.highlights));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(synhl::ts::trial_count() - before, 1u);
  // Another grammar's compiler is tried anew.
  EXPECT_FALSE(validate_queries(tree_sitter_javascript(), set));
  EXPECT_EQ(synhl::ts::trial_count() - before, 2u);
}

TEST(CompileQueryTest, BadQueryIsLoggedAndAbsent) {
  const TSLanguage* json = tree_sitter_json();
  ::testing::internal::CaptureStderr();
  auto good = synhl::grammar::compile_query("json", json, "(number) @number\n");
  auto bad = synhl::grammar::compile_query("json", json, "\n   (nope) @x\n");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(good);
  EXPECT_EQ(good->capture_name(0), "number");
  EXPECT_FALSE(bad);
  EXPECT_THAT(err, ::testing::HasSubstr(R"("level":"warn")"));
  EXPECT_THAT(err, ::testing::HasSubstr(R"("module":"synhl::grammar","function":"compile_query")"));
  EXPECT_THAT(err,
              ::testing::HasSubstr(
                  R"("message":"invalid syntax query","payload":{"error.to_string":"Query error at 2:5. )"
                  R"(Invalid node type nope","name":"json"}})"));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

}  // namespace
