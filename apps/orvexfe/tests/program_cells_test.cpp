// The program's screens in a real terminal at 80 x 24 and 160 x 48: no row
// shows text on a border line, and each focused input shows its caret.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/client_terminal.hpp"
#include "test_support/tmux.hpp"
#include "text/utf8.hpp"

namespace orvexfe::testkit {
namespace {

bool is_left_corner(char32_t c) { return c == U'╭' || c == U'┌' || c == U'╰' || c == U'└'; }
bool is_right_corner(char32_t c) { return c == U'╮' || c == U'┐' || c == U'╯' || c == U'┘'; }
bool is_outline(char32_t c) { return c == U'─' || c == U'│' || is_left_corner(c) || is_right_corner(c); }

// The first row of `screen` where a horizontal border line meets text: a
// run of '─' or a corner's inner side next to a character that is neither
// a space nor part of an outline. Empty when there is none.
std::string text_on_a_border(const std::string& screen) {
  std::size_t at = 0;
  while (at < screen.size()) {
    std::size_t nl = screen.find('\n', at);
    if (nl == std::string::npos) nl = screen.size();
    const std::string line = screen.substr(at, nl - at);
    std::u32string row;
    for (std::size_t i = 0; i < line.size();) row.push_back(text::next(line, i));
    for (std::size_t i = 0; i < row.size(); ++i) {
      const bool lead = row[i] == U'─' || is_left_corner(row[i]);
      const bool trail = row[i] == U'─' || is_right_corner(row[i]);
      const auto text = [](char32_t c) { return c != U' ' && !is_outline(c); };
      if ((lead && i + 1 < row.size() && text(row[i + 1])) || (trail && i > 0 && text(row[i - 1])))
        return line;
    }
    at = nl + 1;
  }
  return {};
}

struct PaneSize {
  int columns;
  int rows;
};

class ProgramInCells : public testing::TestWithParam<PaneSize> {};

TEST_P(ProgramInCells, BordersAndCaretsOnEveryScreen) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const PaneSize size = GetParam();
  ClientInTerminal t("orvexfe-cells", ORVEX_BIN_DIR "/orvexfe", size.rows, size.columns);
  const auto clean = [&](std::string_view where) {
    EXPECT_EQ(text_on_a_border(t.screen), "") << where << "\n" << t.screen;
  };

  // The login form, typed into: the caret follows the typed text.
  t.start({"--tui"});
  ASSERT_TRUE(t.shows("admin username")) << t.screen;
  ASSERT_TRUE(t.shows(std::string(ClientInTerminal::kCaret))) << t.screen;  // the server input's
  t.tmux.keys("C-a");
  ASSERT_TRUE(t.type(t.server.server.url())) << t.screen;
  clean("login");
  t.tmux.keys("Tab");
  ASSERT_TRUE(t.caret_on("admin username")) << t.screen;
  ASSERT_TRUE(t.type("admin")) << t.screen;
  clean("login, second input");
  t.tmux.keys("Tab");
  ASSERT_TRUE(t.caret_on("password")) << t.screen;
  ASSERT_TRUE(t.type("secret", "******" + std::string(ClientInTerminal::kCaret))) << t.screen;
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.shows("DB")) << t.screen;

  // The palette with a query.
  t.tmux.keys("C-k");
  ASSERT_TRUE(t.caret_on("search\u2026")) << t.screen;
  ASSERT_TRUE(t.type("web")) << t.screen;
  clean("palette");
  t.tmux.keys("Escape");
  ASSERT_TRUE(t.gone("web\u258f", ClientInTerminal::kPatience)) << t.screen;

  // The dashboard under a toast: the toast's card encloses its text.
  clean("dashboard");
  // From here on the polls bring no new alert, whose toasts would stack over
  // the rows checked next, as many as the polls so far.
  t.server.set("GET /api/alerts", R"({"success":true,"data":{"data":[],"total":0}})");
  ASSERT_TRUE(t.gone("t: m", ClientInTerminal::kPatience)) << t.screen;

  // The env editor: a new row's key typed into, its remove mark on its row.
  t.tmux.keys("C-k");
  ASSERT_TRUE(t.caret_on("search\u2026")) << t.screen;
  ASSERT_TRUE(t.type("web")) << t.screen;
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.click("env")) << t.screen;
  ASSERT_TRUE(t.click("add")) << t.screen;
  ASSERT_TRUE(t.click("KEY")) << t.screen;
  ASSERT_TRUE(t.caret_on("KEY")) << t.screen;
  ASSERT_TRUE(t.type("NEW")) << t.screen;
  const std::size_t line = t.screen.rfind('\n', t.screen.find("NEW\u258f")) + 1;
  const std::string row = t.screen.substr(line, t.screen.find('\n', line) - line);
  EXPECT_NE(row.find("\u2715"), std::string::npos) << t.screen;
  clean("env editor");
}

// Narrow, the dashboard lists the services in a table; its focus ring
// encloses the rows instead of running through the first one.
TEST(ProgramInCellsNarrow, TheServicesTableFocusRingEnclosesItsRows) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ClientInTerminal t("orvexfe-cells-table", ORVEX_BIN_DIR "/orvexfe", 40, 56);
  t.start({"--tui", "--url", t.server.server.url(), "--user", "admin", "--pass", "secret"});
  ASSERT_TRUE(t.shows("status")) << t.screen;
  // "status" is also in the page shown before the first answer ("Waiting
  // for /api/status"); "/" focuses the table's filter only once the table
  // is there, with its rows.
  ASSERT_TRUE(t.shows("Web")) << t.screen;
  t.tmux.keys("/");
  ASSERT_TRUE(t.caret_on("filter  \u00b7  field:value")) << t.screen;
  t.tmux.keys("Tab");
  ASSERT_TRUE(t.shows("\u2502Web")) << t.screen;
  EXPECT_EQ(text_on_a_border(t.screen), "") << t.screen;
  const std::size_t ring = t.screen.find("\u250c");
  ASSERT_NE(ring, std::string::npos) << t.screen;
  EXPECT_LT(ring, t.screen.find("\u2502Web")) << t.screen;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProgramInCells, testing::Values(PaneSize{80, 24}, PaneSize{160, 48}),
                         [](const auto& info) {
                           return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
                         });

}  // namespace
}  // namespace orvexfe::testkit
