// The demo program in a real terminal: tmux runs it in a detached session
// of its own, the test types keys and reads the screen back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include "../tools/demo_scene.hpp"

#include "gfx-terminal/cell_grid.hpp"
#include "gfx-terminal/loop.hpp"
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
  // Control characters in the text never reached the terminal: they show as
  // their pictures, a tab as a space.
  EXPECT_NE(screen.find("tab here\u241B[2J\u2407!"), std::string::npos) << screen;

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

// A log list between a title and a footer, framed by a border column: the
// lines from `first` on, one in three marked, one with a combining mark and
// one with a wide character.
std::shared_ptr<const gfx::scene::Scene> log_list(int first, uint32_t cols, uint32_t rows) {
  using gfx::Color;
  using gfx::scene::Item;
  auto s = std::make_shared<gfx::scene::Scene>();
  s->background = Color::hex(0x101418);
  s->fill_rect({0, 0, float(cols), 1}, Color::hex(0x203040));
  s->items.emplace_back(Item::Text{"logs of web", {1, 0}, Color::hex(0xffffff), 1, 0, true});
  for (uint32_t r = 1; r + 1 < rows; ++r) {
    const int n = first + int(r) - 1;
    s->items.emplace_back(Item::Text{"\u2502", {0, float(r)}, Color::hex(0x5f87af)});
    if (n % 3 == 0) s->fill_rect({1, float(r), 6, 1}, Color::hex(0x303030));
    s->items.emplace_back(Item::Text{fmt::format("{:02}:00", n % 60), {1, float(r)}, Color::hex(0x808080)});
    const std::string msg = n % 5 == 1   ? fmt::format("cafe\u0301 order {}", n)
                            : n % 5 == 3 ? fmt::format("\u4e2d line {}", n)
                                         : fmt::format("line {} of the log", n);
    s->items.emplace_back(
        Item::Text{msg, {8, float(r)}, n % 4 ? Color::hex(0xe0e0e0) : Color::hex(0xafaf5f)});
  }
  s->items.emplace_back(
      Item::Text{fmt::format("{} lines", first + rows - 2), {1, float(rows - 1)}, Color::hex(0xb0b0b0)});
  return s;
}

// A pane captured with its SGR sequences (capture-pane -e), as one text per
// cell: the character with its marks, its attributes and colours, a space
// without underline only with its background (its foreground shows nowhere).
std::vector<std::string> cells_of_capture(const std::string& capture) {
  std::vector<std::string> cells;
  std::string fg = "-", bg = "-";
  bool bold = false, italic = false, underline = false;
  for (size_t i = 0; i < capture.size();) {
    const unsigned char c = static_cast<unsigned char>(capture[i]);
    if (c == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
      const size_t end = capture.find('m', i);
      std::vector<int> p;
      std::string num;
      for (const char d : capture.substr(i + 2, end - i - 2) + ";") {
        if (d == ';') {
          p.push_back(num.empty() ? 0 : std::stoi(num));
          num.clear();
        } else {
          num += d;
        }
      }
      for (size_t j = 0; j < p.size(); ++j) {
        if (p[j] == 0) fg = bg = "-", bold = italic = underline = false;
        if (p[j] == 1) bold = true;
        if (p[j] == 3) italic = true;
        if (p[j] == 4) underline = true;
        if ((p[j] == 38 || p[j] == 48) && j + 4 < p.size() && p[j + 1] == 2) {
          (p[j] == 38 ? fg : bg) = fmt::format("{},{},{}", p[j + 2], p[j + 3], p[j + 4]);
          j += 4;
        }
      }
      i = end + 1;
      continue;
    }
    const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    const std::string ch = capture.substr(i, len);
    i += len;
    if (ch == "\n") {
      cells.push_back("\n");
      continue;
    }
    // Combining marks (U+0300 to U+036F here) join the cell before.
    if (len == 2 && c == 0xCC && !cells.empty()) {
      cells.back() += ch;
      continue;
    }
    if (ch == " " && !underline) {
      cells.push_back(" bg=" + bg);
    } else {
      cells.push_back(fmt::format("{} fg={} bg={} {}{}{}", ch, fg, bg, bold, italic, underline));
    }
  }
  return cells;
}

TEST(TerminalScroll, AMovedListIsScrolledAndLeavesTheScreenOfAFullRedraw) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  constexpr uint32_t cols = 40, rows = 12;
  constexpr int shown = int(rows) - 2;  // list lines on the screen
  // The list's first line before and after: moved up by 1 and 3, down by 2.
  for (const auto& [from, to] : {std::pair{0, 1}, std::pair{0, 3}, std::pair{2, 0}}) {
    const int k = to - from;
    SCOPED_TRACE(k);
    // From the first list to the second, and the second drawn whole.
    gfx::tui::Screen moving, whole;
    std::string first, step, redraw;
    moving.present(first, log_list(from, cols, rows), {cols, rows});
    moving.present(step, log_list(to, cols, rows), {cols, rows});
    whole.present(redraw, log_list(to, cols, rows), {cols, rows});

    // The list's rows (2 to 11) scroll by k; the rows that came in are
    // written, no line shown before is.
    const std::string scroll =
        fmt::format("\x1b[2;{}r\x1b[{}{}\x1b[r", rows - 1, std::abs(k), k > 0 ? 'S' : 'T');
    EXPECT_TRUE(step.starts_with(scroll)) << testing::PrintToString(step);
    for (int n = to; n < to + shown; ++n) {
      const bool came_in = n < from || n >= from + shown;
      EXPECT_EQ(step.find(fmt::format("{:02}:00", n)) != std::string::npos, came_in) << n;
    }
    EXPECT_LT(step.size(), redraw.size() * (std::abs(k) + 2) / shown);

    // In a real terminal both leave the same screen, colours included.
    const fs::path dir = fs::temp_directory_path() / fmt::format("orvex-scroll-{}-{}", ::getpid(), k);
    fs::create_directories(dir);
    std::ofstream(dir / "moved", std::ios::binary) << first << step;
    std::ofstream(dir / "whole", std::ios::binary) << redraw;
    std::string screens[2];
    for (int i = 0; i < 2; ++i) {
      const std::string session = fmt::format("scroll{}", i);
      Tmux t(session);
      t.start(fmt::format("TERM=xterm-256color cat {}; sleep 30", (dir / (i ? "whole" : "moved")).string()),
              cols, rows);
      std::string screen;
      ASSERT_TRUE(t.wait_for_text(fmt::format("{} lines", to + shown), screen)) << screen;
      screens[i] = run_command(t.tmux("capture-pane -p -e -t " + session));
    }
    EXPECT_EQ(cells_of_capture(screens[0]), cells_of_capture(screens[1]));
    EXPECT_NE(screens[0].find("cafe\u0301"), std::string::npos) << screens[0];
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

}  // namespace
