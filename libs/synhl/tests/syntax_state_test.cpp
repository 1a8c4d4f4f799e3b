/*
 * Checks how a syntax state keeps its text, line table, parser, tree and compiled queries in step.
 * A state takes its parser and queries from the registered grammar when it is built, or later
 * through try_install_grammar, so the order of put_json and construction decides which path a test
 * takes. After that, set_text replaces the text and parses it anew, while apply_edit splices in a
 * change and reparses. Results are read back through debug_string, S-expressions of the tree, line
 * lookups and captured stderr.
 */
#include "synhl/syntax_state.hpp"

#include <cstdlib>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "highlight_support.hpp"

namespace {

using namespace std::chrono_literals;
using synhl::highlight::SyntaxState;
using synhl::lang::Language;
using synhl_test::put_grammar;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string sexp(const SyntaxState& s) {
  // ts_node_string returns a malloc'ed string that the caller owns, hence the free deleter. The
  // state must have a tree, since the pointer is dereferenced unchecked.
  std::unique_ptr<char, decltype(&std::free)> text(ts_node_string(s.tree()->root_node()), &std::free);
  return text.get();
}

class SyntaxStateTest : public synhl_test::RegistryTest {
 protected:
  // Must run before the state is built if the test wants a parser at once. Query kinds left unset
  // here show up as false in debug_string.
  static void put_json() {
    synhl::grammar::QuerySet q;
    q.highlights = "(string) @string (number) @number";
    q.symbols = "(pair key: (string) @name)";
    q.locals = "(no_such_node) @x";  // does not compile: absent alone
    put_grammar("json", tree_sitter_json(), q);
  }
};

TEST_F(SyntaxStateTest, PlainStateWithoutLanguage) {
  const SyntaxState s;
  EXPECT_EQ(s.debug_string(),
            "SyntaxState { mode: Plain, has_parser: false, has_tree: false, has_highlight_query: false, "
            "has_textobject_query: false, has_symbol_query: false, has_locals_query: false, "
            "has_injection_query: false, has_indent_query: false, source_len: 0, parse_error: None }");
  EXPECT_EQ(loads_reported(), 0);
}

TEST_F(SyntaxStateTest, GrammarLessStateKeepsNoText) {
  for (const Language l : {Language::Csv, Language::Log, Language::Plain}) {
    SyntaxState s(l);
    // Languages without a grammar drop the text altogether, yet the line table still holds one
    // empty line starting at 0.
    s.set_text("a,b\nc,d\n");
    EXPECT_EQ(s.source(), "");
    EXPECT_THAT(s.line_starts(), ElementsAre(0u));
    EXPECT_EQ(s.line_count(), 1u);
  }
  EXPECT_EQ(loads_reported(), 0);
}

TEST_F(SyntaxStateTest, ReadyStateCompilesQueriesAndParses) {
  put_json();
  ::testing::internal::CaptureStderr();
  // Queries compile during construction, so the capture has to surround this line to see the
  // rejected locals query.
  SyntaxState s(Language::Json);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("invalid syntax query"));
  s.set_text("{\"a\": 1}");
  EXPECT_EQ(s.debug_string(),
            "SyntaxState { mode: Json, has_parser: true, has_tree: true, has_highlight_query: true, "
            "has_textobject_query: false, has_symbol_query: true, has_locals_query: false, "
            "has_injection_query: false, has_indent_query: false, source_len: 8, parse_error: None }");
  EXPECT_EQ(sexp(s), "(document (object (pair key: (string (string_content)) value: (number))))");
  EXPECT_EQ(loads_reported(), 0);

  // Each set_text recomputes the error: broken text sets it and the next valid text clears it.
  s.set_text("{\"a\": }");
  EXPECT_EQ(s.parse_error(), "syntax tree contains errors");
  EXPECT_THAT(s.debug_string(), HasSubstr("parse_error: Some(\"syntax tree contains errors\") }"));
  s.set_text("[1]");
  EXPECT_EQ(s.parse_error(), std::nullopt);

  // Clearing drops text and tree but keeps the parser and queries, so the state can be reused
  // without another install.
  s.clear();
  EXPECT_THAT(s.debug_string(), HasSubstr("has_parser: true, has_tree: false, has_highlight_query: true"));
  EXPECT_EQ(s.source(), "");
  EXPECT_THAT(s.line_starts(), ElementsAre(0u));
  EXPECT_FALSE(s.try_install_grammar());  // has a parser already
}

TEST_F(SyntaxStateTest, UnloadedGrammarRequestsOneLoadAndInstallsLater) {
  SyntaxState s(Language::Json);
  EXPECT_FALSE(s.has_parser());
  // Reading the count also consumes it, which is why the check further down expects 0 although
  // this load came first.
  EXPECT_EQ(loads_reported(), 1);
  s.set_text("[1,\n2]");
  EXPECT_EQ(s.tree(), nullptr);
  EXPECT_THAT(s.line_starts(), ElementsAre(0u, 4u));
  EXPECT_FALSE(s.try_install_grammar());  // still not loaded; asks for nothing
  EXPECT_EQ(loads_reported(), 0);

  put_json();
  EXPECT_TRUE(s.try_install_grammar());
  EXPECT_TRUE(s.has_parser());
  EXPECT_EQ(s.tree(), nullptr);  // not parsed until the next text
  s.set_text("[1,\n2]");
  ASSERT_NE(s.tree(), nullptr);
  EXPECT_FALSE(s.try_install_grammar());
}

TEST_F(SyntaxStateTest, LineTables) {
  put_json();
  SyntaxState s(Language::Json);
  struct Case {
    std::string text;
    std::vector<std::uint64_t> starts;
  };
  // A line starts after each "\n", so a trailing newline opens an empty last line: "1\n" gives 0
  // and 2. A "\r" does not break a line by itself.
  for (const Case& c :
       {Case{"", {0}}, Case{"1\n", {0, 2}}, Case{"\n\n", {0, 1, 2}}, Case{"[1,\r\n2]", {0, 5}}}) {
    s.set_text(c.text);
    EXPECT_THAT(s.line_starts(), ::testing::ElementsAreArray(c.starts)) << c.text;
    EXPECT_EQ(synhl::highlight::line_starts(c.text, 8), c.starts);
  }
  // These checks use the last case's text, still held by the state. The "\n" is cut from a line's
  // text but the "\r" stays, and a line past the end is empty.
  EXPECT_EQ(s.line_text(0), "[1,\r");
  EXPECT_EQ(s.line_text(1), "2]");
  EXPECT_EQ(s.line_text(2), "");
  EXPECT_EQ(s.line_of(0), 0u);
  // Byte 4 is the "\n", which belongs to the line it ends. Offsets past the end map to the last
  // line.
  EXPECT_EQ(s.line_of(4), 0u);
  EXPECT_EQ(s.line_of(5), 1u);
  EXPECT_EQ(s.line_of(99), 1u);
}

TEST_F(SyntaxStateTest, EditsReparseIncrementally) {
  put_json();
  SyntaxState s(Language::Json);
  // Without text or tree an edit is ignored.
  s.apply_edit(TSInputEdit{0, 0, 3, {0, 0}, {0, 0}, {0, 3}}, "[1]");
  EXPECT_EQ(s.source(), "");
  EXPECT_EQ(s.tree(), nullptr);

  s.set_text("{\"a\": 1}");
  // Replace 1 (byte 6) by [2,\n3].
  s.apply_edit(TSInputEdit{6, 7, 12, {0, 6}, {0, 7}, {1, 2}}, "[2,\n3]");
  EXPECT_EQ(s.source(), "{\"a\": [2,\n3]}");
  // The six new bytes occupy 6 to 11 with their newline at 9, so the second line starts at 10.
  EXPECT_THAT(s.line_starts(), ElementsAre(0u, 10u));
  // A full parse of the same text is the reference the incremental tree must equal.
  SyntaxState fresh(Language::Json);
  fresh.set_text(s.source());
  EXPECT_EQ(sexp(s), sexp(fresh));

  // A range past the end or inside a character stays inside the text.
  s.set_text("[\"é\"]");
  // "é" takes bytes 2 and 3, so the start at 3 moves back to 2 and the end at 99 is cut to the
  // text's 6 bytes. What remains is the first two bytes plus the replacement.
  s.apply_edit(TSInputEdit{3, 99, 4, {0, 3}, {0, 99}, {0, 4}}, "\"]");
  EXPECT_EQ(s.source(), "[\"\"]");
  EXPECT_EQ(s.parse_error(), std::nullopt);
}

std::chrono::steady_clock::time_point g_parse_now{};
// Each reading moves the time on by 150ms, so two consecutive readings are exactly that far apart
// without any waiting.
std::chrono::steady_clock::time_point slow_parse_clock() noexcept { return g_parse_now += 150ms; }

TEST_F(SyntaxStateTest, SlowParseRecords) {
  struct Case {
    std::chrono::nanoseconds elapsed;
    const char* shown;  // nullptr: no record
  };
  // The threshold is inclusive at 100ms, and the shown time is cut to whole milliseconds: 100900us
  // prints as 100ms.
  for (const Case& c :
       {Case{99ms, nullptr}, Case{100ms, "100ms"}, Case{1500ms, "1500ms"}, Case{100900us, "100ms"}}) {
    ::testing::internal::CaptureStderr();
    synhl::highlight::log_slow_parse(Language::Json, 12, 3, c.elapsed, true);
    const std::string log = ::testing::internal::GetCapturedStderr();
    if (!c.shown) {
      EXPECT_EQ(log, "");
      continue;
    }
    EXPECT_THAT(log, HasSubstr(R"("level":"warn")"));
    EXPECT_THAT(
        log, HasSubstr(R"("module":"synhl::highlight","function":"log_slow_parse",)"
                       R"("message":"slow syntax parse","payload":{"bytes":"12",)"
                       R"("elapsed":")" +
                       std::string(c.shown) + R"(","lines":"3","mode.name":"json","parsed_tree":"true"}})"));
  }

  // A state without parser times copying the text and its lines.
  SyntaxState s(Language::Json);
  EXPECT_EQ(loads_reported(), 1);  // its failure log is written before the capture
  ::testing::internal::CaptureStderr();
  s.set_text("[1]");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  const auto before = synhl::highlight::set_clock(&slow_parse_clock);
  ::testing::internal::CaptureStderr();
  s.set_text("[1]\n");
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The clock outlives this state, so the previous one is put back before anything else is timed.
  synhl::highlight::set_clock(before);
  EXPECT_THAT(log, HasSubstr(R"("elapsed":"150ms","lines":"2","mode.name":"json","parsed_tree":"false")"));
}

}  // namespace
