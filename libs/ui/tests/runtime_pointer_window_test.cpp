// Pointer input in a real window: xdotool clicks, turns the wheel and drags
// under Xvfb while the runtime runs in the window shell with the software
// renderer; the application's state and a read-back of the window show
// each change.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../tools/pointer_app.hpp"
#include "gfx-window/cpu_renderer.hpp"
#include "gfx-window/shell.hpp"
#include "test_support/tmux.hpp"
#include "test_support/xvfb.hpp"
#include "ui/runtime/runtime.hpp"

namespace {

// The pointer application with a hook that runs once per frame from tick
// and may end the run.
struct Clicker {
  ui::demo::PointerApp app;
  using Msg = ui::demo::PointerApp::Msg;
  std::function<bool(const ui::demo::PointerApp&, float)> step;

  bool update(Msg m) { return app.update(std::move(m)); }
  auto view(ui::FrameArena& a, float w, float h, const ui::Theme& th) const { return app.view(a, w, h, th); }
  bool tick(float time) { return step && step(app, time); }
  void set_active(const gfx::input::FrameInput& in) { app.set_active(in); }
  std::uint64_t generation() const { return app.generation(); }
  ui::Theme theme() const { return app.theme(); }
  // The hook watches for changes from frame to frame, so it asks for
  // frames: an idle window draws none.
  auto take_window_commands() {
    auto commands = app.take_window_commands();
    commands.push_back(gfx::input::WindowCommand::continuous_redraw(true));
    return commands;
  }
};

using PointerInWindow = xvfb_test::WindowTest;

TEST_F(PointerInWindow, XdotoolClicksScrollsAndDrags) {
  if (tmux_test::run_command("command -v xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  unsetenv("GFX_ZOOM");

  // Where the button and the list are: one headless frame of the same view
  // in window cells (8 x 16 pixels at zoom 1).
  gfx::Rect button;
  gfx::Rect list;
  {
    ui::runtime::Runtime<Clicker> rt{Clicker{}};
    gfx::input::FrameInput in;
    in.viewport = {80, 30};
    in.cell_px = gfx::input::Extent{8, 16};
    (void)rt.frame(in);
    for (const auto& r : rt.regions()) {
      if (r.kind == ui::runtime::hit::RegionKind::Button) button = r.rect;
      if (r.kind == ui::runtime::hit::RegionKind::Scroll) list = r.rect;
    }
    ASSERT_GT(button.w, 0);
    ASSERT_GT(list.h, 0);
  }
  const auto px = [](float cells, int cell) {
    return std::to_string(static_cast<int>(cells * static_cast<float>(cell)));
  };
  const std::string bx = px(button.x + button.w / 2, 8), by = px(button.y + button.h / 2, 16);
  const std::string lx = px(list.x + 15, 8);  // right of the item texts
  const std::string ly = px(list.y + 3.5f, 16), ly_up = px(list.y + 1.5f, 16);

  int w = 0, h = 0;
  std::vector<std::vector<std::uint32_t>> photos;
  std::string win;
  const auto xdo = [&](const std::string& args) { tmux_test::run_command("xdotool " + args); };
  int stage = 0;
  float started = 0;
  Clicker app;
  app.step = [&](const ui::demo::PointerApp& c, float time) {
    SDL_Window* sdl = nullptr;
    for (Uint32 id = 1; id < 64 && sdl == nullptr; ++id) sdl = SDL_GetWindowFromID(id);
    if (sdl == nullptr) return false;
    if (win.empty()) {
      win = std::to_string(x_window(sdl));
      SDL_GetWindowSize(sdl, &w, &h);
      started = time;
    }
    if (time - started > 20) return true;  // gave up; the checks below tell where
    const auto shoot = [&] { photos.push_back(read_back(sdl, w, h)); };
    switch (stage) {
      case 0:
        if (time - started < 0.3f) return false;
        shoot();
        xdo("mousemove --window " + win + " " + bx + " " + by + " click 1");
        ++stage;
        return false;
      case 1:
        if (c.clicks != 1) return false;
        xdo("mousemove --window " + win + " " + lx + " " + ly + " click --repeat 3 5");
        ++stage;
        return false;
      case 2:
        if (c.list_offset < 3) return false;
        xdo("mousemove --window " + win + " " + lx + " " + ly + " mousedown 1 mousemove --window " + win +
            " " + lx + " " + ly_up + " mouseup 1");
        ++stage;
        return false;
      case 3:
        if (c.list_offset < 5) return false;
        ++stage;
        return false;
      default:
        shoot();  // a frame later: the last change is on screen
        return true;
    }
  };
  auto loop = gfx::window::app::create_event_loop();
  ASSERT_TRUE(loop) << loop.error();
  gfx::window::WindowConfig config("pointer");
  config.zoom = 1.0f;
  ui::runtime::Runtime<Clicker> rt{std::move(app)};
  auto done = gfx::window::app::run(std::move(*loop), std::move(config), std::move(rt),
                                    gfx::window::cpu::cpu_backend());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(stage, 4) << "0: no window, 1: the click did not count, 2: the wheel did not scroll 3 rows, "
                         "3: the drag did not scroll 2 more";
  ASSERT_EQ(photos.size(), 2u);
  // The read-back changed where "clicks: 0" became "clicks: 1" and in the list.
  const auto changed_in = [&](const gfx::Rect& cells) {
    for (int y = static_cast<int>(cells.y * 16); y < static_cast<int>((cells.y + cells.h) * 16) && y < h;
         ++y) {
      for (int x = static_cast<int>(cells.x * 8); x < static_cast<int>((cells.x + cells.w) * 8) && x < w;
           ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        if (photos[0][i] != photos[1][i]) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(changed_in({8, button.y + button.h, 2, 1})) << "the count";
  EXPECT_TRUE(changed_in(list)) << "the list";
}

}  // namespace
