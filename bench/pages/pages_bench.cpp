// The whole view of the services dashboard with 2,000 services rebuilt from
// the state, as every change of the state does: the root view (frame and
// page), layout and lowering, in a window of 160 x 50 cells (8 x 16 pixels
// a cell).
//
//   BM_CardGrid/0|1   the card grid; every card a plain subtree (0), or
//                     keyed for the lowered-subtree cache by a hash of
//                     what it shows (1)
//   BM_CompactTable   the compact services table, 59 cells wide
//
// Every fourth service has resource use with a CPU series, so the cards
// are the tall ones with sparklines. frame_share is the part of a 16.7 ms
// frame one iteration takes.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "../support/state_home.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/pages/root.hpp"
#include "ui/element/id.hpp"
#include "ui/runtime/build.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace pages = orvexfe::pages;

namespace {

constexpr double frame_seconds = 16.7e-3;

void frame_share(benchmark::State& state) {
  state.counters["frame_share"] = benchmark::Counter(
      frame_seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void private_state_home() { bench_support::private_state_home("orvex-pages-bench"); }

app::App dashboard(std::size_t n) {
  app::App a(std::nullopt);
  for (std::size_t i = 0; i < n; ++i) {
    api::ServiceStatus s;
    s.id = "svc-" + std::to_string(i);
    s.name = "Service " + std::to_string(i);
    s.managed = i % 7 != 0;
    s.enabled = true;
    s.running = i % 3 != 0;
    if (s.running) s.uptime_secs = 3600 + i;
    s.assigned_ports = {static_cast<std::uint16_t>(8000 + i % 1000)};
    s.domains = {"svc" + std::to_string(i) + ".example.com"};
    if (i % 4 == 0) {
      api::ServiceResources r;
      r.cpu.assign(60, static_cast<float>(i % 50));
      r.latest_cpu = 12.5;
      r.latest_memory = 1536.0 * static_cast<double>(i);
      a.resource_stats[s.id] = r;
    }
    a.services.push_back(std::move(s));
  }
  return a;
}

// What a card shows, as one number: the key of its lowered subtree.
std::uint64_t card_key(const app::App& a, const api::ServiceStatus& s, bool tall) {
  std::string parts = s.id + '\x1f' + s.name + '\x1f' + std::to_string(s.running) +
                      std::to_string(s.managed) + std::to_string(s.limit_breached) + std::to_string(tall) +
                      std::to_string(a.pending_actions.contains(s.id)) + '\x1f' +
                      std::to_string(s.uptime_secs.value_or(~0ull));
  for (auto p : s.assigned_ports) parts += std::to_string(p) + ',';
  for (const auto& d : s.domains) parts += d + ',';
  if (const auto it = a.resource_stats.find(s.id); it != a.resource_stats.end() && it->second) {
    parts += std::to_string(it->second->latest_cpu.value_or(-1)) +
             std::to_string(it->second->latest_memory.value_or(-1)) + std::to_string(it->second->cpu.size());
  }
  return std::hash<std::string>{}(parts);
}

// Gives every card of the tree the cache key of what it shows.
void key_cards(ui::element::Node& node, const std::unordered_map<std::uint64_t, std::uint64_t>& keys) {
  if (node.key) {
    if (const auto it = keys.find(*node.key); it != keys.end()) {
      node.cache_key = it->second;
      return;
    }
  }
  if (auto* scroll = node.get_if<ui::element::ScrollData>()) key_cards(*scroll->child, keys);
  for (auto& child : node.children()) key_cards(child, keys);
}

void rebuild(benchmark::State& state, float width, bool cache_keys, bool view_only = false) {
  private_state_home();
  const app::App a = dashboard(2000);
  const bool tall = true;
  std::unordered_map<std::uint64_t, std::uint64_t> keys;
  ui::runtime::State st;
  ui::runtime::lower::cache::SubtreeCache cache;
  gfx::input::FrameInput in;
  in.viewport = {width, 50};
  in.cell_px = gfx::input::Extent{8, 16};
  ui::FrameArena arena;
  float t = 0;
  std::size_t items = 0;
  // The runtime hands the last frame's buffers back to the next build.
  ui::runtime::lower::Lowered out;
  for (auto _ : state) {
    arena.reset();
    in.time = t += 1.0f;
    auto root = pages::root_view_untimed({arena, a, width, 50, a.theme()});
    if (cache_keys) {
      keys.clear();
      for (const auto& s : a.services) keys[ui::element::key_id("service-card", s.id)] = card_key(a, s, tall);
      key_cards(root.node(), keys);
    }
    if (view_only) {
      benchmark::DoNotOptimize(root);
      continue;
    }
    out = ui::runtime::build_frame(st, root.node(), in, std::move(out.regions), std::move(out.focus),
                                   std::move(out.scene.items), cache);
    items = out.scene.items.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["items"] = static_cast<double>(items);
  frame_share(state);
}

void BM_CardGrid(benchmark::State& state) { rebuild(state, 160, state.range(0) == 1); }
BENCHMARK(BM_CardGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CompactTable(benchmark::State& state) { rebuild(state, 59, false); }
BENCHMARK(BM_CompactTable)->Unit(benchmark::kMillisecond);

// The element trees alone, without layout and lowering.
void BM_ViewOnly(benchmark::State& state) { rebuild(state, state.range(0) == 0 ? 160 : 59, false, true); }
BENCHMARK(BM_ViewOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
