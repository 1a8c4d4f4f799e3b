// The upstreams and packages pages in the real program under tmux, against
// the fake server: an upstream added through the form and removed through
// the question, and one version of a package removed for one target.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "support/client_terminal.hpp"
#include "support/terminal_click.hpp"
#include "test_support/tmux.hpp"
#include "text/utf8.hpp"

namespace orvexfe::testkit {
namespace {

struct UpstreamsInTerminal : ClientInTerminal {
  UpstreamsInTerminal() : ClientInTerminal("orvexfe-upstreams", ORVEX_BIN_DIR "/orvexfe", 36) {}
};

TEST(ProgramUpstreams, AddOneThroughTheFormAndRemoveIt) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  UpstreamsInTerminal t;
  // Once added, the upstream is in the list the page fetches again.
  const std::string both =
      R"({"success":true,"data":[{"id":"u1","domains":["a.io"],"target":"http://h:1"},)"
      R"({"id":"grafana","domains":["g.lan","g.io"],"target":"127.0.0.1:3000","protocol":"http","enabled":true}]})";
  t.server.server.on("POST", "/api/external-upstreams", [&](const RecordedRequest&) {
    t.server.set("GET /api/external-upstreams", both);
    return reply(200, text_reply("upstream added"));
  });
  t.server.set("DELETE /api/external-upstreams/grafana", text_reply("upstream removed"));

  t.start({"--tui", "--url", t.server.server.url(), "--user", "a", "--pass", "b"});
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  ASSERT_TRUE(t.click("upstreams")) << t.screen;
  ASSERT_TRUE(t.shows("http://h:1")) << t.screen;

  ASSERT_TRUE(t.click("grafana")) << t.screen;  // the id box, by its placeholder
  ASSERT_TRUE(t.caret_on("grafana")) << t.screen;
  ASSERT_TRUE(t.type("grafana")) << t.screen;
  t.tmux.keys("Tab");
  ASSERT_TRUE(t.caret_on("grafana.example.com")) << t.screen;
  ASSERT_TRUE(t.type("g.lan, g.io")) << t.screen;
  t.tmux.keys("Tab");
  ASSERT_TRUE(t.caret_on("127.0.0.1:3000 or")) << t.screen;
  ASSERT_TRUE(t.type("127.0.0.1:3000")) << t.screen;
  ASSERT_TRUE(t.shows("g.lan, g.io")) << t.screen;
  ASSERT_TRUE(t.gone("host:port", ClientInTerminal::kPatience)) << t.screen;  // the target's placeholder
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.requested("POST", "/api/external-upstreams"));
  for (const auto& r : t.server.server.requests()) {
    if (r.method == "POST" && r.path == "/api/external-upstreams") {
      EXPECT_EQ(r.body,
                R"({"id":"grafana","domains":["g.lan","g.io"],"target":"127.0.0.1:3000","protocol":"http",)"
                R"("enabled":true})");
    }
  }

  // The list fetched again holds the new upstream; its "remove" asks first.
  ASSERT_TRUE(t.quiet_alerts()) << t.screen;
  ASSERT_TRUE(t.click_steady("remove", "g.lan, g.io")) << t.screen;
  ASSERT_TRUE(t.shows("remove upstream grafana?")) << t.screen;
  ASSERT_TRUE(t.click("yes")) << t.screen;
  ASSERT_TRUE(t.requested("DELETE", "/api/external-upstreams/grafana"));
  EXPECT_EQ(t.sent("DELETE"), std::vector<std::string>{"/api/external-upstreams/grafana"});
  EXPECT_TRUE(t.gone("remove upstream grafana?", ClientInTerminal::kPatience)) << t.screen;

  // The focus went back to the form's target field: the first Escape
  // leaves it, the next goes back (sent once the first is through: two
  // Escapes read together are Alt+Escape).
  ASSERT_TRUE(t.caret_on("127.0.0.1:3000 or")) << t.screen;
  t.tmux.keys("Escape");
  ASSERT_TRUE(t.caret_left("127.0.0.1:3000 or")) << t.screen;
  ASSERT_TRUE(t.back_to("esc quit")) << t.screen;  // the services page
  EXPECT_TRUE(t.back_to("exit=0")) << t.screen;
}

// The cells of the toast cards on a screen (the boxes holding a close icon
// "✕"), border included, but for the close icons.
std::vector<WordCell> toast_cells(std::string_view screen) {
  std::vector<std::u32string> lines;
  for (std::size_t at = 0; at <= screen.size();) {
    const std::size_t nl = std::min(screen.find('\n', at), screen.size());
    lines.push_back(text::decode_all(screen.substr(at, nl - at)));
    at = nl + 1;
  }
  const auto cell = [&](std::size_t row, std::size_t column) {
    return row < lines.size() && column < lines[row].size() ? lines[row][column] : U' ';
  };
  std::vector<WordCell> cells;
  for (std::size_t top = 0; top < lines.size(); ++top) {
    for (std::size_t left = 0; left < lines[top].size(); ++left) {
      if (lines[top][left] != U'\u256d') continue;  // a box's top left corner
      std::size_t right = left + 1, bottom = top + 1;
      while (right < lines[top].size() && lines[top][right] != U'\u256e') ++right;
      while (bottom < lines.size() && cell(bottom, left) != U'\u2570') ++bottom;
      std::vector<WordCell> box;
      bool toast = false;
      for (std::size_t r = top; r <= bottom; ++r) {
        for (std::size_t c = left; c <= right; ++c) {
          if (cell(r, c) == U'\u2715') {
            toast = true;
          } else {
            box.push_back({c, r});
          }
        }
      }
      if (toast) cells.insert(cells.end(), box.begin(), box.end());
    }
  }
  return cells;
}

// Captures until three captures a tenth of a second apart read the same:
// the cards have stopped moving.
void settle(ClientInTerminal& t) {
  for (int same = 0; same < 2;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string now = tmux_test::tidy(t.tmux.capture());
    same = now == t.screen ? same + 1 : 0;
    t.screen = std::move(now);
  }
}

// Settles, then waits (up to the patience) until no toast card is left on
// the screen: the page as it stands beneath them.
bool settle_clear(ClientInTerminal& t) {
  const auto deadline = std::chrono::steady_clock::now() + ClientInTerminal::kPatience;
  for (settle(t); t.screen.find("\u2715") != std::string::npos; settle(t))
    if (std::chrono::steady_clock::now() > deadline) return false;
  return true;
}

// Runs the program against the fake server and opens the upstreams tab (an
// icon at 80 columns) with the alerts quiet; true once `listed` shows.
bool open_upstreams_tab(ClientInTerminal& t, const std::string& listed) {
  t.start({"--tui", "--url", t.server.server.url(), "--user", "a", "--pass", "b"});
  return t.shows("DB") && t.quiet_alerts() && t.click("\u2295") && t.shows(listed);
}

// Holds the program still while it lives (SIGSTOP, awaited), and lets it go
// on at its end. The screen then stands as the program last drew it, and
// input sent meanwhile waits in its terminal: the first frame after takes
// it all (up to 65 events) against that drawing, before its clock ends a
// toast.
class HeldStill {
 public:
  explicit HeldStill(pid_t pid) : pid_(pid) {
    ::kill(pid_, SIGSTOP);
    const auto deadline = std::chrono::steady_clock::now() + ClientInTerminal::kPatience;
    while (!stopped() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~HeldStill() { ::kill(pid_, SIGCONT); }
  HeldStill(const HeldStill&) = delete;
  HeldStill& operator=(const HeldStill&) = delete;

  // Whether the program stands still ("T" in its stat line).
  bool stopped() const {
    std::ifstream stat(fmt::format("/proc/{}/stat", pid_));
    std::string line;
    std::getline(stat, line);
    const std::size_t name_end = line.rfind(')');
    return name_end != std::string::npos && line.size() > name_end + 2 && line[name_end + 2] == 'T';
  }

 private:
  pid_t pid_;
};

// Waits up to the patience for the pane's terminal to hold at least `bytes`
// bytes of input its program has not read yet.
bool input_waiting(const ClientInTerminal& t, std::size_t bytes) {
  const std::string tty = t.tmux.format("#{pane_tty}");
  const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + ClientInTerminal::kPatience;
  int waiting = 0;
  while (::ioctl(fd, FIONREAD, &waiting) == 0 && static_cast<std::size_t>(waiting) < bytes &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::close(fd);
  return static_cast<std::size_t>(waiting) >= bytes;
}

// At most `most` of `cells`, spread over them, the first and the last
// always among them.
std::vector<WordCell> spread(const std::vector<WordCell>& cells, std::size_t most) {
  if (cells.size() <= most) return cells;
  std::vector<WordCell> picked;
  for (std::size_t i = 0; i < most; ++i) picked.push_back(cells[i * (cells.size() - 1) / (most - 1)]);
  return picked;
}

// A toast never stands over a confirm bar's question, and a click on a
// card reaches nothing beneath it, not even the "remove" of another
// upstream; Escape answers the bar "no" and the page stays.
TEST(ProgramUpstreams, ToastsTakeNoClickAndEscapeAnswersTheQuestionNo) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ClientInTerminal t("orvexfe-upstreams-toasts", ORVEX_BIN_DIR "/orvexfe", 24, 80);
  // Enough rows that the card stands over the "remove" of some of them.
  std::string upstreams;
  for (int i = 1; i <= 6; ++i)
    upstreams += fmt::format(R"({}{{"id":"u{}","domains":["u{}.lan"],"target":"http://h:{}"}})",
                             i > 1 ? "," : "", i, i, i);
  t.server.set("GET /api/external-upstreams", R"({"success":true,"data":[)" + upstreams + "]}");
  t.server.set("DELETE /api/external-upstreams/u1", text_reply("upstream removed"));
  ASSERT_TRUE(open_upstreams_tab(t, "http://h:2")) << t.screen;
  ASSERT_TRUE(t.click_steady("remove", "u1.lan")) << t.screen;
  ASSERT_TRUE(t.shows_steady("remove upstream u1?")) << t.screen;

  // The next poll brings an alert: its toast comes while the question is up.
  t.server.set_next("GET /api/alerts",
                    R"({"success":true,"data":{"data":[)"
                    R"({"id":"disk","timestamp":2000,"topic":"disk","message":"almost full"}],)"
                    R"("total":1}})");
  ASSERT_TRUE(t.shows("disk: almost full")) << t.screen;
  std::string hex;
  std::vector<WordCell> cells;
  {
    // Held still as soon as the card shows: it has most of its time left,
    // and its clicks all meet the drawing read here.
    const auto pid = t.home.pid();
    ASSERT_TRUE(pid);
    const HeldStill still(*pid);
    ASSERT_TRUE(still.stopped());
    settle(t);
    ASSERT_TRUE(t.screen.find("disk: almost full") != std::string::npos) << t.screen;
    EXPECT_TRUE(find_word(t.screen, "yes", "remove upstream u1?")) << t.screen;
    EXPECT_TRUE(find_word(t.screen, "no", "remove upstream u1?")) << t.screen;
    cells = toast_cells(t.screen);
    ASSERT_FALSE(cells.empty()) << t.screen;
    // The card hides the "remove" of a row it stands over.
    const auto hides_a_remove = [&] {
      for (int i = 1; i <= 6; ++i) {
        const std::string target = fmt::format("http://h:{}", i);
        if (t.screen.find(target) != std::string::npos && !find_word(t.screen, "remove", target)) return true;
      }
      return false;
    };
    ASSERT_TRUE(hides_a_remove()) << t.screen;
    // A press and a release a cell: 64 events at most, one frame's input.
    for (const WordCell& c : spread(cells, 32))
      for (const char ch : fmt::format("\x1b[<0;{0};{1}M\x1b[<0;{0};{1}m", c.column + 1, c.row + 1))
        hex += fmt::format(" {:02x}", static_cast<unsigned char>(ch));
    t.tmux.keys("-H" + hex);
    ASSERT_TRUE(input_waiting(t, hex.size() / 3)) << t.screen;
  }
  // Once the card is gone the clicks have been taken: the question is the
  // same, and Escape answers it.
  ASSERT_TRUE(t.gone("disk: almost full", ClientInTerminal::kPatience)) << t.screen;
  EXPECT_TRUE(find_word(t.screen, "yes", "remove upstream u1?")) << t.screen;
  t.tmux.keys("Escape");
  ASSERT_TRUE(t.gone("remove upstream u1?", ClientInTerminal::kPatience)) << t.screen;
  EXPECT_TRUE(t.shows("add upstream")) << t.screen;
  EXPECT_TRUE(t.sent("DELETE").empty()) << t.screen;

  ASSERT_TRUE(t.click_steady("remove", "u1.lan")) << t.screen;
  ASSERT_TRUE(t.shows("remove upstream u1?")) << t.screen;
  ASSERT_TRUE(t.click("yes")) << t.screen;
  ASSERT_TRUE(t.requested("DELETE", "/api/external-upstreams/u1"));
  EXPECT_EQ(t.sent("DELETE"), std::vector<std::string>{"/api/external-upstreams/u1"});
}

// In a terminal of 80 x 17 the question of a removal opens whole in view:
// its row with both answers, and the bar's lower edge under it, above the
// key hints. "yes" has the focus, so Enter answers it.
TEST(ProgramUpstreams, AtEightyBySeventeenTheQuestionOpensWholeAndEnterAnswersIt) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ClientInTerminal t("orvexfe-upstreams-small", ORVEX_BIN_DIR "/orvexfe", 17, 80);
  t.server.set("GET /api/external-upstreams",
               R"({"success":true,"data":[{"id":"grafana","domains":["g.lan"],"target":"http://h:1"},)"
               R"({"id":"legacy-crm","domains":["crm.lan"],"target":"http://h:2"}]})");
  t.server.set("DELETE /api/external-upstreams/grafana", text_reply("upstream removed"));
  ASSERT_TRUE(open_upstreams_tab(t, "legacy-crm")) << t.screen;

  ASSERT_TRUE(t.click_steady("remove", "g.lan")) << t.screen;
  ASSERT_TRUE(t.shows_steady("remove upstream grafana?")) << t.screen;
  const auto question = find_word(t.screen, "grafana?");
  const auto hints = find_word(t.screen, "search", "esc back");
  ASSERT_TRUE(question && hints) << t.screen;
  EXPECT_TRUE(find_word(t.screen, "yes", "remove upstream grafana?")) << t.screen;
  EXPECT_TRUE(find_word(t.screen, "no", "remove upstream grafana?")) << t.screen;
  std::vector<std::string> lines;
  for (std::size_t at = 0, nl; (nl = t.screen.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(t.screen.substr(at, nl - at));
  ASSERT_LT(question->row + 1, hints->row) << t.screen;
  EXPECT_NE(lines.at(question->row + 1).find("\u2570"), std::string::npos) << t.screen;  // the lower edge

  t.tmux.keys("Enter");
  ASSERT_TRUE(t.requested("DELETE", "/api/external-upstreams/grafana"));
  EXPECT_EQ(t.sent("DELETE"), std::vector<std::string>{"/api/external-upstreams/grafana"});
}

// In a terminal of 80 x 17 with twelve upstreams, the question of a
// removal stays in view under the wheel, up and down over the page; Escape
// then gives back the page as it was before the question, the form's
// heading on top, and Enter on the question asked again answers it.
TEST(ProgramUpstreams, AtEightyBySeventeenTheQuestionStaysUnderTheWheel) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ClientInTerminal t("orvexfe-upstreams-wheel", ORVEX_BIN_DIR "/orvexfe", 17, 80);
  std::string upstreams = R"({"id":"grafana","domains":["g.lan"],"target":"http://h:1"})";
  for (int i = 2; i <= 12; ++i)
    upstreams += fmt::format(R"(,{{"id":"up{}","domains":["u{}.lan"],"target":"http://h:{}"}})", i, i, i);
  t.server.set("GET /api/external-upstreams", R"({"success":true,"data":[)" + upstreams + "]}");
  t.server.set("DELETE /api/external-upstreams/grafana", text_reply("upstream removed"));
  ASSERT_TRUE(open_upstreams_tab(t, "g.lan")) << t.screen;
  ASSERT_TRUE(settle_clear(t)) << t.screen;
  const std::string before = t.screen;
  ASSERT_TRUE(find_word(before, "upstream", "add upstream")) << before;

  ASSERT_TRUE(t.click_steady("remove", "g.lan")) << t.screen;
  ASSERT_TRUE(t.shows_steady("remove upstream grafana?")) << t.screen;
  for (const bool up : {true, false})
    for (const std::size_t row : {4, 8})
      for (int i = 0; i < 6; ++i) wheel_at(t.tmux, {40, row}, up);
  settle(t);
  EXPECT_TRUE(find_word(t.screen, "yes", "remove upstream grafana?")) << t.screen;
  EXPECT_TRUE(find_word(t.screen, "no", "remove upstream grafana?")) << t.screen;
  t.tmux.keys("Escape");
  ASSERT_TRUE(t.gone("remove upstream grafana?", ClientInTerminal::kPatience)) << t.screen;
  ASSERT_TRUE(settle_clear(t)) << t.screen;
  EXPECT_EQ(t.screen, before);

  ASSERT_TRUE(t.click_steady("remove", "g.lan")) << t.screen;
  ASSERT_TRUE(t.shows_steady("remove upstream grafana?")) << t.screen;
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.requested("DELETE", "/api/external-upstreams/grafana"));
  EXPECT_EQ(t.sent("DELETE"), std::vector<std::string>{"/api/external-upstreams/grafana"});
}

TEST(ProgramPackages, OpenAPackageAndRemoveOneVersionForOneTarget) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  UpstreamsInTerminal t;
  t.server.set(
      "GET /api/packages/p",
      R"({"success":true,"data":{"name":"p","latest_version":"1.1","artifacts":[)"
      R"({"version":"1.1","target":"x86_64-linux","sha256":"ab","size":3,"executable_name":"p","uploaded_at":"now"},)"
      R"({"version":"1.0","target":"x86_64-linux","sha256":"cd","size":4,"executable_name":"p","uploaded_at":"now"},)"
      R"({"version":"1.0","target":"android-arm64","sha256":"ef","size":5,"executable_name":"p","uploaded_at":"now"}]}})");

  t.start({"--tui", "--url", t.server.server.url(), "--user", "a", "--pass", "b"});
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  ASSERT_TRUE(t.click("packages")) << t.screen;
  ASSERT_TRUE(t.click("p")) << t.screen;
  ASSERT_TRUE(t.shows("install: orvex pkg install p")) << t.screen;

  // The cards page fades out under the package page: a card's line must
  // not be taken for a row.
  ASSERT_TRUE(t.gone("no description", ClientInTerminal::kPatience)) << t.screen;
  ASSERT_TRUE(t.quiet_alerts()) << t.screen;
  ASSERT_TRUE(t.click_steady("remove", "android-arm64")) << t.screen;
  ASSERT_TRUE(t.shows("delete p 1.0 (android-arm64)?")) << t.screen;
  ASSERT_TRUE(t.click("yes")) << t.screen;
  const std::string deleted = "/api/packages/p/versions/1.0?target=android-arm64";
  ASSERT_TRUE(t.requested("DELETE", deleted));
  EXPECT_EQ(t.sent("DELETE"), std::vector<std::string>{deleted});
  EXPECT_TRUE(t.gone("delete p 1.0", ClientInTerminal::kPatience)) << t.screen;

  ASSERT_TRUE(t.back_to("no description")) << t.screen;  // the cards
  ASSERT_TRUE(t.back_to("esc quit")) << t.screen;        // the services page
  EXPECT_TRUE(t.back_to("exit=0")) << t.screen;
}

}  // namespace
}  // namespace orvexfe::testkit
