// The program in a real terminal under tmux, against the fake server.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <algorithm>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/client_program.hpp"
#include "support/client_terminal.hpp"
#include "test_support/tmux.hpp"

namespace orvexfe::testkit {
namespace {

std::vector<std::string> routes(const std::vector<RecordedRequest>& requests) {
  std::vector<std::string> out;
  for (const auto& r : requests) out.push_back(r.method + " " + r.path);
  return out;
}

struct InTerminal : ClientInTerminal {
  InTerminal() : ClientInTerminal("orvexfe", ORVEX_BIN_DIR "/orvexfe") {}
};

TEST(ProgramInTerminal, PollsWithTheGivenCredentialsShowsTheDashboardAndQuitsOnEscape) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  InTerminal t;
  t.start({"--tui", "--url", t.server.server.url(), "--user", "admin", "--pass", "secret"});

  ASSERT_TRUE(t.server.wait_for([](const auto& r) {
    return std::ranges::any_of(r, [](const auto& q) { return q.path == "/api/alerts"; });
  })) << testing::PrintToString(t.server.seen());
  const auto requests = t.server.server.requests();
  EXPECT_EQ(requests[0].header("Authorization"), "Basic YWRtaW46c2VjcmV0");
  // The poll's requests in their order, the status first; the statistics
  // loads the status starts may come between the others.
  const std::vector<std::string> poll{"GET /api/status", "GET /api/connectivity", "GET /api/metrics/summary",
                                      "POST /api/metrics/query", "GET /api/alerts"};
  const auto order = routes(requests);
  EXPECT_EQ(order[0], poll[0]);
  std::size_t at = 0;
  for (const auto& want : poll) {
    while (at < order.size() && order[at] != want) ++at;
    ASSERT_LT(at, order.size()) << want << " in " << testing::PrintToString(order);
    ++at;
  }
  EXPECT_TRUE(requests[at - 1].query.starts_with("limit=100&since_ms=")) << requests[at - 1].query;

  // The tiles count both services; both cards are there.
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  const std::regex tiles("total services +running +stopped\n +2 +1 +1\n");
  EXPECT_TRUE(
      t.capture_until([&] { return std::regex_search(t.screen, tiles); }, ClientInTerminal::kPatience))
      << t.screen;
  EXPECT_TRUE(t.shows(" Web ")) << t.screen;
  EXPECT_EQ(t.tmux.format("#{alternate_on}"), "1");

  const auto pid = t.home.pid();
  ASSERT_TRUE(pid);
  const std::string cmdline = file_text("/proc/" + std::to_string(*pid) + "/cmdline");
  EXPECT_NE(cmdline.find("--pass"), std::string::npos);
  EXPECT_EQ(cmdline.find("secret"), std::string::npos);

  // The statistics count the program's own heap: "{allocated}MB", one
  // decimal, or "{allocated}/{resident}MB". Escape closes them, then quits.
  t.tmux.keys("F10");
  const std::regex heap(R"(ms · [0-9]+\.[0-9](/[0-9]+)?MB · [0-9]+% cpu)");
  EXPECT_TRUE(t.capture_until([&] { return std::regex_search(t.screen, heap); }, ClientInTerminal::kPatience))
      << t.screen;
  t.tmux.keys("Escape");
  ASSERT_TRUE(t.gone("runtime stats", ClientInTerminal::kPatience)) << t.screen;
  ASSERT_TRUE(t.shows("DB")) << t.screen;

  t.tmux.keys("Escape");
  ASSERT_TRUE(t.shows("exit=0")) << t.screen;
  EXPECT_EQ(t.tmux.format("#{alternate_on}#{cursor_flag}#{mouse_any_flag}#{mouse_button_flag}"), "0100");
}

// The password in the server's URL leaves the process's arguments before the
// client starts, and shows nowhere on the screen.
TEST(ProgramInTerminal, TheUrlsPasswordIsGoneFromTheProcessArgumentsWhileItRuns) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  InTerminal t;
  std::string url = t.server.server.url();
  url.insert(url.find("//") + 2, "admin:S3cret@");
  t.start({"--tui", "--url", url});
  ASSERT_TRUE(t.server.wait_for([](const auto& requests) { return !requests.empty(); }));
  const auto pid = t.home.pid();
  ASSERT_TRUE(pid);
  const std::string cmdline = file_text("/proc/" + std::to_string(*pid) + "/cmdline");
  EXPECT_NE(cmdline.find("--url"), std::string::npos) << cmdline;
  EXPECT_NE(cmdline.find("//admin:"), std::string::npos) << cmdline;
  EXPECT_EQ(cmdline.find("S3cret"), std::string::npos) << cmdline;
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  EXPECT_EQ(t.screen.find("S3cret"), std::string::npos) << t.screen;
  t.tmux.keys("Escape");
  EXPECT_TRUE(t.shows("exit=0")) << t.screen;
}

// A server that refuses the credentials, or no server at all: the client
// runs on and says why it is offline.
TEST(ProgramInTerminal, RunsOnWhenTheServerRefusesOrIsUnreachable) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* name;
    bool reachable;
    const char* shows;
  };
  for (const Case c :
       {Case{"refused", true, "credentials rejected"}, Case{"unreachable", false, "connection failed"}}) {
    SCOPED_TRACE(c.name);
    InTerminal t;
    t.server.require_credentials("admin", "secret");
    const std::string url = c.reachable ? t.server.server.url() : "http://127.0.0.1:1";
    t.start({"--tui", "--url", url, "--user", "admin", "--pass", "wrong"});
    ASSERT_TRUE(t.shows("Cannot reach the server")) << t.screen;
    EXPECT_TRUE(t.shows(c.shows)) << t.screen;
    const auto pid = t.home.pid();
    ASSERT_TRUE(pid);
    EXPECT_EQ(kill(*pid, 0), 0) << "the program ended";
    t.tmux.keys("Escape");
    EXPECT_TRUE(t.shows("exit=0")) << t.screen;
  }
}

// Without a url the saved active account is used with its own credentials,
// whatever --user says.
TEST(ProgramInTerminal, TheSavedAccountConnectsWithItsOwnCredentials) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  InTerminal t;
  t.server.require_credentials("keeper", "kept");
  const std::string label = "keeper@" + t.server.server.url();
  t.home.write_accounts(R"({"accounts":[{"url":")" + t.server.server.url() +
                        R"(","username":"keeper","password":"kept"}],"active":")" + label + R"("})");
  t.start({"--tui", "--user", "intruder"}, {"ORVEX_PASS=other"});
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  EXPECT_EQ(t.server.server.requests().at(0).header("Authorization"), "Basic a2VlcGVyOmtlcHQ=");
  t.tmux.keys("Escape");
  EXPECT_TRUE(t.shows("exit=0")) << t.screen;
}

// Without any server: the login screen. A login with the fake server saves
// the account (the file private to its owner) and opens the dashboard.
TEST(ProgramInTerminal, LoginScreenSavesTheAccountAndOpensTheDashboard) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  InTerminal t;
  t.start({"--tui"});
  ASSERT_TRUE(t.shows("admin username")) << t.screen;
  ASSERT_TRUE(t.shows(std::string(ClientInTerminal::kCaret))) << t.screen;  // the server input's
  const std::string url = t.server.server.url();
  t.tmux.keys("C-a");
  ASSERT_TRUE(t.type(url)) << t.screen;
  t.tmux.keys("Tab");
  ASSERT_TRUE(t.caret_on("admin username")) << t.screen;
  ASSERT_TRUE(t.type("admin")) << t.screen;
  t.tmux.keys("Tab");
  ASSERT_TRUE(t.caret_on("password")) << t.screen;
  ASSERT_TRUE(t.type("secret", "******" + std::string(ClientInTerminal::kCaret))) << t.screen;
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  EXPECT_TRUE(t.shows("total services")) << t.screen;

  EXPECT_EQ(t.home.read_accounts(),
            "{\n"
            "  \"accounts\": [\n"
            "    {\n"
            "      \"url\": \"" +
                url +
                "\",\n"
                "      \"username\": \"admin\",\n"
                "      \"password\": \"secret\"\n"
                "    }\n"
                "  ],\n"
                "  \"active\": \"admin@" +
                url +
                "\"\n"
                "}");
  struct stat st {};
  ASSERT_EQ(stat(t.home.accounts_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(t.server.server.requests().at(0).header("Authorization"), "Basic YWRtaW46c2VjcmV0");
  t.tmux.keys("Escape");
  EXPECT_TRUE(t.shows("exit=0")) << t.screen;
}

// An accounts file that cannot be read is no account: the login screen,
// and nothing goes to the server it names.
TEST(ProgramInTerminal, BrokenAccountsFileGivesTheLoginScreen) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  InTerminal t;
  const std::string url = t.server.server.url();
  t.home.write_accounts(R"({"accounts":[{"url":")" + url +
                        R"(","username":"admin","password":"secret"}],"active":"adm)");
  t.start({"--tui"});
  ASSERT_TRUE(t.shows("admin username")) << t.screen;
  EXPECT_EQ(t.server.server.request_count(), 0u);
  t.tmux.keys("Escape");
  EXPECT_TRUE(t.shows("exit=0")) << t.screen;
}

// The login card's status line on a terminal screen: its rows between the
// password input and the button's "connect", inside the card's border,
// joined at the spaces where they wrap; none when the screen shows no
// button below the password.
std::optional<std::string> login_status(const std::string& screen) {
  std::vector<std::string> inside;
  for (std::size_t at = 0, nl; (nl = screen.find('\n', at)) != std::string::npos; at = nl + 1) {
    std::string l = screen.substr(at, nl - at);
    for (std::size_t bar; (bar = l.find("\u2502")) != std::string::npos;) l.erase(bar, 3);
    const std::size_t from = l.find_first_not_of(' ');
    inside.push_back(from == std::string::npos ? "" : l.substr(from, l.find_last_not_of(' ') + 1 - from));
  }
  const auto password =
      std::ranges::find_if(inside, [](const std::string& l) { return l.starts_with("**"); });
  const auto button = std::find(password, inside.end(), "connect");
  if (password == inside.end() || button == inside.end()) return std::nullopt;
  std::string status;
  for (auto row = password + 1; row != button; ++row)
    if (!row->empty()) status += (status.empty() ? "" : " ") + *row;
  return status;
}

// A refused login in a terminal of 80x24, 100x30 or 80x17: the cause at
// the end of its text and the "connect" button on screen, the text whole
// where the terminal has the rows for it, else its end after a "…".
TEST(ProgramInTerminal, ARefusedLoginShowsItsCauseAndTheButton) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  struct Size {
    int columns, rows;
    bool whole;
  };
  for (const LoginRefusal& r : kLoginRefusals) {
    for (const Size size : {Size{80, 24, true}, Size{100, 30, true}, Size{80, 17, false}}) {
      SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(size.columns) + "x" +
                   std::to_string(size.rows));
      ClientInTerminal t("orvexfe-refusal", ORVEX_BIN_DIR "/orvexfe", size.rows, size.columns);
      if (r.accounts_file_a_device) t.home.link_accounts_to_a_device();
      t.start({"--tui"});
      ASSERT_TRUE(t.shows("admin username")) << t.screen;
      ASSERT_TRUE(t.shows(std::string(ClientInTerminal::kCaret))) << t.screen;
      t.tmux.keys("C-a");
      ASSERT_TRUE(t.type(r.accounts_file_a_device ? t.server.server.url() : "http://127.0.0.1:1"))
          << t.screen;
      t.tmux.keys("Tab");
      ASSERT_TRUE(t.caret_on("admin username")) << t.screen;
      ASSERT_TRUE(t.type("admin")) << t.screen;
      t.tmux.keys("Tab");
      ASSERT_TRUE(t.caret_on("password")) << t.screen;
      ASSERT_TRUE(t.type("pw", "**" + std::string(ClientInTerminal::kCaret))) << t.screen;
      t.tmux.keys("Enter");
      std::optional<std::string> status;
      ASSERT_TRUE(
          t.capture_until([&] { return (status = login_status(t.screen)) && status->ends_with(r.cause); },
                          ClientInTerminal::kPatience))
          << t.screen;
      EXPECT_EQ(status->starts_with("\u2026"), !size.whole) << t.screen;
      t.tmux.keys("Escape");
      EXPECT_TRUE(t.shows("exit=0")) << t.screen;
    }
  }
}

// A statistics history file that is a FIFO no one writes to holds nothing
// up: the dashboard shows, Escape quits, and the FIFO stays.
TEST(ProgramInTerminal, AFifoAsTheHistoryFileHoldsNothingUp) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  InTerminal t;
  const auto history = t.home.state() / "orvexfe" / "power-history.csv";
  std::filesystem::create_directories(history.parent_path());
  ASSERT_EQ(mkfifo(history.c_str(), 0644), 0);
  t.start({"--tui", "--url", t.server.server.url()});
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  t.tmux.keys("Escape");
  EXPECT_TRUE(t.shows("exit=0")) << t.screen;
  EXPECT_TRUE(std::filesystem::is_fifo(history));
}

// A refused command line: the error names the argument up to its first
// character that is not part of a name, and a password given as
// --pass=VALUE appears nowhere.
TEST(ProgramCommandLine, ErrorTextsShowNoControlsAndNeverShowThePassword) {
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  };
  const Case cases[] = {
      {{"--x\x1b]0;pwned\x07\x1b[2J"}, "Unknown flag 'x\u2026'"},
      {{"--\xc2\x9b"
        "31m"},
       "Unknown flag '\u2026'"},
      {{"--url", "http://127.0.0.1:1", "--pass=SECRET"}, "Unknown flag 'p\u2026'"},
      {{"-p=SECRET", "--tui"}, "Unknown flag 'p\u2026'"},
  };
  for (const auto& c : cases) {
    ClientHome home(ORVEX_BIN_DIR "/orvexfe");
    auto program = home.start(c.args);
    ASSERT_EQ(program.wait(), 1) << testing::PrintToString(c.args);
    const std::string err = program.standard_error();
    EXPECT_NE(err.find(c.shown), std::string::npos) << err;
    EXPECT_EQ(err.find_first_of("\x1b\x07"), std::string::npos) << err;
    EXPECT_EQ(err.find("\xc2\x9b"), std::string::npos) << err;
    EXPECT_EQ(err.find("SECRET"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace orvexfe::testkit
