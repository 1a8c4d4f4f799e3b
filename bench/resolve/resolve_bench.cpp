// The per-frame costs of the drawing core around the display list: the
// resolve walk (in full, and culled to three rows) and the frame damage of an
// unchanged scene (beside a memcmp of the list's bytes), and cell text drawn into pixels (beside the plain
// per-pixel coverage blit of the compositing layer).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/font/font.hpp"
#include "gfx/font/mono.hpp"
#include "gfx/image/composite.hpp"
#include "gfx/image/text.hpp"
#include "gfx/scene/resolve.hpp"
#include "gfx/scene/scene.hpp"
#include "gfx/window/damage.hpp"

namespace {

using gfx::Color;
using gfx::Rect;
using gfx::scene::Item;
using gfx::scene::Scene;

constexpr size_t kItems = 10000;

// A page-like list: panels, labels, outlines, clips and the odd transform.
Scene page(size_t n) {
  static const char* labels[] = {"Services", "running", "api-gateway", "restart", "12.5 %", "stopped"};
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
        s.items.emplace_back(
            Item::Text{labels[i % 6], {static_cast<float>(i % 7) * 10, y}, Color::rgb(1, 1, 1)});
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
        s.push_transform(gfx::Transform::translate(0, 0.5f));
        break;
      default:
        s.pop_transform();
        break;
    }
  }
  return s;
}

void BM_MemcmpOfItems(benchmark::State& state) {
  const Scene a = page(kItems);
  const Scene b = page(kItems);
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memcmp(a.items.data(), b.items.data(), a.items.size() * sizeof(Item)));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kItems));
}
BENCHMARK(BM_MemcmpOfItems);

void BM_FrameDamageUnchanged(benchmark::State& state) {
  const auto a = std::make_shared<const Scene>(page(kItems));
  const auto b = std::make_shared<const Scene>(page(kItems));
  const gfx::window::damage::PreviousFrame prev{a, 1920, 1080, 5};
  for (auto _ : state) {
    auto d = gfx::window::damage::frame_damage(prev, b, 1920, 1080, 5, {0, 0, 192, 54});
    benchmark::DoNotOptimize(d);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kItems));
}
BENCHMARK(BM_FrameDamageUnchanged);

// The walk alone, with a sink that only looks at each op.
void BM_ResolveWalk(benchmark::State& state) {
  const Scene s = page(kItems);
  gfx::scene::resolve::WalkState walk;
  for (auto _ : state) {
    size_t ops = 0;
    gfx::scene::resolve::resolve_scene(
        s, {0, 0, 192, 54}, 0.05f, walk,
        [&](gfx::scene::resolve::DrawOp&& op, const gfx::scene::resolve::Clip&) { ops += op.index(); });
    benchmark::DoNotOptimize(ops);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kItems));
}
BENCHMARK(BM_ResolveWalk);

// The walk for a target that culls: three rows of the page, as a small
// damage region or a band sees it. Items outside cost a box and a test.
struct RowSink {
  Rect rows;
  size_t ops = 0;
  void operator()(gfx::scene::resolve::DrawOp&& op, const gfx::scene::resolve::Clip&) { ops += op.index(); }
  bool misses(const Rect& box, const gfx::scene::resolve::Clip& clip) const {
    const Rect& k = clip.rect;
    return box.y + box.h + 0.25f <= k.y || box.y - 0.25f >= k.y + k.h;
  }
};

void BM_ResolveWalkCulled(benchmark::State& state) {
  const Scene s = page(kItems);
  gfx::scene::resolve::WalkState walk;
  for (auto _ : state) {
    RowSink sink{{0, 20, 192, 3}};
    gfx::scene::resolve::resolve_scene(s, sink.rows, 0.05f, walk, sink);
    benchmark::DoNotOptimize(sink.ops);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kItems));
}
BENCHMARK(BM_ResolveWalkCulled);

// Both, as a renderer pays them on a frame it walks in full.
void BM_DamageAndResolve(benchmark::State& state) {
  const auto a = std::make_shared<const Scene>(page(kItems));
  const auto b = std::make_shared<const Scene>(page(kItems));
  const gfx::window::damage::PreviousFrame prev{a, 1920, 1080, 5};
  gfx::scene::resolve::WalkState walk;
  for (auto _ : state) {
    auto d = gfx::window::damage::frame_damage(prev, b, 1920, 1080, 5, {0, 0, 192, 54});
    benchmark::DoNotOptimize(d);
    size_t ops = 0;
    gfx::scene::resolve::resolve_scene(
        *b, {0, 0, 192, 54}, 0.05f, walk,
        [&](gfx::scene::resolve::DrawOp&& op, const gfx::scene::resolve::Clip&) { ops += op.index(); });
    benchmark::DoNotOptimize(ops);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kItems));
}
BENCHMARK(BM_DamageAndResolve);

// One label in the middle of the list changes: the diff walks past the
// unchanged prefix and bounds the one item.
void BM_FrameDamageOneLabel(benchmark::State& state) {
  const auto a = std::make_shared<const Scene>(page(kItems));
  Scene changed = page(kItems);
  for (size_t i = kItems / 2; i < kItems; ++i) {
    if (auto* t = changed.items[i].get_if<Item::Text>()) {
      t->text = "stopping";
      break;
    }
  }
  const auto b = std::make_shared<const Scene>(std::move(changed));
  const gfx::window::damage::PreviousFrame prev{a, 1920, 1080, 5};
  for (auto _ : state) {
    auto d = gfx::window::damage::frame_damage(prev, b, 1920, 1080, 5, {0, 0, 192, 54});
    benchmark::DoNotOptimize(d);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kItems));
}
BENCHMARK(BM_FrameDamageOneLabel);

// 10,000 cell glyphs at zoom step 4 (8 x 16 pixels each): 125 lines of 80.
struct TextPage {
  static constexpr uint32_t kZoom = 4;
  static constexpr uint32_t kWidth = 80 * 8;
  static constexpr uint32_t kHeight = 125 * 16;
  std::vector<uint32_t> px = std::vector<uint32_t>(size_t{kWidth} * kHeight, 0x202020);
  std::vector<std::string> lines;

  // Glyph pixels with some coverage, over all lines.
  double inked = 0;

  TextPage() {
    const std::string text = "api-gateway  running  pid 4120  cpu 12.5%  mem 48 MiB  uptime 3d 4h  restart:";
    for (uint32_t i = 0; i < 125; ++i) lines.push_back(text.substr(i % 7) + text.substr(0, i % 7));
    for (const auto& line : lines)
      for (char c : line) {
        if (c == ' ') continue;
        for (uint8_t k : *gfx::font::mono_glyph(static_cast<char32_t>(c), kZoom)) inked += k != 0;
      }
  }
  gfx::image::bands::BandTarget target() { return {px, kWidth, 0, kHeight}; }
};

void BM_CellText10k(benchmark::State& state) {
  TextPage page;
  const Color ink = state.range(0) ? Color{0.9f, 0.9f, 0.85f, 0.8f} : Color{0.9f, 0.9f, 0.85f, 1};
  auto t = page.target();
  for (auto _ : state) {
    for (uint32_t i = 0; i < 125; ++i) {
      gfx::image::draw::draw_text(t, 0, static_cast<float>(i * 16), page.lines[i], {0, 0, 640, 2000}, ink,
                                  TextPage::kZoom, {}, nullptr);
    }
    benchmark::ClobberMemory();
  }
  state.counters["ns/px"] = benchmark::Counter(static_cast<double>(state.iterations()) * 10000 * 128,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ns/inked"] = benchmark::Counter(static_cast<double>(state.iterations()) * page.inked,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CellText10k)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same page with each line in one of eight colours, as a page of
// labels, values and states comes.
void BM_CellText10kEightColours(benchmark::State& state) {
  TextPage page;
  const Color inks[] = {{0.9f, 0.9f, 0.85f, 1},    {0.6f, 0.6f, 0.6f, 1}, {0.2f, 0.8f, 0.3f, 1},
                        {0.9f, 0.3f, 0.2f, 1},     {0.9f, 0.7f, 0.1f, 1}, {0.4f, 0.6f, 1.0f, 1},
                        {0.9f, 0.9f, 0.85f, 0.3f}, {1, 1, 1, 1}};
  auto t = page.target();
  for (auto _ : state) {
    for (uint32_t i = 0; i < 125; ++i) {
      gfx::image::draw::draw_text(t, 0, static_cast<float>(i * 16), page.lines[i], {0, 0, 640, 2000},
                                  inks[i % 8], TextPage::kZoom, {}, nullptr);
    }
    benchmark::ClobberMemory();
  }
  state.counters["ns/px"] = benchmark::Counter(static_cast<double>(state.iterations()) * 10000 * 128,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CellText10kEightColours)->Unit(benchmark::kMicrosecond);

// The same glyphs through the compositing layer's blit, one call each.
void BM_CellText10kPlainBlit(benchmark::State& state) {
  TextPage page;
  const Color ink = state.range(0) ? Color{0.9f, 0.9f, 0.85f, 0.8f} : Color{0.9f, 0.9f, 0.85f, 1};
  auto t = page.target();
  for (auto _ : state) {
    for (uint32_t i = 0; i < 125; ++i) {
      float x = 0;
      for (char c : page.lines[i]) {
        if (c != ' ') {
          const auto g = gfx::font::mono_glyph(static_cast<char32_t>(c), TextPage::kZoom);
          gfx::image::draw::blit_coverage(t, x, static_cast<float>(i * 16), *g, 8, 16, {0, 0, 640, 2000}, ink,
                                          nullptr);
        }
        x += 8;
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["ns/px"] = benchmark::Counter(static_cast<double>(state.iterations()) * 10000 * 128,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CellText10kPlainBlit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
