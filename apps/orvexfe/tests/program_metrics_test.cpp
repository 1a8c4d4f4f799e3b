// The metrics page in the real program under tmux, against the fake
// server, driven by mouse clicks and keys: pick an example query, run it,
// see its rows and save it under a name.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/client_terminal.hpp"
#include "test_support/tmux.hpp"

namespace orvexfe::testkit {
namespace {

TEST(ProgramMetrics, ExampleRunSave) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ClientInTerminal t("orvexfe-metrics", ORVEX_BIN_DIR "/orvexfe", 50);
  t.start({"--tui", "--url", t.server.server.url()});
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  ASSERT_TRUE(t.click_steady("metrics")) << t.screen;
  ASSERT_TRUE(t.shows("sql console")) << t.screen;
  ASSERT_TRUE(t.shows("q1")) << t.screen;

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
  ASSERT_TRUE(t.gone("stored on the server", std::chrono::seconds(10))) << t.screen;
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

}  // namespace
}  // namespace orvexfe::testkit
