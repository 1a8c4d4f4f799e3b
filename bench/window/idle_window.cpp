// Opens the window with a fixed dashboard-like scene on the CPU renderer,
// lets it settle, then measures the process's CPU time over an idle period.
//
//   bench_window_idle [seconds=60]      (needs DISPLAY)

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "gfx-window/cpu_renderer.hpp"
#include "gfx-window/shell.hpp"

using namespace gfx;
using namespace std::chrono;

namespace {

// Sums user and system time of the whole process, so the render loop and the measuring thread both
// count. The microsecond field is scaled to a fraction of a second.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

SharedScene dashboard() {
  auto s = std::make_shared<scene::Scene>();
  s->background = Color::hex(0x1e1f24);
  // Twelve cards in four columns and three rows, 24 by 14 apart: card 5 lands in column 1, row 1,
  // at x 26, y 16.
  for (int card = 0; card < 12; ++card) {
    float x = float(card % 4) * 24 + 2, y = float(card / 4) * 14 + 2;
    s->fill_rounded_rect({x, y, 22, 12}, Color::hex(0x2a2c33), 0.5f);
    s->stroke_rounded_rect({x, y, 22, 12}, Color::hex(0x3a3d46), 0.5f);
    for (int line = 0; line < 8; ++line)
      s->items.emplace_back(
          scene::Item::Text{"service-" + std::to_string(card * 8 + line) + "  running  0.3%",
                            {x + 1, y + 1 + float(line)},
                            Color::hex(0xd0d4dc)});
  }
  return s;
}

struct IdleApp {
  SharedScene scene = dashboard();
  std::atomic<int>* frames;
  std::atomic<bool>* quit;
  std::shared_ptr<std::optional<Waker>> waker;
  SharedScene frame(const input::FrameInput& in) {
    ++*frames;
    // The first waker seen is kept, so that the clock thread can ask for a frame while the window
    // is idle.
    if (!*waker && in.waker) *waker = in.waker;
    // Until quit is set each frame hands back the same scene object, so nothing in the content
    // changes between frames.
    return *quit ? nullptr : scene;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  std::atomic<int> frames{0};
  std::atomic<bool> quit{false};
  auto waker = std::make_shared<std::optional<Waker>>();
  double cpu = 0;
  int idle_frames = 0;
  std::thread clock([&] {
    std::this_thread::sleep_for(3s);  // start-up and the quick frames
    // Both baselines are taken after the settling time, and the differences leave start-up out.
    double c0 = cpu_seconds();
    int f0 = frames;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    cpu = cpu_seconds() - c0;
    idle_frames = frames - f0;
    // quit is set before the wake-up, so the frame it causes already sees it.
    quit = true;
    if (*waker) (**waker)();
  });
  auto loop = window::app::create_event_loop();
  if (!loop) {
    std::fprintf(stderr, "%s\n", loop.error().c_str());
    return 1;
  }
  window::WindowConfig config("idle");
  config.zoom = 1.25f;
  auto result = window::app::run(std::move(*loop), std::move(config),
                                 IdleApp{dashboard(), &frames, &quit, waker}, window::cpu::cpu_backend());
  // The join comes before cpu and idle_frames are read: both are plain variables written by the
  // clock thread.
  clock.join();
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  std::printf("idle %d s: %d frames, %.3f s CPU (%.2f%% of one core)\n", seconds, idle_frames, cpu,
              100.0 * cpu / seconds);
  return 0;
}
