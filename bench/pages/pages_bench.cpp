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
//   BM_CompactTable/0|1  the compact services table, 59 cells wide, its
//                     rows without (0) or with (1) their cache keys
//   BM_PaletteKeystroke/0|1  one keystroke in the palette over the card
//                     grid and the frame it makes (cards unkeyed or keyed)
//   BM_FilterKeystroke/0|1  one keystroke in the compact table's filter and
//                     its frame (rows unkeyed or keyed)
//   BM_PaletteKeystrokeFrame/0|1, BM_FilterKeystrokeFrame/0|1  the same
//                     keystrokes as the program takes them in a CPU window:
//                     the key event through the client's runtime (dispatch,
//                     update, view, layout, lowering), then the CPU
//                     renderer's diff, raster and present, into a memory
//                     buffer (0) or an X window (1,
//                     needs DISPLAY; Xvfb will do), at the program's zoom
//                     (cells of 10 x 20 pixels). The palette in a window of
//                     1280 x 800 pixels (128 x 40 cells), the filter in one
//                     of 580 x 800 (58 x 40 cells: the dashboard shows the
//                     services as its table).
//   BM_SecretsPage/0|1  the secrets page with 500 secrets, rows unkeyed or keyed
//   BM_ReleasesTab/0|1  a service's releases tab with 500 releases, the same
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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "../support/bench_window.hpp"
#include "../support/root_frames.hpp"
#include "../support/state_home.hpp"
#include "gfx-window/cpu_framebuffer.hpp"
#include "gfx-window/cpu_renderer.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/pages/root.hpp"
#include "ui/element/id.hpp"
#include "ui/runtime/build.hpp"
#include "ui/runtime/runtime.hpp"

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

// Takes every cache key off the tree.
void unkey_all(ui::element::Node& node) {
  node.cache_key.reset();
  if (auto* scroll = node.get_if<ui::element::ScrollData>()) unkey_all(*scroll->child);
  for (auto& child : node.children()) unkey_all(child);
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

void BM_CompactTable(benchmark::State& state) {
  private_state_home();
  app::App a = dashboard(2000);
  bench_support::rebuild_root(state, a, 59, 50, false, [&](ui::element::Node& root) {
    if (state.range(0) == 0) unkey_all(root);
  });
}
BENCHMARK(BM_CompactTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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

// The secrets page with 500 secrets, a fifth of them bound to two services,
// and the releases tab of a service with 500 releases, each rebuilt with
// every cache key taken off (0) or with the rows keyed (1).
app::App secrets_page(std::size_t n) {
  app::App a(std::nullopt);
  a.page = app::page::Secrets{};
  for (std::size_t i = 0; i < n; ++i) {
    api::SecretMeta m;
    m.id = "secret-" + std::to_string(i);
    m.group = i % 3 == 0 ? "db" : "";
    m.auto_inject = i % 2 == 0;
    m.tags = {"prod", "team-" + std::to_string(i % 7)};
    m.latest_version = static_cast<std::int64_t>(i % 5 + 1);
    if (i % 5 == 0)
      for (const char* service : {"web", "api"})
        a.bindings.push_back({service, m.id, "SECRET_" + std::to_string(i)});
    a.secrets.push_back(std::move(m));
  }
  return a;
}

app::App releases_tab(std::size_t n) {
  app::App a = dashboard(1);
  a.page = app::page::Service{"svc-0", app::ServiceTab::Releases};
  auto& list = a.releases["svc-0"];
  for (std::size_t i = n; i-- > 0;)
    list.push_back({"rel-" + std::to_string(i), "1." + std::to_string(i), "2026-01-01T00:00:00Z",
                    i % 2 == 0 ? std::optional<std::string>("admin") : std::nullopt,
                    i + 1 == n ? "active" : "inactive"});
  return a;
}

void keyed_or_not(benchmark::State& state, app::App& a) {
  bench_support::rebuild_root(state, a, 160, 50, false, [&](ui::element::Node& root) {
    if (state.range(0) == 0) unkey_all(root);
  });
}

void BM_SecretsPage(benchmark::State& state) {
  private_state_home();
  app::App a = secrets_page(500);
  keyed_or_not(state, a);
}
BENCHMARK(BM_SecretsPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReleasesTab(benchmark::State& state) {
  private_state_home();
  app::App a = releases_tab(500);
  keyed_or_not(state, a);
}
BENCHMARK(BM_ReleasesTab)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
        if (state.range(0) == 0 && palette) unkey_cards(root, cards);
        if (state.range(0) == 0 && !palette) unkey_all(root);
      },
      key);
}
void BM_PaletteKeystroke(benchmark::State& state) { keystrokes(state, true); }
BENCHMARK(BM_PaletteKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
void BM_FilterKeystroke(benchmark::State& state) { keystrokes(state, false); }
BENCHMARK(BM_FilterKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One keystroke as the program takes it in the CPU window and the frame it
// presents (see the top of the file); the query typed and taken back as
// above. Reports the 90th percentile and the longest keystroke in
// milliseconds and the part of the frame the renderer took ("raster_share").
void keystroke_frames(benchmark::State& state, bool palette) {
  namespace cpu = gfx::window::cpu;
  namespace fb = gfx::window::cpu::framebuffer;
  const std::uint32_t kWidth = palette ? 1280 : 580, kHeight = 800;
  const std::uint32_t zoom = 5;  // cells of 2z x 4z pixels
  private_state_home();
  std::unique_ptr<bench_support::BenchWindow> window;
  std::unique_ptr<fb::Surface> surface = std::make_unique<fb::MemorySurface>();
  if (state.range(0) == 1) {
    auto opened = bench_support::BenchWindow::open(kWidth, kHeight);
    if (!opened) return state.SkipWithError(opened.error().c_str());
    window = std::move(*opened);
    auto made = fb::create_surface(window->handle());
    if (!made) return state.SkipWithError(made.error().c_str());
    surface = std::move(*made);
  }
  ui::runtime::Runtime<app::App> runtime(dashboard(2000));
  if (palette) runtime.app().update(app::Msg{app::Msg::OpenPalette{}});
  cpu::CpuRenderer renderer(std::move(surface));

  gfx::input::FrameInput in;
  in.viewport = {static_cast<float>(kWidth) / static_cast<float>(2 * zoom),
                 static_cast<float>(kHeight) / static_cast<float>(4 * zoom)};
  in.cell_px = gfx::input::Extent{static_cast<float>(2 * zoom), static_cast<float>(4 * zoom)};
  in.focused = true;
  float t = 0;
  std::vector<gfx::input::InputEvent> events;
  double raster_ms = 0;
  const auto frame = [&] {
    in.time = t += 0.5f;  // far enough apart for every transition to have ended
    in.events = events;
    gfx::SharedScene scene = runtime.frame(in);
    const auto drawn = std::chrono::steady_clock::now();
    auto presented = renderer.render(scene, kWidth, kHeight, zoom);
    raster_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - drawn).count();
    return presented.has_value();
  };
  // The first frames measure every text once and settle the scroll reports.
  for (int i = 0; i < 3; ++i) frame();
  if (!palette) runtime.state().focus = ui::element::key_id("services", "query");
  frame();

  const std::string word = "service 1999";
  std::vector<double> ms;
  raster_ms = 0;
  for (auto _ : state) {
    const std::size_t step = ms.size() % (2 * word.size());
    events.clear();
    if (step < word.size())
      events.emplace_back(gfx::input::InputEvent::Char{{}, static_cast<char32_t>(word[step])});
    else
      events.emplace_back(gfx::input::InputEvent::Key{gfx::input::Key::Backspace, 0, {}});
    const auto start = std::chrono::steady_clock::now();
    if (!frame()) return state.SkipWithError("frame not presented");
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  const std::string& query = palette ? runtime.app().palette.query : runtime.app().services_table.query;
  const std::size_t typed = ms.size() % (2 * word.size());
  if (query != word.substr(0, typed <= word.size() ? typed : 2 * word.size() - typed))
    return state.SkipWithError("the keystrokes did not reach the input");
  double total = 0;
  for (const double m : ms) total += m;
  std::ranges::sort(ms);
  if (!ms.empty()) {
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["max_ms"] = ms.back();
    state.counters["raster_share"] = total > 0 ? raster_ms / total : 0.0;
  }
  bench_support::frame_share(state);
}
void BM_PaletteKeystrokeFrame(benchmark::State& state) { keystroke_frames(state, true); }
BENCHMARK(BM_PaletteKeystrokeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_FilterKeystrokeFrame(benchmark::State& state) { keystroke_frames(state, false); }
BENCHMARK(BM_FilterKeystrokeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The element trees alone, without layout and lowering.
void BM_ViewOnly(benchmark::State& state) { rebuild(state, state.range(0) == 0 ? 160 : 59, false, true); }
BENCHMARK(BM_ViewOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
