// Pointer input in a real terminal: the pointer demo under tmux, with SGR
// mouse reports typed into the pane.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "test_support/tmux.hpp"

namespace {

// The zero-based (column, row) of the first `text` on the screen.
bool find_on_screen(const std::string& screen, const std::string& text, int& column, int& row) {
  std::istringstream lines(screen);
  std::string line;
  for (row = 0; std::getline(lines, line); ++row) {
    if (const auto at = line.find(text); at != std::string::npos) {
      column = static_cast<int>(at);
      return true;
    }
  }
  return false;
}

// An SGR mouse report for button byte `cb` at the zero-based cell.
std::string report(int cb, int column, int row, char final_byte = 'M') {
  return "-l \"$(printf '\\033[<" + std::to_string(cb) + ";" + std::to_string(column + 1) + ";" +
         std::to_string(row + 1) + final_byte + "')\"";
}

TEST(PointerInTerminal, MouseReportsClickTheButtonAndScrollTheList) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string bin = std::string(ORVEX_BIN_DIR) + "/ui_pointer_demo";
  ASSERT_TRUE(std::filesystem::exists(bin)) << bin;

  tmux_test::Tmux t("pointer");
  t.start("TERM=xterm-256color " + bin + "; sleep 30", 40, 12);
  std::string screen;
  ASSERT_TRUE(t.wait_for_text("clicks: 0", screen)) << screen;
  int col = 0;
  int row = 0;
  ASSERT_TRUE(find_on_screen(screen, "Add", col, row)) << screen;

  t.keys(report(0, col + 1, row));
  t.keys(report(0, col + 1, row, 'm'));
  ASSERT_TRUE(t.wait_for_text("clicks: 1", screen)) << screen;

  // Three wheel steps down over the list: one row each.
  int item_col = 0;
  int item_row = 0;
  ASSERT_TRUE(find_on_screen(screen, "item 0", item_col, item_row)) << screen;
  for (int i = 0; i < 3; ++i) t.keys(report(65, item_col + 1, item_row + 2));
  ASSERT_TRUE(t.wait_for_text("item 8", screen)) << screen;
  int top_col = 0;
  int top_row = 0;
  for (int i = 0; i < 200; ++i) {
    screen = tmux_test::tidy(t.capture());
    if (find_on_screen(screen, "item 3", top_col, top_row) && top_row == item_row) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(top_row, item_row) << screen;
  EXPECT_EQ(screen.find("item 2\n"), std::string::npos) << screen;

  // Dragging the content up by two rows, right of the item texts (a drag
  // that starts on text selects it), scrolls at least two more rows.
  const int blank = item_col + 15;
  t.keys(report(0, blank, item_row + 4));
  t.keys(report(32, blank, item_row + 3));
  t.keys(report(32, blank, item_row + 2));
  t.keys(report(0, blank, item_row + 2, 'm'));
  // The quick drag may fling the list further, by how much depends on how
  // fast the reports arrive: wait for the top row to show item 5 or later.
  int top_item = -1;
  for (int i = 0; i < 200 && top_item < 5; ++i) {
    screen = tmux_test::tidy(t.capture());
    std::istringstream lines(screen);
    std::string line;
    for (int r = 0; std::getline(lines, line); ++r) {
      if (r != item_row) continue;
      if (const auto at = line.find("item "); at != std::string::npos)
        top_item = std::atoi(line.c_str() + at + 5);
    }
    if (top_item < 5) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(top_item, 5) << screen;
  EXPECT_EQ(screen.find("item 4\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("clicks: 1"), std::string::npos) << screen;

  t.keys("C-c");
  ASSERT_TRUE(t.wait_for_text("left with clicks=1", screen)) << screen;
}

}  // namespace
