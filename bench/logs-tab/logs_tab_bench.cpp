// The logs tab following a live stream: 2,000 lines on the page, one line
// appended (and the oldest dropped, as the kept list is capped) before every
// rebuild of the whole view (frame, service page, tab), its layout and its
// lowering, in a window of 160 x 50 cells (8 x 16 pixels a cell). The
// runtime state, layout memo and subtree cache are kept across iterations,
// as the running client keeps them.
//
//   BM_LiveLogs/0|1   rows as the tab builds them (0), or each given a cache
//                     key from its line (1), for the layout memo and the
//                     lowered-subtree cache
//   BM_LiveLogsView   the element tree alone
//   BM_StillLogs      no line appended: the rebuilds an animation or the
//                     pointer cause, with "lev" typed in the query box (its
//                     suggestions shown)
//
// frame_share is the part of a 16.7 ms frame one iteration takes.

#include <benchmark/benchmark.h>

#include <string>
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
constexpr std::size_t kLines = 2000;

orvexfe::logs::LogLine line(std::size_t i) {
  static constexpr const char* kLevels[] = {"info", "debug", "warn", "error"};
  std::string message = "request " + std::to_string(i) + " handled in " + std::to_string(i % 97) + " ms";
  if (i % 10 == 0) message += " see https://example.com/r/" + std::to_string(i);
  return {"12:00:" + std::to_string(10 + i % 50), kLevels[i % 4], std::move(message),
          "module=http  status=200  path=/api/" + std::to_string(i % 31)};
}

app::App live_logs() {
  app::App a(std::nullopt);
  api::ServiceStatus s;
  s.id = s.name = "web";
  s.managed = s.enabled = s.running = true;
  a.services.push_back(std::move(s));
  a.page = app::page::Service{"web", app::ServiceTab::Logs};
  a.live_mode = true;
  a.logs_follow = true;
  auto& lines = a.log_lines["web"];
  for (std::size_t i = 0; i < kLines; ++i) lines.push_back(line(i));
  a.log_total = kLines;
  return a;
}

// Keys every row of the list with a hash of its line's four texts.
void key_rows(ui::element::Node& root, const std::vector<orvexfe::logs::LogLine>& lines) {
  const ui::element::Node* list = nullptr;
  const auto find = [&](auto& self, ui::element::Node& n) -> void {
    if (n.key == ui::element::key_id("logs", "web")) list = &n;
    if (auto* scroll = n.get_if<ui::element::ScrollData>()) self(self, *scroll->child);
    for (auto& child : n.children()) self(self, child);
  };
  find(find, root);
  if (list == nullptr) return;
  auto rows = list->get_if<ui::element::ScrollData>()->child->children();
  for (std::size_t i = 0; i < rows.size() && i < lines.size(); ++i)
    const_cast<ui::element::Node&>(rows[i]).cache_key =
        ui::element::key_id("log-row", lines[i].timestamp, lines[i].level, lines[i].message, lines[i].fields);
}

void run(benchmark::State& state, bool keyed, bool view_only, bool append = true) {
  bench_support::private_state_home("orvex-logs-tab-bench");
  app::App a = live_logs();
  if (!append) {
    a.log_filter = "lev";
    a.log_paths = {"level", "level_name", "message", "module", "status", "path"};
  }
  ui::runtime::State st;
  ui::runtime::lower::cache::SubtreeCache cache;
  gfx::input::FrameInput in;
  in.viewport = {160, 50};
  in.cell_px = gfx::input::Extent{8, 16};
  ui::FrameArena arena;
  ui::runtime::lower::Lowered out;
  float t = 0;
  std::size_t next = kLines;
  for (auto _ : state) {
    auto& lines = a.log_lines["web"];
    if (append) {
      lines.erase(lines.begin());
      lines.push_back(line(next++));
    }
    arena.reset();
    in.time = t += 1.0f / 60.0f;
    auto root = pages::root_view_untimed({arena, a, 160, 50, a.theme()});
    if (keyed) key_rows(root.node(), lines);
    if (view_only) {
      benchmark::DoNotOptimize(root);
      continue;
    }
    out = ui::runtime::build_frame(st, root.node(), in, std::move(out.regions), std::move(out.focus),
                                   std::move(out.scene.items), cache);
    benchmark::DoNotOptimize(out);
  }
  state.counters["frame_share"] = benchmark::Counter(
      frame_seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LiveLogs(benchmark::State& state) { run(state, state.range(0) == 1, false); }
BENCHMARK(BM_LiveLogs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LiveLogsView(benchmark::State& state) { run(state, true, true); }
BENCHMARK(BM_LiveLogsView)->Unit(benchmark::kMillisecond);

void BM_StillLogs(benchmark::State& state) { run(state, false, false, false); }
BENCHMARK(BM_StillLogs)->Unit(benchmark::kMillisecond);

}  // namespace
