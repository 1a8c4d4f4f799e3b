// The real program under tmux left alone on the dashboard for many status
// polls: the next page the user opens loads at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "orvexfe/worker/worker.hpp"
#include "support/client_terminal.hpp"
#include "test_support/tmux.hpp"

namespace orvexfe::testkit {
namespace {

size_t status_polls(const std::vector<RecordedRequest>& requests) {
  return static_cast<size_t>(
      std::ranges::count_if(requests, [](const RecordedRequest& r) { return r.path == "/api/status"; }));
}

// Each poll's status list goes back to the worker without waking it; more
// polls than its command channel holds must leave room for the user's.
TEST(ProgramIdle, ThePageOpenedAfterManyPollsLoadsAtOnce) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ClientInTerminal t("orvexfe-idle", ORVEX_BIN_DIR "/orvexfe", 24, 80);
  t.start({"--tui", "--url", t.server.server.url(), "--user", "a", "--pass", "b"});
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  // The real poll every five seconds: the wait ends once the count is
  // reached, well inside its limit.
  const size_t polls = worker::kChannelCapacity + 2;
  ASSERT_TRUE(t.server.wait_for([&](const auto& requests) { return status_polls(requests) >= polls; },
                                std::chrono::seconds(5 * polls) + ClientInTerminal::kPatience))
      << "polls seen: " << status_polls(t.server.server.requests());
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  ASSERT_TRUE(t.click("\u25a3")) << t.screen;  // the packages tab, an icon alone at 80 columns
  EXPECT_TRUE(t.server.wait_for(
      [](const auto& requests) {
        return std::ranges::any_of(requests,
                                   [](const RecordedRequest& r) { return r.path == "/api/packages"; });
      },
      ClientInTerminal::kPatience))
      << "no GET /api/packages after " << status_polls(t.server.server.requests()) << " polls";
}

}  // namespace
}  // namespace orvexfe::testkit
