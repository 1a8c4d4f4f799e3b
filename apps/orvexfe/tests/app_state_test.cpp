// The application state: palettes, its shared operations, and the frame
// hooks applying login results, live log batches and worker events, with a
// real worker against the fake server.

#include "orvexfe/app/app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <semaphore>
#include <thread>

#include "app_fixture.hpp"
#include "orvexfe/api/decode.hpp"
#include "orvexfe/api/records/services_codec.hpp"
#include "orvexfe/pages/spawn_login.hpp"
#include "support/client_program.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace theme = orvexfe::theme;
namespace worker = orvexfe::worker;
using namespace std::chrono_literals;
using app::App;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::polls_seen;
using orvexfe::testkit::Running;
using orvexfe::testkit::status_list;
using orvexfe::testkit::toasts;
using ui_components::toast::ToastLevel;
using C = worker::WorkerCommand;
using E = worker::WorkerEvent;

namespace {

// The statistics write their history under a private temporary folder,
// removed after the last test, when every App (whose statistics stop
// writing with it) is gone.
class StateHome : public ::testing::Environment {
 public:
  void SetUp() override {
    home_.emplace("");
    ::setenv("XDG_STATE_HOME", home_->state().c_str(), 1);
  }
  void TearDown() override { home_.reset(); }

 private:
  std::optional<orvexfe::testkit::ClientHome> home_;
};
const auto* const kStateHome = ::testing::AddGlobalTestEnvironment(new StateHome);

// ---------------------------------------------------------------- palettes

TEST(Palette, DarkAndLightSets) {
  EXPECT_EQ(theme::dark(), theme::Theme{});
  const auto dark = theme::dark();
  const auto light = theme::light();
  EXPECT_EQ(dark.color(0), (gfx::Color{0.05f, 0.055f, 0.08f, 1}));
  EXPECT_EQ(dark.color(18), (gfx::Color{0, 0, 0, 0.35f}));
  EXPECT_EQ(light.color(0), (gfx::Color{0.96f, 0.96f, 0.97f, 1}));
  EXPECT_EQ(light.color(3), (gfx::Color{0.15f, 0.4f, 0.85f, 1}));
  EXPECT_EQ(light.color(7), (gfx::Color{0.925f, 0.93f, 0.955f, 1}));
  EXPECT_EQ(light.color(12), (gfx::Color{0.9f, 0.905f, 0.925f, 1}));
  EXPECT_EQ(light.color(17), (gfx::Color{0.1f, 0.15f, 0.3f, 0.17f}));
  EXPECT_EQ(light.color(18), (gfx::Color{0.1f, 0.12f, 0.18f, 0.25f}));
  EXPECT_EQ(light.panel(), (gfx::Color{1, 1, 1, 1}));
  EXPECT_EQ(light.color(9), light.color(11));
  EXPECT_EQ(dark.color(10), dark.color(11));
  EXPECT_EQ(dark.color(8), dark.color(12));
  EXPECT_EQ(light.radius, 0.4f);
  EXPECT_EQ(dark.radius, 0.4f);
}

TEST(AppState, LightLoginScreenAndTogglesBack) {
  App a = App::login_screen(true, false);
  EXPECT_TRUE(a.light);
  EXPECT_FALSE(a.gui);
  EXPECT_EQ(a.theme(), theme::light());
  ASSERT_TRUE(a.login_form);
  EXPECT_TRUE(std::holds_alternative<app::LoginForm::Idle>(a.login_form->status));
  a.install_theme(!a.light);
  EXPECT_EQ(a.theme(), theme::dark());
  a.install_theme(!a.light);
  EXPECT_EQ(a.theme(), theme::light());

  App plain;
  EXPECT_EQ(plain.theme(), theme::dark());
  EXPECT_FALSE(plain.light);
  EXPECT_EQ(plain.generation(), 0u);
  EXPECT_TRUE(std::holds_alternative<app::page::Services>(plain.page));
  plain.send_command({C::PollNow{}});  // no worker: dropped
}

// ---------------------------------------------------------------- operations

TEST(AppState, LogPageCount) {
  struct Case {
    uint64_t total;
    std::optional<uint64_t> page;
    uint64_t count;
    bool last;
  };
  for (auto c : {Case{0, {}, 1, true}, Case{500, 1, 1, true}, Case{501, 1, 2, false}, Case{501, 2, 2, true},
                 Case{1000, 3, 2, true}, Case{1001, std::nullopt, 3, true}}) {
    App a;
    a.log_total = c.total;
    a.log_page = c.page;
    EXPECT_EQ(a.log_page_count(), c.count) << c.total;
    EXPECT_EQ(a.on_last_log_page(), c.last) << c.total;
  }
}

TEST(AppState, LogQuerySuggestions) {
  struct Case {
    std::string filter;
    std::vector<std::string> expected;
  };
  App a;
  a.log_paths = {"level", "msg",       "payload.user", "payload.User2", "Payload.x",
                 "pay",   "payload.a", "payload.b",    "payload.c"};
  for (const auto& c : std::vector<Case>{
           {"", {}},
           {"pay ", {}},
           {"level=err", {}},
           {"a!b", {}},
           {"le", {"level="}},
           {"level", {}},  // equal to a path: no suggestion of itself
           {"x = 1 and\u3000PAYLOAD.U", {"x = 1 and\u3000payload.user=", "x = 1 and\u3000payload.User2="}},
           {"pay",
            {"payload.user=", "payload.User2=", "Payload.x=", "payload.a=", "payload.b=", "payload.c="}},
       }) {
    a.log_filter = c.filter;
    EXPECT_EQ(a.log_query_suggestions(), c.expected) << c.filter;
  }
}

TEST(AppState, EnvEditorRowsAndChanges) {
  App a;
  EXPECT_FALSE(a.init_env_editor("web"));
  EXPECT_FALSE(a.env_rows);
  a.add_env_row();
  EXPECT_FALSE(a.env_rows);

  api::ServiceDetail detail;
  detail.id = "web";
  detail.service_env = {{"B", "2"}, {"A", "1"}, {"C", "3"}};
  a.details["web"] = detail;
  ASSERT_TRUE(a.init_env_editor("web"));
  EXPECT_EQ(*a.env_rows, (std::vector<app::EnvRow>{{"A", "1"}, {"B", "2"}, {"C", "3"}}));
  EXPECT_FALSE(a.env_has_changes("web"));

  // Duplicate names sort by value.
  a.env_rows->push_back({"A", "9"});
  a.env_rows.reset();
  a.details["web"].service_env = {{"B", "2"}, {"A", "9"}};
  a.init_env_editor("web");
  a.env_rows->push_back({"A", "1"});
  auto rows = *a.env_rows;
  std::stable_sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<app::EnvRow>{{"A", "1"}, {"A", "9"}, {"B", "2"}}));

  // Edited, removed and new rows; a new row without a name sends nothing.
  a.env_rows = std::vector<app::EnvRow>{{"A", "1"}, {"C", "3"}};
  a.details["web"].service_env = {{"A", "9"}, {"B", "2"}};
  a.add_env_row();
  auto changes = a.env_changes("web");
  EXPECT_EQ(changes.set, (std::vector<app::EnvRow>{{"A", "1"}, {"C", "3"}}));
  EXPECT_EQ(changes.unset, (std::vector<std::string>{"B"}));
  EXPECT_TRUE(a.env_has_changes("web"));
  EXPECT_TRUE(a.env_changes("db").set.empty());
}

// The quick yes/no agrees with the full list of changes.
TEST(AppState, EnvHasChangesAgreesWithChanges) {
  struct Case {
    std::vector<app::EnvRow> rows;
    bool changed;
  };
  const std::vector<Case> cases{
      {{{"A", "9"}, {"B", "2"}}, false},
      {{{" A ", "9"}, {"B", "2"}, {"  ", "x"}}, false},  // trimmed names, a nameless row
      {{{"A", "1"}, {"A", "9"}, {"B", "2"}}, false},     // the last value of a name counts
      {{{"A", "9"}, {"A", "1"}, {"B", "2"}}, true},
      {{{"A", "9"}}, true},                         // B removed
      {{{"A", "9"}, {"B", "3"}}, true},             // B edited
      {{{"A", "9"}, {"B", "2"}, {"C", ""}}, true},  // C added
  };
  App a;
  api::ServiceDetail detail;
  detail.id = "web";
  detail.service_env = {{"A", "9"}, {"B", "2"}};
  a.details["web"] = detail;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    a.env_rows = cases[i].rows;
    const auto changes = a.env_changes("web");
    EXPECT_EQ(a.env_has_changes("web"), cases[i].changed);
    EXPECT_EQ(!changes.set.empty() || !changes.unset.empty(), cases[i].changed);
  }
  EXPECT_FALSE(a.env_has_changes("db"));
}

TEST(AppState, LoginFormSubmit) {
  FakeOrvex server;
  App a = App::login_screen(false, true);
  a.handle_login_msg({app::LoginMsg::Kind::SetUrl, "   "});
  a.handle_login_msg({app::LoginMsg::Kind::SetUsername, "admin"});
  a.handle_login_msg({app::LoginMsg::Kind::SetPassword, "pw"});
  a.handle_login_msg({app::LoginMsg::Kind::Submit, {}});
  EXPECT_EQ(std::get<std::string>(a.login_form->status), app::kLoginIncomplete);
  EXPECT_FALSE(a.login_rx);

  // A password of spaces is a password.
  a.handle_login_msg({app::LoginMsg::Kind::SetUrl, server.server.url()});
  a.handle_login_msg({app::LoginMsg::Kind::SetPassword, "  "});
  a.handle_login_msg({app::LoginMsg::Kind::Submit, {}});
  EXPECT_TRUE(std::holds_alternative<app::LoginForm::SigningIn>(a.login_form->status));
  ASSERT_TRUE(a.login_rx);
  // One attempt at a time.
  auto* first = &*a.login_rx;
  a.handle_login_msg({app::LoginMsg::Kind::Submit, {}});
  EXPECT_EQ(&*a.login_rx, first);

  App connected;
  connected.handle_login_msg({app::LoginMsg::Kind::Submit, {}});  // no form: dropped
  EXPECT_FALSE(connected.login_rx);
}

// The login screen shows no toasts: a problem found at start-up is its status line.
TEST(AppState, AStartUpErrorGoesToTheLoginFormElseToAToast) {
  App login = App::login_screen(false, false);
  login.tell_start_up_error("accounts file /h/accounts.json cannot be read: Permission denied");
  EXPECT_EQ(std::get<std::string>(login.login_form->status),
            "accounts file /h/accounts.json cannot be read: Permission denied");
  EXPECT_TRUE(login.toasts.items.empty());

  App connected;
  connected.tell_start_up_error("accounts file /h/accounts.json cannot be read: Permission denied");
  ASSERT_EQ(connected.toasts.items.size(), 1u);
  EXPECT_EQ(connected.toasts.items.front().message,
            "accounts file /h/accounts.json cannot be read: Permission denied");
}

// ---------------------------------------------------------------- hooks

const std::string kStatus =
    R"({"services":[)"
    R"({"id":"web","name":"Web","managed":true,"enabled":true,"running":%WEB%},)"
    R"({"id":"db","name":"DB","enabled":true,"running":%DB%}],"total":2,"running":1})";
std::string status(bool web, bool db) {
  std::string s = kStatus;
  s.replace(s.find("%WEB%"), 5, web ? "true" : "false");
  s.replace(s.find("%DB%"), 4, db ? "true" : "false");
  return s;
}

TEST(AppTick, StatusToastsStoppedAndRunningAgain) {
  Running r;
  r.settle();  // the first status: web running, db stopped; it raises nothing
  EXPECT_TRUE(r.a.toasts.items.empty());
  r.server.set("GET /api/status", status(true, false));
  r.poll();
  EXPECT_EQ(r.a.services.size(), 2u);
  EXPECT_TRUE(r.a.toasts.items.empty());
  EXPECT_FALSE(r.a.connection_error);
  EXPECT_EQ(r.a.connectivity.size(), 1u);
  EXPECT_TRUE(r.a.metrics_summary);

  r.server.set("GET /api/status", status(false, true));  // db is not managed
  r.poll();
  EXPECT_EQ(toasts(r.a), (decltype(toasts(r.a)){{ToastLevel::Error, "Web stopped"}}));
  r.poll();  // no change, no toast
  EXPECT_EQ(r.a.toasts.items.size(), 1u);

  r.clear_toasts();
  r.server.set("GET /api/status", status(true, false));
  r.poll();
  EXPECT_EQ(toasts(r.a), (decltype(toasts(r.a)){{ToastLevel::Success, "Web is running again"}}));

  // A stop the user asked for, done before the poll: no toast for that poll.
  r.clear_toasts();
  r.a.pending_actions.insert("web");
  r.server.set("GET /api/status", status(false, false));
  r.settle_with_poll(C::ServiceAction{"web", api::ServiceAction::Stop});
  EXPECT_EQ(toasts(r.a), (decltype(toasts(r.a)){{ToastLevel::Success, "stoped"}}));
  EXPECT_FALSE(r.a.pending_actions.contains("web"));
  EXPECT_TRUE(r.a.acted_upon.empty());  // taken by the status
  EXPECT_FALSE(r.a.services[0].running);
}

// A client left idle: each poll's status list goes back to the worker,
// which is not woken for it, far more often than the command channel
// holds; the next command the user sends still reaches the server at once.
TEST(AppTick, AnIdleClientsNextCommandGoesOutAfterManyPolls) {
  FakeOrvex server;
  server.set("GET /api/alerts", R"({"success":true,"data":{"data":[],"total":0}})");
  worker::WorkerConfig config;
  config.poll_interval = 2ms;
  App a = App::with_worker(worker::Worker::spawn(server.client(), config), false, true);
  a.install_theme(false);
  const auto ticks_until = [&](auto done, std::string_view what) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << what;
      a.tick(0);
      std::this_thread::yield();
    }
  };
  ticks_until([&] { return polls_seen(server) > 4 * worker::kChannelCapacity; }, "the polls stopped");
  EXPECT_FALSE(a.services.empty());
  a.send_command({C::LoadPackage{"p"}});
  ticks_until(
      [&] {
        return std::ranges::any_of(server.server.requests(),
                                   [](const auto& r) { return r.path == "/api/packages/p"; });
      },
      "the command never went out");
  EXPECT_TRUE(a.outbox.empty());
}

// A first status of many services asks for each one's stats: more
// commands than the worker's channel holds while its replies fill the event
// channel. The UI thread never waits for room, so neither side stalls.
TEST(AppTick, ManyFollowUpsDoNotStallTheFrame) {
  Running r;
  std::string list = R"({"services":[)";
  for (int i = 0; i < 150; ++i)
    list +=
        R"({"id":"s)" + std::to_string(i) + R"(","name":"S","managed":true,"enabled":true,"running":true},)";
  list.back() = ']';
  list += R"(,"total":150,"running":150})";
  r.settle();
  r.settle();
  r.server.set("GET /api/status", list);
  r.poll();
  r.settle_stats();
  EXPECT_EQ(r.a.services.size(), 150u);
  for (const auto& service : r.a.services) EXPECT_TRUE(r.a.resource_stats.contains(service.id)) << service.id;
  EXPECT_TRUE(r.a.outbox.empty());
  EXPECT_TRUE(r.a.background_outbox.empty());
}

// A metrics server that answers no stats query before the user's request
// has come, and 500 services: the stats loads the status starts run a few
// at a time beside the rest of the poll, and a command the user sends once
// the status is applied passes them all, while they wait for their
// answers. The poll's own metrics query counts among the requests in
// flight.
TEST(AppTick, UserCommandsGoBeforeTheStatsLoads) {
  std::mutex mutex;
  std::condition_variable changed;
  int in_flight = 0, most_in_flight = 0, stats_seen = 0;
  std::optional<int> stats_before_user;
  bool leaving = false;
  // Declared before the server, whose handlers read it until it stops.
  const std::string table = R"({"status":"success","data":{"columns":["v"],"rows":[{"v":1}]}})";
  Running r;
  // Lets every handler go before the server stops, however the test ends.
  struct Leave {
    std::mutex& mutex;
    std::condition_variable& changed;
    bool& leaving;
    ~Leave() {
      {
        std::lock_guard lock(mutex);
        leaving = true;
      }
      changed.notify_all();
    }
  } leave{mutex, changed, leaving};
  r.settle();
  r.server.set("GET /api/status", status_list(500, 3, true));
  // Only the stats queries name a service ("…xxx").
  r.server.server.on("POST", "/api/metrics/query", [&](const orvexfe::testkit::RecordedRequest& request) {
    const bool stats = request.body.find("xxx") != std::string::npos;
    std::unique_lock lock(mutex);
    if (stats) ++stats_seen;
    most_in_flight = std::max(most_in_flight, ++in_flight);
    if (stats) changed.wait(lock, [&] { return stats_before_user || leaving; });
    --in_flight;
    return orvexfe::testkit::reply(200, table);
  });
  r.server.server.on("GET", "/api/services/web/artifacts", [&](const orvexfe::testkit::RecordedRequest&) {
    {
      std::lock_guard lock(mutex);
      stats_before_user = stats_seen;
    }
    changed.notify_all();
    return orvexfe::testkit::reply(200, R"({"success":true,"data":[]})");
  });

  r.a.send_command({C::PollNow{}});
  // The status is applied: its 500 stats loads are sent, and the poll goes on.
  r.until([&] { return r.a.services.size() == 500u; });
  r.a.send_command({C::LoadArtifacts{"web"}});
  const auto stats_count = [&] {
    std::lock_guard lock(mutex);
    return stats_seen;
  };
  r.until([&] { return r.a.binaries.contains("web") && stats_count() >= 40; });
  std::lock_guard lock(mutex);
  ASSERT_TRUE(stats_before_user.has_value()) << "the user's request never reached the server";
  EXPECT_LE(*stats_before_user, static_cast<int>(worker::kBackgroundRequests));
  EXPECT_GE(stats_seen, 40);
  EXPECT_LE(most_in_flight, static_cast<int>(worker::kBackgroundRequests));
}

// The worker reads each status over the list the App replaced and handed
// back; what the App ends with is what a fresh read of the reply gives,
// also after a reply with fewer services, shorter texts and members left out.
TEST(AppTick, AStatusReadOverTheReplacedListEqualsAFreshRead) {
  Running r;
  r.settle();
  const std::string wide = status_list(6, 40, true);
  const std::string narrow = status_list(4, 2, false);
  const auto fresh = [](const std::string& text) {
    return api::decode_reply<api::StatusResponse>(text)->services;
  };

  r.server.set("GET /api/status", wide);
  r.poll();  // read fresh: the App's first list went back to the worker
  ASSERT_EQ(r.a.services, fresh(wide));
  const auto* wide_storage = r.a.services.data();
  const size_t wide_room = r.a.services.capacity();
  const std::vector<std::string> polls = {narrow, narrow, wide, narrow, wide};
  for (size_t i = 0; i < polls.size(); ++i) {
    r.server.set("GET /api/status", polls[i]);
    r.poll();
    EXPECT_EQ(r.a.services, fresh(polls[i])) << i;
    if (i == 1) {  // the second poll after the wide one reads over its list
      EXPECT_EQ(r.a.services.data(), wide_storage);
      EXPECT_EQ(r.a.services.capacity(), wide_room);
    }
  }
}

TEST(AppTick, EqualConnectionErrorsRaiseOneToast) {
  Running r;
  r.settle();
  r.server.set("GET /api/status", R"({"success":false,"error":"boom"})", 500);
  r.poll();
  r.poll();
  r.poll();
  ASSERT_TRUE(r.a.connection_error);
  EXPECT_EQ(toasts(r.a), (decltype(toasts(r.a)){{ToastLevel::Error, *r.a.connection_error}}));
  const std::string first = *r.a.connection_error;

  r.server.set("GET /api/status", "not json", 200);
  r.poll();
  ASSERT_EQ(r.a.toasts.items.size(), 2u);
  EXPECT_NE(*r.a.connection_error, first);

  r.server.set("GET /api/status", status(true, false));
  r.poll();
  EXPECT_FALSE(r.a.connection_error);
  EXPECT_EQ(r.a.toasts.items.size(), 2u);
}

TEST(AppTick, ConnectivityChangesAndLatencyHistory) {
  Running r;
  auto targets = [](const char* up) {
    return std::string(R"({"success":true,"data":{"targets":[{"name":"dns","uptime_pct":99.5,)") + up +
           R"("last_latency_ms":12.5,"outages":[{"duration_secs":3}]}]}})";
  };
  r.settle();  // the first poll, which runs at once, has read the fake's own report
  r.server.set("GET /api/connectivity", targets(R"("current_up":true,)"));
  r.poll();
  r.server.set("GET /api/connectivity", targets(R"("current_up":false,)"));
  r.poll();
  r.server.set("GET /api/connectivity", targets(""));  // unknown counts as up
  r.poll();
  EXPECT_EQ(toasts(r.a), (decltype(toasts(r.a)){{ToastLevel::Error, "connectivity: dns is down"},
                                                {ToastLevel::Success, "connectivity: dns recovered"}}));
  EXPECT_EQ(r.a.connectivity, (std::vector<app::ConnectivityRow>{{12.5, "dns", 99.5, 1, true}}));
  EXPECT_EQ(r.a.latency_history["dns"], (std::deque<float>{12.5f, 12.5f, 12.5f}));

  App a;
  for (int i = 0; i < 300; ++i) {
    auto report = std::make_unique<api::ConnectivityResponse>();
    api::ConnectivityTarget target;
    target.name = "x";
    target.avg_latency_ms = double(i);
    report->targets.push_back(target);
    a.handle_event({E::Connectivity{std::move(report)}});
  }
  ASSERT_EQ(a.latency_history["x"].size(), 240u);
  EXPECT_EQ(a.latency_history["x"].front(), 60.f);
  EXPECT_EQ(a.latency_history["x"].back(), 299.f);
}

std::string alert_json(const std::string& id, const std::string& priority, const std::string& topic = "t") {
  return R"({"id":")" + id + R"(","timestamp":)" + std::to_string(1000 + id.size()) + R"(,"topic":")" +
         topic + R"(","message":"m)" + id + R"(","priority":")" + priority + R"("})";
}

TEST(AppTick, NewAlertsToastsAndInsertion) {
  Running r;
  r.settle();
  r.server.set("GET /api/alerts",
               "{\"success\":true,\"data\":{\"data\":[" + alert_json("a1", "") + "],\"total\":1}}");
  r.settle(C::LoadAlerts{});
  ASSERT_TRUE(std::holds_alternative<std::vector<api::Alert>>(r.a.alerts));
  EXPECT_EQ(r.a.alerts_total, 1u);

  std::string page = R"({"success":true,"data":{"data":[)";
  const char* ids[] = {"b1", "b2", "rep", "b3", "b4", "a1", "b5"};
  for (const char* id : ids) {
    page +=
        alert_json(id, std::string(id) == "rep" ? "report" : (std::string(id) == "b2" ? "critical" : "low"));
    page += ",";
  }
  page.back() = ']';
  page += R"(,"total":7}})";
  r.server.set("GET /api/alerts", page);
  r.poll();
  EXPECT_EQ(toasts(r.a), (decltype(toasts(r.a)){{ToastLevel::Info, "t: mb1"},
                                                {ToastLevel::Error, "t: mb2"},
                                                {ToastLevel::Info, "t: mb3"},
                                                {ToastLevel::Info, "and 3 more alerts"}}));
  // New ones head the list in the event's order; a1 is not inserted twice; reports are.
  std::vector<std::string> listed;
  for (const auto& alert : std::get<std::vector<api::Alert>>(r.a.alerts)) listed.push_back(alert.id);
  EXPECT_EQ(listed, (std::vector<std::string>{"b1", "b2", "rep", "b3", "b4", "b5", "a1"}));
  EXPECT_EQ(r.a.alerts_total, 7u);

  // Five low alerts: three toasts and "and 2 more alerts"; a topic filter keeps others out.
  App a;
  a.alerts = std::vector<api::Alert>{};
  a.alert_topic_filter = "disk";
  std::vector<api::Alert> five;
  for (int i = 0; i < 5; ++i) {
    api::Alert alert;
    alert.id = std::to_string(i);
    alert.topic = i == 4 ? "disk" : "cpu";
    alert.message = "x";
    alert.priority = "low";
    five.push_back(alert);
  }
  a.handle_event({E::NewAlerts{std::move(five)}});
  ASSERT_EQ(a.toasts.items.size(), 4u);
  EXPECT_EQ(a.toasts.items[3].message, "and 2 more alerts");
  EXPECT_EQ(a.toasts.items[3].level, ToastLevel::Info);
  EXPECT_EQ(std::get<std::vector<api::Alert>>(a.alerts).size(), 1u);
  EXPECT_EQ(a.alerts_total, 1u);
}

TEST(AppTick, CachesFlagsAndFollowUps) {
  Running r;
  r.settle();
  // The reload below asks for a new status, and so for the stats again: the
  // ones of the first status are over and forgotten, so that waiting for
  // stats waits for the new ones.
  r.settle_stats();
  r.a.resource_stats.clear();
  r.a.page = app::page::Service{"web", app::ServiceTab::Env};
  r.a.env_saving = true;
  r.a.config_reloading = true;
  r.settle(C::LoadService{"web"}, C::LoadLogs{std::nullopt, "web", ""}, C::LoadArtifacts{"web"},
           C::LoadReleases{"web"}, C::LoadProcesses{"web"}, C::ReloadServices{}, C::LoadPackages{});
  EXPECT_TRUE(r.a.details.contains("web"));
  ASSERT_TRUE(r.a.env_rows);  // the env tab of that service is open
  EXPECT_EQ(*r.a.env_rows, (std::vector<app::EnvRow>{{"A", "1"}}));
  ASSERT_EQ(r.a.log_lines["web"].size(), 1u);
  EXPECT_EQ(r.a.log_lines["web"][0].message, "hi");
  EXPECT_EQ(r.a.log_total, 1u);
  EXPECT_EQ(r.a.log_paths, (std::vector<std::string>{"msg"}));
  EXPECT_EQ(r.a.binaries["web"].size(), 1u);
  EXPECT_EQ(r.a.releases["web"].size(), 1u);
  EXPECT_TRUE(r.a.processes.contains("web"));
  EXPECT_FALSE(r.a.config_reloading);
  EXPECT_EQ(r.a.packages.size(), 1u);
  r.settle_stats();  // asked for after the reload's status
  EXPECT_TRUE(r.a.resource_stats.contains("web"));

  // A failed command: every in-progress flag clears and its toast shows.
  r.clear_toasts();
  r.a.pending_actions = {"web", "db"};
  r.a.query_running = true;
  r.a.uploading = true;
  r.a.download_status = "downloading";
  r.server.set("POST /api/metrics/query", R"({"status":"error","error":"bad sql"})", 400);
  r.settle(C::RunQuery{"select"});
  EXPECT_TRUE(r.a.pending_actions.empty());
  EXPECT_FALSE(r.a.query_running || r.a.uploading || r.a.env_saving || r.a.download_status);
  // Its toast shows (a stats load that met the failing query too would show
  // one more, alike).
  ASSERT_FALSE(r.a.toasts.items.empty());
  for (const auto& toast : r.a.toasts.items) EXPECT_EQ(toast.level, ToastLevel::Error) << toast.message;
}

TEST(AppTick, EnvSavedDropsOnlyTheOpenServicesRows) {
  Running r;
  r.server.set("PATCH /api/services/db/env", orvexfe::testkit::text_reply("db env saved"));
  r.server.set("GET /api/services/db",
               R"({"success":true,"data":{"id":"db","name":"DB","enabled":true,"running":false}})");
  r.settle();
  r.a.page = app::page::Service{"web", app::ServiceTab::Env};
  r.a.env_rows = std::vector<app::EnvRow>{{"A", "edited"}};
  r.a.env_saving = true;
  r.a.pending_actions = {"db"};
  r.settle(C::SaveEnv{"db", {{"X", "1"}}, {}});
  EXPECT_EQ(*r.a.env_rows, (std::vector<app::EnvRow>{{"A", "edited"}}));  // the user's edits stay
  EXPECT_FALSE(r.a.env_saving);
  EXPECT_FALSE(r.a.pending_actions.contains("db"));
  r.settle(C::SaveEnv{"web", {{"A", "edited"}}, {}});
  // Dropped, then rebuilt from the detail the save fetched again.
  ASSERT_TRUE(r.a.env_rows);
  EXPECT_EQ(*r.a.env_rows, (std::vector<app::EnvRow>{{"A", "1"}}));
  EXPECT_EQ(toasts(r.a), (decltype(toasts(r.a)){{ToastLevel::Success, "db env saved"},
                                                {ToastLevel::Success, "env saved"}}));
}

TEST(AppTick, SecretValueAfterHideAndApkInstall) {
  App a;
  a.secret_dialog = app::SecretDialog::Value;
  a.value_dialog.secret_id = "k";
  a.value_dialog.loading = true;
  a.value_dialog.hide_requested = true;
  a.handle_event({E::SecretValue{false, "hunter2", "k"}});
  EXPECT_FALSE(a.value_dialog.revealed || a.value_dialog.error || a.value_dialog.loading);
  a.handle_event({E::SecretValue{false, "other", "j"}});  // another secret: dropped
  EXPECT_FALSE(a.value_dialog.revealed);
  a.handle_event({E::SecretValue{true, "denied", "k"}});
  EXPECT_EQ(a.value_dialog.error, "denied");
  a.handle_event({E::SecretValue{false, "hunter2", "k"}});
  EXPECT_EQ(a.value_dialog.revealed, "hunter2");
  EXPECT_FALSE(a.value_dialog.error);

  const auto file =
      std::filesystem::temp_directory_path() / ("app-test-" + std::to_string(::getpid()) + ".apk");
  std::ofstream(file) << "apk!";
  a.download_status = "downloading p";
  a.handle_event({E::ApkDownloaded{"p", {file.string(), "1.0", 4}}});
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(a.download_status);
  EXPECT_EQ(a.toasts.items.back().message, "install failed: APK installs are only available on Android");
  EXPECT_EQ(a.toasts.items.back().level, ToastLevel::Error);
}

// The look-ups of every service's bindings answer in the order sent, and
// one that waits to start serves those sent after it: an answer serves its
// own ticket and every older one. A failure does the same for a look-up's
// ticket and leaves them for another request's; it keeps the list and
// marks it not read, until a look-up answers. One service's bindings
// reloaded (by an attach) leave the mark.
TEST(AppTick, ALookUpsAnswerServesEveryOlderLookUp) {
  App a;
  a.bindings = {{"web", "k", "K"}};
  a.bindings_loads = {3, 5, 8, 13};
  a.handle_event({E::Error{api::ApiError::api("refused"), 9}});  // a dialog's request
  EXPECT_EQ(a.bindings_loads, (std::vector<std::uint64_t>{3, 5, 8, 13}));
  EXPECT_FALSE(a.bindings_failed);
  a.handle_event({E::Error{api::ApiError::api("boom"), 5}});
  EXPECT_EQ(a.bindings_loads, (std::vector<std::uint64_t>{8, 13}));
  EXPECT_TRUE(a.bindings_failed);
  a.handle_event({E::SecretBindings{{{"web", "k", "K"}}, 8}});
  EXPECT_EQ(a.bindings_loads, (std::vector<std::uint64_t>{13}));
  EXPECT_FALSE(a.bindings_failed);
  EXPECT_TRUE(a.bindings_loading());
  a.handle_event({E::Error{api::ApiError::http("/api/services/web/secrets", 500), 13}});
  EXPECT_FALSE(a.bindings_loading());
  EXPECT_TRUE(a.bindings_failed);
  EXPECT_EQ(a.bindings.size(), 1u);
  a.handle_event({E::ServiceSecretBindings{"api", {{"api", "k", "K"}}}});
  EXPECT_TRUE(a.bindings_failed);
  a.bindings_loads = {21};
  a.handle_event({E::SecretBindings{{}, 21}});
  EXPECT_FALSE(a.bindings_loading());
  EXPECT_FALSE(a.bindings_failed);
  EXPECT_TRUE(a.bindings.empty());
}

// ---------------------------------------------------------------- live lines

// A live stream whose batches are queued before the tick.
worker::LogStream queued_stream(std::vector<worker::StreamMessage> messages) {
  auto [tx, rx] = chan::bounded<worker::StreamMessage>(messages.size() + 1);
  for (auto& m : messages) tx.send(std::move(m));
  return worker::LogStream(std::move(rx), std::make_shared<worker::StopSignal>(), std::thread([] {}));
}

std::vector<worker::StreamMessage> batches(int lines, int from = 0) {
  std::vector<worker::StreamMessage> out;
  for (int i = 0; i < lines; i += 200) {
    worker::StreamMessage::Lines batch;
    for (int j = i; j < std::min(lines, i + 200); ++j)
      batch.lines.push_back("line " + std::to_string(from + j));
    out.push_back({std::move(batch)});
  }
  return out;
}

TEST(AppTick, LiveLinesKeepTheNewest2000) {
  App a;
  a.page = app::page::Service{"web", {}};
  a.live_mode = true;
  a.log_stream = queued_stream(batches(2500));
  const auto g = a.generation();
  a.tick(1);
  const auto& lines = a.log_lines["web"];
  ASSERT_EQ(lines.size(), 2000u);
  EXPECT_EQ(lines.front().message, "line 500");
  EXPECT_EQ(lines.back().message, "line 2499");
  EXPECT_EQ(a.log_total, 2000u);
  EXPECT_GT(a.generation(), g);
  EXPECT_TRUE(a.live_mode);

  // An earlier page shown: lines are appended, the total stays.
  a.log_page = 1;
  a.log_total = 5000;
  a.log_stream = queued_stream(batches(10, 2500));
  a.tick(2);
  EXPECT_EQ(a.log_lines["web"].back().message, "line 2509");
  EXPECT_EQ(a.log_total, 5000u);
}

TEST(AppTick, LiveFailureEndsLiveModeAfterTheLines) {
  App a;
  a.page = app::page::Service{"web", {}};
  a.live_mode = true;
  auto messages = batches(3);
  messages.insert(messages.begin(), {worker::StreamMessage::Status{"reconnecting", true}});
  messages.emplace_back(worker::StreamMessage::Status{"HTTP 500", false});
  messages.push_back({worker::StreamMessage::Lines{{"after"}}});
  a.log_stream = queued_stream(std::move(messages));
  a.tick(1);
  EXPECT_EQ(a.log_lines["web"].size(), 4u);
  EXPECT_EQ(a.log_lines["web"].back().message, "after");
  EXPECT_FALSE(a.live_mode);
  EXPECT_FALSE(a.log_stream);
  EXPECT_EQ(toasts(a), (decltype(toasts(a)){{ToastLevel::Error, "live logs stopped: HTTP 500"}}));

  // Left the service page: the stream stops, its lines go, live mode stays.
  App b;
  b.live_mode = true;
  b.log_stream = queued_stream(batches(5));
  b.tick(1);
  EXPECT_FALSE(b.log_stream);
  EXPECT_TRUE(b.log_lines.empty());
  EXPECT_TRUE(b.live_mode);

  // Failing before any line or page arrived: no list is made, so the tab
  // keeps loading instead of saying there are no lines.
  App c;
  c.page = app::page::Service{"web", app::ServiceTab::Logs};
  c.live_mode = true;
  c.log_stream = queued_stream({{worker::StreamMessage::Status{"reconnecting", true}},
                                {worker::StreamMessage::Status{"HTTP 404", false}}});
  c.tick(1);
  EXPECT_FALSE(c.log_lines.contains("web"));
  EXPECT_FALSE(c.live_mode);
  EXPECT_EQ(toasts(c), (decltype(toasts(c)){{ToastLevel::Error, "live logs stopped: HTTP 404"}}));
}

// A list of plain lines, one per text.
std::vector<orvexfe::logs::LogLine> plain_lines(int count, int from = 0) {
  std::vector<orvexfe::logs::LogLine> out;
  for (int i = from; i < from + count; ++i) out.push_back({"", "", "line " + std::to_string(i), ""});
  return out;
}

TEST(AppTick, LiveLinesNeverLowerTheServersTotal) {
  struct Case {
    uint64_t total;  // as the server reported it
    int shown, arriving;
    uint64_t want;
  };
  // The server holds more than the list: the total, and so the pager, stay;
  // a list that outgrows it (or a tail alone) counts its own lines.
  for (auto c : {Case{1200, 20, 3, 1200}, Case{60, 60, 3, 63}, Case{0, 0, 40, 40},
                 Case{1200, 500, 1000, 1500}, Case{3000, 500, 2500, 3000}}) {
    App a;
    a.page = app::page::Service{"web", app::ServiceTab::Logs};
    a.live_mode = true;
    a.log_lines["web"] = plain_lines(c.shown);
    a.log_total = c.total;
    a.log_stream = queued_stream(batches(c.arriving, c.shown));
    a.tick(1);
    EXPECT_EQ(a.log_total, c.want) << c.total << " + " << c.arriving;
    EXPECT_EQ(a.log_lines["web"].back().message, "line " + std::to_string(c.shown + c.arriving - 1));
  }
}

// ---------------------------------------------------------------- log pages

// A page of plain-text items as the server sends it.
E page_reply(std::optional<uint64_t> page, const std::vector<std::string>& items, uint64_t total,
             std::string service = "web") {
  api::LogResponse reply;
  for (const auto& item : items) reply.items.emplace_back(item);
  reply.total = json::Count{total};
  return {E::Logs{page, std::move(service), std::move(reply)}};
}

std::vector<std::string> messages_of(const App& a, const std::string& service = "web") {
  std::vector<std::string> out;
  if (auto it = a.log_lines.find(service); it != a.log_lines.end())
    for (const auto& line : it->second) out.push_back(line.message);
  return out;
}

TEST(AppEvents, NewestPageKeepsTheLinesStreamedSinceItWasAskedFor) {
  struct Case {
    const char* what;
    std::vector<std::string> page, streamed, want;
  };
  const std::vector<Case> cases{
      {"after the page", {"a", "b", "c"}, {"d", "e"}, {"a", "b", "c", "d", "e"}},
      {"the first also in the page", {"a", "b", "c"}, {"c", "d"}, {"a", "b", "c", "d"}},
      {"all in the page", {"a", "b", "c"}, {"b", "c"}, {"a", "b", "c"}},
      {"a line inside the page, not at its end", {"a", "b"}, {"a"}, {"a", "b"}},
      {"lines the page does not hold", {"a", "b"}, {"x", "a"}, {"a", "b", "x", "a"}},
      {"an empty page", {}, {"x"}, {"x"}},
      {"nothing streamed", {"a"}, {}, {"a"}},
  };
  for (const auto& c : cases) {
    App a;
    a.page = app::page::Service{"web", app::ServiceTab::Logs};
    a.log_lines["web"] = plain_lines(2);  // shown before the newest page was asked for: replaced
    a.show_log_page(std::nullopt);
    if (!c.streamed.empty()) {
      a.log_stream = queued_stream({{worker::StreamMessage::Lines{c.streamed}}});
      a.tick(1);
    }
    a.handle_event(page_reply(std::nullopt, c.page, 900));
    EXPECT_EQ(messages_of(a), c.want) << c.what;
    EXPECT_EQ(a.log_total, 900u) << c.what;
  }

  // Kept lines count once more against the cap, the newest staying.
  App big;
  big.page = app::page::Service{"web", app::ServiceTab::Logs};
  big.show_log_page(std::nullopt);
  big.log_stream = queued_stream(batches(1800, 500));
  big.tick(1);
  std::vector<std::string> page;
  for (int i = 0; i < 500; ++i) page.push_back("line " + std::to_string(i));
  big.handle_event(page_reply(std::nullopt, page, 700));
  const auto merged = messages_of(big);
  ASSERT_EQ(merged.size(), 2000u);
  EXPECT_EQ(merged.front(), "line 300");
  EXPECT_EQ(merged.back(), "line 2299");
  EXPECT_EQ(big.log_total, 2000u);

  // An older page and another service's page keep nothing streamed.
  App other;
  other.page = app::page::Service{"web", app::ServiceTab::Logs};
  other.log_total = 1200;
  other.show_log_page(2);
  other.log_stream = queued_stream({{worker::StreamMessage::Lines{{"late"}}}});
  other.tick(1);
  other.handle_event(page_reply(2, {"p2"}, 1200));
  EXPECT_EQ(messages_of(other), (std::vector<std::string>{"p2"}));
  other.show_log_page(std::nullopt);
  other.log_stream = queued_stream({{worker::StreamMessage::Lines{{"web live"}}}});
  other.tick(1);
  other.handle_event(page_reply(std::nullopt, {"db"}, 1, "db"));
  EXPECT_EQ(messages_of(other, "db"), (std::vector<std::string>{"db"}));
  EXPECT_EQ(messages_of(other), (std::vector<std::string>{"p2", "web live"}));
}

TEST(AppTick, AConnectionsFirstBatchSkipsTheLinesTheListShows) {
  struct Case {
    const char* what;
    std::vector<std::string> batch;
    bool first;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases{
      {"replay overlapping the end", {"b", "c", "d"}, true, {"a", "b", "c", "d"}},
      {"replay all shown", {"a", "b", "c"}, true, {"a", "b", "c"}},
      {"replay reaching back past the list", {"z", "a", "b", "c", "d"}, true, {"a", "b", "c", "d"}},
      {"replay ending inside the list", {"b"}, true, {"a", "b", "c"}},
      {"no line shown", {"x", "a"}, true, {"a", "b", "c", "x", "a"}},
      {"a line twice in the batch", {"c", "x", "x"}, true, {"a", "b", "c", "x", "x"}},
      {"a later batch is never matched", {"c", "d"}, false, {"a", "b", "c", "c", "d"}},
  };
  for (const auto& c : cases) {
    App a;
    a.page = app::page::Service{"web", app::ServiceTab::Logs};
    a.live_mode = true;
    a.log_lines["web"] = app::collect_log_entries({"a", "b", "c"});
    a.log_stream = queued_stream({{worker::StreamMessage::Lines{c.batch, c.first}}});
    a.tick(1);
    EXPECT_EQ(messages_of(a), c.want) << c.what;
    EXPECT_EQ(a.log_total, c.want.size()) << c.what;
  }
}

TEST(AppEvents, APageNoLongerAskedForIsDropped) {
  App a;
  a.page = app::page::Service{"web", app::ServiceTab::Logs};
  a.log_lines["web"] = plain_lines(1);
  a.log_total = 1200;
  a.show_log_page(std::nullopt);  // "search"
  a.show_log_page(2);             // then "older" before the newest page came
  a.handle_event(page_reply(std::nullopt, {"newest"}, 1300));
  EXPECT_EQ(a.log_page, 2u);
  EXPECT_EQ(messages_of(a), (std::vector<std::string>{"line 0"}));
  EXPECT_EQ(a.log_total, 1200u);
  a.handle_event(page_reply(2, {"second"}, 1300));
  EXPECT_EQ(a.log_page, 2u);
  EXPECT_EQ(messages_of(a), (std::vector<std::string>{"second"}));
  EXPECT_EQ(a.log_total, 1300u);

  // Back to the newest page: a late older page does not take it back.
  a.show_log_page(std::nullopt);
  a.handle_event(page_reply(1, {"first"}, 1300));
  EXPECT_EQ(a.log_page, std::nullopt);
  EXPECT_EQ(messages_of(a), (std::vector<std::string>{"second"}));
}

// ---------------------------------------------------------------- login and generation

TEST(AppTick, LoginResultReplacesTheWorker) {
  Running r;
  FakeOrvex second;
  second.set("GET /api/alerts", R"({"success":true,"data":{"data":[],"total":0}})");
  r.settle();
  r.settle_stats();  // the stats requests that followed the first status
  r.a.login_form = app::LoginForm{};
  auto [tx, rx] = chan::bounded<worker::LoginResult>(1);
  r.a.login_rx = std::move(rx);
  const auto g = r.a.generation();
  r.a.tick(0);
  EXPECT_EQ(r.a.generation(), g);  // nothing sent yet
  tx.send(orvexfe::accounts::SavedAccount{{second.server.url(), "admin", "pw"},
                                          "accounts file is not valid UTF-8; the old file was kept as x"});
  r.a.tick(0);
  EXPECT_GT(r.a.generation(), g);
  EXPECT_FALSE(r.a.login_rx);
  EXPECT_FALSE(r.a.login_form);
  EXPECT_EQ(toasts(r.a),
            (decltype(toasts(r.a)){
                {ToastLevel::Error, "accounts file is not valid UTF-8; the old file was kept as x"}}));
  // The new worker talks to the second server, and polls it at once.
  const auto before = r.server.seen().size();
  r.until([&] { return polls_seen(second) > 0; });
  r.settle();
  EXPECT_EQ(std::ranges::count(second.seen(), std::string("GET /api/status")), 1);
  EXPECT_EQ(r.server.seen().size(), before);

  // A failure goes into the open form, not into a toast; a thread that
  // ends without sending changes nothing.
  App login = App::login_screen(false, true);
  {
    auto [fail_tx, fail_rx] = chan::bounded<worker::LoginResult>(1);
    login.login_rx = std::move(fail_rx);
    fail_tx.send(std::unexpected(std::string("401: credentials rejected")));
  }
  login.tick(0);
  EXPECT_EQ(std::get<std::string>(login.login_form->status), "401: credentials rejected");
  EXPECT_TRUE(login.toasts.items.empty());
  {
    auto [gone_tx, gone_rx] = chan::bounded<worker::LoginResult>(1);
    login.login_rx = std::move(gone_rx);
  }
  const auto before_gone = login.generation();
  login.tick(0);
  EXPECT_EQ(login.generation(), before_gone);
  EXPECT_TRUE(login.login_form);
}

TEST(AppTick, GenerationMovesOnlyWhenSomethingArrivedOrIsShown) {
  Running r;
  r.settle();
  r.settle_stats();  // the stats loads that followed the first status are in
  r.clear_toasts();
  auto g = r.a.generation();
  r.a.tick(0);
  r.a.tick(0);
  EXPECT_EQ(r.a.generation(), g);

  // A toast keeps the view rebuilding; its expiry is one last change.
  r.a.toasts.push(ToastLevel::Info, "hello");
  ui::FrameArena arena;
  const auto frame = [&](float time) {
    r.a.tick(time);
    r.a.view(arena, 100, 30, ui::Theme{});
  };
  frame(1);  // shown from here: its deadline is 6
  EXPECT_EQ(r.a.generation(), g + 1);
  frame(2);
  EXPECT_EQ(r.a.generation(), g + 2);
  frame(6);  // expired: the last toast leaves the screen
  EXPECT_EQ(r.a.generation(), g + 3);
  frame(7);
  EXPECT_EQ(r.a.generation(), g + 3);
}

TEST(AppHooks, FocusDrivesThePollFlag) {
  Running r;
  r.settle();
  gfx::input::FrameInput input;
  input.focused = false;
  r.a.set_active(input);
  r.server.reset();
  r.settle(C::PollNow{});  // the poll waits for focus
  for (const auto& seen : r.server.seen()) EXPECT_NE(seen, "GET /api/status");
  input.focused = true;
  r.a.set_active(input);
  r.settle();  // the missed poll runs at the worker's next wake-up
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  auto polled = [&] {
    const auto seen = r.server.seen();
    return std::find(seen.begin(), seen.end(), "GET /api/status") != seen.end();
  };
  while (!polled()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no poll after focus came back";
    std::this_thread::sleep_for(1ms);
  }
}

// Installs a window waker on `r`'s application, as a frame does, and
// returns its count of calls; shared with the worker thread, which may
// outlive the test.
std::shared_ptr<std::counting_semaphore<>> install_waker(Running& r) {
  auto wakes = std::make_shared<std::counting_semaphore<>>(0);
  r.a.set_active(gfx::input::FrameInput{}.with_waker(gfx::Waker([wakes] { wakes->release(); })));
  r.a.tick(0);
  return wakes;
}

// Far more commands than the worker's line and channel hold, their
// answers held back: the rest wait in the outbox, and a frame that only the
// window's waker or the time a tick asked for brings hands every one on;
// their answers, more than the event channel holds, wake the window too.
TEST(AppHooks, CommandsAndAnswersPastTheChannelsWakeTheFrames) {
  Running r;
  r.settle();
  const auto wakes = install_waker(r);
  const auto loads_seen = [&] {
    return std::ranges::count_if(r.server.server.requests(),
                                 [](const auto& q) { return q.path == "/api/packages/q"; });
  };
  r.server.hold("GET /api/packages/q");
  const int sent = 3 * static_cast<int>(worker::kChannelCapacity);
  for (int i = 0; i < sent; ++i) r.a.send_command({C::LoadPackage{"q"}});
  EXPECT_FALSE(r.a.outbox.empty());
  r.server.release("GET /api/packages/q");

  const auto deadline = std::chrono::steady_clock::now() + 60s;
  float time = 1;
  while (loads_seen() < sent || !r.a.outbox.empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << loads_seen() << " of " << sent << " went out";
    r.a.tick(time);
    std::optional<float> asked;
    for (const auto& c : r.a.take_window_commands())
      if (c.kind == gfx::input::WindowCommand::Kind::Animate) asked = c.time;
    if (!r.a.outbox.empty()) {
      ASSERT_TRUE(asked) << "commands wait with no frame asked for";
    }
    // The next frame: when the waker calls, or at the time asked for.
    if (!wakes->try_acquire_for(asked ? 20ms : 60s)) {
      ASSERT_TRUE(asked) << "nothing woke the frame";
    }
    time += 0.05f;
  }
  EXPECT_EQ(loads_seen(), sent);
}

// In the window, which sleeps between frames, a worker result wakes it by
// itself, and tick asks for a frame at the next change nothing else brings:
// the earliest toast expiry, the open statistics' next second.
TEST(AppHooks, ResultsWakeTheWindowAndTickAsksForItsNextChange) {
  Running r;
  r.settle();
  const auto wakes = install_waker(r);
  r.a.send_command({C::PollNow{}});
  ASSERT_TRUE(wakes->try_acquire_for(60s)) << "the worker's result woke nothing";
  r.settle();

  // A frame as the runtime runs it: tick, the commands, then the view,
  // whose frame starts the clocks of the toasts it shows.
  ui::FrameArena arena;
  const auto asked = [&](float time) -> std::optional<float> {
    r.a.tick(time);
    std::optional<float> at;
    for (const auto& c : r.a.take_window_commands())
      if (c.kind == gfx::input::WindowCommand::Kind::Animate) at = c.time;
    r.a.view(arena, 100, 30, ui::Theme{});
    return at;
  };
  r.clear_toasts();
  EXPECT_EQ(asked(10), std::nullopt);
  r.a.toasts.push(ToastLevel::Info, "first");
  EXPECT_EQ(asked(10), 15.0f);  // shown in this frame
  r.a.toasts.push(ToastLevel::Info, "second");
  EXPECT_EQ(asked(12), 15.0f);  // the earlier of 15 and 17
  r.a.stats_open = true;
  EXPECT_EQ(asked(13), 14.0f);
  r.a.stats_open = false;
  r.clear_toasts();
  EXPECT_EQ(asked(20), std::nullopt);
}

}  // namespace
