// The program's screens in a real terminal at 80 x 24 and 160 x 48: no row
// shows text on a border line, each focused input shows its caret, and
// text from the server stays on its row.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/client_terminal.hpp"
#include "test_support/tmux.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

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
  ASSERT_TRUE(t.shows("t: m")) << t.screen;
  clean("dashboard");
  // From here on the polls bring no new alert, whose toasts would stack over
  // the rows checked next, as many as the polls so far.
  ASSERT_TRUE(t.quiet_alerts()) << t.screen;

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
  // The polled alert's toast stands over the table's foot, on its ring.
  ASSERT_TRUE(t.quiet_alerts()) << t.screen;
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
                         pane_size_name);

// A service name from the server holding a line feed and zero-width spaces
// stays on its row at 80 x 24: the line feed shows as a mark, the spaces
// take no column, and the status follows the name on the same row.
TEST(ProgramInCellsNarrow, AServiceNameWithALineFeedAndZeroWidthSpacesStaysOnItsRow) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ClientInTerminal t("orvexfe-cells-name", ORVEX_BIN_DIR "/orvexfe", 24, 80);
  std::string spaces;
  for (int i = 0; i < 50; ++i) spaces += "\u200B";
  t.server.set("GET /api/status",
               R"({"services":[{"id":"web","name":"web\nfront)" + spaces +
                   R"(end","managed":true,"enabled":true,"running":true},)"
                   R"({"id":"db","name":"DB","enabled":true,"running":false}],"total":2,"running":1})");
  t.start({"--tui", "--url", t.server.server.url(), "--user", "admin", "--pass", "secret"});
  // The name's row and the one below it, once both cards have drawn them: a
  // capture may come while the frame is being written.
  std::string row, next_row;
  ASSERT_TRUE(t.capture_until(
      [&] {
        const std::size_t at = t.screen.find("web\u240Afront");
        const std::size_t end = t.screen.find('\n', at);
        if (at == std::string::npos || end == std::string::npos) return false;
        const std::size_t begin = t.screen.rfind('\n', at) + 1;
        row = t.screen.substr(begin, end - begin);
        next_row = t.screen.substr(end + 1, t.screen.find('\n', end + 1) - end - 1);
        return row.find("DB") != std::string::npos &&
               next_row.find("no domains", next_row.find("no domains") + 1) != std::string::npos;
      },
      ClientInTerminal::kPatience))
      << t.screen;
  // The whole name on one row, the zero-width spaces between its letters
  // and its status after it.
  std::string plain;
  for (std::size_t i = 0; i < row.size();) {
    const std::size_t from = i;
    if (text::next(row, i) != U'\u200B') plain.append(row, from, i - from);
  }
  const std::size_t name = plain.find("web\u240Afrontend");
  ASSERT_NE(name, std::string::npos) << t.screen;
  EXPECT_NE(plain.find("running", name), std::string::npos) << t.screen;
  EXPECT_EQ(next_row.find("end"), std::string::npos) << t.screen;
  // The spaces take no column: the card beside it starts in the same column
  // on this row and the next.
  const std::size_t db = row.find("DB");
  const std::size_t beside = next_row.find("no domains", next_row.find("no domains") + 1);
  ASSERT_NE(db, std::string::npos) << t.screen;
  ASSERT_NE(beside, std::string::npos) << t.screen;
  EXPECT_EQ(text::str_cells(row.substr(0, db)), text::str_cells(next_row.substr(0, beside))) << t.screen;
}

// Bidirectional controls, zero-width and other format characters and the
// tag characters from the server, in a service's name, a log line and an
// alert's toast, never reach the terminal: of every byte the program
// writes, none belongs to them. The separators among them show as pictures.
TEST(ProgramInCellsNarrow, FormatCharactersFromTheServerNeverReachTheTerminal) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    char32_t first, last;
  } ranges[] = {{0x061C, 0x061C}, {0x200B, 0x200F}, {0x202A, 0x202E},  {0x2060, 0x206F},
                {0xFEFF, 0xFEFF}, {0x2028, 0x2029}, {0xE0000, 0xE007F}};
  std::vector<std::string> hostile;
  std::string all;
  for (const auto& r : ranges) {
    for (char32_t c = r.first; c <= r.last; ++c) {
      hostile.emplace_back();
      text::append_utf8(hostile.back(), c);
      all += hostile.back();
    }
  }
  ClientInTerminal t("orvexfe-cells-format", ORVEX_BIN_DIR "/orvexfe", 30, 100);
  const std::string name = "Web " + all + "front";
  t.server.set("GET /api/status",
               R"({"services":[{"id":"web","name":")" + name +
                   R"(","managed":true,"enabled":true,"running":true}],"total":1,"running":1})");
  t.server.set("GET /api/services/web", R"({"success":true,"data":{"id":"web","name":")" + name +
                                            R"(","enabled":true,"running":true}})");
  t.server.set("GET /api/services/web/logs", R"({"items":[{"msg":"boom)" + all + R"(bang"}],"total":1})");
  t.server.set("GET /api/alerts", R"({"success":true,"data":{"data":[{"id":"a1","timestamp":1000,)"
                                  R"("topic":"t","message":"alarm)" +
                                      all + R"(bell"}],"total":1}})");
  const std::string record = t.home.home().parent_path().string() + "/terminal-output";
  t.start_recorded({"--tui", "--url", t.server.server.url(), "--user", "admin", "--pass", "secret"}, record);

  // The separators show as pictures, the rest takes no cell.
  ASSERT_TRUE(t.shows("bell")) << t.screen;
  EXPECT_TRUE(t.shows("alarm\u2424\u2424bell")) << t.screen;
  ASSERT_TRUE(t.click_card("Web")) << t.screen;
  ASSERT_TRUE(t.shows("binaries")) << t.screen;
  ASSERT_TRUE(t.click("logs"));
  ASSERT_TRUE(t.shows_steady("bang")) << t.screen;
  EXPECT_NE(t.screen.find("boom\u2424\u2424bang"), std::string::npos) << t.screen;
  EXPECT_NE(t.screen.find("Web \u2424\u2424front"), std::string::npos) << t.screen;

  std::string written;
  for (int i = 0; i < 100 && written.find("bang") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    written = file_text(record);
  }
  ASSERT_NE(written.find("bang"), std::string::npos) << "the recording is missing the log line";
  for (const std::string& c : hostile) {
    EXPECT_EQ(written.find(c), std::string::npos)
        << "U+" << std::hex << static_cast<unsigned>(text::decode(c).cp) << " reached the terminal";
  }
}

}  // namespace
}  // namespace orvexfe::testkit
