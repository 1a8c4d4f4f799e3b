// The metrics page holding an answered query of 1,000 or 10,000 rows of
// five columns (a text, two integers, a float and a small array), rebuilt
// from the state as every change of the state does, in a window of
// 160 x 50 cells (8 x 16 pixels a cell). The runtime state and the subtree
// cache are kept across iterations, as the running client keeps them.
//
//   BM_ResultView/N/F   the element tree alone (root view: frame and page)
//   BM_ResultFrame/N/F  the tree, its layout and its lowering
//
// F = 1: the cell texts were formatted once when the answer arrived (as the
// client does); F = 0: every rebuild formats every value.
//   BM_CellTexts/N      the cell texts of the table alone
//
// frame_share is the part of a 16.7 ms frame one iteration takes.

#include <benchmark/benchmark.h>

#include <string>

#include "../support/root_frames.hpp"
#include "../support/state_home.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/pages/metrics/result.hpp"
#include "orvexfe/pages/root.hpp"
#include "ui/runtime/build.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace pages = orvexfe::pages;

namespace {

constexpr float kWidth = 160;
constexpr float kHeight = 50;

// `formatted`: the cell texts made when the answer arrived, as the client
// keeps them; else every rebuild formats every value.
app::App metrics_page(std::size_t rows, bool formatted = true) {
  app::App a(std::nullopt);
  a.page = app::page::Metrics{};
  a.metrics_summary = {{"web", 1200, 14, 1797343482000}, {"api", 800, 9, 1797343480000}};
  a.sql_text = "SELECT service, metric, ts_ms, value, labels FROM samples";
  api::MetricsTable t;
  t.columns = {"service", "metric", "ts_ms", "value", "labels"};
  for (std::size_t i = 0; i < rows; ++i) {
    api::MetricsRow r;
    r.emplace("service", json::Value("svc-" + std::to_string(i % 37)));
    r.emplace("metric", json::Value(i % 2 ? "orvex_service_cpu_percent" : "orvex_service_requests"));
    r.emplace("ts_ms", json::Value(static_cast<std::int64_t>(1797343482000 - 1000 * i)));
    r.emplace("value", json::Value(static_cast<double>(i) * 0.37));
    json::Value::Array labels;
    labels.emplace_back(static_cast<std::int64_t>(i % 5));
    labels.emplace_back("zone-" + std::to_string(i % 3));
    r.emplace("labels", json::Value(std::move(labels)));
    t.rows.push_back(std::move(r));
  }
  const auto& table = a.sql_result.emplace<api::MetricsTable>(std::move(t));
  if (formatted) a.sql_cells = {a.sql_generation, pages::metrics::cell_texts(table)};
  return a;
}

void rebuild(benchmark::State& state, bool view_only) {
  bench_support::private_state_home("orvex-metrics-result-bench");
  app::App a = metrics_page(static_cast<std::size_t>(state.range(0)), state.range(1) == 1);
  bench_support::rebuild_root(state, a, kWidth, kHeight, view_only);
}

void BM_ResultView(benchmark::State& state) { rebuild(state, true); }
BENCHMARK(BM_ResultView)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_ResultFrame(benchmark::State& state) { rebuild(state, false); }
BENCHMARK(BM_ResultFrame)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_CellTexts(benchmark::State& state) {
  const app::App a = metrics_page(static_cast<std::size_t>(state.range(0)), false);
  const auto& table = std::get<api::MetricsTable>(a.sql_result);
  for (auto _ : state) benchmark::DoNotOptimize(pages::metrics::cell_texts(table));
  bench_support::frame_share(state);
}
BENCHMARK(BM_CellTexts)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
