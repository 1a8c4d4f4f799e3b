// The service page in the real program under tmux, against the fake
// server: a service opened and its tabs switched with the mouse, the
// environment saved, and the toasts going by themselves.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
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
  t.tmux.keys("-l NEW");
  ASSERT_TRUE(t.shows("NEW")) << t.screen;
  ASSERT_TRUE(t.click("value")) << t.screen;
  t.tmux.keys("-l v1");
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

}  // namespace
}  // namespace orvexfe::testkit
