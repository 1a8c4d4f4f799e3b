// The data table and the command palette in a real terminal: the gallery
// program's "table" and "palette" screens under tmux, captured against the
// cells the same program draws without a terminal, then typed into.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support/tmux.hpp"
#include "widgets_demo.hpp"

namespace {

using widget_test::widgets_demo;

// Starts a screen and waits until tmux shows what the program draws.
void start(tmux_test::Tmux& t, const std::string& screen) {
  const std::string want =
      tmux_test::tidy(tmux_test::run_command(widgets_demo + " " + screen + " --cells 70 20"));
  t.start("TERM=xterm-256color " + widgets_demo + " " + screen + "; sleep 30", 70, 20);
  std::string got;
  EXPECT_TRUE(t.wait_for_screen(want, got)) << "want:\n" << want << "got:\n" << got;
}

TEST(ListsInTerminal, TableFiltersWithCompletionsAndOpensARow) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(std::filesystem::exists(widgets_demo)) << widgets_demo;
  tmux_test::Tmux t("lists-table");
  start(t, "table");
  std::string screen;
  ASSERT_TRUE(t.wait_for_text("8 / 8", screen)) << screen;
  EXPECT_NE(screen.find("name \u25b2"), std::string::npos) << screen;
  EXPECT_LT(screen.find("auth"), screen.find("web-front")) << screen;  // sorted by name

  t.keys("Tab");  // the query box is the first to take focus
  ASSERT_TRUE(t.wait_for_caret_on("filter  \u00b7  field:value", screen)) << screen;
  t.keys("-l st");
  ASSERT_TRUE(t.wait_for_text("status:", screen)) << screen;
  EXPECT_NE(screen.find("tab"), std::string::npos) << screen;
  t.keys("Tab");
  ASSERT_TRUE(t.wait_for_text("status:\u258f", screen)) << screen;
  t.keys("-l ru");
  ASSERT_TRUE(t.wait_for_text("4 / 8", screen)) << screen;  // running, Running
  t.keys("Tab");                                            // takes the one value offered
  ASSERT_TRUE(t.wait_for_text("status:running\u258f", screen)) << screen;
  t.keys("Tab");  // nothing offered: on to the rows, in their focus ring
  ASSERT_TRUE(t.wait_for_text("\u2502mailer", screen)) << screen;
  t.keys("Down Enter");  // select the first, open it
  ASSERT_TRUE(t.wait_for_text("opened mailer", screen)) << screen;

  t.keys("C-c");
  ASSERT_TRUE(t.wait_for_text("left the table screen", screen)) << screen;
}

TEST(ListsInTerminal, PaletteNarrowsAsYouTypeAndOpensTheSelection) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(std::filesystem::exists(widgets_demo)) << widgets_demo;
  tmux_test::Tmux t("lists-palette");
  start(t, "palette");
  std::string screen;
  ASSERT_TRUE(t.wait_for_text("esc close", screen)) << screen;
  t.keys("-l er");
  // mailer, web-front, scheduler and search hold an e and a later r.
  ASSERT_TRUE(t.wait_for_text("4 of 8", screen)) << screen;
  EXPECT_EQ(screen.find("auth"), std::string::npos) << screen;
  t.keys("Down Down Enter");
  ASSERT_TRUE(t.wait_for_text("opened scheduler", screen)) << screen;
  // Gone once its exit fade is over: the page alone.
  EXPECT_TRUE(t.wait_for_screen(" opened scheduler\n", screen)) << screen;

  t.keys("C-c");
  ASSERT_TRUE(t.wait_for_text("left the palette screen", screen)) << screen;
}

}  // namespace
