// The data table over 100,000 rows of three columns and the command palette
// over 10,000 entries, the sizes a frame must absorb per keystroke.
//
//   BM_TableKeystroke/0|1  one character typed into or erased from the
//                          focused query box through the runtime, rows
//                          unsorted (0) or sorted by uptime (1): filter,
//                          sort, the visible window built, laid out and
//                          lowered
//   BM_PreparedFilter/0|1  the filter alone over the prepared cells, ASCII
//                          (0) or Cyrillic (1) names
//   BM_PlainFilter/0|1     filter_rows over the rows as strings, the same query
//   BM_PreparedSort        the 100,000 rows sorted by uptime
//   BM_Prepare             preparing the cells, once per change of the rows
//   BM_PaletteKeystroke    one character typed into or erased from the
//                          open palette's search through the runtime: the
//                          matching, ten rows built, laid out and lowered
//   BM_PaletteMatch/i      matching_indices alone for queries of 1 to 5 letters
//
// frame_share is the part of a 16.7 ms frame one iteration takes.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_rows.hpp"
#include "ui/runtime/runtime.hpp"
#include "ui_components/palette.hpp"
#include "ui_components/table/filter.hpp"
#include "ui_components/table/table.hpp"

namespace {

namespace table = ui_components::table;
using bench_rows::make_rows;
using bench_rows::Rows;
using ui::element::Size;

constexpr double frame_seconds = 16.7e-3;
constexpr const char* kQuery = "status:run uptime>100 web";
const std::vector<std::string_view> kTitles = {"name", "status", "uptime"};

void frame_share(benchmark::State& state) {
  state.counters["frame_share"] = benchmark::Counter(
      frame_seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct TableApp {
  using Msg = table::TableMsg;
  table::Table t{{{"name", Size::fill(1)}, {"status", Size::fixed(10)}, {"uptime", Size::fixed(9)}},
                 "services",
                 true,
                 true};
  std::shared_ptr<const Rows> rows;
  std::shared_ptr<const table::PreparedRows> prepared;
  table::TableState state;
  std::uint64_t gen = 0;

  bool update(Msg m) {
    (void)state.update(std::move(m));
    ++gen;
    return false;
  }
  ui::element::Element<Msg> view(ui::FrameArena& a, float, float, const ui::Theme& theme) const {
    return t.view(a, theme, state, *rows, *prepared);
  }
  bool tick(float) { return false; }
  void set_active(const gfx::input::FrameInput&) {}
  std::uint64_t generation() const { return gen; }
  ui::Theme theme() const { return {}; }
  std::vector<gfx::input::WindowCommand> take_window_commands() { return {}; }
};

gfx::input::FrameInput frame_input(float time) {
  gfx::input::FrameInput in;
  in.viewport = {120, 40};
  in.time = time;
  in.cell_px = gfx::input::Extent{8, 16};
  return in;
}

// Frames that alternately type "w" into the focused input and erase it;
// the scene items of the last frame.
template <class App>
std::size_t keystrokes(benchmark::State& state, ui::runtime::Runtime<App>& rt) {
  float t = 0;
  for (int i = 0; i < 3; ++i) (void)rt.frame(frame_input(t += 0.5f));
  const gfx::input::InputEvent type = gfx::input::InputEvent::Char{{}, U'w'};
  const gfx::input::InputEvent erase = gfx::input::InputEvent::Key{gfx::input::Key::Backspace, 0, {}};
  std::uint64_t n = 0;
  std::size_t items = 0;
  for (auto _ : state) {
    gfx::input::FrameInput in = frame_input(t += 0.016f);
    const gfx::input::InputEvent events[] = {n++ % 2 == 0 ? type : erase};
    in.events = events;
    gfx::SharedScene s = rt.frame(in);
    items = s->items.size();
    benchmark::DoNotOptimize(s.get());
  }
  frame_share(state);
  return items;
}

void BM_TableKeystroke(benchmark::State& state) {
  TableApp app;
  app.rows = std::make_shared<const Rows>(make_rows(100'000, false));
  app.prepared = std::make_shared<const table::PreparedRows>(*app.rows);
  app.state.query = "status:run uptime>100 ";
  if (state.range(0) != 0) {
    app.state.sort_column = 2;
    app.state.sort_dir = table::SortDir::Ascending;
  }
  ui::runtime::Runtime<TableApp> rt{std::move(app)};
  rt.state().focus = ui::element::key_id("services", "query");
  const std::size_t items = keystrokes(state, rt);
  if (rt.app().state.query.size() < 22) state.SkipWithError("the keys did not reach the query box");
  state.counters["scene_items"] = static_cast<double>(items);
}
BENCHMARK(BM_TableKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PreparedFilter(benchmark::State& state) {
  const Rows rows = make_rows(100'000, state.range(0) != 0);
  const table::PreparedRows prepared(rows);
  std::size_t kept = 0;
  for (auto _ : state) {
    const auto v = prepared.filter(kQuery, kTitles);
    kept = v.size();
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["kept"] = static_cast<double>(kept);
  frame_share(state);
}
BENCHMARK(BM_PreparedFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainFilter(benchmark::State& state) {
  const Rows rows = make_rows(100'000, state.range(0) != 0);
  std::size_t kept = 0;
  for (auto _ : state) {
    const auto v = table::filter::filter_rows(kQuery, kTitles, rows);
    kept = v.size();
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["kept"] = static_cast<double>(kept);
  frame_share(state);
}
BENCHMARK(BM_PlainFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PreparedSort(benchmark::State& state) {
  const Rows rows = make_rows(100'000, false);
  const table::PreparedRows prepared(rows);
  std::vector<std::size_t> all(rows.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  for (auto _ : state) {
    std::vector<std::size_t> v = all;
    prepared.sort(v, 2, true);
    benchmark::DoNotOptimize(v.data());
  }
  frame_share(state);
}
BENCHMARK(BM_PreparedSort)->Unit(benchmark::kMillisecond);

void BM_Prepare(benchmark::State& state) {
  const Rows rows = make_rows(100'000, false);
  for (auto _ : state) {
    table::PreparedRows prepared(rows);
    benchmark::DoNotOptimize(&prepared);
  }
}
BENCHMARK(BM_Prepare)->Unit(benchmark::kMillisecond);

struct PaletteApp {
  using Msg = ui_components::palette::PaletteMsg;
  std::shared_ptr<const std::vector<ui_components::palette::PaletteItem>> items;
  ui_components::palette::PaletteState state{"", 0, true};
  std::uint64_t gen = 0;

  bool update(Msg m) {
    (void)state.update(std::move(m));
    ++gen;
    return false;
  }
  ui::element::Element<Msg> view(ui::FrameArena& a, float w, float h, const ui::Theme& theme) const {
    using E = ui::element::Element<Msg>;
    return E::layers(a)
        .child(E::text(a, "page"))
        .child(ui_components::palette::Palette::view(state, a, theme, *items, w, h));
  }
  bool tick(float) { return false; }
  void set_active(const gfx::input::FrameInput&) {}
  std::uint64_t generation() const { return gen; }
  ui::Theme theme() const { return {}; }
  std::vector<gfx::input::WindowCommand> take_window_commands() { return {}; }
};

void BM_PaletteKeystroke(benchmark::State& state) {
  PaletteApp app;
  app.items = std::make_shared<const std::vector<ui_components::palette::PaletteItem>>(
      bench_rows::make_items(10'000));
  app.state.query = "rs";
  ui::runtime::Runtime<PaletteApp> rt{std::move(app)};
  (void)keystrokes(state, rt);
  if (rt.app().state.query.size() < 2) state.SkipWithError("the keys did not reach the search");
}
BENCHMARK(BM_PaletteKeystroke)->Unit(benchmark::kMillisecond);

void BM_PaletteMatch(benchmark::State& state) {
  const auto items = bench_rows::make_items(10'000);
  static const char* queries[] = {"r", "rs", "rsw", "rswe", "rsweb"};
  const char* query = queries[state.range(0)];
  std::size_t kept = 0;
  for (auto _ : state) {
    const auto m = ui_components::palette::matching_indices(query, items);
    kept = m.size();
    benchmark::DoNotOptimize(m.data());
  }
  state.SetLabel(query);
  state.counters["kept"] = static_cast<double>(kept);
  frame_share(state);
}
BENCHMARK(BM_PaletteMatch)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
