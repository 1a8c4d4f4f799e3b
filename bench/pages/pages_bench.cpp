// The whole view of the services dashboard with 2,000 services rebuilt from
// the state, as every change of the state does: the root view (frame and
// page), layout and lowering, in a window of 160 x 50 cells (8 x 16 pixels
// a cell).
//
//   BM_CardGrid/0|1   the card grid at the top of its scroll range (it
//                     builds the rows in view); every card a plain
//                     subtree (0, its key taken off), or keyed by the view
//                     for the layout memo and the lowered-subtree cache (1)
//   BM_CardGridMiddle/0|1  the same, scrolled to the middle of the grid
//   BM_CompactTable   the compact services table, 59 cells wide
//   BM_PaletteKeystroke/0|1  one keystroke in the palette over the card
//                     grid and the frame it makes (cards unkeyed or keyed)
//   BM_FilterKeystroke one keystroke in the compact table's filter and its frame
//   BM_AppsPage       the apps page with 300 Android packages (listed in
//                     reverse name order), each with 8 APKs
//
// The state does not change between iterations, as between the frames an
// animation or the pointer rebuilds.
//
// Every fourth service has resource use with a CPU series, so the cards
// are the tall ones with sparklines. frame_share is the part of a 16.7 ms
// frame one iteration takes.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "../support/root_frames.hpp"
#include "../support/state_home.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/pages/root.hpp"
#include "ui/element/id.hpp"
#include "ui/runtime/build.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace pages = orvexfe::pages;

namespace {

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

// Takes the cache key off every card of the tree (`cards` holds the cards'
// element keys): each card a plain subtree again.
void unkey_cards(ui::element::Node& node, const std::unordered_set<std::uint64_t>& cards) {
  if (node.key && cards.contains(*node.key)) {
    node.cache_key.reset();
    return;
  }
  if (auto* scroll = node.get_if<ui::element::ScrollData>()) unkey_cards(*scroll->child, cards);
  for (auto& child : node.children()) unkey_cards(child, cards);
}

std::unordered_set<std::uint64_t> card_ids(const app::App& a) {
  std::unordered_set<std::uint64_t> cards;
  for (const auto& s : a.services) cards.insert(ui::element::key_id("service-card", s.id));
  return cards;
}

void rebuild(benchmark::State& state, float width, bool cache_keys, bool view_only = false,
             float offset = 0.0f) {
  private_state_home();
  app::App a = dashboard(2000);
  if (offset > 0.0f) a.cards_scroll = ui::element::ScrollInfo{{0, offset}, {158, 3666}, {158, 30}};
  const auto cards = card_ids(a);
  bench_support::rebuild_root(state, a, width, 50, view_only, [&](ui::element::Node& root) {
    if (!cache_keys) unkey_cards(root, cards);
  });
}

void BM_CardGrid(benchmark::State& state) { rebuild(state, 160, state.range(0) == 1); }
BENCHMARK(BM_CardGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 2,000 tall cards six a row are 334 rows of 11 cells.
void BM_CardGridMiddle(benchmark::State& state) { rebuild(state, 160, state.range(0) == 1, false, 1837); }
BENCHMARK(BM_CardGridMiddle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CompactTable(benchmark::State& state) { rebuild(state, 59, false); }
BENCHMARK(BM_CompactTable)->Unit(benchmark::kMillisecond);

app::App apps_page(std::size_t n) {
  app::App a(std::nullopt);
  a.page = app::page::Apps{};
  for (std::size_t i = n; i-- > 0;) {
    api::PackageSummary p;
    p.name = "app-" + std::to_string(i);
    p.targets = {"linux-x86_64", "android-arm64"};
    api::PackageDetail d;
    d.name = p.name;
    for (int v = 0; v < 8; ++v)
      d.artifacts.push_back({"1." + std::to_string(v) + ".0", "android-arm64", "", 1000000u + v, "",
                             "2026-01-0" + std::to_string(v + 1) + "T00:00:00", "apk"});
    a.package_details[p.name] = std::move(d);
    a.packages.push_back(std::move(p));
  }
  return a;
}

void BM_AppsPage(benchmark::State& state) {
  private_state_home();
  app::App a = apps_page(300);
  bench_support::rebuild_root(state, a, 160, 50, false);
}
BENCHMARK(BM_AppsPage)->Unit(benchmark::kMillisecond);

// One keystroke and the frame it makes, with 2,000 services: the query
// typed one letter at a time up to "service 1999", then taken back one
// letter at a time, over and over. `palette` types into the palette over
// the card grid (160 cells wide), else into the filter of the compact
// services table (59 cells wide).
void keystrokes(benchmark::State& state, bool palette) {
  private_state_home();
  app::App a = dashboard(2000);
  const std::string word = "service 1999";
  if (palette) a.update(app::Msg{app::Msg::OpenPalette{}});
  const auto key = [&](std::size_t i) {
    const std::size_t step = i % (2 * word.size());
    std::string query = word.substr(0, step < word.size() ? step + 1 : 2 * word.size() - step - 1);
    if (palette)
      a.update(app::Msg{app::Msg::Palette{{ui_components::palette::PaletteMsg::SetQuery{std::move(query)}}}});
    else
      a.update(
          app::Msg{app::Msg::ServicesTable{{ui_components::table::TableMsg::SetQuery{std::move(query)}}}});
  };
  const auto cards = card_ids(a);
  bench_support::rebuild_root(
      state, a, palette ? 160.0f : 59.0f, 50, false,
      [&](ui::element::Node& root) {
        if (state.range(0) == 0) unkey_cards(root, cards);
      },
      key);
}
void BM_PaletteKeystroke(benchmark::State& state) { keystrokes(state, true); }
BENCHMARK(BM_PaletteKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
void BM_FilterKeystroke(benchmark::State& state) { keystrokes(state, false); }
BENCHMARK(BM_FilterKeystroke)->Arg(1)->Unit(benchmark::kMillisecond);

// The element trees alone, without layout and lowering.
void BM_ViewOnly(benchmark::State& state) { rebuild(state, state.range(0) == 0 ? 160 : 59, false, true); }
BENCHMARK(BM_ViewOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
