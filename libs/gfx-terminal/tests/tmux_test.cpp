// The demo program in a real terminal: tmux runs it in a detached session
// of its own, the test types keys and reads the screen back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../tools/demo_scene.hpp"
#include "gfx-terminal/cell_grid.hpp"
#include "gfx-terminal/tui.hpp"
#include "test_support/tmux.hpp"

namespace {

namespace fs = std::filesystem;

using tmux_test::run_command;
using tmux_test::tidy;
using tmux_test::Tmux;

std::string expected_screen(const gfx::tui::demo::State& st, uint32_t cols, uint32_t rows) {
  const auto scene = gfx::tui::demo::build(st, float(cols), float(rows));
  auto cells = gfx::cells::CellGrid::render(scene, cols, rows);
  // What the terminal is given for each cell.
  for (auto& c : cells)
    if (c.ch != 0) c.ch = gfx::tui::printable(c.ch);
  return tidy(gfx::cells::CellGrid::to_text(cells, cols));
}

TEST(TerminalDemo, ShowsTheSceneReactsToKeysAndRestoresTheTerminal) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string bin = std::string(ORVEX_BIN_DIR) + "/gfx_terminal_demo";
  ASSERT_TRUE(fs::exists(bin)) << bin;

  Tmux t;
  // A shell stays in the pane so that the screen after the program is kept.
  t.start("TERM=xterm-256color " + bin + "; sleep 30", 40, 10);

  gfx::tui::demo::State st;
  std::string screen;
  ASSERT_TRUE(t.wait_for_screen(expected_screen(st, 40, 10), screen)) << screen;
  EXPECT_EQ(t.format("#{alternate_on}#{cursor_flag}#{mouse_sgr_flag}#{mouse_any_flag}"), "1011");
  // Control characters in the text never reached the terminal.
  EXPECT_NE(screen.find("tab here [2J !"), std::string::npos) << screen;

  t.keys("x");
  st.last_key = "x";
  st.keys = 1;
  ASSERT_TRUE(t.wait_for_screen(expected_screen(st, 40, 10), screen)) << screen;

  t.keys("Up");
  t.keys("C-x");
  st.last_key = "ctrl+x";
  st.keys = 3;
  ASSERT_TRUE(t.wait_for_screen(expected_screen(st, 40, 10), screen)) << screen;

  // A resize redraws the whole grid at the new size.
  run_command(t.tmux("resize-window -t demo -x 30 -y 8"));
  ASSERT_TRUE(t.wait_for_screen(expected_screen(st, 30, 8), screen)) << screen;

  t.keys("C-c");
  ASSERT_TRUE(t.wait_for("#{alternate_on}", "0"));
  ASSERT_TRUE(t.wait_for_screen("bye after 3 keys\n", screen)) << screen;
  EXPECT_EQ(t.format("#{cursor_flag}#{mouse_sgr_flag}#{mouse_any_flag}#{mouse_button_flag}"), "1000");
}

}  // namespace
