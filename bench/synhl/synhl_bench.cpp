// A fixed-seed 10,000-line JavaScript file (functions, classes, calls,
// strings, template strings, numbers and comments) highlighted whole:
// `SyntaxState::highlight_lines` (query matches, candidates per line, line
// resolution) beside tree-sitter's own capture cursor alone
// (ts_query_cursor_next_capture) over the same tree and query, and a
// 100-line window in the middle. Then `resolve_line` of 240,000 overlapping
// candidates on one 480,000-byte line. Then hostile and ordinary queries:
// a 53-byte query that makes tree-sitter's cursor slow highlighting a 73-byte
// JSON document, and compiling the seed's ECMAScript highlights for
// JavaScript as a new text (tried in a child process first) and again (the
// verdict cached).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "synhl/grammar/registry.hpp"
#include "synhl/grammar/seed.hpp"
#include "synhl/style.hpp"
#include "synhl/syntax_state.hpp"

extern "C" const TSLanguage* tree_sitter_javascript();
extern "C" const TSLanguage* tree_sitter_json();

namespace {

constexpr const char* kQuery = R"q((comment) @comment
(string) @string
(template_string) @string
(number) @number
[(true) (false)] @boolean
(null) @constant
(identifier) @variable
(property_identifier) @property
(function_declaration name: (identifier) @function)
(method_definition name: (property_identifier) @method)
(call_expression function: (identifier) @function)
(call_expression function: (member_expression property: (property_identifier) @method))
(class_declaration name: (identifier) @type)
["const" "let" "return" "function" "if" "else" "for" "class" "new"] @keyword
(this) @keyword
["(" ")" "{" "}" "[" "]"] @punctuation.bracket
["," ";" "."] @punctuation.delimiter
["=" "+" "-" "*" "<" "===" "+="] @operator
)q";

std::string make_source(std::size_t lines) {
  std::mt19937_64 rng(0x73796e68);
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  static const char* const names[] = {"service", "deploy", "metrics", "query",
                                      "latency", "node",   "cache",   "window"};
  const auto name = [&] { return std::string(names[below(std::size(names))]) + std::to_string(below(100)); };
  std::string out;
  std::size_t n = 0;
  auto line = [&](const std::string& text) {
    out += text;
    out += '\n';
    ++n;
  };
  while (n < lines) {
    if (below(4) == 0) {
      line("// " + name() + " keeps the " + name() + " of each request");
      line("class " + name() + " {");
      line("  constructor(a, b) { this.a = a; this.b = b + " + std::to_string(below(1000)) + "; }");
      line("  " + name() + "(x) { return this.a.get(x, \"" + name() + "\") * 2.5; }");
      line("}");
      continue;
    }
    const std::string f = name();
    line("function " + f + "(items, limit) {");
    line("  const total = items.length + " + std::to_string(below(100)) + ";");
    line("  let label = `" + name() + " ${total} of ${limit}`;");
    line("  for (let i = 0; i < limit; i += 1) {");
    line("    if (items[i] === null) { console.log(\"missing \" + i, label); } else { items[i].run(true); }");
    line("  }");
    line("  return new Map([[\"" + name() + "\", total], [\"ok\", false]]); /* done */");
    line("}");
  }
  return out;
}

struct Fixture {
  Fixture() : source(make_source(10000)) {
    setenv("LOG_LEVEL", "error", 1);  // no slow-parse or slow-highlight records
    {
      auto r = synhl::grammar::lock_registry();
      r->loaded.emplace("javascript", synhl::grammar::GrammarLibrary(nullptr, tree_sitter_javascript()));
      synhl::grammar::QuerySet q;
      q.highlights = kQuery;
      r->queries["javascript"] = q;
    }
    state.emplace(synhl::lang::Language::JavaScript);
    state->set_text(source);
    if (!state->highlight_query() || !state->tree()) {
      std::fputs("synhl bench: the query or the parse failed\n", stderr);
      std::abort();
    }
  }
  std::string source;
  std::optional<synhl::highlight::SyntaxState> state;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_HighlightLines(benchmark::State& st) {
  const auto& s = *fixture().state;
  std::size_t spans = 0;
  for (auto _ : st) {
    const auto lines = s.highlight_lines(0, s.line_count());
    spans = 0;
    for (const auto& l : lines) spans += l.size();
    benchmark::DoNotOptimize(spans);
  }
  st.counters["spans"] = static_cast<double>(spans);
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * s.source().size()));
}
BENCHMARK(BM_HighlightLines)->Unit(benchmark::kMillisecond);

void BM_TreeSitterCaptureCursor(benchmark::State& st) {
  const auto& s = *fixture().state;
  const TSQuery* query = s.highlight_query()->get();
  const TSNode root = s.tree()->root_node();
  TSQueryCursor* cursor = ts_query_cursor_new();
  std::size_t captures = 0;
  for (auto _ : st) {
    captures = 0;
    ts_query_cursor_exec(cursor, query, root);
    TSQueryMatch match;
    std::uint32_t index = 0;
    while (ts_query_cursor_next_capture(cursor, &match, &index)) {
      benchmark::DoNotOptimize(ts_node_start_byte(match.captures[index].node));
      ++captures;
    }
    benchmark::DoNotOptimize(captures);
  }
  ts_query_cursor_delete(cursor);
  st.counters["captures"] = static_cast<double>(captures);
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * s.source().size()));
}
BENCHMARK(BM_TreeSitterCaptureCursor)->Unit(benchmark::kMillisecond);

void BM_HighlightWindow(benchmark::State& st) {
  const auto& s = *fixture().state;
  for (auto _ : st) benchmark::DoNotOptimize(s.highlight_lines(5000, 100));
}
BENCHMARK(BM_HighlightWindow)->Unit(benchmark::kMicrosecond);

void BM_ResolveLine(benchmark::State& st) {
  const std::size_t n = 240000;
  const std::string line(2 * n, 'x');
  std::mt19937_64 rng(0x7265736f);
  std::vector<synhl::highlight::CandidateSpan> candidates;
  candidates.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t start = rng() % line.size();
    const std::uint64_t len = 1 + rng() % 64;
    synhl::highlight::TextStyle style;
    style.fg = synhl::highlight::Rgb{static_cast<std::uint8_t>(i), 0, 0};
    candidates.push_back({start, std::min<std::uint64_t>(start + len, line.size()),
                          static_cast<std::uint8_t>(rng() % 101), style});
  }
  for (auto _ : st) benchmark::DoNotOptimize(synhl::highlight::resolve_line(line, candidates));
}
BENCHMARK(BM_ResolveLine)->Unit(benchmark::kMillisecond);

// A query whose matches pile up in tree-sitter's cursor: without a match
// limit, seconds for this document.
void BM_SlowCursorQuery(benchmark::State& st) {
  {
    auto r = synhl::grammar::lock_registry();
    r->loaded.emplace("json", synhl::grammar::GrammarLibrary(nullptr, tree_sitter_json()));
    synhl::grammar::QuerySet q;
    q.highlights = R"q((([","(_)(escape_sequence)][[(string)[_]_@b]*@c])@n))q";
    r->queries["json"] = q;
  }
  synhl::highlight::SyntaxState s(synhl::lang::Language::Json);
  s.set_text(R"({"a": [1, 2.5, "x", true, null], "b": {"c": "d"}, "e": [["f", "g"], [3]]})");
  if (!s.highlight_query()) st.SkipWithError("the query did not compile");
  for (auto _ : st) benchmark::DoNotOptimize(s.highlight_lines(0, s.line_count()));
}
BENCHMARK(BM_SlowCursorQuery)->Unit(benchmark::kMillisecond);

std::string_view ecma_highlights() {
  for (const auto& q : synhl::grammar::seed_queries())
    if (q.path == "ecma/highlights.scm") return q.text;
  std::fputs("synhl bench: no ecma/highlights.scm in the seed\n", stderr);
  std::abort();
}

// Each iteration a text not compiled before.
void BM_CompileNewQuery(benchmark::State& st) {
  static int serial = 0;
  for (auto _ : st) {
    const std::string text = std::string(ecma_highlights()) + "; " + std::to_string(++serial) + "\n";
    if (!synhl::ts::Query::make(tree_sitter_javascript(), text)) st.SkipWithError("does not compile");
  }
}
BENCHMARK(BM_CompileNewQuery)->Unit(benchmark::kMillisecond);

// The same text every iteration.
void BM_CompileKnownQuery(benchmark::State& st) {
  const std::string text(ecma_highlights());
  for (auto _ : st) {
    if (!synhl::ts::Query::make(tree_sitter_javascript(), text)) st.SkipWithError("does not compile");
  }
}
BENCHMARK(BM_CompileKnownQuery)->Unit(benchmark::kMillisecond);

}  // namespace
