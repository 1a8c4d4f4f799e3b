// Focus, typing, the clipboard and pastes in a real terminal: the form demo
// under tmux, with tmux taking OSC 52 into its paste buffers.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "test_support/tmux.hpp"

namespace {

TEST(FormInTerminal, TypingFillsTheFocusedInputTabMovesAndCutReachesTheClipboard) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string bin = std::string(ORVEX_BIN_DIR) + "/ui_form_demo";
  ASSERT_TRUE(std::filesystem::exists(bin)) << bin;

  tmux_test::Tmux t("form");
  t.start("TERM=xterm-256color " + bin + "; sleep 30", 40, 10);
  tmux_test::run_command(t.tmux("set-option -s set-clipboard on"));

  std::string screen;
  ASSERT_TRUE(t.wait_for_text("focus: name", screen)) << screen;
  t.keys("-l hello");
  ASSERT_TRUE(t.wait_for_text("name = hello\n", screen)) << screen;

  t.keys("Tab");
  ASSERT_TRUE(t.wait_for_text("focus: code", screen)) << screen;
  t.keys("-l 42");
  ASSERT_TRUE(t.wait_for_text("code = 42\n", screen)) << screen;
  EXPECT_NE(screen.find("name = hello\n"), std::string::npos) << screen;

  t.keys("BTab");
  ASSERT_TRUE(t.wait_for_text("focus: name", screen)) << screen;
  t.keys("-l '!'");
  ASSERT_TRUE(t.wait_for_text("name = hello!\n", screen)) << screen;

  // Select all and cut: the value goes to the terminal's clipboard, which
  // tmux keeps as its newest buffer; the sequence never shows on screen.
  t.keys("C-a C-x");
  ASSERT_TRUE(t.wait_for_text("name =\n", screen)) << screen;
  std::string buffer;
  for (int i = 0; i < 200 && buffer != "hello!"; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    buffer = tmux_test::run_command(t.tmux("show-buffer"));
  }
  EXPECT_EQ(buffer, "hello!");
  EXPECT_EQ(screen.find("aGVsbG8h"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("52;"), std::string::npos) << screen;

  // A bracketed paste of that buffer puts it back.
  tmux_test::run_command(t.tmux("paste-buffer -p -t form"));
  ASSERT_TRUE(t.wait_for_text("name = hello!\n", screen)) << screen;

  // Ctrl+C never reaches the form: it ends the program.
  t.keys("C-c");
  ASSERT_TRUE(t.wait_for_text("left with name=hello! code=42", screen)) << screen;
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
}

}  // namespace
