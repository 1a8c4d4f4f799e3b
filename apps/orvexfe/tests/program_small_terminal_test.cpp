// The program in the smallest terminal it is made for, 80 x 24, under tmux
// against the fake server: the login card's button on screen, the logs tab
// showing a screenful of lines, the key hints on the last row, and toasts,
// however long their text, above the hints in at most six rows. And in
// smaller ones still: every question before a deletion stays on the screen
// while the terminal shrinks down to 10 rows.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/client_terminal.hpp"
#include "support/terminal_click.hpp"
#include "test_support/tmux.hpp"

namespace orvexfe::testkit {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 24;

std::vector<std::string> lines_of(const std::string& screen) {
  std::vector<std::string> out;
  for (std::size_t at = 0, nl; (nl = screen.find('\n', at)) != std::string::npos; at = nl + 1)
    out.push_back(screen.substr(at, nl - at));
  return out;
}

std::size_t rows_holding(const std::string& screen, std::string_view text) {
  const auto lines = lines_of(screen);
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// Captures the screen until `done(screen)` holds (true) or the patience
// runs out (false): a page that fades in shows the one it replaces a moment.
template <class Done>
bool screen_comes_to(ClientInTerminal& t, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + ClientInTerminal::kPatience;
  while (t.screen = tmux_test::tidy(t.tmux.capture()), !done(t.screen)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The key hints on the last of the pane's rows.
bool hints_on_the_last_row(const std::string& screen) {
  const auto lines = lines_of(screen);
  return lines.size() == static_cast<std::size_t>(kRows) &&
         lines.back().find("esc back") != std::string::npos;
}

// Logs in and opens the service "web" from the dashboard. At 24 rows the
// dashboard shows no connectivity panel that could move the cards: they
// stand still once shown.
bool open_web(ClientInTerminal& t) {
  t.start({"--tui", "--url", t.server.server.url(), "--user", "admin", "--pass", "pw"});
  return t.shows("routed") && t.click_steady("Web");
}

TEST(ProgramSmallTerminal, TheLoginCardsButtonIsOnScreen) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ClientInTerminal t("orvexfe-small-login", ORVEX_BIN_DIR "/orvexfe", kRows, kColumns);
  t.start({"--tui"});
  ASSERT_TRUE(t.shows("admin username")) << t.screen;
  // The subtitle says "connect to the service manager"; the button's label
  // stands on a row of its own (a capture may come while the card is being
  // written, its lower rows not yet there).
  EXPECT_TRUE(screen_comes_to(t, [](const std::string& screen) {
    return std::ranges::any_of(lines_of(screen), [](const std::string& l) {
      return l.find("connect") != std::string::npos && l.find("connect to") == std::string::npos;
    });
  })) << t.screen;
}

TEST(ProgramSmallTerminal, TheLogsTabShowsAScreenfulAboveTheHints) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ClientInTerminal t("orvexfe-small-logs", ORVEX_BIN_DIR "/orvexfe", kRows, kColumns);
  std::string items;
  for (int i = 0; i < 30; ++i)
    items += fmt::format(R"({}{{"level":"info","msg":"entry-{}"}})", i ? "," : "", i);
  t.server.set("GET /api/services/web/logs", R"({"items":[)" + items + R"(],"total":30})");
  ASSERT_TRUE(open_web(t)) << t.screen;
  ASSERT_TRUE(t.shows("binaries")) << t.screen;
  ASSERT_TRUE(t.click("logs")) << t.screen;
  ASSERT_TRUE(t.shows("entry-29")) << t.screen;
  // At least ten lines, and the key hints on the last row: no row stays
  // blank below them.
  EXPECT_TRUE(screen_comes_to(t, [](const std::string& screen) {
    return rows_holding(screen, "entry-") >= 10 && hints_on_the_last_row(screen);
  })) << t.screen;
}

TEST(ProgramSmallTerminal, ToastsStayAboveTheHintsInSixRowsAtMost) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ClientInTerminal t("orvexfe-small-toast", ORVEX_BIN_DIR "/orvexfe", kRows, kColumns);
  // The server refuses the save with 100 KB of short lines.
  std::string error;
  while (error.size() < 100 * 1024) error += "bad-line\\n";
  t.server.set("PATCH /api/services/web/env", R"({"success":false,"error":")" + error + R"("})");
  ASSERT_TRUE(open_web(t)) << t.screen;
  ASSERT_TRUE(t.click("env")) << t.screen;
  ASSERT_TRUE(t.click("add")) << t.screen;
  ASSERT_TRUE(t.click("KEY")) << t.screen;
  t.tmux.keys("-l NEW");
  ASSERT_TRUE(t.shows("NEW")) << t.screen;
  ASSERT_TRUE(t.click("save")) << t.screen;

  // The request's own toast, over the page but not over the hints.
  EXPECT_TRUE(screen_comes_to(t, [](const std::string& screen) {
    return screen.find("saving environment") != std::string::npos && hints_on_the_last_row(screen);
  })) << t.screen;
  // The refusal's toast: six rows of its text at most, the last ending in
  // "…", and the hints still whole below it.
  ASSERT_TRUE(t.shows("bad-line")) << t.screen;
  ASSERT_TRUE(t.shows("\u2026")) << t.screen;
  const std::size_t shown = rows_holding(t.screen, "bad-line");
  EXPECT_GE(shown, 1u) << t.screen;
  EXPECT_LE(shown, 6u) << t.screen;
  EXPECT_TRUE(hints_on_the_last_row(t.screen)) << t.screen;
}

// One question before a deletion: the replies it needs, how the user gets
// from the dashboard to the question, the question, and the request "yes"
// sends.
struct Confirmation {
  std::string_view name;
  std::function<void(FakeOrvex&)> setup;
  std::function<bool(ClientInTerminal&)> ask;
  std::string question;
  std::string deleted;
};

const Confirmation kConfirmations[] = {
    {"upstream", [](FakeOrvex&) {},
     [](ClientInTerminal& t) {
       return t.click("\u2295") && t.shows("a.io") && t.click_steady("remove", "a.io");
     },
     "remove upstream u1?", "/api/external-upstreams/u1"},
    {"secret", [](FakeOrvex&) {},
     [](ClientInTerminal& t) {
       return t.click("\u26b7") && t.shows("+ add secret") && t.click_steady("k") &&
              t.shows("reveal decrypts it here only") && t.click_steady("delete", "rename");
     },
     "delete secret k? it detaches from every service", "/api/secrets/k"},
    {"package-file",
     [](FakeOrvex& s) {
       s.set(
           "GET /api/packages/p",
           R"({"success":true,"data":{"name":"p","latest_version":"1.0","artifacts":[{"version":"1.0",)"
           R"("target":"x86_64","kind":"bin","size":3,"executable_name":"p","sha256":"ab","uploaded_at":"now"}]}})");
     },
     [](ClientInTerminal& t) {
       return t.click("\u25a3") && t.shows("1 versions") && t.click_steady("p") &&
              t.shows("install: orvex pkg install p") && t.click_steady("remove", "x86_64");
     },
     "delete p 1.0 (x86_64)?", "/api/packages/p/versions/1.0?target=x86_64"},
    {"binary",
     [](FakeOrvex& s) {
       s.set("GET /api/services/web/artifacts",
             R"({"success":true,"data":[{"id":"web:1.0:x86_64","sha256":"aa","release_id":"r1",)"
             R"("target":"x86_64","size":3,"executable_name":"web","uploaded_at":"2026-01-01T00:00:00"}]})");
       s.set("DELETE /api/services/web/artifacts/web%3A1.0%3Ax86_64", text_reply("artifact deleted"));
     },
     [](ClientInTerminal& t) {
       return t.click_steady("Web") && t.click("binaries") && t.shows("x86_64") &&
              t.click_steady("delete", "x86_64");
     },
     "delete binary 1.0?", "/api/services/web/artifacts/web%3A1.0%3Ax86_64"},
};

void PrintTo(const Confirmation& c, std::ostream* os) { *os << c.name; }

class ProgramSmallTerminalShrunk : public testing::TestWithParam<Confirmation> {};

// A question opened at 80 x 17, the terminal then shrunk to 80 x 12, 64 x 12
// and 80 x 10: at each size, once the program has drawn the frame anew
// (the header on the first row), the question and both answers are on the
// screen; Enter then answers what the user reads.
TEST_P(ProgramSmallTerminalShrunk, TheQuestionStaysOnTheScreen) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const Confirmation& c = GetParam();
  ClientInTerminal t("orvexfe-small-shrunk", ORVEX_BIN_DIR "/orvexfe", 17, 80);
  c.setup(t.server);
  t.start({"--tui", "--url", t.server.server.url(), "--user", "a", "--pass", "b"});
  ASSERT_TRUE(t.shows("DB") && t.quiet_alerts()) << t.screen;
  ASSERT_TRUE(c.ask(t)) << t.screen;
  ASSERT_TRUE(t.shows_steady(c.question)) << t.screen;
  const std::string head = lines_of(t.screen).at(1);  // the header's items (the first row is blank)
  // The line where the question starts (a narrow bar wraps it after).
  const std::string asked = c.question.substr(0, c.question.find('?') + 1);
  for (const auto& [columns, rows] : {std::pair{80, 12}, std::pair{64, 12}, std::pair{80, 10}}) {
    SCOPED_TRACE(fmt::format("{}x{}", columns, rows));
    tmux_test::run_command(
        t.tmux.tmux(fmt::format("resize-window -t orvexfe-small-shrunk -x {} -y {}", columns, rows)));
    EXPECT_TRUE(screen_comes_to(t, [&](const std::string& screen) {
      const auto lines = lines_of(screen);
      return lines.size() == static_cast<std::size_t>(rows) && lines.at(1).starts_with(head.substr(0, 4)) &&
             find_word(screen, "yes", asked) && find_word(screen, "no", asked);
    })) << t.screen;
  }
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.requested("DELETE", c.deleted)) << testing::PrintToString(t.server.seen());
  EXPECT_EQ(t.sent("DELETE"), std::vector<std::string>{c.deleted});
}

INSTANTIATE_TEST_SUITE_P(Questions, ProgramSmallTerminalShrunk, testing::ValuesIn(kConfirmations),
                         [](const testing::TestParamInfo<Confirmation>& info) {
                           std::string name(info.param.name);
                           std::ranges::replace(name, '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace orvexfe::testkit
