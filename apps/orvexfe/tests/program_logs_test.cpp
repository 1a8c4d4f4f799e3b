// The logs tab of the program in a real terminal under tmux, against the
// fake server: open it, query, page back, and turn live following off and on;
// leave it and quit while the live stream is open, which waits for nothing.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/client_terminal.hpp"
#include "support/frozen_thread.hpp"
#include "test_support/tmux.hpp"

namespace orvexfe::testkit {
namespace {

struct LogsInTerminal : ClientInTerminal {
  LogsInTerminal() : ClientInTerminal("orvexfe-logs", ORVEX_BIN_DIR "/orvexfe", 36) {}

  std::vector<std::string> log_queries() const {
    std::vector<std::string> out;
    for (const auto& r : server.server.requests())
      if (r.path == "/api/services/web/logs") out.push_back(r.query);
    return out;
  }
  std::size_t streams() const {
    return std::ranges::count_if(server.server.requests(),
                                 [](const auto& r) { return r.path == "/api/services/web/logs/stream"; });
  }
};

TEST(ProgramLogs, QueryPageBackAndToggleLive) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  LogsInTerminal t;
  std::string items;
  for (int i = 0; i < 20; ++i)
    items += fmt::format(R"({}{{"level":"info","msg":"entry-{}"}})", i ? "," : "", i);
  t.server.set("GET /api/services/web/logs", R"({"items":[)" + items + R"(],"total":1200})");
  // The first stream sends a line; later ones stay quiet.
  t.server.server.on_sequence(
      "GET", "/api/services/web/logs/stream",
      {streamed({": open\n\n", "data: {\"level\":\"warn\",\"msg\":\"streamed-1\"}\n\n"},
                std::chrono::milliseconds(300), true),
       streamed({": open\n\n"}, std::chrono::milliseconds(0), true)});
  t.start({"--tui", "--url", t.server.server.url(), "--user", "admin", "--pass", "pw"});

  ASSERT_TRUE(t.click_card("Web")) << t.screen;
  ASSERT_TRUE(t.shows("binaries")) << t.screen;
  ASSERT_TRUE(t.quiet_alerts()) << t.screen;
  ASSERT_TRUE(t.click("logs"));
  ASSERT_TRUE(t.shows("entry-19")) << t.screen;
  ASSERT_TRUE(t.shows("streamed-1")) << t.screen;  // live: the streamed line comes in at the end
  EXPECT_TRUE(t.shows("live")) << t.screen;

  t.tmux.keys("/");
  ASSERT_TRUE(t.caret_on("query logs  \u00b7  level=error")) << t.screen;
  ASSERT_TRUE(t.type("level=info")) << t.screen;
  ASSERT_TRUE(t.shows("level=info")) << t.screen;
  t.tmux.keys("Enter");
  EXPECT_TRUE(t.server.wait_for([&](const auto&) {
    return std::ranges::count(t.log_queries(), "limit=500&page=last&query=level%3Dinfo") == 1;
  })) << testing::PrintToString(t.log_queries());

  ASSERT_TRUE(t.shows("page 3 / 3")) << t.screen;
  ASSERT_TRUE(t.click("older"));
  ASSERT_TRUE(t.shows("page 2 / 3")) << t.screen;
  EXPECT_TRUE(t.shows("paused")) << t.screen;
  // The page shows its number as the request for its lines goes out.
  EXPECT_TRUE(t.server.wait_for([&](const auto&) {
    return std::ranges::count(t.log_queries(), "limit=500&page=2&query=level%3Dinfo") == 1;
  })) << testing::PrintToString(t.log_queries());

  const std::size_t streams = t.streams();
  ASSERT_TRUE(t.click("paused"));
  ASSERT_TRUE(t.shows("page 3 / 3")) << t.screen;
  EXPECT_TRUE(t.shows(" live")) << t.screen;
  EXPECT_TRUE(t.server.wait_for([&](const auto&) { return t.streams() > streams; }));
  // Live again from the older page: the newest page is loaded again first.
  EXPECT_TRUE(t.server.wait_for([&](const auto&) {
    return std::ranges::count(t.log_queries(), "limit=500&page=last&query=level%3Dinfo") == 2;
  })) << testing::PrintToString(t.log_queries());

  ASSERT_TRUE(t.back_to("DB")) << t.screen;
  EXPECT_TRUE(t.back_to("exit=0")) << t.screen;
}

// Leaving the page and quitting stop the live stream on the UI thread,
// which never waits for the stream's thread: with that thread held still,
// Escape still goes back to the dashboard. Then a quit (Ctrl+C) while a
// quiet stream is open ends the program.
TEST(ProgramLogs, LeavingAndQuittingWaitForNoStream) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  LogsInTerminal t;
  t.server.set("GET /api/services/web/logs", R"({"items":[{"level":"info","msg":"entry-0"}],"total":1})");
  t.server.server.on("GET", "/api/services/web/logs/stream",
                     streamed({": open\n\n"}, std::chrono::milliseconds(0), true));
  t.start({"--tui", "--url", t.server.server.url(), "--user", "admin", "--pass", "pw"});
  const auto pid = t.home.pid();
  ASSERT_TRUE(pid);

  const auto open_logs = [&](std::size_t streams) {
    return t.click_card("Web") && t.shows("binaries") && t.click("logs") && t.shows("entry-0") &&
           t.shows(" live") && t.server.wait_for([&](const auto&) { return t.streams() == streams; });
  };
  ASSERT_TRUE(t.quiet_alerts()) << t.screen;
  ASSERT_TRUE(open_logs(1)) << t.screen;
  {
    auto frozen = FrozenThread::freeze(*pid, "log-stream");
    ASSERT_TRUE(frozen) << frozen.error();
    ASSERT_TRUE(t.back_to("DB")) << t.screen;
  }

  ASSERT_TRUE(open_logs(2)) << t.screen;
  t.tmux.keys("C-c");
  EXPECT_TRUE(t.shows("exit=0")) << t.screen;
}

}  // namespace
}  // namespace orvexfe::testkit
