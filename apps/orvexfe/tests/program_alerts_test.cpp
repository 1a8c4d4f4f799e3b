// The alerts and apps pages in the real program under tmux, against the
// fake server, driven by mouse clicks: open the alerts, narrow them to a
// topic, acknowledge one; open the apps and follow one to its package.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/client_terminal.hpp"
#include "support/terminal_click.hpp"
#include "test_support/tmux.hpp"

namespace orvexfe::testkit {
namespace {

struct AlertsInTerminal : ClientInTerminal {
  AlertsInTerminal() : ClientInTerminal("orvexfe-alerts", ORVEX_BIN_DIR "/orvexfe") {}

  // Clicks the first standalone `word` on a line holding `context` once the
  // screen stands still.
  bool click(std::string_view word, std::string_view context = {}) { return click_steady(word, context); }
};

constexpr std::string_view kAlert =
    R"({"id":"a1","timestamp":1000,"topic":"deploy","message":"rollout stalled","priority":"high")";

TEST(ProgramAlertsAndApps, FilterAcknowledgeAndFollowAPackage) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  AlertsInTerminal t;
  const std::string open =
      std::string(R"({"success":true,"data":{"data":[)") + std::string(kAlert) +
      R"(},{"id":"a2","timestamp":1000,"topic":"db","message":"slow queries"}],"total":2}})";
  t.server.set("GET /api/alerts", open);
  t.server.set("GET /api/alerts/topics",
               R"({"success":true,"data":[{"topic":"deploy","count":3},{"topic":"db","count":1}]})");
  t.server.set(
      "GET /api/packages",
      R"({"success":true,"data":[{"name":"orvex-mobile","versions":1,"targets":["android-arm64"]}]})");
  t.server.set(
      "GET /api/packages/orvex-mobile",
      R"({"success":true,"data":{"name":"orvex-mobile","latest_version":"1.10","artifacts":[)"
      R"({"version":"1.10","target":"android-arm64","sha256":"ab","size":1536,"executable_name":"m",)"
      R"("uploaded_at":"2025-03-01T12:34:56Z","kind":"apk"}]}})");
  t.start({"--tui", "--url", t.server.server.url()});
  ASSERT_TRUE(t.shows("DB")) << t.screen;

  ASSERT_TRUE(t.click("alerts", "services")) << t.screen;  // the top tab
  ASSERT_TRUE(t.shows("slow queries")) << t.screen;
  ASSERT_TRUE(t.shows("deploy (3)")) << t.screen;

  t.server.set("GET /api/alerts", std::string(R"({"success":true,"data":{"data":[)") + std::string(kAlert) +
                                      R"(}],"total":1}})");
  ASSERT_TRUE(t.click("(3)", "all")) << t.screen;
  ASSERT_TRUE(t.requested("GET", "/api/alerts?limit=100&topic=deploy"));
  ASSERT_TRUE(t.gone("slow queries", std::chrono::seconds(15))) << t.screen;

  t.server.set("GET /api/alerts", std::string(R"({"success":true,"data":{"data":[)") + std::string(kAlert) +
                                      R"(,"acknowledged":1}],"total":1}})");
  ASSERT_TRUE(t.click("ack", "rollout stalled")) << t.screen;
  ASSERT_TRUE(t.requested("POST", "/api/alerts/a1/ack"));
  ASSERT_TRUE(t.shows("acked")) << t.screen;

  ASSERT_TRUE(t.click("apps", "services")) << t.screen;
  ASSERT_TRUE(t.shows("1.5 KB")) << t.screen;
  ASSERT_TRUE(t.shows("2025-03-01T1")) << t.screen;  // the column cuts the time
  ASSERT_TRUE(t.click("orvex-mobile", "android")) << t.screen;
  ASSERT_TRUE(t.shows("install: orvex pkg install orvex-mobile")) << t.screen;
}

}  // namespace
}  // namespace orvexfe::testkit
