// Display-list building and comparison, and path flattening.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/scene/scene.hpp"

namespace {

using gfx::Color;
using gfx::Rect;
using gfx::scene::Item;
using gfx::scene::Path;
using gfx::scene::Scene;

// A page-like mix: panels, labels (mostly short), clips, outlines, icons and
// the odd shadow, in a repeating but not uniform order.
Scene make_scene(size_t n, bool owned_data = true) {
  static const Path icon = Path().move_to(4, 12.5f).line_to(9.5f, 18).line_to(20, 6.5f);
  static const char* labels[] = {"Services", "running", "api-gateway",
                                 "restart",  "12.5 %",  "a label that is too long to keep in place"};
  Scene s;
  s.background = Color::rgb(0.1f, 0.1f, 0.12f);
  s.items.reserve(n);
  for (size_t i = 0; s.items.size() < n; ++i) {
    const float y = static_cast<float>(i % 60);
    switch (i % 10) {
      case 0:
        s.fill_rounded_rect({0, y, 80, 1}, Color::rgb(0.2f, 0.2f, 0.25f), 0.25f);
        break;
      case 1:
        s.push_clip({0, y, 80, 1});
        break;
      case 2:
      case 3:
      case 5:
        s.items.emplace_back(Item::Text{labels[i % (owned_data ? 6 : 5)],
                                        {static_cast<float>(i % 7) * 10, y},
                                        Color::rgb(1, 1, 1),
                                        1,
                                        0,
                                        false,
                                        false,
                                        false,
                                        false});
        break;
      case 4:
        s.pop_clip();
        break;
      case 6:
        s.stroke_rounded_rect({1, y, 20, 1}, Color::rgb(0.5f, 0.5f, 0.5f), 0.25f);
        break;
      case 7:
        s.fill_rect({30, y, 10, 1}, Color::rgb(0.2f, 0.6f, 0.2f));
        break;
      case 8:
        if (owned_data && i % 40 == 8) {
          s.stroke_path(icon, 0.2f, Color::rgb(0, 1, 0));
        } else {
          s.shadow({2, y, 30, 3}, Color{0, 0, 0, 0.4f}, 0.5f, 1, 0, 0.25f);
        }
        break;
      case 9:
        s.push_transform(gfx::Transform::translate(0, 0.5f)), s.pop_transform();
        break;
    }
  }
  s.items.resize(n, Item::PopOpacity{});
  return s;
}

void BM_SceneBuild(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    Scene s = make_scene(n);
    benchmark::DoNotOptimize(s.items.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SceneBuild)->Arg(10'000);

// What the damage diff does with an unchanged frame: two linear passes of
// item equality over the previous and the new list.
void BM_SceneCompareUnchanged(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const Scene a = make_scene(n, state.range(1) != 0);
  const Scene b = make_scene(n, state.range(1) != 0);
  for (auto _ : state) {
    bool same = gfx::scene::items_equal(a.items, b.items);
    benchmark::DoNotOptimize(same);
    size_t changed = 0;
    for (size_t i = 0; i < n; ++i) changed += !(a.items[i] == b.items[i]);
    benchmark::DoNotOptimize(changed);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Second argument 0: no paths and no texts too long to keep in place.
BENCHMARK(BM_SceneCompareUnchanged)->ArgsProduct({{1'000, 10'000, 100'000}, {1, 0}});

// The yardstick: comparing the same number of item bytes with memcmp.
void BM_MemcmpItemBytes(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::vector<unsigned char> a(n * sizeof(Item), 0x5a);
  const std::vector<unsigned char> b = a;
  for (auto _ : state) {
    int r = std::memcmp(a.data(), b.data(), a.size());
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MemcmpItemBytes)->Arg(1'000)->Arg(10'000)->Arg(100'000);

// 10,000 cubic curves of a few cells each into reused contours.
void BM_FlattenCubics(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  Path p;
  p.move_to(0, 0);
  for (size_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(i % 100) * 3;
    p.cubic_to(x + 1, 2, x + 2, -2, x + 3, 0);
    if (i % 100 == 99) p.move_to(0, static_cast<float>(i / 100));
  }
  const gfx::Transform t{16, 0, 0, 32, 0, 0};  // zoom step 8 pixels
  gfx::scene::Contours out;
  for (auto _ : state) {
    out.clear();
    p.flatten_into(t, 0.05f, out);
    benchmark::DoNotOptimize(out.points().data());
  }
  state.counters["points"] = static_cast<double>(out.points().size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FlattenCubics)->Arg(10'000);

}  // namespace
