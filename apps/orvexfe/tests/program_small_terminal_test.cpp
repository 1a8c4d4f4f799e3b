// The program in the smallest terminal it is made for, 80 x 24, under tmux
// against the fake server: the login card's button on screen, the logs tab
// showing a screenful of lines, the key hints on the last row, and toasts,
// however long their text, above the hints in at most six rows.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/client_terminal.hpp"
#include "test_support/tmux.hpp"

namespace orvexfe::testkit {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 24;

std::vector<std::string> lines_of(const std::string& screen) {
  std::vector<std::string> out;
  for (std::size_t at = 0, nl; (nl = screen.find('\n', at)) != std::string::npos; at = nl + 1)
    out.push_back(screen.substr(at, nl - at));
  return out;
}

std::size_t rows_holding(const std::string& screen, std::string_view text) {
  const auto lines = lines_of(screen);
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// Captures the screen until `done(screen)` holds (true) or the patience
// runs out (false): a page that fades in shows the one it replaces a moment.
template <class Done>
bool screen_comes_to(ClientInTerminal& t, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + ClientInTerminal::kPatience;
  while (t.screen = tmux_test::tidy(t.tmux.capture()), !done(t.screen)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The key hints on the last of the pane's rows.
bool hints_on_the_last_row(const std::string& screen) {
  const auto lines = lines_of(screen);
  return lines.size() == static_cast<std::size_t>(kRows) &&
         lines.back().find("esc back") != std::string::npos;
}

// Logs in and opens the service "web" from the dashboard. At 24 rows the
// dashboard shows no connectivity panel that could move the cards: they
// stand still once shown.
bool open_web(ClientInTerminal& t) {
  t.start({"--tui", "--url", t.server.server.url(), "--user", "admin", "--pass", "pw"});
  return t.shows("routed") && t.click_steady("Web");
}

TEST(ProgramSmallTerminal, TheLoginCardsButtonIsOnScreen) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ClientInTerminal t("orvexfe-small-login", ORVEX_BIN_DIR "/orvexfe", kRows, kColumns);
  t.start({"--tui"});
  ASSERT_TRUE(t.shows("admin username")) << t.screen;
  // The subtitle says "connect to the service manager"; the button's label
  // stands on a row of its own (a capture may come while the card is being
  // written, its lower rows not yet there).
  EXPECT_TRUE(screen_comes_to(t, [](const std::string& screen) {
    return std::ranges::any_of(lines_of(screen), [](const std::string& l) {
      return l.find("connect") != std::string::npos && l.find("connect to") == std::string::npos;
    });
  })) << t.screen;
}

TEST(ProgramSmallTerminal, TheLogsTabShowsAScreenfulAboveTheHints) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ClientInTerminal t("orvexfe-small-logs", ORVEX_BIN_DIR "/orvexfe", kRows, kColumns);
  std::string items;
  for (int i = 0; i < 30; ++i)
    items += fmt::format(R"({}{{"level":"info","msg":"entry-{}"}})", i ? "," : "", i);
  t.server.set("GET /api/services/web/logs", R"({"items":[)" + items + R"(],"total":30})");
  ASSERT_TRUE(open_web(t)) << t.screen;
  ASSERT_TRUE(t.shows("binaries")) << t.screen;
  ASSERT_TRUE(t.click("logs")) << t.screen;
  ASSERT_TRUE(t.shows("entry-29")) << t.screen;
  // At least ten lines, and the key hints on the last row: no row stays
  // blank below them.
  EXPECT_TRUE(screen_comes_to(t, [](const std::string& screen) {
    return rows_holding(screen, "entry-") >= 10 && hints_on_the_last_row(screen);
  })) << t.screen;
}

TEST(ProgramSmallTerminal, ToastsStayAboveTheHintsInSixRowsAtMost) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ClientInTerminal t("orvexfe-small-toast", ORVEX_BIN_DIR "/orvexfe", kRows, kColumns);
  // The server refuses the save with 100 KB of short lines.
  std::string error;
  while (error.size() < 100 * 1024) error += "bad-line\\n";
  t.server.set("PATCH /api/services/web/env", R"({"success":false,"error":")" + error + R"("})");
  ASSERT_TRUE(open_web(t)) << t.screen;
  ASSERT_TRUE(t.click("env")) << t.screen;
  ASSERT_TRUE(t.click("add")) << t.screen;
  ASSERT_TRUE(t.click("KEY")) << t.screen;
  t.tmux.keys("-l NEW");
  ASSERT_TRUE(t.shows("NEW")) << t.screen;
  ASSERT_TRUE(t.click("save")) << t.screen;

  // The request's own toast, over the page but not over the hints.
  EXPECT_TRUE(screen_comes_to(t, [](const std::string& screen) {
    return screen.find("saving environment") != std::string::npos && hints_on_the_last_row(screen);
  })) << t.screen;
  // The refusal's toast: six rows of its text at most, the last ending in
  // "…", and the hints still whole below it.
  ASSERT_TRUE(t.shows("bad-line")) << t.screen;
  ASSERT_TRUE(t.shows("\u2026")) << t.screen;
  const std::size_t shown = rows_holding(t.screen, "bad-line");
  EXPECT_GE(shown, 1u) << t.screen;
  EXPECT_LE(shown, 6u) << t.screen;
  EXPECT_TRUE(hints_on_the_last_row(t.screen)) << t.screen;
}

}  // namespace
}  // namespace orvexfe::testkit
