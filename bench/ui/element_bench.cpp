// Building element trees: the cost a view pays on every rebuild.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <ranges>
#include <string>
#include <variant>
#include <vector>

#include "ui/element/element.hpp"
#include "ui/view.hpp"

// Counts heap allocations; the benchmark reports them per tree.
#include "count_new.hpp"

namespace {

using namespace ui::element;

// Measures building a list of 1,000 rows of ten elements, once as arena-backed element trees and
// once as a plain heap tree with the same rows. The element benchmarks share one arena across
// their iterations and reset it before each build, so a tree must not outlive its iteration. Where
// allocations are reported, a running count is read before the build and again after the tree is
// destroyed, and the summed differences are divided by the iterations. The messages carried by
// buttons, checkboxes and row handlers are the alternatives of Msg.
struct Open {
  std::uint64_t row;
};
// The stop button sends this with on false, the checkbox with on true.
struct Toggle {
  std::uint64_t row;
  bool on;
};
using Msg = std::variant<Open, Toggle, int>;
using El = Element<Msg>;

constexpr gfx::Color kText{0.9f, 0.9f, 0.9f, 1};
constexpr gfx::Color kMuted{0.5f, 0.5f, 0.5f, 1};
constexpr gfx::Color kPanel{0.1f, 0.1f, 0.12f, 1};

// One list row of ten elements: a row of texts, a status run, and buttons.
El make_row(const ui::View<Msg>& v, std::uint64_t i, const std::string& name) {
  // The row and its nine children make ten elements; the spans count as one. The item counts of
  // 10000 below rest on this, so a child added here needs a change there and in the heap baseline.
  return v
      .row(v.text(name).bold().width(Size::fixed(24)), v.text("running").text_color(kText),
           v.text("pid 4711").dim(),
           v.spans({Span{.text = "cpu ", .fg = kMuted}, Span{.text = "3.2%", .bold = true}}),
           v.spacer().width(Size::fill(1)), v.text("12 MiB").text_color(kMuted),
           v.button("open", Open{i}).id("open", i), v.button("stop", Toggle{i, false}).id("stop", i),
           v.checkbox("auto", i % 2 == 0, Toggle{i, true}))
      .id("svc-row", i)
      .gap(1)
      .padding(0, 1, 0, 1)
      .cross_align(Align::Center);
}

El make_tree(const ui::View<Msg>& v, const std::vector<std::string>& names) {
  return v
      .column_of(std::views::iota(std::uint64_t{0}, names.size()),
                 [&](std::uint64_t i) { return make_row(v, i, names[i]); })
      .background(kPanel)
      .radius(1);
}

std::vector<std::string> names(int rows) {
  std::vector<std::string> out;
  for (int i = 0; i < rows; ++i) out.push_back("service-" + std::to_string(i));
  return out;
}

// 1,000 rows x 10 elements each = 10,000 elements (plus the list).
void BM_BuildTree10k(benchmark::State& state) {
  const auto rows = names(1000);
  ui::FrameArena arena;
  long allocs = 0;
  for (auto _ : state) {
    // The reset comes before the first reading of the counter, so it is part of the time but not
    // of the allocation count.
    arena.reset();
    const auto before = bench_support::allocations();
    {
      // The inner block destroys the tree before the second reading and before the next reset of
      // the arena it was built from.
      El tree = make_tree(ui::View<Msg>(arena), rows);
      benchmark::DoNotOptimize(&tree.node());
    }
    allocs += static_cast<long>(bench_support::allocations() - before);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  state.counters["heap_allocs/tree"] = double(allocs) / double(state.iterations());
  // Read with no reset since the last build, so the figure belongs to the last tree.
  state.counters["arena_bytes"] = double(arena.used_in_chunk());
}
BENCHMARK(BM_BuildTree10k)->Unit(benchmark::kMicrosecond);

// The same with a click handler and a key binding on every row: one
// handler block per row.
void BM_BuildTree10kWithHandlers(benchmark::State& state) {
  const auto rows = names(1000);
  ui::FrameArena arena;
  long allocs = 0;
  for (auto _ : state) {
    arena.reset();
    const auto before = bench_support::allocations();
    {
      const ui::View<Msg> v(arena);
      auto list = v.column();
      for (std::uint64_t i = 0; i < rows.size(); ++i) {
        // The handlers sit on the row itself, beside the messages its buttons already carry. A
        // click and the key o send the same Open.
        list.child(make_row(v, i, rows[i]).on_click(Open{i}).on_key(U'o', Open{i}));
      }
      benchmark::DoNotOptimize(&list.node());
    }
    allocs += static_cast<long>(bench_support::allocations() - before);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  state.counters["heap_allocs/tree"] = double(allocs) / double(state.iterations());
}
BENCHMARK(BM_BuildTree10kWithHandlers)->Unit(benchmark::kMicrosecond);

// Building a widget tree and mapping it into the application's type.
void BM_BuildAndMapTree10k(benchmark::State& state) {
  const auto rows = names(1000);
  ui::FrameArena arena;
  for (auto _ : state) {
    arena.reset();
    // Each message type becomes a pair with a fixed 1 in front. The time covers building and
    // mapping together; set it beside BM_BuildTree10k to see the mapping's share.
    auto mapped = make_tree(ui::View<Msg>(arena), rows).map([](Msg m) { return std::pair<int, Msg>{1, m}; });
    benchmark::DoNotOptimize(&mapped.node());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_BuildAndMapTree10k)->Unit(benchmark::kMicrosecond);

// For comparison: the same rows as a conventional heap tree (std::string
// texts, std::vector children, std::unique_ptr handler-free nodes).
struct HeapNode {
  // The designated initialisers below must follow the order of these fields, so moving a field
  // breaks them.
  ElementKind kind{};
  std::string text{};
  std::vector<HeapNode> children{};
  std::optional<ElementId> key{};
  std::optional<gfx::Color> text_color{};
  std::optional<gfx::Color> background{};
  Size width{};
  Padding padding{};
  float gap = 0;
  bool bold = false;
  bool dim = false;
  // 0 selects the int alternative, so a node without an action holds neither Open nor Toggle.
  Msg message{0};
};

HeapNode heap_text(std::string_view t) { return HeapNode{.kind = ElementKind::Text, .text = std::string(t)}; }

void BM_HeapTreeBaseline10k(benchmark::State& state) {
  const auto rows = names(1000);
  long allocs = 0;
  for (auto _ : state) {
    const auto before = bench_support::allocations();
    {
      // Declared in the inner block so that freeing the whole tree is timed too, as in the arena
      // benchmarks.
      HeapNode list{.kind = ElementKind::Column, .background = kPanel};
      for (std::uint64_t i = 0; i < rows.size(); ++i) {
        HeapNode row{
            .kind = ElementKind::Row, .key = key_id("svc-row", i), .padding = {0, 1, 0, 1}, .gap = 1};
        auto name = heap_text(rows[i]);
        name.bold = true;
        name.width = Size::fixed(24);
        // Nothing is reserved, so regrowth is part of the cost: with a vector that doubles, nine
        // children take five blocks (1, 2, 4, 8, 16). Moving the nodes in avoids copying their
        // strings.
        row.children.push_back(std::move(name));
        auto status = heap_text("running");
        status.text_color = kText;
        row.children.push_back(std::move(status));
        auto pid = heap_text("pid 4711");
        pid.dim = true;
        row.children.push_back(std::move(pid));
        // One node with the joined text stands in for the two spans of make_row, which keeps the
        // row at ten nodes.
        row.children.push_back(HeapNode{.kind = ElementKind::Spans, .text = "cpu 3.2%"});
        row.children.push_back(HeapNode{.kind = ElementKind::Spacer, .width = Size::fill(1)});
        auto mem = heap_text("12 MiB");
        mem.text_color = kMuted;
        row.children.push_back(std::move(mem));
        row.children.push_back(HeapNode{
            .kind = ElementKind::Button, .text = "open", .key = key_id("open", i), .message = Open{i}});
        row.children.push_back(HeapNode{.kind = ElementKind::Button,
                                        .text = "stop",
                                        .key = key_id("stop", i),
                                        .message = Toggle{i, false}});
        row.children.push_back(
            HeapNode{.kind = ElementKind::Checkbox, .text = "auto", .message = Toggle{i, true}});
        // The move hands over the block of children; a copy would allocate the row a second time.
        list.children.push_back(std::move(row));
      }
      benchmark::DoNotOptimize(&list);
    }
    allocs += static_cast<long>(bench_support::allocations() - before);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  state.counters["heap_allocs/tree"] = double(allocs) / double(state.iterations());
}
BENCHMARK(BM_HeapTreeBaseline10k)->Unit(benchmark::kMicrosecond);

void BM_ElementId(benchmark::State& state) {
  std::uint64_t i = 0;
  // The index changes each time, so the id cannot be computed once and reused.
  for (auto _ : state) benchmark::DoNotOptimize(key_id("svc-row", ++i));
}
BENCHMARK(BM_ElementId);

}  // namespace
