// The program in a real terminal under tmux, against the fake server.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/client_program.hpp"
#include "test_support/tmux.hpp"
#include "worker_fake_server.hpp"

namespace orvexfe::testkit {
namespace {

const std::string kBinary = ORVEX_BIN_DIR "/orvexfe";

std::vector<std::string> routes(const std::vector<RecordedRequest>& requests) {
  std::vector<std::string> out;
  for (const auto& r : requests) out.push_back(r.method + " " + r.path);
  return out;
}

// A program in a tmux pane that stays after it ends and reports its exit.
struct InTerminal {
  FakeOrvex server;
  ClientHome home{kBinary};
  tmux_test::Tmux tmux{"orvexfe"};
  std::string screen;

  void start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    tmux.start("sh " + home.script(args, env) + "; echo exit=$?; sleep 60", 120, 32);
  }
  bool shows(const std::string& text) { return tmux.wait_for_text(text, screen); }
};

TEST(ProgramInTerminal, PollsWithTheGivenCredentialsShowsTheDashboardAndQuitsOnEscape) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  InTerminal t;
  t.start({"--tui", "--url", t.server.server.url(), "--user", "admin", "--pass", "secret"});

  ASSERT_TRUE(t.server.wait_for([](const auto& r) { return r.size() >= 5; })) << testing::PrintToString(t.server.seen());
  const auto requests = t.server.server.requests();
  EXPECT_EQ(requests[0].header("Authorization"), "Basic YWRtaW46c2VjcmV0");
  const std::vector<std::string> poll{"GET /api/status", "GET /api/connectivity", "GET /api/metrics/summary",
                                      "POST /api/metrics/query", "GET /api/alerts"};
  const auto order = routes(requests);
  EXPECT_EQ(std::vector(order.begin(), order.begin() + 5), poll);
  EXPECT_TRUE(requests[4].query.starts_with("limit=100&since_ms=")) << requests[4].query;

  // The tiles count both services; both cards are there.
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  EXPECT_NE(t.screen.find("total services     running             stopped\n  2                  1                   1"),
            std::string::npos)
      << t.screen;
  EXPECT_NE(t.screen.find("  Web "), std::string::npos) << t.screen;
  EXPECT_EQ(t.tmux.format("#{alternate_on}"), "1");

  const auto pid = t.home.pid();
  ASSERT_TRUE(pid);
  const std::string cmdline = file_text("/proc/" + std::to_string(*pid) + "/cmdline");
  EXPECT_NE(cmdline.find("--pass"), std::string::npos);
  EXPECT_EQ(cmdline.find("secret"), std::string::npos);

  t.tmux.keys("Escape");
  ASSERT_TRUE(t.shows("exit=0")) << t.screen;
  EXPECT_EQ(t.tmux.format("#{alternate_on}#{cursor_flag}#{mouse_any_flag}#{mouse_button_flag}"), "0100");
}

}  // namespace
}  // namespace orvexfe::testkit
