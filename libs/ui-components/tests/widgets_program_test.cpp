// The widget gallery end to end: in a terminal under tmux (the captured
// screen against the cells the same program draws without a terminal) and
// in a window under Xvfb with the software renderer (the read-back against
// the offscreen picture of the scene the window presented).

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../tools/widgets_app.hpp"
#include "gfx-window/cpu_renderer.hpp"
#include "gfx-window/shell.hpp"
#include "gfx/image/band_render.hpp"
#include "test_support/tmux.hpp"
#include "test_support/xvfb.hpp"
#include "ui/runtime/runtime.hpp"
#include "widgets_demo.hpp"

namespace {

namespace fs = std::filesystem;

using widget_test::widgets_demo;

struct Screen {
  const char* name;
  const char* shows;  // a text the screen must hold
};

constexpr Screen screens[] = {
    {"titlebar", "captioned title bar"},
    {"toasts", "value copied to the clipboard"},
    {"dialog", "esc close"},
    {"spinner", "waiting for the server"},
};

TEST(WidgetsInTerminal, EachScreenShowsTheCellsItDraws) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(fs::exists(widgets_demo)) << widgets_demo;
  for (const Screen& s : screens) {
    SCOPED_TRACE(s.name);
    const std::string want =
        tmux_test::tidy(tmux_test::run_command(widgets_demo + " " + s.name + " --cells 60 20"));
    ASSERT_NE(want.find(s.shows), std::string::npos) << want;
    tmux_test::Tmux t(std::string("widgets-") + s.name);
    t.start("TERM=xterm-256color " + widgets_demo + " " + s.name + "; sleep 30", 60, 20);
    std::string screen;
    EXPECT_TRUE(t.wait_for_screen(want, screen)) << "want:\n" << want << "got:\n" << screen;
    if (std::string(s.name) == "dialog") {
      t.keys("Escape");
      ASSERT_TRUE(t.wait_for_text("dialog closed", screen)) << screen;
      // Gone once its exit fade is over: the page alone.
      EXPECT_TRUE(t.wait_for_screen(" dialog closed\n", screen)) << screen;
    }
    t.keys("C-c");
    ASSERT_TRUE(t.wait_for_text(std::string("left the ") + s.name + " screen", screen)) << screen;
  }
}

// What the camera saw: the window's pixels and the scene presented then.
struct Photo {
  std::vector<std::uint32_t> pixels;
  int width = 0;
  int height = 0;
  gfx::SharedScene scene;
};

// The gallery with a camera: once the fades are over, at the start of a
// frame (when the scene of the frame before has been presented) it reads
// the window back, keeps that scene, and quits.
struct Camera {
  ui::runtime::Runtime<ui_components::demo::WidgetsApp> runtime;
  std::function<void(Photo&)> shoot;
  Photo* photo;
  gfx::SharedScene presented;
  float started = -1;

  gfx::SharedScene frame(const gfx::input::FrameInput& in) {
    // It waits for a time, so it asks for frames: an idle window draws none.
    if (started < 0) {
      started = in.time;
      in.push_command(gfx::input::WindowCommand::continuous_redraw(true));
    }
    if (presented && in.time - started > 0.6f) {
      shoot(*photo);
      photo->scene = presented;
      return nullptr;
    }
    presented = runtime.frame(in);
    return presented;
  }
};

using WidgetsInWindow = xvfb_test::WindowTest;

TEST_F(WidgetsInWindow, ReadBackMatchesTheOffscreenPictureOfEachScreen) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  unsetenv("GFX_ZOOM");
  const auto shoot = [this](Photo& p) {
    SDL_Window* win = nullptr;
    for (Uint32 id = 1; id < 256 && win == nullptr; ++id) win = SDL_GetWindowFromID(id);
    if (win == nullptr) return;
    SDL_GetWindowSize(win, &p.width, &p.height);
    p.pixels = read_back(win, p.width, p.height);
  };
  for (const Screen& s : screens) {
    SCOPED_TRACE(s.name);
    Photo photo;
    auto loop = gfx::window::app::create_event_loop();
    ASSERT_TRUE(loop) << loop.error();
    gfx::window::WindowConfig config("widgets");
    config.zoom = 1.0f;
    auto done = gfx::window::app::run(
        std::move(*loop), std::move(config),
        Camera{ui::runtime::Runtime<ui_components::demo::WidgetsApp>{ui_components::demo::WidgetsApp{s.name}},
               shoot, &photo, nullptr, -1},
        gfx::window::cpu::cpu_backend());
    ASSERT_TRUE(done) << done.error();
    ASSERT_TRUE(photo.scene);
    const auto w = static_cast<std::size_t>(photo.width), h = static_cast<std::size_t>(photo.height);
    ASSERT_GT(w, 0u);
    ASSERT_EQ(photo.pixels.size(), w * h);
    const auto want = gfx::image::bands::render_scene_to_pixels(*photo.scene, w, h);
    ASSERT_EQ(want.size(), photo.pixels.size());
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (want[i] == photo.pixels[i]) continue;
      if (differ++ == 0) first = i;
    }
    EXPECT_EQ(differ, 0u) << "first at " << first % w << "," << first / w << " of " << w << "x" << h;
    // No empty window: the screen's text and shapes were drawn.
    const std::uint32_t bg = ui::Theme{}.background().to_xrgb();
    const auto lit =
        std::count_if(photo.pixels.begin(), photo.pixels.end(), [bg](auto px) { return px != bg; });
    EXPECT_GT(lit, 100);
  }
}

}  // namespace
