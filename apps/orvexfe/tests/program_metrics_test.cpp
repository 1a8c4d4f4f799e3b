// The metrics page in the real program under tmux, against the fake
// server, driven by mouse clicks and keys: pick an example query, run it,
// see its rows and save it under a name; a query run by Enter in the SQL
// box shows its answer on screen.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <utility>

#include "support/client_terminal.hpp"
#include "test_support/tmux.hpp"

namespace orvexfe::testkit {
namespace {

// Waits for the answers of every load the metrics tab starts: the last
// hour's summary (its table and the activity line above it, which come
// together), the traffic (its card, built once it has content, with the
// top clients) and the saved queries (their chips, `chip` among them).
bool shows_loaded_metrics(ClientInTerminal& t, const std::string& chip) {
  return t.shows("last seen") && t.shows("top clients") && t.shows(chip);
}

TEST(ProgramMetrics, ExampleRunSave) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ClientInTerminal t("orvexfe-metrics", ORVEX_BIN_DIR "/orvexfe", 50);
  t.start({"--tui", "--url", t.server.server.url()});
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  ASSERT_TRUE(t.click_steady("metrics")) << t.screen;
  ASSERT_TRUE(t.shows("sql console")) << t.screen;
  // Every load the tab started is in before a click on the console: the
  // cards above it grow as their answers land.
  ASSERT_TRUE(shows_loaded_metrics(t, "q1")) << t.screen;

  ASSERT_TRUE(t.click_steady("samples by service")) << t.screen;
  ASSERT_TRUE(t.shows("GROUP BY service ORDER BY n DESC")) << t.screen;
  ASSERT_TRUE(t.click_steady("run", "save")) << t.screen;
  ASSERT_TRUE(t.shows("1 row")) << t.screen;
  ASSERT_TRUE(t.shows("orvex_service_requests")) << t.screen;
  ASSERT_TRUE(t.server.wait_for([](const auto& requests) {
    for (const auto& r : requests)
      if (r.path == "/api/metrics/query" &&
          r.body ==
              R"({"sql":"SELECT service, COUNT(*) AS n FROM samples GROUP BY service ORDER BY n DESC"})")
        return true;
    return false;
  }));

  ASSERT_TRUE(t.click_steady("save", "run")) << t.screen;
  ASSERT_TRUE(t.shows("stored on the server")) << t.screen;
  t.server.set("GET /api/metrics/queries", R"({"success":true,"data":[{"name":"q1","sql":"select 1"},)"
                                           R"({"name":"by-service","sql":"SELECT service"}]})");
  ASSERT_TRUE(t.caret_on("cpu by service")) << t.screen;  // the name field has the focus
  ASSERT_TRUE(t.type("by-service")) << t.screen;
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.gone("stored on the server", ClientInTerminal::kPatience)) << t.screen;
  ASSERT_TRUE(t.shows("q1")) << t.screen;
  ASSERT_TRUE(t.shows("by-service")) << t.screen;
  EXPECT_TRUE(t.server.wait_for([](const auto& requests) {
    for (const auto& r : requests)
      if (r.method == "POST" && r.path == "/api/metrics/queries")
        return r.body ==
               R"({"name":"by-service","sql":"SELECT service, COUNT(*) AS n FROM samples GROUP BY service ORDER BY n DESC"})";
    return false;
  }));
}

// Captures the screen until `pattern` matches it (a frame may be on its
// way to the terminal when a capture reads it); false after the patience.
bool shows_match(ClientInTerminal& t, const std::regex& pattern) {
  const auto deadline = std::chrono::steady_clock::now() + ClientInTerminal::kPatience;
  while (t.screen = tmux_test::tidy(t.tmux.capture()), !std::regex_search(t.screen, pattern)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Page Down to the console, a click into the SQL box, the query typed and
// Enter at once: the answer's row count, header and first rows come on
// screen, and the box, which keeps the focus, stays in view above them.
TEST(ProgramMetrics, EnterInTheSqlBoxShowsTheAnswer) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string sql = "SELECT service, COUNT(*) AS n FROM samples GROUP BY service";
  for (const auto& [columns, rows] : {std::pair{100, 30}, std::pair{160, 48}}) {
    SCOPED_TRACE(fmt::format("{}x{}", columns, rows));
    ClientInTerminal t(fmt::format("orvexfe-sql-{}", columns), ORVEX_BIN_DIR "/orvexfe", rows, columns);
    services_with_samples(t.server, 30);
    t.start({"--tui", "--url", t.server.server.url()});
    ASSERT_TRUE(t.shows("0xxx")) << t.screen;
    ASSERT_TRUE(t.quiet_alerts()) << t.screen;
    ASSERT_TRUE(t.click_steady("metrics")) << t.screen;
    ASSERT_TRUE(t.shows("activity")) << t.screen;
    // The page's tables are on screen before paging: their rows, coming
    // later, would move the console down past the screen's end. The summary
    // is at the page's top, the top clients just above the console and the
    // saved queries below its SQL box.
    ASSERT_TRUE(shows_match(t, std::regex(R"(0xxx +100 +2 )"))) << t.screen;
    // Page Down to the end of the page, where the console's last line is.
    for (int i = 0; i < 8 && !t.shows("run a query to see results", std::chrono::seconds(3)); ++i)
      t.tmux.keys("PageDown");
    ASSERT_TRUE(t.shows("10.0.0.1")) << t.screen;
    ASSERT_TRUE(t.shows("q1")) << t.screen;
    t.tmux.keys("PageDown");
    ASSERT_TRUE(t.click_steady("SELECT", "FROM samples")) << t.screen;
    t.tmux.keys("-l '" + sql + "'");
    ASSERT_TRUE(t.shows("GROUP BY service")) << t.screen;
    t.tmux.keys("Enter");
    ASSERT_TRUE(t.server.wait_for([&](const auto& requests) {
      for (const auto& r : requests)
        if (r.path == "/api/metrics/query" && r.body == R"({"sql":")" + sql + R"("})") return true;
      return false;
    }));
    ASSERT_TRUE(t.shows("30 rows")) << t.screen;
    EXPECT_TRUE(shows_match(t, std::regex(R"(service +n *\n.*0xxx +900 *\n.*1xxx +901)"))) << t.screen;
    EXPECT_NE(t.screen.find("GROUP BY service"), std::string::npos) << t.screen;
    // The box kept the focus: what is typed next goes into it.
    t.tmux.keys("-l ' ORDER BY n'");
    EXPECT_TRUE(t.shows("ORDER BY n")) << t.screen;
    EXPECT_NE(t.screen.find("30 rows"), std::string::npos) << t.screen;
  }
}

}  // namespace
}  // namespace orvexfe::testkit
