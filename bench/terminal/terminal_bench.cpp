// Bytes the terminal front end writes per frame, and what a frame costs:
// a dashboard-like scene of 120 × 40 cells drawn in full, unchanged (the
// same scene object, and an equal scene built again), and with one cell
// changed; beside it the bytes of redrawing every cell each frame.
//
// BM_FollowLiveLog: the client's logs tab in a 160 × 48 terminal following
// a live log at 100 lines a second, one frame each 33 ms (3 or 4 new lines a
// frame); one iteration is one second of frames. bytes_per_s is what the
// terminal receives in that second; peer_bytes_per_s the same frames written
// the plain way (every changed cell, no scrolling, attributes and colours
// set again each frame).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/state_home.hpp"
#include "gfx-terminal/cell_grid.hpp"
#include "gfx-terminal/loop.hpp"
#include "gfx-terminal/tui.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/pages/root.hpp"
#include "ui/runtime/build.hpp"

namespace {

using gfx::Color;
using gfx::scene::Item;
using gfx::scene::Scene;

constexpr uint32_t kCols = 120, kRows = 40;

// A title bar, a tab strip, a table of 30 services with status badges, and
// a framed side panel. `tick` changes one character of the clock.
std::shared_ptr<const Scene> dashboard(int tick) {
  auto s = std::make_shared<Scene>();
  s->background = Color::hex(0x101418);
  s->fill_rect({0, 0, kCols, 1}, Color::hex(0x203040));
  s->items.emplace_back(
      Item::Text{"Orvex  services  secrets  upstreams  packages", {1, 0}, Color::hex(0xffffff)});
  s->items.emplace_back(Item::Text{fmt::format("12:00:0{}", tick % 10), {110, 0}, Color::hex(0xd0d0d0)});
  s->stroke_rounded_rect({0, 2, 84, 36}, Color::hex(0x5f87af), 1);
  for (int r = 0; r < 30; ++r) {
    const float y = 4.0f + static_cast<float>(r);
    if (r % 2) s->fill_rect({1, y, 82, 1}, Color::hex(0x161c22));
    s->items.emplace_back(Item::Text{fmt::format("service-{:02}", r), {2, y}, Color::hex(0xe0e0e0)});
    s->items.emplace_back(Item::Text{
        r % 7 ? "running" : "stopped", {24, y}, r % 7 ? Color::hex(0x5faf5f) : Color::hex(0xaf5f5f)});
    s->items.emplace_back(
        Item::Text{fmt::format("{:5.1f}%  {:6} MiB", r * 1.7, r * 37), {40, y}, Color::hex(0xb0b0b0)});
  }
  s->stroke_rect({86, 2, 34, 20}, Color::hex(0x5f87af));
  s->items.emplace_back(Item::Text{"CPU history", {88, 3}, Color::hex(0xffffff), 1, 0, true});
  for (int i = 0; i < 30; ++i) {
    const float h = static_cast<float>((i * 7) % 12 + 1);
    s->fill_rect({88.0f + static_cast<float>(i), 20 - h, 1, h}, Color::hex(0x5f87af).with_alpha(0.8f));
  }
  return s;
}

void report(benchmark::State& state, size_t bytes) { state.counters["bytes"] = static_cast<double>(bytes); }

void BM_FullFrame(benchmark::State& state) {
  const auto scene = dashboard(0);
  size_t bytes = 0;
  for (auto _ : state) {
    gfx::tui::Screen screen;
    std::string out;
    screen.present(out, scene, {kCols, kRows});
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, bytes);
}
BENCHMARK(BM_FullFrame);

void BM_SameSceneObject(benchmark::State& state) {
  const auto scene = dashboard(0);
  gfx::tui::Screen screen;
  std::string out;
  screen.present(out, scene, {kCols, kRows});
  size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    screen.present(out, scene, {kCols, kRows});
    bytes = out.size();
  }
  report(state, bytes);
}
BENCHMARK(BM_SameSceneObject);

void BM_EqualSceneRebuilt(benchmark::State& state) {
  gfx::tui::Screen screen;
  std::string out;
  screen.present(out, dashboard(0), {kCols, kRows});
  const auto again = dashboard(0);
  size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    screen.present(out, state.iterations() % 2 ? again : dashboard(0), {kCols, kRows});
    bytes = out.size();
  }
  report(state, bytes);
}
BENCHMARK(BM_EqualSceneRebuilt);

void BM_OneCellChanged(benchmark::State& state) {
  const std::shared_ptr<const Scene> scenes[] = {dashboard(0), dashboard(1)};
  gfx::tui::Screen screen;
  std::string out;
  screen.present(out, scenes[0], {kCols, kRows});
  size_t bytes = 0;
  int i = 1;
  for (auto _ : state) {
    out.clear();
    screen.present(out, scenes[i & 1], {kCols, kRows});
    bytes = out.size();
    ++i;
  }
  report(state, bytes);
}
BENCHMARK(BM_OneCellChanged);

// The baseline: every cell of the frame written again, as a front end
// without change flags does.
void BM_RedrawEveryCell(benchmark::State& state) {
  const auto cells = gfx::cells::CellGrid::render(*dashboard(1), kCols, kRows);
  const std::vector<uint8_t> all(cells.size(), 1);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    gfx::tui::write_cells(out, cells, all, kCols);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, bytes);
}
BENCHMARK(BM_RedrawEveryCell);

orvexfe::logs::LogLine live_line(std::size_t i) {
  static constexpr const char* kLevels[] = {"info", "debug", "warn", "error"};
  std::string message = "request " + std::to_string(i) + " handled in " + std::to_string(i % 97) + " ms";
  if (i % 10 == 0) message += " see https://example.com/r/" + std::to_string(i);
  return {fmt::format("12:{:02}:{:02}", i / 6000 % 60, i / 100 % 60), kLevels[i % 4], std::move(message),
          "module=http  status=200  path=/api/" + std::to_string(i % 31)};
}

void BM_FollowLiveLog(benchmark::State& state) {
  constexpr uint32_t cols = 160, rows = 48;
  constexpr int fps = 30, lines_per_s = 100;
  bench_support::private_state_home("orvex-terminal-bench");
  orvexfe::app::App a(std::nullopt);
  orvexfe::api::ServiceStatus svc;
  svc.id = svc.name = "web";
  svc.managed = svc.enabled = svc.running = true;
  a.services.push_back(std::move(svc));
  a.page = orvexfe::app::page::Service{"web", orvexfe::app::ServiceTab::Logs};
  a.live_mode = true;
  a.logs_follow = true;
  std::size_t next = 0;
  auto& lines = a.log_lines["web"];
  for (; next < 500; ++next) lines.push_back(live_line(next));
  a.log_total = lines.size();

  ui::runtime::State st;
  ui::runtime::lower::cache::SubtreeCache cache;
  gfx::input::FrameInput in;
  in.viewport = {cols, rows};
  ui::FrameArena arena;
  ui::runtime::lower::Lowered out;
  gfx::tui::Screen screen;
  std::vector<gfx::cells::Cell> before;
  std::string bytes, peer;
  int frame = 0;
  size_t per_s = 0, peer_per_s = 0;
  const auto one_frame = [&] {
    const int due = (frame + 1) * lines_per_s / fps - frame * lines_per_s / fps;
    for (int i = 0; i < due; ++i) lines.push_back(live_line(next++));
    if (lines.size() > 2000) lines.erase(lines.begin(), lines.end() - 2000);  // the client's cap
    a.log_total = next;
    ++frame;
    arena.reset();
    in.time = static_cast<float>(frame) / fps;
    auto root = orvexfe::pages::root_view_untimed({arena, a, float(cols), float(rows), a.theme()});
    out = ui::runtime::build_frame(st, root.node(), in, std::move(out.regions), std::move(out.focus),
                                   std::move(out.scene.items), cache);
    auto scene = std::make_shared<const Scene>(out.scene);
    screen.present(bytes, scene, {cols, rows});
    auto cells = gfx::cells::CellGrid::render(*scene, cols, rows);
    gfx::tui::write_cells(peer, cells,
                          before.size() == cells.size() ? gfx::tui::diff_cells(before, cells)
                                                        : std::vector<uint8_t>(cells.size(), 1),
                          cols);
    before = std::move(cells);
  };
  for (int i = 0; i < fps; ++i) one_frame();  // the first full frame and the list at its end
  for (auto _ : state) {
    bytes.clear();
    peer.clear();
    for (int i = 0; i < fps; ++i) one_frame();
    per_s = bytes.size();
    peer_per_s = peer.size();
  }
  state.counters["bytes_per_s"] = static_cast<double>(per_s);
  state.counters["peer_bytes_per_s"] = static_cast<double>(peer_per_s);
}
BENCHMARK(BM_FollowLiveLog)->Unit(benchmark::kMillisecond);

void BM_RenderGrid(benchmark::State& state) {
  const auto scene = dashboard(0);
  for (auto _ : state) benchmark::DoNotOptimize(gfx::cells::CellGrid::render(*scene, kCols, kRows).data());
}
BENCHMARK(BM_RenderGrid);

}  // namespace
