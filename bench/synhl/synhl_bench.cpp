// A fixed-seed 10,000-line JavaScript file (functions, classes, calls,
// strings, template strings, numbers and comments) highlighted whole:
// `SyntaxState::highlight_lines` (query matches, candidates per line, line
// resolution) beside tree-sitter's own capture cursor alone
// (ts_query_cursor_next_capture) over the same tree and query, and a
// 100-line window in the middle. Then `resolve_line` of 240,000 overlapping
// candidates on one 480,000-byte line. Then hostile and ordinary queries:
// a 53-byte query that makes tree-sitter's cursor slow highlighting a 73-byte
// JSON document. Then compiling as a new text (tried in a child process
// first) beside compiling it again (the verdict kept), with their ratio: the
// seed's ECMAScript highlights for JavaScript, 20,000 `(string) @c` patterns
// and 5,000 patterns with an #eq? each.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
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

// The texts compiled below: the seed's ECMAScript highlights for
// JavaScript, and two large generated ones for JSON.
std::string query_text(std::int64_t which) {
  std::string text;
  if (which == 0) return std::string(ecma_highlights());
  if (which == 1) {
    for (int i = 0; i < 20000; ++i) text += "(string) @c\n";
  } else {
    for (int i = 0; i < 5000; ++i)
      text += "((pair key: (string) @k) @p (#eq? @k \"k" + std::to_string(i) + "\"))\n";
  }
  return text;
}

const TSLanguage* query_language(std::int64_t which) {
  return which == 0 ? tree_sitter_javascript() : tree_sitter_json();
}

// Side by side, each iteration: compiling a text not compiled before (tried
// in a child process first) and compiling a known one (the verdict kept),
// with the ratio of the two (CPU time of this process and its children
// together, so a busy machine counts less).
void BM_CompileNewAgainstKnown(benchmark::State& st) {
  static int serial = 0;
  const std::string text = query_text(st.range(0));
  const TSLanguage* language = query_language(st.range(0));
  if (!synhl::ts::Query::make(language, text)) st.SkipWithError("does not compile");
  const auto cpu = [] {
    rusage self{}, children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    const auto us = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
    };
    return us(self.ru_utime) + us(self.ru_stime) + us(children.ru_utime) + us(children.ru_stime);
  };
  using Wall = std::chrono::steady_clock;
  double new_wall = 0, known_wall = 0, new_cpu = 0, known_cpu = 0;
  for (auto _ : st) {
    const std::string fresh = text + "; " + std::to_string(++serial) + "\n";
    auto w = Wall::now();
    double c = cpu();
    if (!synhl::ts::Query::make(language, fresh)) st.SkipWithError("does not compile");
    new_wall += std::chrono::duration<double, std::micro>(Wall::now() - w).count();
    new_cpu += cpu() - c;
    w = Wall::now();
    c = cpu();
    if (!synhl::ts::Query::make(language, text)) st.SkipWithError("does not compile");
    known_wall += std::chrono::duration<double, std::micro>(Wall::now() - w).count();
    known_cpu += cpu() - c;
  }
  const double n = static_cast<double>(st.iterations());
  st.counters["new_ms"] = new_wall / n / 1000;
  st.counters["known_ms"] = known_wall / n / 1000;
  st.counters["ratio"] = new_wall / known_wall;
  st.counters["cpu_ratio"] = new_cpu / known_cpu;
}
BENCHMARK(BM_CompileNewAgainstKnown)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
