// Page and tab switches in the real program under tmux at 80 x 24 and
// 160 x 48, the screen captured as fast as tmux answers across each switch:
// no capture shows the page that leaves and the page that comes
// interleaved on one row.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/client_terminal.hpp"
#include "test_support/tmux.hpp"
#include "text/utf8.hpp"

namespace orvexfe::testkit {
namespace {

std::vector<std::u32string> rows_of(const std::string& screen) {
  std::vector<std::u32string> rows(1);
  for (std::size_t i = 0; i < screen.size();) {
    const char32_t c = text::next(screen, i);
    if (c == U'\n') {
      rows.emplace_back();
    } else {
      rows.back().push_back(c);
    }
  }
  return rows;
}

// Whether `row` interleaves `a` and `b` cell by cell: each of its characters
// is the one of `a` or of `b` in its place, and characters of both show
// where they differ (blanks aside, which either page may leave).
bool interleaves(const std::u32string& row, std::u32string a, std::u32string b) {
  const std::size_t n = std::max({row.size(), a.size(), b.size()});
  std::u32string r = row;
  r.resize(n, U' ');
  a.resize(n, U' ');
  b.resize(n, U' ');
  bool from_a = false, from_b = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (r[i] != a[i] && r[i] != b[i]) return false;
    if (a[i] == b[i]) continue;
    from_a = from_a || (r[i] == a[i] && a[i] != U' ');
    from_b = from_b || (r[i] == b[i] && b[i] != U' ');
  }
  return from_a && from_b;
}

// The first row of `screen` that interleaves the rows of `before` and
// `after` in its place; empty when there is none.
std::string mixed_row(const std::string& screen, const std::string& before, const std::string& after) {
  const auto rows = rows_of(screen), a = rows_of(before), b = rows_of(after);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (interleaves(rows[i], i < a.size() ? a[i] : U"", i < b.size() ? b[i] : U"")) {
      std::string out;
      for (const char32_t c : rows[i]) text::append_utf8(out, c);
      return out;
    }
  }
  return {};
}

class ProgramSwitch : public testing::TestWithParam<PaneSize> {};

TEST_P(ProgramSwitch, NoScreenMixesTwoPages) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const PaneSize size = GetParam();
  ClientInTerminal t("orvexfe-switch", ORVEX_BIN_DIR "/orvexfe", size.rows, size.columns);
  t.start({"--tui", "--url", t.server.server.url()});
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  ASSERT_TRUE(t.quiet_alerts()) << t.screen;

  // Clicks `word` on a still screen, then captures without pause until
  // `arrived` shows and the screen has read the same for 20 captures; every
  // capture must show either page whole on each row.
  const auto switches = [&](std::string_view word, const std::string& arrived) {
    if (!t.click_steady(word)) return testing::AssertionFailure() << "no " << word;
    const std::string before = t.screen;
    std::vector<std::string> seen;
    const auto deadline = std::chrono::steady_clock::now() + kProgramPatience;
    for (int same = 0; same < 20 || seen.back().find(arrived) == std::string::npos;) {
      if (std::chrono::steady_clock::now() > deadline)
        return testing::AssertionFailure() << arrived << " did not settle";
      std::string now = tmux_test::tidy(t.tmux.capture());
      same = !seen.empty() && now == seen.back() ? same + 1 : 0;
      seen.push_back(std::move(now));
    }
    for (const std::string& screen : seen) {
      const std::string mixed = mixed_row(screen, before, seen.back());
      if (!mixed.empty()) return testing::AssertionFailure() << "mixed: " << mixed << "\n" << screen;
    }
    t.screen = seen.back();
    return testing::AssertionSuccess();
  };

  // The top pages, each with text of its own.
  EXPECT_TRUE(switches("\u25A3", "1 versions")) << t.screen;           // packages
  EXPECT_TRUE(switches("\u2295", "grafana.example.com")) << t.screen;  // upstreams
  EXPECT_TRUE(switches("\u2263", "total services")) << t.screen;       // services
  // A service's tabs. At 24 rows the dashboard shows no connectivity panel
  // that could move the cards: they stand still once shown.
  ASSERT_TRUE(size.rows > 24 ? t.click_card("Web") : t.shows("routed") && t.click_steady("Web")) << t.screen;
  ASSERT_TRUE(t.shows("restart")) << t.screen;
  EXPECT_TRUE(switches("env", "service env")) << t.screen;
  EXPECT_TRUE(switches("overview", "restart")) << t.screen;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProgramSwitch, testing::Values(PaneSize{80, 24}, PaneSize{160, 48}),
                         pane_size_name);

}  // namespace
}  // namespace orvexfe::testkit
