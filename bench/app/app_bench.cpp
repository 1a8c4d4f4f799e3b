// The application state under load: a status of many services applied (the
// previous services found through an index by id), beside the same walk with
// a plain scan of the previous list per service; and one frame's tick that
// drains 8 full live batches of 200 lines and applies 32 worker events.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../support/state_home.hpp"
#include "orvexfe/app/app.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace worker = orvexfe::worker;
using E = worker::WorkerEvent;

namespace {

void private_state_home() { bench_support::private_state_home("orvex-app-bench"); }

std::vector<api::ServiceStatus> services(size_t n, bool stopped_half) {
  std::vector<api::ServiceStatus> out(n);
  for (size_t i = 0; i < n; ++i) {
    out[i].id = "svc-" + std::to_string(i * 7919 % n) + "-worker";
    out[i].name = "Service " + std::to_string(i);
    out[i].managed = true;
    out[i].enabled = true;
    out[i].running = !(stopped_half && i % 2 == 0);
    out[i].domains = {"svc" + std::to_string(i) + ".example.com"};
  }
  return out;
}

api::StatusResponse response(std::vector<api::ServiceStatus> list) {
  api::StatusResponse r;
  r.total = list.size();
  r.services = std::move(list);
  return r;
}

// One status applied: the new list alternates between all running and half stopped.
void BM_StatusApply(benchmark::State& state) {
  private_state_home();
  const size_t n = static_cast<size_t>(state.range(0));
  app::App a;
  const auto running = services(n, false);
  const auto stopped = services(n, true);
  for (const auto& s : running) a.resource_stats[s.id] = std::nullopt;  // no stats requests
  a.handle_event({E::Status{response(running)}});
  bool flip = false;
  for (auto _ : state) {
    state.PauseTiming();
    E event{E::Status{response(flip ? running : stopped)}};
    flip = !flip;
    state.ResumeTiming();
    a.handle_event(std::move(event));
    benchmark::DoNotOptimize(a.services.data());
  }
}
BENCHMARK(BM_StatusApply)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The walk that finds each service's previous state, with a scan of the
// previous list per service (what the index replaces).
void BM_StatusPlainScanWalk(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const auto previous = services(n, false);
  const auto fresh = services(n, true);
  for (auto _ : state) {
    size_t changed = 0;
    for (const auto& s : fresh) {
      const auto it =
          std::find_if(previous.begin(), previous.end(), [&](const auto& p) { return p.id == s.id; });
      if (it != previous.end() && it->running != s.running) ++changed;
    }
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(BM_StatusPlainScanWalk)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The same walk through a hash index, built per status as the state does.
void BM_StatusIndexWalk(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const auto previous = services(n, false);
  const auto fresh = services(n, true);
  for (auto _ : state) {
    std::unordered_map<std::string_view, const api::ServiceStatus*> index;
    index.reserve(previous.size());
    for (const auto& p : previous) index.try_emplace(p.id, &p);
    size_t changed = 0;
    for (const auto& s : fresh) {
      const auto it = index.find(s.id);
      if (it != index.end() && it->second->running != s.running) ++changed;
    }
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(BM_StatusIndexWalk)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

std::vector<worker::StreamMessage> live_batches() {
  std::vector<worker::StreamMessage> out;
  for (int b = 0; b < 8; ++b) {
    worker::StreamMessage::Lines lines;
    for (int i = 0; i < 200; ++i)
      lines.lines.push_back(R"({"ts":"2026-12-14T13:00:0)" + std::to_string(i % 10) +
                            R"(Z","level":"info","msg":"request handled","payload":{"path":"/api/items/)" +
                            std::to_string(b * 200 + i) + R"(","ms":12,"status":200}})");
    out.push_back({std::move(lines)});
  }
  return out;
}

std::vector<E> events() {
  std::vector<E> out;
  for (int round = 0; round < 4; ++round) {
    out.push_back({E::Status{response(services(20, round % 2 == 1))}});
    auto report = std::make_unique<api::ConnectivityResponse>();
    for (int t = 0; t < 5; ++t) {
      api::ConnectivityTarget target;
      target.name = "target-" + std::to_string(t);
      target.current_up = (t + round) % 3 != 0;
      target.last_latency_ms = 10.0 + t;
      target.uptime_pct = 99.9;
      report->targets.push_back(target);
    }
    out.push_back({E::Connectivity{std::move(report)}});
    out.push_back(
        {E::ServiceStats{api::ServiceResources{{1, 2, 3}, {4, 5, 6}, {}, {}, 3.0, 6.0}, "svc-1-worker"}});
    out.push_back({E::Releases{"svc-1-worker", std::vector<api::Release>(10)}});
    out.push_back({E::ServiceActionDone{"svc-2-worker", "restarted svc-2"}});
    out.push_back({E::Notice{"configuration reloaded"}});
    out.push_back({E::Upstreams{std::vector<api::ExternalUpstream>(8)}});
    api::LogResponse page;
    for (int i = 0; i < 50; ++i) {
      page.items.push_back(*json::Value::parse(R"({"level":"info","msg":"line )" + std::to_string(i) +
                                               R"(","payload":{"n":1}})"));
    }
    page.total = json::Count{50};
    out.push_back({E::Logs{std::nullopt, "svc-3-worker", std::move(page)}});
  }
  return out;
}

// One frame: 8 x 200 live lines drained from the stream's channel, then 32
// events applied in order. The worker's own channel is not part of it: the
// events are applied as the tick applies what it drained.
void BM_TickDrain(benchmark::State& state) {
  private_state_home();
  app::App a;
  a.page = app::page::Service{"svc-1-worker", {}};
  a.live_mode = true;
  float now = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto [tx, rx] = chan::bounded<worker::StreamMessage>(worker::kStreamChannelCapacity);
    for (auto& m : live_batches()) tx.send(std::move(m));
    a.log_stream.emplace(std::move(rx), std::make_shared<worker::StopSignal>(), std::thread([] {}));
    auto queued = events();
    state.ResumeTiming();
    a.tick(now += 0.016f);
    for (auto& e : queued) a.handle_event(std::move(e));
    benchmark::DoNotOptimize(a.generation());
    state.PauseTiming();
    a.log_stream.reset();
    state.ResumeTiming();
  }
  state.counters["lines"] = static_cast<double>(a.log_lines["svc-1-worker"].size());
}
BENCHMARK(BM_TickDrain)->Unit(benchmark::kMicrosecond);

}  // namespace
