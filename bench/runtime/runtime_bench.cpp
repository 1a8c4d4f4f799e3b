// Frames of the UI runtime over a list of keyed rows (200 unless said, about 2,000
// elements) in a 120 x 60 view.
//
//   BM_UnchangedFrame         a frame in which nothing changed: the same
//                             scene object comes back; allocs counts heap
//                             allocations per frame
//   BM_ChangedText/1          a frame in which one row's text changed (the
//                             whole runtime: tick, view, layout, lowering
//                             with the subtree cache, notifications)
//   BM_BuildChangedText/N/0|1 the same change through build_frame alone
//                             in a list of N rows (about 10 elements a
//                             row), without (0) and with (1) the subtree
//                             cache; hits_per_frame counts the subtrees
//                             the cache replayed
//   BM_Keystroke              one key in the focused filter input above
//                             the list, typing and deleting in turn (the
//                             whole frame: dispatch, editing, update and
//                             the rebuilds)
//
// frame_share is the part of a 16.7 ms frame one iteration takes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "ui/hash.hpp"
#include "ui/runtime/runtime.hpp"

// Every heap allocation of the process is counted.
#include "count_new.hpp"

namespace {

using namespace ui::element;
using El = Element<int>;

constexpr double frame_seconds = 16.7e-3;

struct ListApp {
  using Msg = int;
  int rows = 200;
  std::vector<std::string> names;
  // The filter's value; its on_change stores the edit here and sends -1.
  std::shared_ptr<std::string> filter = std::make_shared<std::string>();
  std::uint64_t gen = 0;
  bool keys = true;
  bool with_input = false;  // a focused filter input above the list

  explicit ListApp(int n = 200) : rows(n) {
    for (int i = 0; i < rows; ++i) names.push_back("service-" + std::to_string(i));
  }

  El row(ui::FrameArena& a, int i) const {
    const std::string& name = names[static_cast<std::size_t>(i)];
    auto r = El::row(a)
                 .id("row", i)
                 .gap(1)
                 .child(El::text(a, name).width(Size::fixed(16)))
                 .child(El::text(a, i % 3 == 0 ? "running" : "stopped").width(Size::fixed(8)))
                 .child(El::spans(
                     a, {Span{"cpu "}, Span{std::to_string(i % 97) + "%", Color::rgb(0.3f, 0.8f, 0.5f)}}))
                 .child(El::text(a, "mem " + std::to_string(i * 13 % 512) + " MiB"))
                 .child(El::spacer(a).width(Size::fill()))
                 .child(El::checkbox(a, "on", i % 2 == 0, i))
                 .child(El::button(a, "restart", i).id("restart", i))
                 .child(El::button(a, "stop", i).id("stop", i))
                 .child(El::text(a, "v1." + std::to_string(i % 9)));
    if (keys) r.cache_key(ui::hash::siphash13(name) ^ static_cast<std::uint64_t>(i));
    return r;
  }

  bool update(Msg) {
    ++gen;
    return false;
  }
  El view(ui::FrameArena& a, float, float, const ui::Theme&) const {
    auto list = El::column(a);
    for (int i = 0; i < rows; ++i) list.child(row(a, i));
    auto root = El::column(a).child(El::text(a, "Services").bold());
    if (with_input) {
      root.child(El::text_input(a, *filter,
                                [f = filter](std::string v) {
                                  *f = std::move(v);
                                  return -1;
                                })
                     .id("filter")
                     .autofocus());
    }
    root.child(El::scroll(a, std::move(list)).id("list").height(Size::fill()));
    return root;
  }
  bool tick(float) { return false; }
  void set_active(const gfx::input::FrameInput&) {}
  std::uint64_t generation() const { return gen; }
  ui::Theme theme() const { return {}; }
  std::vector<gfx::input::WindowCommand> take_window_commands() { return {}; }

  // Renames one row on screen.
  void change(std::uint64_t n) {
    names[n % 20] = "service-" + std::to_string(n % 20) + (n % 2 ? "*" : "");
    ++gen;
  }
};

gfx::input::FrameInput frame_input(float time) {
  gfx::input::FrameInput in;
  in.viewport = {120, 60};
  in.time = time;
  in.cell_px = gfx::input::Extent{8, 16};
  return in;
}

void report(benchmark::State& state, std::uint64_t allocs) {
  state.counters["frame_share"] = benchmark::Counter(
      frame_seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["allocs"] =
      static_cast<double>(allocs) / static_cast<double>(state.iterations() == 0 ? 1 : state.iterations());
}

void BM_UnchangedFrame(benchmark::State& state) {
  ui::runtime::Runtime<ListApp> rt{ListApp{}};
  float t = 0;
  for (int i = 0; i < 3; ++i) (void)rt.frame(frame_input(t += 0.5f));
  const gfx::SharedScene first = rt.last_scene();
  const std::uint64_t before = bench_support::allocations();
  for (auto _ : state) {
    const gfx::input::FrameInput in = frame_input(t += 0.016f);
    gfx::SharedScene s = rt.frame(in);
    benchmark::DoNotOptimize(s.get());
  }
  report(state, bench_support::allocations() - before);
  if (rt.last_scene() != first) state.SkipWithError("the frame was rebuilt");
}
BENCHMARK(BM_UnchangedFrame);

void BM_ChangedText(benchmark::State& state) {
  ui::runtime::Runtime<ListApp> rt{ListApp{}};
  float t = 0;
  for (int i = 0; i < 3; ++i) (void)rt.frame(frame_input(t += 0.5f));
  std::uint64_t n = 0;
  const std::uint64_t before = bench_support::allocations();
  for (auto _ : state) {
    rt.app().change(n++);
    gfx::SharedScene s = rt.frame(frame_input(t += 0.016f));
    benchmark::DoNotOptimize(s.get());
  }
  report(state, bench_support::allocations() - before);
  state.counters["hits_per_frame"] =
      static_cast<double>(rt.subtree_cache().hits()) / static_cast<double>(state.iterations() + 3);
}
BENCHMARK(BM_ChangedText);

// view and build_frame alone; the cache is emptied before every build when
// it is not wanted (the layout memo works in both).
void BM_BuildChangedText(benchmark::State& state) {
  const bool cached = state.range(1) != 0;
  ListApp app(static_cast<int>(state.range(0)));
  ui::FrameArena arena;
  ui::runtime::State st;
  ui::runtime::lower::cache::SubtreeCache cache;
  ui::runtime::lower::Lowered spare;
  float t = 0;
  std::uint64_t n = 0;
  const auto build = [&] {
    if (!cached) cache.clear();
    arena.reset();
    const gfx::input::FrameInput in = frame_input(t += 0.016f);
    {
      const El root = app.view(arena, 120, 60, st.theme);
      spare = ui::runtime::build_frame(st, root.node(), in, std::move(spare.regions), std::move(spare.focus),
                                       std::move(spare.scene.items), cache);
    }
  };
  for (int i = 0; i < 3; ++i) build();
  const std::uint64_t before = bench_support::allocations();
  const std::uint64_t hits_before = cache.hits();
  for (auto _ : state) {
    app.change(n++);
    build();
    benchmark::DoNotOptimize(spare.scene.items.data());
  }
  report(state, bench_support::allocations() - before);
  state.counters["hits_per_frame"] = static_cast<double>(cache.hits() - hits_before) /
                                     static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_BuildChangedText)->ArgsProduct({{200, 800, 2000}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_Keystroke(benchmark::State& state) {
  ListApp app;
  app.with_input = true;
  ui::runtime::Runtime<ListApp> rt{std::move(app)};
  float t = 0;
  for (int i = 0; i < 3; ++i) (void)rt.frame(frame_input(t += 0.5f));
  const gfx::input::InputEvent type = gfx::input::InputEvent::Char{{}, U'a'};
  const gfx::input::InputEvent erase = gfx::input::InputEvent::Key{gfx::input::Key::Backspace, 0, {}};
  std::uint64_t n = 0;
  const std::uint64_t before = bench_support::allocations();
  for (auto _ : state) {
    gfx::input::FrameInput in = frame_input(t += 0.016f);
    in.events = std::span(n++ % 2 == 0 ? &type : &erase, 1);
    gfx::SharedScene s = rt.frame(in);
    benchmark::DoNotOptimize(s.get());
  }
  report(state, bench_support::allocations() - before);
  if (*rt.app().filter != (n % 2 == 1 ? "a" : "")) state.SkipWithError("the keys did not reach the input");
}
BENCHMARK(BM_Keystroke);

}  // namespace
