// The software renderer on a dashboard-like scene at 1920 × 1080, zoom 5
// (a cell of 10 × 20 pixels, 192 × 54 cells), about 3,000 items: full
// redraws on 1, 2 and all band workers, the first, second and tenth frame on
// fresh workers (cold and warm per-thread caches), and an incremental frame
// in which one 80-character row changes (diff, redraw, present). Beside
// them, cairo drawing the same items into an image surface on one thread
// (rectangles, rounded rectangles by arcs, outlines, polylines, its toy text
// API with a monospace face; shadows as translucent rectangles).
//
// With DISPLAY set, the incremental frame is also measured through a real
// SDL window (run under Xvfb or a desktop).

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "../scenes/dashboard_scene.hpp"
#include "../support/bench_window.hpp"
#include "gfx-window/cpu_renderer.hpp"
#include "gfx/image/band_pool.hpp"
#include "gfx/image/band_render.hpp"
#include "gfx/image/composite.hpp"

namespace {

namespace bands = gfx::image::bands;
namespace cpu = gfx::window::cpu;
namespace fb = gfx::window::cpu::framebuffer;
using gfx::Color;
using gfx::Rect;
using gfx::scene::Item;
using gfx::scene::Scene;

using bench_scenes::dashboard;
using bench_scenes::kH;
using bench_scenes::kW;
using bench_scenes::kZoom;

// A full redraw: background and every band, as the renderer's first frame.
void full_redraw(const Scene& s, std::vector<uint32_t>& px, bands::BandPool& pool) {
  gfx::image::draw::fill_pixels(px, s.background.to_xrgb());
  bands::render_bands(s, px, kW, kH, kZoom, {0, 0, kW / 10.0f, kH / 20.0f}, pool);
}

void BM_FullRedraw(benchmark::State& state) {
  const auto scene = dashboard(0);
  const unsigned threads =
      state.range(0) == 0 ? bands::BandPool::hardware_threads() : static_cast<unsigned>(state.range(0));
  bands::BandPool pool(threads);
  std::vector<uint32_t> px(size_t{kW} * kH);
  full_redraw(*scene, px, pool);
  for (auto _ : state) {
    full_redraw(*scene, px, pool);
    benchmark::ClobberMemory();
  }
  state.counters["items"] = static_cast<double>(scene->items.size());
  state.counters["bands"] = bands::band_layout(kW, kH, kZoom, {0, 0, 192, 54}, pool.threads()).count;
}

void cairo_rounded(cairo_t* cr, const Rect& r, float radius) {
  const double x = r.x * 10, y = r.y * 20, w = r.w * 10, h = r.h * 20;
  const double rad = std::min<double>({radius * 20.0, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - rad, y + rad, rad, -M_PI / 2, 0);
  cairo_arc(cr, x + w - rad, y + h - rad, rad, 0, M_PI / 2);
  cairo_arc(cr, x + rad, y + h - rad, rad, M_PI / 2, M_PI);
  cairo_arc(cr, x + rad, y + rad, rad, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void cairo_draw(cairo_t* cr, const Scene& s) {
  const auto color = [&](const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); };
  color(s.background);
  cairo_paint(cr);
  for (const Item& item : s.items) {
    if (const auto* f = item.get_if<Item::FillRect>()) {
      color(f->color);
      if (f->radius > 0) {
        cairo_rounded(cr, f->rect, f->radius);
      } else {
        cairo_rectangle(cr, f->rect.x * 10, f->rect.y * 20, f->rect.w * 10, f->rect.h * 20);
      }
      cairo_fill(cr);
    } else if (const auto* o = item.get_if<Item::StrokeRect>()) {
      color(o->color);
      cairo_set_line_width(cr, o->radius > 0 ? 1.75 : 1.0);
      if (o->radius > 0) {
        cairo_rounded(cr, o->rect, o->radius);
      } else {
        cairo_rectangle(cr, o->rect.x * 10 + 0.5, o->rect.y * 20 + 0.5, o->rect.w * 10 - 1,
                        o->rect.h * 20 - 1);
      }
      cairo_stroke(cr);
    } else if (const auto* t = item.get_if<Item::Text>()) {
      color(t->color);
      cairo_move_to(cr, t->pos.x * 10, t->pos.y * 20 + 15);
      cairo_show_text(cr, std::string(t->text.view()).c_str());
    } else if (const auto* p = item.get_if<Item::Path>()) {
      if (!p->stroke) continue;
      color(p->stroke->color);
      cairo_set_line_width(cr, p->stroke->width * 10);
      for (const auto& cmd : p->path.cmds) {
        if (cmd.kind == gfx::scene::PathCmd::Kind::MoveTo) cairo_move_to(cr, cmd.v[0] * 10, cmd.v[1] * 20);
        if (cmd.kind == gfx::scene::PathCmd::Kind::LineTo) cairo_line_to(cr, cmd.v[0] * 10, cmd.v[1] * 20);
      }
      cairo_stroke(cr);
    } else if (const auto* sh = item.get_if<Item::Shadow>()) {
      color(sh->color);
      cairo_rectangle(cr, (sh->rect.x + sh->offset.x) * 10, (sh->rect.y + sh->offset.y) * 20, sh->rect.w * 10,
                      sh->rect.h * 20);
      cairo_fill(cr);
    }
  }
}

void BM_CairoFullRedraw(benchmark::State& state) {
  const auto scene = dashboard(0);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 16);
  cairo_draw(cr, *scene);
  for (auto _ : state) {
    cairo_draw(cr, *scene);
    cairo_surface_flush(surface);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// Frames 1, 2 and 10 on workers that start cold; each iteration makes new
// workers. The caches of the calling thread are cleared by running it on a
// fresh thread as well.
void BM_ColdAndWarmFrames(benchmark::State& state) {
  const auto scene = dashboard(0);
  std::vector<uint32_t> px(size_t{kW} * kH);
  double t1 = 0, t2 = 0, t10 = 0;
  for (auto _ : state) {
    std::thread([&] {
      bands::BandPool pool(bands::BandPool::hardware_threads());
      for (int frame = 1; frame <= 10; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        full_redraw(*scene, px, pool);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (frame == 1) t1 += ms;
        if (frame == 2) t2 += ms;
        if (frame == 10) t10 += ms;
      }
    }).join();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["frame1_ms"] = t1 / n;
  state.counters["frame2_ms"] = t2 / n;
  state.counters["frame10_ms"] = t10 / n;
}

// Alternates two scenes that differ in one 80-character row: diff, redraw
// of the damage and present into a memory framebuffer.
void BM_IncrementalRow(benchmark::State& state) {
  const auto a = dashboard(0), b = dashboard(1);
  cpu::CpuRenderer r(std::make_unique<fb::MemorySurface>());
  (void)r.render(a, kW, kH, kZoom);
  (void)r.render(b, kW, kH, kZoom);
  bool flip = false;
  for (auto _ : state) {
    auto ok = r.render(flip ? b : a, kW, kH, kZoom);
    if (!ok || !*ok) state.SkipWithError("frame not presented");
    flip = !flip;
  }
}

// A window surface that keeps the time its presents take: the X11 part of a
// frame (the protocol, and the wait for the server's copy).
class TimedSurface final : public fb::Surface {
 public:
  explicit TimedSurface(std::unique_ptr<fb::Surface> inner) : inner_(std::move(inner)) {}
  std::expected<void, std::string> resize(uint32_t w, uint32_t h) override { return inner_->resize(w, h); }
  fb::Buffer buffer() override { return inner_->buffer(); }
  std::expected<void, std::string> present() override {
    return timed([&] { return inner_->present(); });
  }
  std::expected<void, std::string> present_damage(std::span<const fb::DamageRect> rects) override {
    return timed([&] { return inner_->present_damage(rects); });
  }
  double seconds = 0;

 private:
  template <class F>
  std::expected<void, std::string> timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    auto ok = f();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok;
  }
  std::unique_ptr<fb::Surface> inner_;
};

// The same through an SDL window (needs DISPLAY); the counter present_us is
// the share of a frame spent presenting.
void BM_IncrementalRowWindow(benchmark::State& state) {
  const auto window = bench_support::BenchWindow::open(kW, kH);
  if (!window) {
    state.SkipWithError(window.error().c_str());
    return;
  }
  auto made = fb::create_surface((*window)->handle());
  if (!made) {
    state.SkipWithError(made.error().c_str());
    return;
  }
  auto timed = std::make_unique<TimedSurface>(std::move(*made));
  TimedSurface& clock = *timed;
  cpu::CpuRenderer r(std::move(timed));
  const auto a = dashboard(0), b = dashboard(1);
  (void)r.render(a, kW, kH, kZoom);
  (void)r.render(b, kW, kH, kZoom);
  clock.seconds = 0;
  bool flip = false;
  for (auto _ : state) {
    auto ok = r.render(flip ? b : a, kW, kH, kZoom);
    if (!ok || !*ok) state.SkipWithError("frame not presented");
    flip = !flip;
  }
  state.counters["present_us"] =
      benchmark::Counter(clock.seconds * 1e6 / static_cast<double>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_FullRedraw)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CairoFullRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColdAndWarmFrames)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_IncrementalRow)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_IncrementalRowWindow)->Unit(benchmark::kMicrosecond)->UseRealTime();
