// Decoding a status reply of about 4 MiB (10,000 services) into records,
// side by side with nlohmann::json and simdjson parsing the same bytes.
#include <benchmark/benchmark.h>

#include <simdjson.h>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/decode.hpp"
#include "json/value.hpp"

namespace {

// Stand-ins with the members and absence rules of the status reply's records.
struct ServiceLimits {
  std::optional<uint64_t> memory_mb;
  std::optional<double> cpu_percent;
  static constexpr auto json_record() {
    // Each JSON name is bound to its field through a member pointer, so renaming a field leaves
    // the wire name alone.
    return json::record("ServiceLimits", json::optional_defaulted("memory_mb", &ServiceLimits::memory_mb),
                        json::optional_defaulted("cpu_percent", &ServiceLimits::cpu_percent));
  }
};

// The generated reply also carries a "description" member that this record does not list, so
// decoding includes passing over an unknown string in every service.
struct ServiceStatus {
  std::string id;
  std::string name;
  bool managed = false;
  bool enabled = false;
  bool running = false;
  std::optional<uint32_t> pid;
  std::vector<uint16_t> assigned_ports;
  std::vector<uint16_t> configured_ports;
  std::optional<uint64_t> uptime_secs;
  std::vector<std::string> domains;
  std::optional<std::string> upstream_target;
  std::optional<ServiceLimits> limits;
  bool limit_breached = false;
  static constexpr auto json_record() {
    using S = ServiceStatus;
    return json::record("ServiceStatus", json::required("id", &S::id), json::required("name", &S::name),
                        json::defaulted("managed", &S::managed), json::required("enabled", &S::enabled),
                        json::required("running", &S::running), json::optional("pid", &S::pid),
                        json::defaulted("assigned_ports", &S::assigned_ports),
                        json::defaulted("configured_ports", &S::configured_ports),
                        json::optional("uptime_secs", &S::uptime_secs),
                        json::defaulted("domains", &S::domains),
                        json::optional("upstream_target", &S::upstream_target),
                        json::optional_defaulted("limits", &S::limits),
                        json::defaulted("limit_breached", &S::limit_breached));
  }
};

struct StatusResponse {
  std::vector<ServiceStatus> services;
  json::Count total;
  json::Count running;
  static constexpr auto json_record() {
    return json::record("StatusResponse", json::required("services", &StatusResponse::services),
                        json::required("total", &StatusResponse::total),
                        json::required("running", &StatusResponse::running));
  }
};

// A reply as the server writes it: compact, members in declaration order.
const std::string& reply() {
  // Built once, on the first call. The benchmarks fetch it before their loops, so its construction
  // is not timed and they all read the same bytes.
  static const std::string text = [] {
    std::string s = R"({"services":[)";
    constexpr int kServices = 10000;
    int running = 0;
    for (int i = 0; i < kServices; ++i) {
      // Every fifth service, starting with 0, is down: 2,000 of 10,000, which leaves "running" at
      // 8,000 in the tail of the reply.
      const bool up = i % 5 != 0;
      running += up;
      const std::string n = std::to_string(i);
      if (i) s += ',';
      s += R"({"id":"svc-)" + n + R"(","name":"Service )" + n + R"( - billing and invoices","managed":true,)";
      s += std::string(R"("enabled":true,"running":)") + (up ? "true" : "false") + ",";
      // A stopped service has null for its pid here and for its uptime below, so the optional
      // fields meet both a value and null.
      s += up ? R"("pid":)" + std::to_string(10000 + i) + "," : std::string(R"("pid":null,)");
      // The remainders keep the ports below 60,000 for any i, so they fit the uint16_t lists. With
      // 10,000 services the highest are 29,999 and 39,999.
      s += R"("assigned_ports":[)" + std::to_string(20000 + i % 40000) + "," +
           std::to_string(30000 + i % 30000) + R"(],"configured_ports":[8080,8443],)";
      s += up ? R"("uptime_secs":)" + std::to_string(86400 + i * 37) + ","
              : std::string(R"("uptime_secs":null,)");
      s += R"("domains":["svc-)" + n + R"(.apps.example.com","svc-)" + n + R"(.example.org"],)";
      s += R"("upstream_target":"http://127.0.0.1:)" + std::to_string(20000 + i % 40000) + R"(/api/v1",)";
      // Services 0, 3, 6 and so on up to 9,999 carry a limits object, 3,334 in all; the others
      // have null.
      s += i % 3 == 0 ? R"("limits":{"memory_mb":512,"cpu_percent":150.5},)"
                      : std::string(R"("limits":null,)");
      // In a raw string the backslashes reach the JSON text as written, so the reader meets \" and
      // \n escapes and must not take the escaped quote for the end of the string.
      s += R"("limit_breached":false,"description":"A service \"with\" escapes\n nobody reads"})";
    }
    s += R"(],"total":)" + std::to_string(kServices) + R"(,"running":)" + std::to_string(running) + "}";
    return s;
  }();
  return text;
}

// Each iteration decodes into a new result and destroys it before the next, so the time includes
// allocating and freeing all the strings and lists.
void records(benchmark::State& state) {
  const std::string& text = reply();
  for (auto _ : state) {
    auto r = json::from_text<StatusResponse>(text);
    // The result is tested first, since services can only be read after a successful decode. The
    // number must match kServices in reply().
    if (!r || r->services.size() != 10000) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(r);
  }
  state.counters["reply_bytes"] = static_cast<double>(text.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(records)->Unit(benchmark::kMillisecond);

// The same reply read over the previous one, as a client polling the status
// can: the strings and lists of every service keep their storage.
void records_reused(benchmark::State& state) {
  const std::string& text = reply();
  // Lives outside the loop so that its storage carries over; only the first iteration starts from
  // an empty record.
  StatusResponse kept;
  for (auto _ : state) {
    auto r = json::from_text_into(text, kept);
    // The count also shows that a read replaces the old list: appending would give 20,000 on the
    // second pass.
    if (!r || kept.services.size() != 10000) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(kept);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(records_reused)->Unit(benchmark::kMillisecond);

// The client's poll: two replies take turns, each read over the one before
// the last while the last stays whole (the list the UI shows, handed back
// when the next one replaces it).
void records_alternating(benchmark::State& state) {
  const std::string& text = reply();
  StatusResponse shown;
  StatusResponse spare;
  for (auto _ : state) {
    auto r = json::from_text_into(text, spare);
    if (!r || spare.services.size() != 10000) state.SkipWithError("decode failed");
    // The swap exchanges the service lists' buffers without copying a service. The first two
    // iterations therefore fill empty records, and from the third on spare holds the reply decoded
    // two iterations earlier.
    std::swap(shown, spare);
    benchmark::DoNotOptimize(shown);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(records_alternating)->Unit(benchmark::kMillisecond);

// Parses into a generic tree without the record types, so comparing it with records() sets the
// cost of the tree against that of filling typed fields. Freeing the tree is timed too.
void value_tree(benchmark::State& state) {
  const std::string& text = reply();
  for (auto _ : state) {
    auto v = json::Value::parse(text);
    if (!v) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(value_tree)->Unit(benchmark::kMillisecond);

void nlohmann_parse(benchmark::State& state) {
  const std::string& text = reply();
  for (auto _ : state) {
    // With its default arguments parse throws on malformed input instead of returning an error, so
    // there is no result to test.
    auto v = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(nlohmann_parse)->Unit(benchmark::kMillisecond);

void simdjson_parse(benchmark::State& state) {
  const std::string& text = reply();
  // simdjson reads past the end of its input and needs spare bytes there. The padded copy is made
  // once, before timing.
  const simdjson::padded_string padded(text);
  // The parser keeps its buffers from one parse to the next, so later iterations need no new ones.
  // The element points into the parser's storage and is valid only until the next parse.
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element doc;
    if (parser.parse(padded).get(doc) != simdjson::SUCCESS) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  // Uses the length of the reply without the padding, so the rate compares directly with the other
  // benchmarks.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(simdjson_parse)->Unit(benchmark::kMillisecond);

}  // namespace
