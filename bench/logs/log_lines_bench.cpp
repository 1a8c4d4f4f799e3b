// The frame hook turns each live batch (at most 200 lines) into records; the
// peer figure is nlohmann::json parsing the same lines into its tree, without
// building any record. It then joins a connection's first batch to the list.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "orvexfe/logs/log_line.hpp"

namespace {

std::vector<std::string> batch(size_t n) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < n; ++i) {
    if (i % 10 == 9) {
      lines.push_back(fmt::format("plain text line {} from a service that does not log JSON", i));
      continue;
    }
    lines.push_back(fmt::format(
        R"({{"ts":{},"level":"INFO","msg":"request served in {} ms","method":"GET","path":"/api/items/{}",)"
        R"("status":200,"bytes":{},"payload":{{"user":"user-{}","trace":"{:016x}"}}}})",
        1700000000123 + i * 17, i % 97, i, 1024 + i, i % 13, i * 2654435761u));
  }
  return lines;
}

void BM_CollectLogEntries(benchmark::State& state) {
  const auto lines = batch(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(orvexfe::app::collect_log_entries(lines));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollectLogEntries)->Arg(200);

void BM_NlohmannParseOnly(benchmark::State& state) {
  const auto lines = batch(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    for (const auto& line : lines) benchmark::DoNotOptimize(nlohmann::json::parse(line, nullptr, false));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NlohmannParseOnly)->Arg(200);

// A connection's first batch of 200 lines joining a full list of 2000: its
// first 20 lines sent again (the usual replay), or every line the same (the
// most ways to follow on, each matching up to 200 lines).
void BM_StreamJoinOpening(benchmark::State& state) {
  const bool same = state.range(0) != 0;
  auto lines = batch(2180);
  if (same) lines.assign(2180, lines.front());
  const auto records = orvexfe::app::collect_log_entries(lines);
  const std::vector<orvexfe::logs::LogLine> shown(records.begin(), records.begin() + 2000);
  const std::vector<orvexfe::logs::LogLine> opening(records.begin() + 1980, records.end());
  for (auto _ : state) {
    orvexfe::logs::StreamJoin join;
    join.restart();
    benchmark::DoNotOptimize(join.take(shown, opening));
  }
}
BENCHMARK(BM_StreamJoinOpening)->Arg(0)->Arg(1);

void BM_Linkify(benchmark::State& state) {
  const std::string text =
      "upstream https://api.example.com/v1/items?id=42 answered 502 (see "
      "http://status.example.com/incidents). "
      "retrying in 5s against https://backup.example.com/v1/items, then giving up";
  for (auto _ : state) benchmark::DoNotOptimize(orvexfe::logs::linkify(text));
}
BENCHMARK(BM_Linkify);

}  // namespace
