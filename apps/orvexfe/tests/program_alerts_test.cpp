// The alerts and apps pages in the real program under tmux, against the
// fake server, driven by mouse clicks: open the alerts, narrow them to a
// topic, acknowledge one; open the apps and follow one to its package.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/client_terminal.hpp"
#include "support/terminal_click.hpp"
#include "test_support/tmux.hpp"

namespace orvexfe::testkit {
namespace {

struct AlertsInTerminal : ClientInTerminal {
  explicit AlertsInTerminal(int rows = 32, int columns = 120)
      : ClientInTerminal("orvexfe-alerts", ORVEX_BIN_DIR "/orvexfe", rows, columns) {}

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
  ASSERT_TRUE(t.gone("slow queries", ClientInTerminal::kPatience)) << t.screen;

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

// Whether `text` shows in bold on the styled screen `styled` (a selected
// chip's look): the SGR attributes in force where it starts.
bool shows_bold(std::string_view styled, std::string_view text) {
  bool bold = false;
  for (std::size_t i = 0; i < styled.size();) {
    if (styled.compare(i, 2, "\x1b[") == 0) {
      const std::size_t end = styled.find('m', i);
      if (end == std::string_view::npos) return false;
      std::vector<int> codes;
      for (std::size_t at = i + 2; at <= end;) {
        std::size_t semi = styled.find(';', at);
        if (semi == std::string_view::npos || semi > end) semi = end;
        codes.push_back(std::atoi(std::string(styled.substr(at, semi - at)).c_str()));
        at = semi + 1;
      }
      for (std::size_t k = 0; k < codes.size(); ++k) {
        if (codes[k] == 38 || codes[k] == 48) {
          k += k + 1 < codes.size() && codes[k + 1] == 5 ? 2 : 4;  // an extended colour's parameters
        } else if (codes[k] == 0 || codes[k] == 22) {
          bold = false;
        } else if (codes[k] == 1) {
          bold = true;
        }
      }
      i = end + 1;
    } else if (styled.compare(i, text.size(), text) == 0) {
      return bold;
    } else {
      ++i;
    }
  }
  return false;
}

// Seven topics at 80 x 24: the strip overflows. Every chip on screen takes
// its click and shows itself selected ("all" asks for no topic); the wheel
// over the strip brings the last topic into view, and that one takes its
// click too.
TEST(ProgramAlertsAndApps, AnOverflowingTopicStripTakesClicksAndTheWheel) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  AlertsInTerminal t(24, 80);
  t.server.set(
      "GET /api/alerts/topics",
      R"({"success":true,"data":[{"topic":"billing","count":1},{"topic":"deploy","count":6},)"
      R"({"topic":"health","count":3},{"topic":"lifecycle","count":2},{"topic":"reports","count":1},)"
      R"({"topic":"security","count":4},{"topic":"storage","count":2}]})");
  t.start({"--tui", "--url", t.server.server.url()});
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  ASSERT_TRUE(t.quiet_alerts()) << t.screen;
  ASSERT_TRUE(t.click("\u2691")) << t.screen;  // the alerts tab
  ASSERT_TRUE(t.shows("all   billing (1)   deploy (6)")) << t.screen;
  ASSERT_EQ(t.screen.find("storage"), std::string::npos) << "the strip should overflow\n" << t.screen;

  // A click on a chip asks for its topic's alerts (for "all" without a
  // topic), for no other topic, and shows the chip selected.
  const auto selects = [&](std::string_view word, std::string_view label, const std::string& target) {
    const auto count = [&](const std::vector<RecordedRequest>& requests) {
      return std::ranges::count_if(requests, [&](const auto& r) { return r.target == target; });
    };
    const std::size_t before = t.server.server.requests().size();
    const auto asked = count(t.server.server.requests());
    if (!t.click_steady(word, "reports (1)")) return testing::AssertionFailure() << "no " << word;
    if (!t.server.wait_for([&](const auto& requests) { return count(requests) > asked; }, kProgramPatience))
      return testing::AssertionFailure() << "no request " << target;
    if (!t.styled_shows([&](std::string_view styled) { return shows_bold(styled, label); }))
      return testing::AssertionFailure() << label << " is not shown selected";
    const auto requests = t.server.server.requests();
    for (std::size_t i = before; i < requests.size(); ++i) {
      const std::string& sent = requests[i].target;
      if (sent.starts_with("/api/alerts?") && sent.find("topic=") != std::string::npos && sent != target)
        return testing::AssertionFailure() << "asked for " << sent;
    }
    return testing::AssertionSuccess();
  };
  EXPECT_TRUE(selects("deploy", "deploy (6)", "/api/alerts?limit=100&topic=deploy")) << t.screen;
  EXPECT_TRUE(selects("reports", "reports (1)", "/api/alerts?limit=100&topic=reports")) << t.screen;
  EXPECT_TRUE(selects("all", "all", "/api/alerts?limit=100")) << t.screen;

  // The wheel over the strip, a step at a time, each awaited on the screen.
  const auto strip = find_word(t.screen, "health", "billing");
  ASSERT_TRUE(strip) << t.screen;
  const auto strip_row = [&] {
    std::size_t at = 0;
    for (std::size_t row = 0; row < strip->row; ++row) at = t.screen.find('\n', at) + 1;
    return t.screen.substr(at, t.screen.find('\n', at) - at);
  };
  for (int step = 0; step < 60 && strip_row().find("storage (2)") == std::string::npos; ++step) {
    const std::string before = strip_row();
    wheel_down_at(t.tmux, *strip);
    ASSERT_TRUE(t.gone(before, kProgramPatience)) << t.screen;
  }
  ASSERT_NE(t.screen.find("storage (2)"), std::string::npos) << t.screen;
  EXPECT_TRUE(selects("storage", "storage (2)", "/api/alerts?limit=100&topic=storage")) << t.screen;
}

}  // namespace
}  // namespace orvexfe::testkit
