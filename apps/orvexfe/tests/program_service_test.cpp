// The service page in the real program under tmux, against the fake
// server: a service opened and its tabs switched with the mouse, the
// environment saved, and the toasts going by themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orvexfe/worker/worker.hpp"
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
  EXPECT_TRUE(t.shows("restart")) << t.screen;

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
  EXPECT_TRUE(t.gone("saving environment", ClientInTerminal::kPatience)) << t.screen;
  EXPECT_TRUE(t.gone("env saved", ClientInTerminal::kPatience)) << t.screen;

  t.tmux.keys("Escape");
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  t.tmux.keys("Escape");
  EXPECT_TRUE(t.shows("exit=0")) << t.screen;
}

// 2,000 services and a metrics server that answers no query while the test
// runs: the stats loads every status starts, and the poll's own query, take
// every place for background requests and hold it, and what the user asks
// for goes out all the same. The last service, opened through the palette,
// has its binaries asked for after the click on the tab.
TEST(ProgramServicePage, ATabOfTheLastOfManyServicesLoadsAtOnce) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ServiceInTerminal t;
  const std::string query = "POST /api/metrics/query";
  t.server.set("GET /api/status", status_list(2000, 3, true));
  t.server.hold(query);
  const auto queries = [](const std::vector<RecordedRequest>& requests) {
    return static_cast<std::size_t>(
        std::ranges::count(requests, "/api/metrics/query", &RecordedRequest::path));
  };
  t.start({"--tui", "--url", t.server.server.url(), "--user", "a", "--pass", "b"});
  ASSERT_TRUE(t.shows("1xxx")) << t.screen;
  ASSERT_TRUE(t.server.wait_for([&](const std::vector<RecordedRequest>& requests) {
    return queries(requests) >= worker::kBackgroundRequests;
  }));

  t.tmux.keys("C-k");
  ASSERT_TRUE(t.caret_on("search\u2026")) << t.screen;
  ASSERT_TRUE(t.type("1999xxx")) << t.screen;
  ASSERT_TRUE(t.shows("1999xxx  ·  running")) << t.screen;
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.click("binaries")) << t.screen;
  EXPECT_TRUE(t.server.wait_for([](const std::vector<RecordedRequest>& requests) {
    return std::ranges::any_of(requests, [](const RecordedRequest& r) {
      return r.method == "GET" && r.path == "/api/services/1999xxx/artifacts";
    });
  })) << "no request for the binaries";
}

}  // namespace
}  // namespace orvexfe::testkit
