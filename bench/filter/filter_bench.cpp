// Table filtering and palette matching at the sizes a frame must absorb:
// 100,000 table rows by a three-term query, 10,000 palette names per keystroke.
// "Plain" is the straightforward form for comparison: a fresh lower-cased copy
// of a cell for every test and the value's number read again for every row.

#include "bench_rows.hpp"
#include "filter_query/number.hpp"
#include "filter_query/parse.hpp"
#include "fuzzy/fuzzy.hpp"
#include "text/case.hpp"
#include "ui_components/table/filter.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

namespace tf = ui_components::table::filter;
using bench_rows::make_items;
using bench_rows::make_rows;
using bench_rows::Rows;

const std::vector<std::string_view> kTitles = {"name", "status", "uptime"};

constexpr const char* kQuery = "status:run uptime>100 web";

void BM_FilterRows(benchmark::State& state) {
  const Rows rows = make_rows(100'000, state.range(0) != 0);
  std::size_t kept = 0;
  for (auto _ : state) {
    const auto v = tf::filter_rows(kQuery, kTitles, rows);
    kept = v.size();
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_FilterRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same query evaluated with a lower-cased copy per cell and test.
bool plain_holds(const std::vector<tf::Term>& terms, const std::vector<std::string>& words,
                 const std::vector<std::string>& row) {
  for (const auto& t : terms) {
    const std::string c = t.column < row.size() ? text::lower(row[t.column]) : std::string();
    bool ok;
    if (t.op == "!=") {
      ok = c != t.value;
    } else if (t.op == "=") {
      ok = c == t.value;
    } else if (t.op == ">" || t.op == "<" || t.op == ">=" || t.op == "<=") {
      const auto a = filter_query::parse_number(c), b = filter_query::parse_number(t.value);
      const int cmp = a && b ? (*a < *b ? -1 : *a > *b ? 1 : 0) : c.compare(t.value);
      ok = t.op == ">" ? cmp > 0 : t.op == "<" ? cmp < 0 : t.op == ">=" ? cmp >= 0 : cmp <= 0;
    } else {
      ok = c.find(t.value) != std::string::npos;
    }
    if (!ok) return false;
  }
  for (const auto& w : words) {
    bool found = false;
    for (const auto& cell : row)
      if (text::lower(cell).find(w) != std::string::npos) found = true;
    if (!found) return false;
  }
  return true;
}

void BM_FilterRowsPlain(benchmark::State& state) {
  const Rows rows = make_rows(100'000, state.range(0) != 0);
  std::size_t kept = 0;
  for (auto _ : state) {
    auto filter = filter_query::parse(kQuery);
    const auto terms = tf::resolve_terms(std::move(filter->comparisons), kTitles);
    const auto words = tf::lowercase_all(std::move(filter->words));
    std::vector<std::size_t> v;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (plain_holds(terms, words, rows[i])) v.push_back(i);
    kept = v.size();
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_FilterRowsPlain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor under any filter over these rows: reading each cell's bytes once.
void BM_TouchCells(benchmark::State& state) {
  const Rows rows = make_rows(100'000, false);
  for (auto _ : state) {
    unsigned sum = 0;
    for (const auto& row : rows)
      for (const auto& cell : row)
        for (char c : cell) sum += static_cast<unsigned char>(c);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_TouchCells)->Unit(benchmark::kMillisecond);

void BM_ParseQuery(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(filter_query::parse("status:running (cpu > 50 or name LIKE api%) !web"));
}
BENCHMARK(BM_ParseQuery);

// One keystroke: every item tested against the query, the subtitle when the
// title fails, as the palette does.
void BM_FuzzyMatches(benchmark::State& state) {
  const auto items = make_items(10'000);
  static const char* queries[] = {"r", "rs", "rsw", "rswe", "rsweb", "rsweb9", "xyzzy"};
  const char* query = queries[state.range(0)];
  std::size_t kept = 0;
  for (auto _ : state) {
    kept = 0;
    for (const auto& item : items)
      if (fuzzy::matches(query, item.title) || fuzzy::matches(query, item.subtitle)) ++kept;
    benchmark::DoNotOptimize(kept);
  }
  state.SetLabel(query);
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_FuzzyMatches)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

void BM_FuzzyScore(benchmark::State& state) {
  const auto items = make_items(10'000);
  for (auto _ : state) {
    std::uint64_t total = 0;
    for (const auto& item : items) total += fuzzy::score(item.title, "rsweb").value_or(0);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_FuzzyScore)->Unit(benchmark::kMicrosecond);

}  // namespace
