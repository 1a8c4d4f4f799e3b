// Escape in the real program under tmux, against the fake server: in a
// page's text field it first leaves the field, which keeps its text; only
// the next Escape does what the page's hint says (quit on the dashboard,
// back elsewhere).
//
// Whether the field still has the focus shows in what a typed letter does:
// "z" after the first Escape must not reach the field. F10 after it opens
// the statistics, which says the letter was read; their Escape closes them.

#include <gtest/gtest.h>

#include <string>

#include "support/client_terminal.hpp"
#include "test_support/tmux.hpp"

namespace orvexfe::testkit {
namespace {

// Types "z" and opens and closes the statistics: the screen after that
// shows what the letter did.
bool type_z_and_settle(ClientInTerminal& t) {
  t.tmux.keys("-l z");
  t.tmux.keys("F10");
  if (!t.shows("% cpu")) return false;
  t.tmux.keys("Escape");
  return t.gone("% cpu", ClientInTerminal::kPatience);
}

TEST(ProgramEscape, LeavesTheNarrowDashboardFilterThenQuits) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ClientInTerminal t("orvexfe-escape-filter", ORVEX_BIN_DIR "/orvexfe", 40, 56);
  t.start({"--tui", "--url", t.server.server.url()});
  ASSERT_TRUE(t.shows("2 / 2")) << t.screen;  // the table's filter bar

  t.tmux.keys("/");
  t.tmux.keys("-l x");
  ASSERT_TRUE(t.shows("0 / 2")) << t.screen;  // "x" names no service
  t.tmux.keys("Escape");
  // Awaited: an Escape read with the next key is Alt and that key.
  ASSERT_TRUE(t.gone(std::string("x").append(ClientInTerminal::kCaret), ClientInTerminal::kPatience))
      << t.screen;
  ASSERT_TRUE(type_z_and_settle(t)) << t.screen;
  EXPECT_TRUE(t.shows("0 / 2")) << t.screen;  // still running, and the filter kept "x"
  EXPECT_EQ(t.screen.find("xz"), std::string::npos) << t.screen;

  t.tmux.keys("Escape");
  EXPECT_TRUE(t.shows("exit=0")) << t.screen;
}

TEST(ProgramEscape, LeavesTheLogQueryThenGoesBack) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ClientInTerminal t("orvexfe-escape-logs", ORVEX_BIN_DIR "/orvexfe", 36);
  t.start({"--tui", "--url", t.server.server.url()});
  ASSERT_TRUE(t.click_card("Web")) << t.screen;
  ASSERT_TRUE(t.shows("binaries")) << t.screen;
  ASSERT_TRUE(t.click("logs"));
  ASSERT_TRUE(t.shows("hi")) << t.screen;

  t.tmux.keys("/");
  t.tmux.keys("-l qx");
  ASSERT_TRUE(t.shows("qx")) << t.screen;
  t.tmux.keys("Escape");
  ASSERT_TRUE(t.gone(std::string("qx").append(ClientInTerminal::kCaret), ClientInTerminal::kPatience))
      << t.screen;
  ASSERT_TRUE(type_z_and_settle(t)) << t.screen;
  EXPECT_TRUE(t.shows("qx")) << t.screen;  // still on the logs tab, the text kept
  EXPECT_EQ(t.screen.find("qxz"), std::string::npos) << t.screen;

  ASSERT_TRUE(t.back_to("total services")) << t.screen;
  t.tmux.keys("Escape");
  EXPECT_TRUE(t.shows("exit=0")) << t.screen;
}

}  // namespace
}  // namespace orvexfe::testkit
