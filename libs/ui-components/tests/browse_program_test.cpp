// The virtual grid and the finder in one program: driven headless through
// the runtime (arrow keys, Enter, scroll reports from the grid's scroll
// area and the wheel, searches answering over time), and once in a real
// terminal under tmux.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../tools/browse_app.hpp"
#include "test_support/tmux.hpp"
#include "widget_harness.hpp"
#include "widgets_demo.hpp"

namespace {

using gfx::input::InputEvent;
using gfx::input::Key;
using ui_components::demo::BrowseApp;

using widget_test::widgets_demo;

class Headless {
 public:
  Headless() { frame({}); }

  void frame(std::vector<InputEvent> events, float dt = 0.1f) { h_.frame(t_ += dt, std::move(events)); }
  void key(Key k) { frame({InputEvent::Key{k, 0, {}}}); }
  void type(std::u32string_view text) {
    for (char32_t c : text) frame({InputEvent::Char{{}, c}});
  }
  std::string screen() const { return h_.screen(); }
  bool shows(std::string_view text) const { return screen().find(text) != std::string::npos; }
  BrowseApp& app() { return h_.app(); }

 private:
  widget_test::AppHarness<BrowseApp> h_{70, 20, BrowseApp{}};
  float t_ = 0;
};

TEST(BrowseHeadless, GridFollowsTheKeysAndItsScrollReports) {
  Headless h;
  // The first frame's scroll report gives the window the real viewport:
  // 68 cells wide, so 6 columns of cells 10.5 wide.
  ASSERT_TRUE(h.app().grid.scroll);
  EXPECT_EQ(h.app().grid.scroll->viewport.x, 68);
  EXPECT_TRUE(h.shows("section 0")) << h.screen();

  h.key(Key::Down);  // from no selection: one row down from item 0
  h.key(Key::Right);
  EXPECT_EQ(h.app().grid.selected, 7u);
  EXPECT_TRUE(h.shows("item 7")) << h.screen();
  h.key(Key::Up);
  h.key(Key::Left);
  h.key(Key::Left);  // stays at 0
  EXPECT_EQ(h.app().grid.selected, 0u);
  h.key(Key::Right);
  h.key(Key::Enter);
  EXPECT_TRUE(h.shows("activated 1")) << h.screen();

  // 140 rows down from item 1: item 841, in the second section. The
  // reveal scrolls the area; its report clears following and moves the
  // window along.
  for (int i = 0; i < 140; ++i) h.key(Key::Down);
  EXPECT_EQ(h.app().grid.selected, 841u);
  EXPECT_FALSE(h.app().grid.follow);
  EXPECT_GT(h.app().grid.scroll->offset.y, 800);
  EXPECT_TRUE(h.shows("item 841")) << h.screen();
  EXPECT_FALSE(h.shows("item 835")) << h.screen();  // the highlight left the row above
  EXPECT_TRUE(h.shows("section 1")) << h.screen();
  EXPECT_FALSE(h.shows("section 0")) << h.screen();

  // The wheel scrolls without moving the selection; the report arrives.
  const float before = h.app().grid.scroll->offset.y;
  h.frame({InputEvent::Wheel{false, {10, 10}, {0, 3}}});
  EXPECT_GT(h.app().grid.scroll->offset.y, before);
  EXPECT_EQ(h.app().grid.selected, 841u);
}

TEST(BrowseHeadless, FinderSearchesOverTimeAndOpensTheSelection) {
  Headless h;
  h.type(U"/");
  ASSERT_TRUE(h.app().finder_state.open);
  h.frame({});  // its texts show once its fade-in has begun
  EXPECT_TRUE(h.shows("type to search")) << h.screen();
  h.type(U"web");
  // Services and pages answered; logs is still out.
  EXPECT_TRUE(h.shows("3 results")) << h.screen();
  EXPECT_TRUE(h.shows("web-front")) << h.screen();
  EXPECT_FALSE(h.shows("failed")) << h.screen();
  h.frame({}, 0.6f);
  EXPECT_TRUE(h.shows("\u2715 logs: failed: offline")) << h.screen();
  h.key(Key::Down);
  h.key(Key::Down);
  h.key(Key::Up);
  h.key(Key::Down);
  h.key(Key::Enter);
  EXPECT_FALSE(h.app().finder_state.open);
  EXPECT_TRUE(h.shows("opened web settings")) << h.screen();

  // A query nothing matches: searching while logs is out, then its failure.
  h.type(U"/");
  h.type(U"zzz");
  EXPECT_TRUE(h.shows("searching\u2026")) << h.screen();
  EXPECT_FALSE(h.shows("no matches")) << h.screen();
  h.frame({}, 0.6f);
  EXPECT_TRUE(h.shows("0 results")) << h.screen();
  h.key(Key::Escape);
  EXPECT_FALSE(h.app().finder_state.open);
}

TEST(BrowseInTerminal, GridAndFinderAnswerTheKeyboard) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(std::filesystem::exists(widgets_demo)) << widgets_demo;
  const std::string want = tmux_test::tidy(tmux_test::run_command(widgets_demo + " browse --cells 70 20"));
  ASSERT_NE(want.find("section 0"), std::string::npos) << want;
  tmux_test::Tmux t("browse");
  t.start("TERM=xterm-256color " + widgets_demo + " browse; sleep 30", 70, 20);
  std::string screen;
  ASSERT_TRUE(t.wait_for_screen(want, screen)) << "want:\n" << want << "got:\n" << screen;

  t.keys("Down Right Enter");
  ASSERT_TRUE(t.wait_for_text("activated 7", screen)) << screen;
  t.keys("/");
  ASSERT_TRUE(t.wait_for_text("type to search", screen)) << screen;
  t.keys("-l web");
  ASSERT_TRUE(t.wait_for_text("3 results", screen)) << screen;
  t.keys("Down Down Enter");
  ASSERT_TRUE(t.wait_for_text("opened web settings", screen)) << screen;

  t.keys("C-c");
  ASSERT_TRUE(t.wait_for_text("left the browse screen", screen)) << screen;
}

}  // namespace
