// The service page in the real program under tmux, against the fake
// server: a service opened and its tabs switched with the mouse, the
// environment saved, and the toasts going by themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/client_terminal.hpp"
#include "test_support/tmux.hpp"

namespace orvexfe::testkit {
namespace {

struct ServiceInTerminal : ClientInTerminal {
  ServiceInTerminal() : ClientInTerminal("orvexfe-service", ORVEX_BIN_DIR "/orvexfe", 44) {}
};

TEST(ProgramServicePage, TabsByMouseAndAnEnvironmentSave) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ServiceInTerminal t;
  t.start({"--tui", "--url", t.server.server.url(), "--user", "a", "--pass", "b"});
  ASSERT_TRUE(t.shows("DB")) << t.screen;

  ASSERT_TRUE(t.click_card("Web")) << t.screen;
  ASSERT_TRUE(t.shows("binaries")) << t.screen;
  EXPECT_NE(t.screen.find("restart"), std::string::npos) << t.screen;

  ASSERT_TRUE(t.click("releases")) << t.screen;
  ASSERT_TRUE(t.server.wait_for([](const std::vector<RecordedRequest>& requests) {
    for (const auto& r : requests)
      if (r.method == "GET" && r.path == "/api/services/web/releases") return true;
    return false;
  }));

  ASSERT_TRUE(t.click("env")) << t.screen;
  ASSERT_TRUE(t.shows("service env · applies on the next service start")) << t.screen;
  ASSERT_TRUE(t.click("add")) << t.screen;
  ASSERT_TRUE(t.shows("KEY")) << t.screen;
  ASSERT_TRUE(t.click("KEY")) << t.screen;
  ASSERT_TRUE(t.caret_on("KEY")) << t.screen;
  ASSERT_TRUE(t.type("NEW")) << t.screen;
  ASSERT_TRUE(t.shows("NEW")) << t.screen;
  ASSERT_TRUE(t.click("value")) << t.screen;
  ASSERT_TRUE(t.caret_on("value")) << t.screen;
  ASSERT_TRUE(t.type("v1")) << t.screen;
  ASSERT_TRUE(t.shows("unsaved changes")) << t.screen;
  ASSERT_TRUE(t.click("save")) << t.screen;

  ASSERT_TRUE(t.server.wait_for([](const std::vector<RecordedRequest>& requests) {
    for (const auto& r : requests)
      if (r.method == "PATCH") return true;
    return false;
  }));
  for (const auto& r : t.server.server.requests())
    if (r.method == "PATCH") {
      EXPECT_EQ(r.path, "/api/services/web/env");
      EXPECT_EQ(r.body, R"({"set":[["NEW","v1"]],"unset":[]})");
    }
  ASSERT_TRUE(t.shows("env saved")) << t.screen;
  // Both toasts of the save go by themselves, the request's and then the reply's.
  EXPECT_TRUE(t.gone("saving environment", std::chrono::seconds(15))) << t.screen;
  EXPECT_TRUE(t.gone("env saved", std::chrono::seconds(15))) << t.screen;

  t.tmux.keys("Escape");
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  t.tmux.keys("Escape");
  EXPECT_TRUE(t.shows("exit=0")) << t.screen;
}

// 2,000 services and a metrics server that takes 50 ms a query: the stats
// loads every status starts do not hold up what the user asks for. The last
// service, opened through the palette, has its binaries asked for within
// three seconds of the click on the tab.
TEST(ProgramServicePage, ATabOfTheLastOfManyServicesLoadsAtOnce) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  std::atomic<bool> leaving{false};  // read by the server's handlers until it stops
  ServiceInTerminal t;
  t.server.set("GET /api/status", status_list(2000, 3, true));
  t.server.server.on("POST", "/api/metrics/query", [&leaving](const RecordedRequest&) {
    for (int i = 0; i < 5 && !leaving; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return reply(200, R"({"status":"success","data":{"columns":["v"],"rows":[{"v":1}]}})");
  });
  struct Leave {
    std::atomic<bool>& flag;
    ~Leave() { flag = true; }
  } leave{leaving};
  t.start({"--tui", "--url", t.server.server.url(), "--user", "a", "--pass", "b"});
  ASSERT_TRUE(t.shows("1xxx")) << t.screen;
  // The stats loads are well under way.
  ASSERT_TRUE(t.server.wait_for([](const std::vector<RecordedRequest>& requests) {
    return std::ranges::count(requests, "POST", &RecordedRequest::method) > 20;
  }));

  t.tmux.keys("C-k");
  ASSERT_TRUE(t.caret_on("search\u2026")) << t.screen;
  ASSERT_TRUE(t.type("1999xxx")) << t.screen;
  ASSERT_TRUE(t.shows("1999xxx  ·  running")) << t.screen;
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.click("binaries")) << t.screen;
  const auto clicked = std::chrono::steady_clock::now();
  EXPECT_TRUE(t.server.wait_for(
      [](const std::vector<RecordedRequest>& requests) {
        return std::ranges::any_of(requests, [](const RecordedRequest& r) {
          return r.method == "GET" && r.path == "/api/services/1999xxx/artifacts";
        });
      },
      std::chrono::seconds(3)))
      << "no request for the binaries "
      << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked)
             .count()
      << " ms after the click";
}

}  // namespace
}  // namespace orvexfe::testkit
