// The runtime driven by the real front ends: the terminal loop under tmux
// and the window with the software renderer under Xvfb. The application's
// tick changes a text once a second.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../tools/tick_app.hpp"
#include "gfx-window/cpu_renderer.hpp"
#include "gfx-window/shell.hpp"
#include "test_support/tmux.hpp"
#include "test_support/xvfb.hpp"
#include "ui/runtime/runtime.hpp"

namespace {

namespace fs = std::filesystem;

std::uintmax_t bytes_in(const fs::path& p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

TEST(RuntimeInTerminal, FollowsTheTickWritesNothingForUnchangedFramesAndRestores) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string bin = std::string(ORVEX_BIN_DIR) + "/ui_tick_demo";
  ASSERT_TRUE(fs::exists(bin)) << bin;

  tmux_test::Tmux t("tick");
  const fs::path log = fs::temp_directory_path() / ("orvex-tick-" + std::to_string(::getpid()) + ".out");
  fs::remove(log);
  // A shell stays in the pane so that the screen after the program is kept.
  t.start("TERM=xterm-256color " + bin + "; sleep 30", 30, 6);
  tmux_test::run_command(t.tmux("pipe-pane -o -t tick 'cat >> " + log.string() + "'"));

  std::string screen;
  ASSERT_TRUE(t.wait_for_text("seconds 1", screen)) << screen;
  // The view's padding keeps its column and, in cells, takes no row.
  EXPECT_EQ(screen, " seconds 1\n");
  EXPECT_EQ(t.format("#{alternate_on}#{cursor_flag}"), "10");
  // Two more changes of one character each: everything written in that
  // time is those two small updates, although about sixty frames ran.
  const auto before = bytes_in(log);
  ASSERT_TRUE(t.wait_for_text("seconds 3", screen)) << screen;
  const auto written = bytes_in(log) - before;
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, 200u) << written << " bytes for two one-character changes";

  t.keys("C-c");
  ASSERT_TRUE(t.wait_for("#{alternate_on}", "0"));
  ASSERT_TRUE(t.wait_for_text("stopped at", screen)) << screen;
  EXPECT_EQ(t.format("#{cursor_flag}#{mouse_sgr_flag}#{mouse_any_flag}#{mouse_button_flag}"), "1000");
  fs::remove(log);
}

// The tick application that photographs its window: once while it shows
// "seconds 0" and once after "seconds 1" was presented, then quits. It runs
// on frames, not on the clock, so a loaded machine that stretches frames
// changes nothing: the text turns at frame 6 of 10.
struct Photographer {
  ui::demo::TickApp app;
  using Msg = ui::demo::TickApp::Msg;
  std::function<void(int)> shoot;
  int shots = 0;
  int frames = 0;

  bool update(Msg m) { return app.update(m); }
  auto view(ui::FrameArena& a, float w, float h, const ui::Theme& th) const { return app.view(a, w, h, th); }
  bool tick(float) {
    // Photographs are taken at the start of a frame, so they show the
    // scene presented by an earlier one.
    ++frames;
    if (frames == 3) shoot(shots++);
    if (frames == 10) {
      shoot(shots++);
      return true;
    }
    return app.tick(frames >= 6 ? 1.0f : 0.0f);
  }
  void set_active(const gfx::input::FrameInput& in) { app.set_active(in); }
  std::uint64_t generation() const { return app.generation(); }
  ui::Theme theme() const { return app.theme(); }
  // It counts frames, so it asks for them: an idle window draws none.
  auto take_window_commands() {
    auto commands = app.take_window_commands();
    commands.push_back(gfx::input::WindowCommand::continuous_redraw(true));
    return commands;
  }
};

using RuntimeInWindow = xvfb_test::WindowTest;

TEST_F(RuntimeInWindow, ReadBackShowsTheChangedText) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  unsetenv("GFX_ZOOM");
  std::vector<std::vector<std::uint32_t>> photos;
  int w = 0, h = 0;
  Photographer p;
  p.shoot = [&](int) {
    SDL_Window* win = nullptr;
    for (Uint32 id = 1; id < 64 && win == nullptr; ++id) win = SDL_GetWindowFromID(id);
    ASSERT_NE(win, nullptr);
    SDL_GetWindowSize(win, &w, &h);
    photos.push_back(read_back(win, w, h));
  };
  auto loop = gfx::window::app::create_event_loop();
  ASSERT_TRUE(loop) << loop.error();
  gfx::window::WindowConfig config("tick");
  config.zoom = 1.0f;
  auto done = gfx::window::app::run(std::move(*loop), std::move(config),
                                    ui::runtime::Runtime<Photographer>{p}, gfx::window::cpu::cpu_backend());
  ASSERT_TRUE(done) << done.error();
  ASSERT_EQ(photos.size(), 2u);
  ASSERT_EQ(photos[0].size(), static_cast<std::size_t>(w) * h);
  ASSERT_EQ(photos[1].size(), photos[0].size());

  // The background is the theme's; the pixels that changed lie in the
  // digit's cell: column 9 (after the padding and "seconds "), row 1, of
  // 8 x 16 pixels.
  const gfx::Color bg = ui::Theme{}.background();
  const auto byte = [](float c) { return static_cast<std::uint32_t>(std::lround(c * 255)); };
  const std::uint32_t want_bg = byte(bg.r) << 16 | byte(bg.g) << 8 | byte(bg.b);
  const auto near = [](std::uint32_t a, std::uint32_t b) {
    for (int s : {0, 8, 16})
      if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 2) return false;
    return true;
  };
  EXPECT_TRUE(near(photos[0][static_cast<std::size_t>(w) * (h - 1) + (w - 1)], want_bg));
  int changed = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      if (photos[0][i] == photos[1][i]) continue;
      ++changed;
      EXPECT_TRUE(x >= 9 * 8 && x < 10 * 8 && y >= 16 && y < 32) << x << "," << y;
    }
  }
  EXPECT_GT(changed, 10);
}

}  // namespace
