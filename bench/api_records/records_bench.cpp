// The status reply (every 5 seconds) and a full log page (500 lines) read
// into their records, beside nlohmann::json building only its tree of the
// same text (no typed records, no error positions).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>

#include "orvexfe/api/records_codec.hpp"

namespace {

// Doubled braces in the format strings come out as single JSON braces. The text depends on the
// count alone, so both status benchmarks parse identical bytes.
std::string status_reply(int services) {
  std::string s = R"({"services":[)";
  for (int i = 0; i < services; ++i) {
    // The comma goes before each element but the first, so zero services still give a valid empty
    // array.
    if (i) s += ',';
    // Service 4 gets running true (4 % 3 is 1), pid 1004, assigned ports 8004 and 9004, configured
    // port 8004 and uptime 14400; services 0, 3, 6 are not running.
    s += fmt::format(
        R"({{"id":"svc-{0}","name":"Service {0}","managed":true,"enabled":true,"running":{1},"pid":{2},)"
        R"("assigned_ports":[{3},{4}],"configured_ports":[{3}],"uptime_secs":{5},"domains":["svc-{0}.example.org"],)"
        R"("upstream_target":null,"limits":{{"memory_mb":512,"cpu_percent":50.5}},"limit_breached":false}})",
        i, i % 3 ? "true" : "false", 1000 + i, 8000 + i, 9000 + i, 3600 * i);
  }
  s += fmt::format(R"(],"total":{},"running":{}}})", services, services);
  return s;
}

std::string log_page(int lines) {
  std::string s = R"({"items":[)";
  for (int i = 0; i < lines; ++i) {
    if (i) s += ',';
    s += fmt::format(
        R"({{"timestamp":"2026-12-14T06:00:{:02}.123Z","level":"info","message":"request served in {} ms",)"
        R"("payload":{{"path":"/api/items/{}","status":200,"bytes":{}}}}})",
        i % 60, i % 97, i, 1024 + i);
  }
  // The total exceeds the items held, as for one page of a longer log: 500 lines report 2000.
  s += fmt::format(R"(],"total":{}}})", lines * 4);
  return s;
}

void BM_StatusRecords(benchmark::State& state) {
  // Built before the loop, so the timing leaves out the formatting.
  const std::string text = status_reply(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The result dies at the end of each pass, so freeing it is timed too.
    auto r = json::from_text<orvexfe::api::StatusResponse>(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_StatusNlohmannTree(benchmark::State& state) {
  const std::string text = status_reply(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto r = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_LogPageRecords(benchmark::State& state) {
  const std::string text = log_page(500);
  for (auto _ : state) {
    auto r = json::from_text<orvexfe::api::LogResponse>(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_LogPageNlohmannTree(benchmark::State& state) {
  const std::string text = log_page(500);
  for (auto _ : state) {
    auto r = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Arg is the service count read through state.range(0); keep both lists equal so the rows pair up.
BENCHMARK(BM_StatusRecords)->Arg(20)->Arg(500);
BENCHMARK(BM_StatusNlohmannTree)->Arg(20)->Arg(500);
BENCHMARK(BM_LogPageRecords);
BENCHMARK(BM_LogPageNlohmannTree);

}  // namespace
