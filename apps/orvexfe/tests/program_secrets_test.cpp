// The secrets page in the real program under tmux, against the fake
// server, driven by mouse clicks and keys: add a secret, open one, reveal
// its value, hide it and close the dialog; a refused rename tried again; a
// refused add in a small pane.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/client_terminal.hpp"
#include "support/terminal_click.hpp"
#include "test_support/tmux.hpp"

namespace orvexfe::testkit {
namespace {

struct SecretsInTerminal : ClientInTerminal {
  explicit SecretsInTerminal(PaneSize size = {120, 32})
      : ClientInTerminal("orvexfe-secrets", ORVEX_BIN_DIR "/orvexfe", size.rows, size.columns) {}

  // Clicks the first standalone `word` of the screen once it stands still;
  // only lines holding `context` count.
  bool click(std::string_view word, std::string_view context = {}) { return click_steady(word, context); }

  // Starts the client against the fake server and goes to the secrets page
  // (its tab shows its icon alone in a narrow pane).
  bool open_secrets() {
    start({"--tui", "--url", server.server.url()});
    if (!shows("DB")) return false;
    return click(screen.find("\u26b7 secrets") != std::string::npos ? "secrets" : "\u26b7") &&
           shows("+ add secret");
  }

  // Opens the add dialog and types the id `id` and the value "s3cret"
  // (shown as stars), the focus moving from the one to the other by Tab.
  bool fill_add_form(std::string_view id) {
    if (!click("add") || !caret_on("db-url") || !type(id)) return false;  // the id field has the focus
    tmux.keys("Tab");
    return caret_on("the secret value") && type("s3cret", "******" + std::string(kCaret));
  }
};

TEST(ProgramSecrets, AddOpenRevealHideClose) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  SecretsInTerminal t;
  ASSERT_TRUE(t.open_secrets()) << t.screen;
  ASSERT_TRUE(t.shows("attached to")) << t.screen;

  ASSERT_TRUE(t.fill_add_form("db-url")) << t.screen;
  ASSERT_TRUE(t.shows("encrypted at rest; injected")) << t.screen;
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.shows("secret created")) << t.screen;
  ASSERT_TRUE(t.gone("encrypted at rest; injected", ClientInTerminal::kPatience)) << t.screen;
  ASSERT_TRUE(t.server.wait_for([](const auto& requests) {
    for (const auto& r : requests)
      if (r.method == "POST" && r.path == "/api/secrets")
        return r.body.find(R"("id":"db-url")") != std::string::npos &&
               r.body.find(R"("value":"s3cret")") != std::string::npos;
    return false;
  }));

  ASSERT_TRUE(t.click("k")) << t.screen;
  ASSERT_TRUE(t.shows("reveal decrypts it here only")) << t.screen;
  ASSERT_TRUE(t.click("reveal", "current value")) << t.screen;
  ASSERT_TRUE(t.shows("hunter2")) << t.screen;
  ASSERT_TRUE(t.click("hide", "current value")) << t.screen;
  ASSERT_TRUE(t.shows("hidden")) << t.screen;
  EXPECT_EQ(t.screen.find("hunter2"), std::string::npos) << t.screen;
  t.tmux.keys("Escape");
  ASSERT_TRUE(t.gone("reveal decrypts it here only", ClientInTerminal::kPatience)) << t.screen;
  EXPECT_TRUE(t.shows("+ add secret")) << t.screen;
}

// A refused rename keeps the dialog as the user left it: its title names
// the secret and the field holds the typed id; the corrected id then goes
// out under the old one.
TEST(ProgramSecrets, ARefusedRenameKeepsTheDialogForTheCorrectedId) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  SecretsInTerminal t;
  t.server.set("POST /api/secrets/k/rename",
               R"({"success":false,"error":"secret 'DATABASE_URL' already exists"})");
  ASSERT_TRUE(t.open_secrets()) << t.screen;
  ASSERT_TRUE(t.click("k")) << t.screen;
  ASSERT_TRUE(t.shows("reveal decrypts it here only")) << t.screen;
  ASSERT_TRUE(t.click("rename")) << t.screen;
  ASSERT_TRUE(t.caret_on("pg-url")) << t.screen;
  ASSERT_TRUE(t.type("DATABASE_URL")) << t.screen;
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.shows("secret 'DATABASE_URL' already exists")) << t.screen;
  EXPECT_TRUE(t.shows("rename k ")) << t.screen;
  EXPECT_TRUE(t.shows("DATABASE_URL" + std::string(ClientInTerminal::kCaret))) << t.screen;

  t.server.set("POST /api/secrets/k/rename", text_reply("secret renamed"));
  t.tmux.keys("C-a");  // selects the typed id, which the next text replaces
  ASSERT_TRUE(t.type("pg-url")) << t.screen;
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.gone("rename k ", ClientInTerminal::kPatience)) << t.screen;
  std::vector<std::string> renames;
  for (const auto& r : t.server.server.requests())
    if (r.method == "POST" && r.path.ends_with("/rename")) renames.push_back(r.target + " " + r.body);
  EXPECT_EQ(renames, (std::vector<std::string>{R"(/api/secrets/k/rename {"new_id":"DATABASE_URL"})",
                                               R"(/api/secrets/k/rename {"new_id":"pg-url"})"}));
}

// `server` with `services` services (2,000 unless given), each bound to the
// secret "k", whose look-up of every service's bindings slows to a second a
// service from the 11th request until let go: it runs far longer than any
// test, while no request comes near the client's 10 s limit for a call
// (whose expiry would rightly end the look-up), however slowly a loaded
// machine runs the test. The server's handlers share its state, so they may
// outlive it.
class SlowLookUp {
 public:
  explicit SlowLookUp(FakeOrvex& server, int services = 2000) {
    services_with_bindings(server, services, [state = state_] {
      if (++state->asked < 11) return;
      std::unique_lock lock(state->mutex);
      state->changed.wait_for(lock, std::chrono::seconds(1), [&] { return state->gone; });
    });
  }
  SlowLookUp(const SlowLookUp&) = delete;
  SlowLookUp& operator=(const SlowLookUp&) = delete;
  ~SlowLookUp() { let_go(); }

  // The bindings requests so far.
  int asked() const { return state_->asked; }
  // From now on every service is answered at once.
  void let_go() {
    {
      std::lock_guard lock(state_->mutex);
      state_->gone = true;
    }
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::atomic<int> asked{0};
    std::mutex mutex;
    std::condition_variable changed;
    bool gone = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The look-up of every service's bindings that the secrets page starts runs
// slowly (SlowLookUp). The status poll goes on meanwhile: twice while the
// secrets page shows. Back on the dashboard, a service stopped behind the
// client's back shows as stopped on its card from the first poll that says
// so: the poll after it is held.
TEST(ProgramSecrets, TheStatusPollGoesOnWhileTheBindingsOfManyServicesLoad) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  std::atomic<bool> leaving{false};  // read by the server's handlers until it stops
  std::atomic<int> stopped_served{0};
  SecretsInTerminal t;
  SlowLookUp look_up(t.server);
  struct Leave {
    std::atomic<bool>& flag;
    ~Leave() { flag = true; }
  } leave{leaving};
  const auto polls = [](const std::vector<RecordedRequest>& requests) {
    return std::ranges::count(requests, "/api/status", &RecordedRequest::path);
  };

  t.start({"--tui", "--url", t.server.server.url()});
  ASSERT_TRUE(t.shows("1xxx")) << t.screen;
  ASSERT_TRUE(t.click("secrets")) << t.screen;
  ASSERT_TRUE(t.shows("+ add secret")) << t.screen;
  ASSERT_TRUE(t.server.wait_for([&](const auto&) { return look_up.asked() >= 11; }));
  // The look-up's own status read is among these.
  const auto before_page = polls(t.server.server.requests());
  EXPECT_TRUE(t.server.wait_for([&](const auto& requests) { return polls(requests) >= before_page + 2; }))
      << "no status poll while the look-up ran";
  EXPECT_LT(look_up.asked(), 2000) << "the look-up was through";
  look_up.let_go();

  ASSERT_TRUE(t.click("services")) << t.screen;
  ASSERT_TRUE(t.shows("total services")) << t.screen;
  std::string stopped = status_list(2000, 3, true);
  stopped.replace(stopped.find(R"("running":true)"), 14, R"("running":false)");
  stopped.replace(stopped.rfind(R"("running":2000)"), 14, R"("running":1999)");
  t.server.server.on("GET", "/api/status", [&leaving, &stopped_served, stopped](const RecordedRequest&) {
    if (stopped_served++ > 0)
      while (!leaving) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return reply(200, stopped);
  });
  const std::regex card("0xxx +over limit +stopped");
  EXPECT_TRUE(t.capture_until([&] { return std::regex_search(t.screen, card); }, ClientInTerminal::kPatience))
      << t.screen;
}

// The look-up of every service's bindings runs slowly (SlowLookUp): the
// value view of the secret says the bindings are loading, not that the
// secret is attached nowhere, and an attach typed meanwhile reaches the
// server and is answered (it waits for no look-up).
TEST(ProgramSecrets, AnAttachGoesOutWhileTheBindingsOfManyServicesLoad) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  SecretsInTerminal t;
  SlowLookUp look_up(t.server);
  t.server.set("POST /api/services/5xxx/secrets", text_reply("attached"));

  t.start({"--tui", "--url", t.server.server.url()});
  ASSERT_TRUE(t.shows("1xxx")) << t.screen;
  ASSERT_TRUE(t.click("secrets")) << t.screen;
  ASSERT_TRUE(t.shows("+ add secret")) << t.screen;
  ASSERT_TRUE(t.server.wait_for([&](const auto&) { return look_up.asked() >= 11; }));
  ASSERT_TRUE(t.click("k", "manual")) << t.screen;
  ASSERT_TRUE(t.shows_steady("reveal decrypts it here only")) << t.screen;
  EXPECT_NE(t.screen.find("loading\u2026"), std::string::npos) << t.screen;
  EXPECT_EQ(t.screen.find("no services"), std::string::npos) << t.screen;
  t.tmux.keys("Escape");
  ASSERT_TRUE(t.gone("reveal decrypts it here only", ClientInTerminal::kPatience)) << t.screen;

  ASSERT_TRUE(t.click("attach", "manual")) << t.screen;
  ASSERT_TRUE(t.caret_on("web-api")) << t.screen;
  ASSERT_TRUE(t.type("5xxx")) << t.screen;
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.requested("POST", "/api/services/5xxx/secrets")) << t.screen;
  EXPECT_TRUE(t.gone("attach k ", ClientInTerminal::kPatience)) << t.screen;  // closed by the success

  // The attach brought 5xxx's bindings; the others are still being read,
  // and the row and the value view say so beside the one they show.
  ASSERT_TRUE(t.shows("5xxx \u00b7 loading\u2026")) << t.screen;
  ASSERT_TRUE(t.click("k", "manual")) << t.screen;
  ASSERT_TRUE(t.shows_steady("reveal decrypts it here only")) << t.screen;
  EXPECT_NE(t.screen.find("5xxx as K"), std::string::npos) << t.screen;
  const auto listed = t.screen.find("5xxx as K");
  EXPECT_NE(t.screen.find("loading\u2026", listed), std::string::npos) << t.screen;
  EXPECT_LT(look_up.asked(), 2000) << "the look-up was through";
}

// A user going to and fro between the secrets tab and the dashboard, 34
// visits in one burst, while the look-up the first visit started runs
// slowly (SlowLookUp, 300 services): the visits' look-ups wait as one, so
// the alerts tab opened after them loads while the first look-up still
// runs. Let go, every service's bindings are read twice in all, and a
// visit after that finds the list read in full.
TEST(ProgramSecrets, VisitsWhileTheBindingsLoadHoldUpNoOtherPage) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  SecretsInTerminal t({80, 24});
  SlowLookUp look_up(t.server, 300);
  const auto count = [&](std::string_view target) {
    return std::ranges::count(t.server.server.requests(), target, &RecordedRequest::target);
  };

  t.start({"--tui", "--url", t.server.server.url()});
  ASSERT_TRUE(t.shows("1xxx")) << t.screen;
  ASSERT_TRUE(t.click("\u26b7")) << t.screen;
  ASSERT_TRUE(t.shows_steady("+ add secret")) << t.screen;
  ASSERT_TRUE(t.server.wait_for([&](const auto&) { return look_up.asked() >= 11; }));
  // The tabs (their icons alone in this pane) stand where they are on
  // either page.
  const auto secrets = find_word(t.screen, "\u26b7");
  const auto services = find_word(t.screen, "\u2263");
  const auto alerts = find_word(t.screen, "\u2691");
  ASSERT_TRUE(secrets && services && alerts) << t.screen;
  const auto click_at = [](WordCell cell) {
    return fmt::format("\x1b[<0;{0};{1}M\x1b[<0;{0};{1}m", cell.column + 1, cell.row + 1);
  };
  std::string burst;
  for (int visit = 0; visit < 34; ++visit) burst += click_at(*services) + click_at(*secrets);
  burst += click_at(*alerts);
  std::string hex;
  for (const char c : burst) hex += fmt::format(" {:02x}", static_cast<unsigned char>(c));
  t.tmux.keys("-H" + hex);

  ASSERT_TRUE(t.server.wait_for([&](const auto&) { return count("/api/alerts?limit=100") == 1; }))
      << t.screen;
  EXPECT_LT(look_up.asked(), 300) << "the first look-up was through";
  ASSERT_TRUE(t.server.wait_for([&](const auto&) { return count("/api/secrets") == 35; }));

  look_up.let_go();
  // The first look-up and the one the burst's visits shared, each asking
  // every service once.
  ASSERT_TRUE(t.server.wait_for([&](const auto&) { return count("/api/services/299xxx/secrets") == 2; }));
  EXPECT_EQ(count("/api/services/0xxx/secrets"), 2);
  ASSERT_TRUE(t.click("\u26b7")) << t.screen;
  ASSERT_TRUE(t.shows_steady("+ add secret")) << t.screen;
  EXPECT_TRUE(t.capture_until([&] { return t.screen.find("loading\u2026") == std::string::npos; },
                              ClientInTerminal::kPatience))
      << t.screen;
}

// The six managed services "api", "web", "worker", "auth", "mailer" and
// "cron" (named "Api" ... "Cron"), the secret "DATABASE_URL" bound to "api"
// and "worker", and "k" bound nowhere: every service's bindings answer.
constexpr std::string_view kSixServices[] = {"api", "web", "worker", "auth", "mailer", "cron"};

void six_services(FakeOrvex& server) {
  std::string list;
  for (const std::string_view id : kSixServices) {
    std::string name(id);
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    list += fmt::format(R"({}{{"id":"{}","name":"{}","managed":true,"enabled":true,"running":true}})",
                        list.empty() ? "" : ",", id, name);
  }
  server.set("GET /api/status", fmt::format(R"({{"services":[{}],"total":6,"running":6}})", list));
  server.set(
      "GET /api/secrets",
      R"({"success":true,"data":[{"id":"DATABASE_URL","latest_version":2},{"id":"k","latest_version":1}]})");
  for (const std::string_view id : kSixServices) {
    const bool uses_database = id == "api" || id == "worker";
    server.set(fmt::format("GET /api/services/{}/secrets", id),
               uses_database ? fmt::format(R"({{"success":true,"data":[{{"service_id":"{}",)"
                                           R"("secret_id":"DATABASE_URL","inject_as":"DATABASE_URL"}}]}})",
                                           id)
                             : std::string(R"({"success":true,"data":[]})"));
  }
}

// The list row of the secret `id` on `screen`: the line holding the id as
// a word and the row's "attach"; empty when none does.
std::string row_of(const std::string& screen, std::string_view id) {
  std::size_t start = 0;
  while (start < screen.size()) {
    std::size_t end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    const std::string line = screen.substr(start, end - start);
    if (line.find(fmt::format(" {} ", id)) != std::string::npos && line.find(" attach") != std::string::npos)
      return line;
    start = end + 1;
  }
  return {};
}

const std::string kUnread = "unread \u00b7 reopen to retry";

// A fresh client whose look-up of every service's bindings meets a 500 at
// `web`, the second service, and stops there: no secret reads as attached
// nowhere. DATABASE_URL's row says its bindings were not read beside its
// "--", and its value view says so in place of "no services"; no
// "loading…" stays.
TEST(ProgramSecrets, AFailedLookUpLeavesNoSecretAttachedNowhere) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  SecretsInTerminal t;
  six_services(t.server);
  t.server.set("GET /api/services/web/secrets", R"({"success":false,"error":"boom"})", 500);

  t.start({"--tui", "--url", t.server.server.url()});
  ASSERT_TRUE(t.shows("Mailer")) << t.screen;
  ASSERT_TRUE(t.click("secrets")) << t.screen;
  ASSERT_TRUE(t.shows("+ add secret")) << t.screen;
  ASSERT_TRUE(t.requested("GET", "/api/services/web/secrets")) << t.screen;
  ASSERT_TRUE(t.capture_until(
      [&] {
        return row_of(t.screen, "DATABASE_URL").find(kUnread) != std::string::npos &&
               t.screen.find("loading\u2026") == std::string::npos;
      },
      ClientInTerminal::kPatience))
      << t.screen;
  EXPECT_NE(row_of(t.screen, "DATABASE_URL").find("-- \u00b7 " + kUnread), std::string::npos) << t.screen;
  EXPECT_NE(row_of(t.screen, "k").find("-- \u00b7 " + kUnread), std::string::npos) << t.screen;
  EXPECT_EQ(std::ranges::count(t.server.seen(), "GET /api/services/worker/secrets"), 0)
      << "the look-up went on past web";

  ASSERT_TRUE(t.click("DATABASE_URL", "manual")) << t.screen;
  ASSERT_TRUE(t.shows_steady("reveal decrypts it here only")) << t.screen;
  const auto listed = t.screen.find("attached to", t.screen.find("current value"));
  ASSERT_NE(listed, std::string::npos) << t.screen;
  EXPECT_NE(t.screen.find(kUnread, listed), std::string::npos) << t.screen;
  EXPECT_EQ(t.screen.find("no services"), std::string::npos) << t.screen;
  EXPECT_EQ(t.screen.find("loading\u2026"), std::string::npos) << t.screen;
}

// After a good look-up, another admin attaches "k" to "cron" and the next
// look-up (the next visit's) fails at "web", its connection dropped with no
// reply: the toast names the request, and every row keeps what it showed
// with the mark beside it, "k" its "--". The visit after that, with "web"
// answering again, shows "k" in "cron" and no mark.
TEST(ProgramSecrets, ALookUpWhoseConnectionDropsMarksTheListsItLeftAsTheyWere) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  SecretsInTerminal t;
  six_services(t.server);
  const auto web_asked = [&] {
    return std::ranges::count(t.server.server.requests(), "/api/services/web/secrets",
                              &RecordedRequest::path);
  };
  const auto visit_secrets = [&] {
    return t.click("services") && t.shows("total services") && t.click("secrets") && t.shows("+ add secret");
  };

  t.start({"--tui", "--url", t.server.server.url()});
  ASSERT_TRUE(t.shows("Mailer")) << t.screen;
  ASSERT_TRUE(t.click("secrets")) << t.screen;
  ASSERT_TRUE(t.capture_until(
      [&] {
        return row_of(t.screen, "DATABASE_URL").find(" api, worker ") != std::string::npos &&
               t.screen.find("loading\u2026") == std::string::npos;
      },
      ClientInTerminal::kPatience))
      << t.screen;

  t.server.set("GET /api/services/cron/secrets",
               R"({"success":true,"data":[{"service_id":"cron","secret_id":"k","inject_as":"K"}]})");
  t.server.set_reply("GET /api/services/web/secrets", orvexfe::testkit::dropped());
  const auto asked = web_asked();
  ASSERT_TRUE(visit_secrets()) << t.screen;
  ASSERT_TRUE(t.server.wait_for([&](const auto&) { return web_asked() > asked; }));
  ASSERT_TRUE(t.capture_until(
      [&] {
        return row_of(t.screen, "k").find(kUnread) != std::string::npos &&
               t.screen.find("loading\u2026") == std::string::npos;
      },
      ClientInTerminal::kPatience))
      << t.screen;
  // The toast, its text wrapped: "/api/services/web/secrets: connection
  // failed: Empty reply from server".
  EXPECT_NE(t.screen.find("\u203c /api/services/web/secrets: connection failed:"), std::string::npos)
      << t.screen;
  EXPECT_NE(row_of(t.screen, "k").find("-- \u00b7 " + kUnread), std::string::npos) << t.screen;
  // Cut short where the column ends.
  EXPECT_NE(row_of(t.screen, "DATABASE_URL").find("api, worker \u00b7 unread"), std::string::npos)
      << t.screen;

  t.server.set("GET /api/services/web/secrets", R"({"success":true,"data":[]})");
  ASSERT_TRUE(visit_secrets()) << t.screen;
  EXPECT_TRUE(t.capture_until(
      [&] {
        return row_of(t.screen, "k").find(" cron ") != std::string::npos &&
               t.screen.find("unread") == std::string::npos &&
               t.screen.find("loading\u2026") == std::string::npos;
      },
      ClientInTerminal::kPatience))
      << t.screen;
}

// Another admin stops two services and starts one (the server's status
// changes behind the client's back) while the value view is open: the
// toasts of the next poll stand clear of the dialog, or wait for it to
// close; the dialog stays open and in its place, its title row and its
// `reveal` in the cells they had when it opened.
class ProgramSecretsSized : public testing::TestWithParam<PaneSize> {};

TEST_P(ProgramSecretsSized, TheValueViewStandsStillWhileToastsArrive) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const auto status = [](bool web, bool api, bool db) {
    const auto service = [](std::string_view id, std::string_view name, bool running) {
      return fmt::format(R"({{"id":"{}","name":"{}","managed":true,"enabled":true,"running":{}}})", id, name,
                         running);
    };
    return fmt::format(R"({{"services":[{},{},{}],"total":3,"running":{}}})", service("web", "Web", web),
                       service("api", "Api", api), service("db", "DB", db), int(web) + int(api) + int(db));
  };
  SecretsInTerminal t(GetParam());
  t.server.set("GET /api/alerts", R"({"success":true,"data":{"data":[],"total":0}})");
  for (const char* id : {"api", "db"})
    t.server.set(fmt::format("GET /api/services/{}/secrets", id), R"({"success":true,"data":[]})");
  t.server.set("GET /api/status", status(true, true, false));
  ASSERT_TRUE(t.open_secrets()) << t.screen;
  ASSERT_TRUE(t.click("k")) << t.screen;
  ASSERT_TRUE(t.shows_steady("reveal decrypts it here only")) << t.screen;
  const auto reveal = find_word(t.screen, "reveal", "current value");
  const auto title = find_word(t.screen, "close", "esc close");
  ASSERT_TRUE(reveal && title) << t.screen;

  const auto polls = [&] {
    return std::ranges::count_if(t.server.server.requests(),
                                 [](const auto& r) { return r.method == "GET" && r.path == "/api/status"; });
  };
  const auto before = polls();
  t.server.set("GET /api/status", status(false, false, true));
  // Every screen from here until the toasts show, or two polls have gone
  // by (the first of them brought the change), shows the dialog unmoved.
  const auto moved = [&] {
    return find_word(t.screen, "reveal", "current value") != reveal ||
           find_word(t.screen, "close", "esc close") != title ||
           t.screen.find("reveal decrypts it here only") == std::string::npos;
  };
  // Each toast is noted on the first screen that shows it.
  std::set<std::string> seen;
  const auto toasted = [&] {
    for (const char* notice : {"Web stopped", "Api stopped", "DB is running again"})
      if (t.screen.find(notice) != std::string::npos) seen.insert(notice);
    return seen.size() == 3;
  };
  ASSERT_TRUE(t.capture_until([&] { return moved() || toasted() || polls() >= before + 2; },
                              ClientInTerminal::kPatience))
      << t.screen;
  ASSERT_FALSE(moved()) << t.screen;
  if (!toasted()) {  // not all had room beside or below the dialog: the others wait for it to close
    t.tmux.keys("Escape");
    ASSERT_TRUE(t.gone("reveal decrypts it here only", ClientInTerminal::kPatience)) << t.screen;
  }
  EXPECT_TRUE(t.capture_until(toasted, ClientInTerminal::kPatience)) << testing::PrintToString(seen) << "\n"
                                                                     << t.screen;
}

INSTANTIATE_TEST_SUITE_P(Panes, ProgramSecretsSized, testing::Values(PaneSize{120, 32}, PaneSize{80, 24}),
                         pane_size_name);

// Attaching to a service the server does not know: its 404 shows while the
// attach dialog is still open with the typed service, below the panel where
// a toast has room (80x24), in the dialog's status line where none has
// (80x17), the title where it stood.
class ProgramSecretsRefused : public testing::TestWithParam<PaneSize> {};

TEST_P(ProgramSecretsRefused, TheServersRefusalShowsWhileTheAttachDialogIsOpen) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  SecretsInTerminal t(GetParam());
  t.server.set("GET /api/alerts", R"({"success":true,"data":{"data":[],"total":0}})");
  t.server.set("POST /api/services/nosuchsvc/secrets",
               R"({"success":false,"error":"service 'nosuchsvc' not found"})", 404);
  ASSERT_TRUE(t.open_secrets()) << t.screen;
  ASSERT_TRUE(t.click("attach", "manual")) << t.screen;
  ASSERT_TRUE(t.caret_on("web-api")) << t.screen;
  ASSERT_TRUE(t.shows_steady("attach k ")) << t.screen;
  const auto title = find_word(t.screen, "k", "attach k ");
  ASSERT_TRUE(title) << t.screen;
  ASSERT_TRUE(t.type("nosuchsvc")) << t.screen;
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.requested("POST", "/api/services/nosuchsvc/secrets")) << t.screen;
  const std::string typed = "nosuchsvc" + std::string(ClientInTerminal::kCaret);
  EXPECT_TRUE(t.capture_until(
      [&] {
        return t.screen.find("/api/services/nosuchsvc/secrets: HTTP 404") != std::string::npos &&
               t.screen.find(typed) != std::string::npos && find_word(t.screen, "k", "attach k ") == title;
      },
      ClientInTerminal::kPatience))
      << t.screen;
}

INSTANTIATE_TEST_SUITE_P(Panes, ProgramSecretsRefused, testing::Values(PaneSize{80, 17}, PaneSize{80, 24}),
                         pane_size_name);

// An add the server refuses (409) at 80x17, where the dialog leaves no room
// for a card: the refusal shows in the dialog, and after Escape no card
// says the secret is being stored.
TEST(ProgramSecrets, ARefusedAddLeavesNoNoticeOfItsRequestBehind) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  SecretsInTerminal t({80, 17});
  t.server.set("GET /api/alerts", R"({"success":true,"data":{"data":[],"total":0}})");
  t.server.set("POST /api/secrets", R"({"success":false,"error":"secret 'DUP_KEY' already exists"})", 409);
  ASSERT_TRUE(t.open_secrets()) << t.screen;
  ASSERT_TRUE(t.fill_add_form("DUP_KEY")) << t.screen;
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.shows("/api/secrets: HTTP 409")) << t.screen;
  EXPECT_EQ(t.screen.find("storing secret"), std::string::npos) << t.screen;

  t.tmux.keys("Escape");
  ASSERT_TRUE(t.gone("/api/secrets: HTTP 409", ClientInTerminal::kPatience)) << t.screen;
  ASSERT_TRUE(t.shows_steady("+ add secret")) << t.screen;
  EXPECT_EQ(t.screen.find("storing secret"), std::string::npos) << t.screen;
}

}  // namespace
}  // namespace orvexfe::testkit
