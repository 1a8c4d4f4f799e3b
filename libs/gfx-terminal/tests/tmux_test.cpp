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

namespace {

namespace fs = std::filesystem;

std::string run_command(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Lines without trailing spaces, the trailing empty lines dropped.
std::string tidy(const std::string& text) {
  std::string out, line;
  for (char c : text) {
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    line.clear();
  }
  while (out.size() >= 2 && out.ends_with("\n\n")) out.pop_back();
  return out;
}

class Tmux {
 public:
  Tmux() {
    dir_ = fs::temp_directory_path() / ("orvex-tui-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    socket_ = (dir_ / "sock").string();
  }
  ~Tmux() {
    run_command(tmux("kill-server") + " 2>/dev/null");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string tmux(const std::string& args) const { return "tmux -S '" + socket_ + "' -f /dev/null " + args; }
  std::string capture() const { return run_command(tmux("capture-pane -p -t demo")); }
  std::string format(const std::string& f) const {
    std::string v = run_command(tmux("display-message -p -t demo '" + f + "'"));
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
  }
  void keys(const std::string& k) const { run_command(tmux("send-keys -t demo " + k)); }

  // Waits up to ten seconds for the screen to read `want`.
  bool wait_for_screen(const std::string& want, std::string& last) const {
    for (int i = 0; i < 200; ++i) {
      last = tidy(capture());
      if (last == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool wait_for(const std::string& f, const std::string& want) const {
    for (int i = 0; i < 200; ++i) {
      if (format(f) == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  fs::path dir_;
  std::string socket_;
};

std::string expected_screen(const gfx::tui::demo::State& st, uint32_t cols, uint32_t rows) {
  const auto scene = gfx::tui::demo::build(st, float(cols), float(rows));
  auto cells = gfx::cells::CellGrid::render(scene, cols, rows);
  // What the terminal is given for each cell.
  for (auto& c : cells) if (c.ch != 0) c.ch = gfx::tui::printable(c.ch);
  return tidy(gfx::cells::CellGrid::to_text(cells, cols));
}

TEST(TerminalDemo, ShowsTheSceneReactsToKeysAndRestoresTheTerminal) {
  if (run_command("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  const std::string bin = std::string(ORVEX_BIN_DIR) + "/gfx_terminal_demo";
  ASSERT_TRUE(fs::exists(bin)) << bin;

  Tmux t;
  // A shell stays in the pane so that the screen after the program is kept.
  run_command(t.tmux("new-session -d -s demo -x 40 -y 10 'TERM=xterm-256color " + bin + "; sleep 30'"));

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
