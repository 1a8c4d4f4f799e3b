#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "highlight_support.hpp"
#include "synhl/syntax_state.hpp"

namespace {

using namespace std::chrono_literals;
using synhl::highlight::StyledSpan;
using synhl::highlight::SyntaxState;
using synhl::highlight::TextStyle;
using synhl::lang::Language;
using synhl_test::highlights;
using synhl_test::put_grammar;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A line's spans as "[text:capture]", the capture being the first of a few
// names whose style the span has, "-" for unstyled.
std::string show(const std::vector<StyledSpan>& spans) {
  static const char* const kNames[] = {"string",     "number",        "comment",          "variable",
                                       "keyword",    "type",          "markup.raw.block", "markup.raw.inline",
                                       "text.title", "text.emphasis", "punctuation"};
  std::string out;
  for (const StyledSpan& s : spans) {
    std::string name = s.style == TextStyle{} ? "-" : "?";
    for (const char* n : kNames) {
      if (s.style == synhl::highlight::capture_style(n)) {
        name = n;
        break;
      }
    }
    out += "[" + std::string(s.text) + ":" + name + "]";
  }
  return out;
}

std::vector<std::string> show_all(const std::vector<std::vector<StyledSpan>>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(show(line));
  return out;
}

// Tagged templates in the tag's language.
constexpr const char* kTaggedTemplates =
    "(call_expression function: (identifier) @injection.language arguments: (template_string) "
    "@injection.content)";

class HighlightTest : public synhl_test::RegistryTest {
 protected:
  static SyntaxState state(Language l, std::string_view text) {
    SyntaxState s(l);
    s.set_text(text);
    return s;
  }
};

TEST_F(HighlightTest, JsonStringsAndNumbers) {
  put_grammar("json", tree_sitter_json(), highlights("(string) @string (number) @number"));
  const SyntaxState s = state(Language::Json, "{\"a\": 1}");
  EXPECT_THAT(show_all(s.highlight_lines(0, 1)), ElementsAre("[{:-][\"a\":string][: :-][1:number][}:-]"));
}

TEST_F(HighlightTest, HostPassLinesAndPriorities) {
  struct Case {
    std::string query, text;
    std::uint64_t first, count;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // A capture over lines 1 to 4 seen from line 2 on.
      {"(array (array) @string)", "[\n[\n1,\n2\n]]", 2, 9, {"[1,:string]", "[2:string]", "[]:string][]:-]"}},
      {"(number) @punctuation (number) @string", "[1]", 0, 1, {"[[:-][1:string][]:-]"}},
      {"(number) @string (number) @punctuation", "[1]", 0, 1, {"[[:-][1:string][]:-]"}},
      {"(number) @variable (number) @unknown", "[1]", 0, 1, {"[[:-][1:-][]:-]"}},
      {"(number) @keyword (number) @type", "[1]", 0, 1, {"[[:-][1:type][]:-]"}},
      {"(number) @type (number) @keyword", "[1]", 0, 1, {"[[:-][1:keyword][]:-]"}},
      {"(number) @number", "[1,\r\n2]", 0, 2, {"[[:-][1:number][,\r:-]", "[2:number][]:-]"}},
      {"(number) @number", "[1,\n\n2]", 1, 1, {""}},  // an empty line has no span
      {"(number) @number", "[1]", 1, 5, {}},
      {"(number) @number", "[1]", 0, 0, {}},
      {"(number) @number", "", 0, 5, {}},
  };
  for (const Case& c : cases) {
    put_grammar("json", tree_sitter_json(), highlights(c.query));
    const SyntaxState s = state(Language::Json, c.text);
    EXPECT_EQ(show_all(s.highlight_lines(c.first, c.count)), c.lines) << c.query << " over " << c.text;
  }
}

std::chrono::steady_clock::time_point g_budget_now{};
std::chrono::steady_clock::time_point hundred_ms_clock() noexcept { return g_budget_now += 100ms; }

// A call matches for 250 ms: with a clock that takes 100 ms a reading (the
// start, then one before each match), two matches come in time and the
// lines after them stay unstyled.
TEST_F(HighlightTest, MatchingStopsAtTheCallsBudget) {
  put_grammar("json", tree_sitter_json(), highlights("(number) @number"));
  const SyntaxState s = state(Language::Json, "[1,\n2,\n3,\n4]");
  const auto before = synhl::highlight::set_clock(&hundred_ms_clock);
  ::testing::internal::CaptureStderr();  // the slow call is logged
  const auto lines = s.highlight_lines(0, 4);
  ::testing::internal::GetCapturedStderr();
  synhl::highlight::set_clock(before);
  EXPECT_THAT(show_all(lines), ElementsAre("[[:-][1:number][,:-]", "[2:number][,:-]", "[3,:-]", "[4]:-]"));
}

std::uint64_t g_trials_seen = 0;
// A clock that takes 1 ms a reading, and a second more at the first reading
// after a query was tried in a child (a compile).
std::chrono::steady_clock::time_point slow_compile_clock() noexcept {
  g_budget_now += 1ms;
  if (const std::uint64_t trials = synhl::ts::trial_count(); trials != g_trials_seen) {
    g_trials_seen = trials;
    g_budget_now += 1s;
  }
  return g_budget_now;
}

// Compiling the injected language's query is not matching: however long it
// takes, the block is highlighted whole.
TEST_F(HighlightTest, CompilingIsOutsideTheBudget) {
  put_grammar("markdown", tree_sitter_markdown(), highlights("(fenced_code_block) @markup.raw.block"));
  // A text of its own: tried in a child during the call.
  put_grammar("python", tree_sitter_python(),
              highlights("(identifier) @variable ; compiled while highlighting"));
  const SyntaxState s = state(Language::Markdown, "```py\nx\ny\n```\n");
  g_trials_seen = synhl::ts::trial_count();
  const auto before = synhl::highlight::set_clock(&slow_compile_clock);
  ::testing::internal::CaptureStderr();  // the slow call is logged
  const auto lines = s.highlight_lines(0, 4);
  ::testing::internal::GetCapturedStderr();
  synhl::highlight::set_clock(before);
  EXPECT_NE(synhl::ts::trial_count(), 0u);
  EXPECT_THAT(show_all(lines), ElementsAre("[```py:markup.raw.block]", "[x:variable]", "[y:variable]",
                                           "[```:markup.raw.block]"));
  EXPECT_EQ(loads_reported(), 1);  // markdown_inline
}

TEST_F(HighlightTest, WithoutGrammarLinesArePlainAndOneLoadIsRequested) {
  const SyntaxState s = state(Language::Python, "x = 1\n\ny");
  EXPECT_THAT(show_all(s.highlight_lines(0, 10)), ElementsAre("[x = 1:-]", "[:-]", "[y:-]"));
  EXPECT_EQ(loads_reported(), 1);
}

TEST_F(HighlightTest, TemplateStringInjection) {
  synhl::grammar::QuerySet js = highlights("(template_string) @comment (identifier) @variable");
  js.injections = kTaggedTemplates;
  put_grammar("javascript", tree_sitter_javascript(), js);
  put_grammar("json", tree_sitter_json(), highlights("(string) @string"));
  const SyntaxState s = state(Language::JavaScript, "json`{\"k\": ${a + b}}`;");
  // The template is JSON with its backticks and substitution blanked; the
  // substitution is JavaScript; the rest keeps the host's spans.
  EXPECT_THAT(show_all(s.highlight_lines(0, 1)),
              ElementsAre("[json:variable][`{:comment][\"k\":string][: ${:comment][a:variable][ + :comment]"
                          "[b:variable][}}`:comment][;:-]"));
}

TEST_F(HighlightTest, InjectedGrammarLoadedLater) {
  synhl::grammar::QuerySet js = highlights("(template_string) @comment");
  js.injections = kTaggedTemplates;
  put_grammar("javascript", tree_sitter_javascript(), js);
  const SyntaxState s = state(Language::JavaScript, "py`x\ny`");
  for (int call = 0; call < 2; ++call) {
    EXPECT_THAT(show_all(s.highlight_lines(0, 2)), ElementsAre("[py:-][`x:comment]", "[y`:comment]"));
    EXPECT_EQ(loads_reported(), 1) << "call " << call;
  }
  put_grammar("python", tree_sitter_python(), highlights("(identifier) @variable"));
  EXPECT_THAT(show_all(s.highlight_lines(0, 2)),
              ElementsAre("[py:-][`:comment][x:variable]", "[y:variable][`:comment]"));
  EXPECT_THAT(show_all(s.highlight_lines(1, 1)), ElementsAre("[y:variable][`:comment]"));
}

class MarkdownTest : public HighlightTest {
 protected:
  void SetUp() override {
    HighlightTest::SetUp();
    synhl::grammar::QuerySet md =
        highlights("(fenced_code_block) @markup.raw.block (atx_heading) @text.title");
    // Inline markdown is the inline pass's work, never an injection.
    md.injections = "((inline) @injection.content (#set! injection.language \"markdown_inline\"))";
    put_grammar("markdown", tree_sitter_markdown(), md);
    put_grammar("python", tree_sitter_python(), highlights("(identifier) @variable (integer) @number"));
  }
  static void put_inline() {
    put_grammar("markdown_inline", tree_sitter_markdown_inline(),
                highlights("(emphasis) @text.emphasis (code_span) @markup.raw.inline"));
  }
};

TEST_F(MarkdownTest, FencedBlocksInTheirLanguage) {
  put_inline();
  const SyntaxState s = state(Language::Markdown,
                              "# T\n"
                              "```py\n"
                              "x = 1\n"
                              "~~~\n"
                              "```zzz\n"
                              "y = 2\n"
                              "```\n");
  const auto lines = show_all(s.highlight_lines(0, 99));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "[# T:text.title]");
  EXPECT_EQ(lines[2], "[x:variable][ = :-][1:number]");  // replaces the host's spans wholesale
  EXPECT_EQ(lines[3], "[~~~:markup.raw.block]");         // closed by tildes
  EXPECT_EQ(lines[5], "[y = 2:markup.raw.block]");       // zzz is no fence language
  EXPECT_EQ(lines[6], "[```:markup.raw.block]");         // and its closing fence opens nothing
  // A range inside the block parses the block from the range's first line.
  EXPECT_THAT(show_all(s.highlight_lines(2, 1)), ElementsAre("[x:variable][ = :-][1:number]"));
  EXPECT_EQ(loads_reported(), 0);
}

TEST_F(MarkdownTest, InlinePass) {
  const SyntaxState s = state(Language::Markdown, "a *b* `c`\n");
  EXPECT_THAT(show_all(s.highlight_lines(0, 1)), ElementsAre("[a *b* `c`:-]"));
  EXPECT_EQ(loads_reported(), 1);  // markdown_inline
  put_inline();
  EXPECT_THAT(show_all(s.highlight_lines(0, 2)),
              ElementsAre("[a :-][*b*:text.emphasis][ :-][`c`:markup.raw.inline]", ""));
  EXPECT_EQ(loads_reported(), 0);
}

TEST_F(HighlightTest, FencedBlocksWithoutHostTree) {
  // No markdown grammar: the lines are plain, fenced code is still highlighted.
  SyntaxState s(Language::Markdown);
  EXPECT_EQ(loads_reported(), 1);
  put_grammar("python", tree_sitter_python(), highlights("(identifier) @variable"));
  s.set_text("~~~ {.python}\nx\n```");
  EXPECT_THAT(show_all(s.highlight_lines(0, 3)), ElementsAre("[~~~ {.python}:-]", "[x:variable]", "[```:-]"));
}

TEST(FenceLanguage, Words) {
  struct Case {
    std::string line;
    std::optional<Language> language;
  };
  const Case cases[] = {
      {"```py", Language::Python},
      {"  ~~~ Python extra", Language::Python},
      {"\xe2\x80\x83```{.JS}", Language::JavaScript},  // after an em space
      {"````js", Language::JavaScript},
      {"```jsonl", Language::Json},
      {"```sh", Language::Shell},
      {"```tf", Language::Hcl},
      {"```Dockerfile", Language::Dockerfile},
      {"```yaml", std::nullopt},
      {"```regex", std::nullopt},
      {"```", std::nullopt},
      {"``` ...", std::nullopt},
      {"``py", std::nullopt},
      {"x```py", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(synhl::highlight::language_from_fence(c.line), c.language) << c.line;
}

std::chrono::steady_clock::time_point g_highlight_now{};
std::chrono::steady_clock::time_point twelve_ms_clock() noexcept { return g_highlight_now += 12ms; }

TEST_F(HighlightTest, SlowHighlightRecords) {
  ::testing::internal::CaptureStderr();
  synhl::highlight::log_slow_highlight(Language::Json, 4, 20, 9ms, true);
  synhl::highlight::log_slow_highlight(Language::Json, 4, 20, 10ms, true);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr(R"("module":"synhl::highlight","function":"log_slow_highlight",)"
                             R"("message":"slow syntax highlight","payload":{"elapsed":"10ms",)"
                             R"("first_line":"5","height":"20","mode.name":"json","tree_sitter":"true"}})"));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);

  // Through a highlight without tree, with a clock that takes 12 ms a step.
  SyntaxState plain(Language::Python);
  plain.set_text("x\ny");
  SyntaxState empty(Language::Python);
  EXPECT_EQ(loads_reported(), 1);  // the second request finds the load running or failed
  const auto before = synhl::highlight::set_clock(&twelve_ms_clock);
  ::testing::internal::CaptureStderr();
  EXPECT_THAT(empty.highlight_lines(0, 3), IsEmpty());
  EXPECT_THAT(plain.highlight_lines(0, 30), ::testing::SizeIs(2));
  const std::string slow = ::testing::internal::GetCapturedStderr();
  synhl::highlight::set_clock(before);
  EXPECT_EQ(std::count(slow.begin(), slow.end(), '\n'), 1) << slow;
  EXPECT_THAT(slow, HasSubstr(R"("elapsed":"12ms","first_line":"1","height":"30","mode.name":"python",)"
                              R"("tree_sitter":"false")"));
}

}  // namespace
