// The application's messages: navigation, service actions, logs, the SQL
// console, links, the shell, and the forms and dialogs, against the state
// alone or with a real worker on the fake server, checking the requests
// byte for byte.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "app_fixture.hpp"
#include "gfx/clipboard.hpp"
#include "orvexfe/open_url.hpp"
#include "test_support/clipboard.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace page = orvexfe::app::page;
using app::App;
using app::Msg;
using orvexfe::testkit::polls_seen;
using orvexfe::testkit::Running;
using orvexfe::testkit::toasts;
using ui_components::toast::ToastLevel;
using Toasts = std::vector<std::pair<ToastLevel, std::string>>;
using Sent = std::vector<std::string>;
using ::testing::Contains;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;

namespace {

// The requests that change something on the server, in order: the worker's
// own reloads and polls after a change are not the point of these tests.
Sent writes(Sent sent) {
  // Entries read as method, path and body. Running SQL is a read that travels as a POST, so it is
  // dropped by its path, while saving a query goes to /api/metrics/queries and stays in the list.
  std::erase_if(sent, [](const std::string& s) {
    return s.starts_with("GET ") || s.starts_with("POST /api/metrics/query ");
  });
  // The list came in by value, so a caller can still search its full list afterwards, and the
  // survivors keep the order in which they were sent.
  return sent;
}

// ---------------------------------------------------------------- rules and shell

TEST(Update, EveryMessageAdvancesTheGenerationAndOnlyEndingsReturnTrue) {
  // There is no worker behind this App, so update() is judged by its return value and the state
  // alone.
  App a;
  a.config_reloading = true;  // a reload runs: the message changes nothing
  EXPECT_FALSE(a.update({Msg::ReloadConfig{}}));
  EXPECT_EQ(a.generation(), 1u);
  EXPECT_TRUE(a.toasts.items.empty());

  EXPECT_TRUE(a.update({Msg::Quit{}}));
  EXPECT_TRUE(a.update({Msg::Back{}}));  // on the dashboard
  EXPECT_FALSE(a.update({Msg::TitleBar{1}}));
  EXPECT_FALSE(a.update({Msg::TitleBar{2}}));
  EXPECT_TRUE(a.update({Msg::TitleBar{3}}));
  // Codes 1 and 2 each queued a window command and returned false; code 3 ended the run through
  // the return value instead, hence two commands from three title bar messages.
  EXPECT_EQ(a.take_window_commands().size(), 2u);  // the close code is not queued
  // Six update() calls were made, including the reload that changed nothing and the ones that
  // returned true, so the counter moves for each of them.
  EXPECT_EQ(a.generation(), 6u);
}

// Back steps one level up: a package to the package list; a service, the upstreams and the metrics
// to the service list. None of these steps ends the application, unlike Back on the dashboard.
TEST(Update, BackByPage) {
  struct Case {
    app::Page from;
    size_t expected_index;
  };
  // Pages are compared by variant index. A default page of the wanted kind is wrapped in app::Page
  // just to learn its index, so the test doesn't depend on the order of the alternatives.
  for (const auto& c : std::vector<Case>{{page::Package{"p"}, app::Page(page::Packages{}).index()},
                                         {page::Service{"web"}, app::Page(page::Services{}).index()},
                                         {page::Upstreams{}, app::Page(page::Services{}).index()},
                                         {page::Metrics{}, app::Page(page::Services{}).index()}}) {
    App a;
    a.page = c.from;
    a.live_mode = true;
    EXPECT_FALSE(a.update({Msg::Back{}})) << c.from.index();
    EXPECT_EQ(a.page.index(), c.expected_index) << c.from.index();
  }
  // Leaving a service page has a second effect: live mode, which belongs to that page's log, is
  // switched off along with the move.
  App a;
  a.page = page::Service{"web"};
  a.live_mode = true;
  a.update({Msg::Back{}});
  EXPECT_FALSE(a.live_mode);
}

TEST(Update, ThemeStatsToastsPaletteAndApps) {
  App a;
  a.update({Msg::ToggleTheme{}});
  EXPECT_TRUE(a.light);
  EXPECT_EQ(a.theme(), orvexfe::theme::light());
  a.update({Msg::ToggleTheme{}});
  EXPECT_EQ(a.theme(), orvexfe::theme::dark());

  a.update({Msg::ToggleStats{}});
  EXPECT_TRUE(a.stats_open);

  a.update({Msg::InstallApp{"p"}});
  // The whole list is compared, so this also proves that the theme and stats messages before it
  // raised no toast.
  EXPECT_EQ(toasts(a), (Toasts{{ToastLevel::Info, "APK installs run in the Android app"}}));
  // A toast is dismissed by its id, not its position, so the id has to be read from the list
  // first.
  a.update({Msg::DismissToast{a.toasts.items.at(0).id}});
  EXPECT_TRUE(a.toasts.items.empty());

  // Leftovers of an earlier use are planted here, because opening the palette has to clear both
  // the text and the selection; on a fresh App the checks below would prove nothing.
  a.palette.query = "old";
  a.palette.selected = 3;
  a.update({Msg::OpenPalette{}});
  EXPECT_TRUE(a.palette.open);
  EXPECT_EQ(a.palette.query, "");
  EXPECT_EQ(a.palette.selected, 0u);

  a.update({Msg::FocusLogQuery{}});
  EXPECT_EQ(a.log_query_focus, 1u);

  a.update({Msg::Login{{app::LoginMsg::Kind::SetUrl, "https://x"}}});  // no login form: nothing
  EXPECT_FALSE(a.login_form);
}

// Following needs two things at once: the view at the end of the content, and the newest page
// loaded. The end of an older page must not count, since new lines don't appear there.
TEST(Update, LogScrolledFollowsOnlyAtTheEndOfTheLastPage) {
  struct Case {
    std::optional<uint64_t> page;
    float offset;
    bool follow;
  };
  // Content 1000 high, 200 visible: the end is at offset 799 and beyond.
  for (const auto& c : std::vector<Case>{
           {2, 800, true}, {2, 799, true}, {2, 798, false}, {1, 800, false}, {std::nullopt, 800, true}}) {
    // With 1000 lines and the 500 per page that the log requests ask for, page 2 is the last one.
    // No page number stands for the newest page as well, so {nullopt, 800} follows and {1, 800}
    // doesn't.
    App a;
    a.log_total = 1000;
    a.log_page = c.page;
    // The flag starts as the opposite of the expected result, so a handler that left it alone
    // would fail in each row.
    a.logs_follow = !c.follow;
    // The three pairs are the offset, the content size and the visible size. The largest offset is
    // 1000 - 200 = 800, and the rows allow one unit of slack: 799 follows, 798 doesn't.
    a.update({Msg::LogScrolled{{{0, c.offset}, {100, 1000}, {100, 200}}}});
    EXPECT_EQ(a.logs_follow, c.follow) << c.page.value_or(0) << " " << c.offset;
  }
}

TEST(Update, LogQueryInputEditsPicksAndSubmits) {
  using S = ui_components::suggest::SuggestMsg;
  App a;
  // Completion draws on these known paths. For the text "x le" the last word "le" matches "level"
  // and not "msg", so index 0 is a valid pick and index 3 lies past the end.
  a.log_paths = {"level", "msg"};
  a.update({Msg::LogQueryInput{{S::Changed{"x le"}}}});
  EXPECT_EQ(a.log_filter, "x le");
  a.update({Msg::LogQueryInput{{S::Accept{3}}}});  // beyond the suggestions: nothing
  EXPECT_EQ(a.log_filter, "x le");
  a.update({Msg::LogQueryInput{{S::Changed{"x le"}}}});
  a.update({Msg::LogQueryInput{{S::Accept{0}}}});
  // Accepting replaces just the word being typed: "x " stays, "le" becomes "level", and an equals
  // sign is added so that the value can be typed next.
  EXPECT_EQ(a.log_filter, "x level=");
  // Unlike a pick, this message replaces the whole filter text.
  a.update({Msg::SetLogFilter{"msg=hi"}});
  EXPECT_EQ(a.log_filter, "msg=hi");
}

TEST(Update, SqlConsoleAndSavedQueries) {
  App a;
  // Tabs and spaces alone count as no query, so neither the save dialog opens nor a run starts.
  a.update({Msg::SetSql{" \t "}});
  a.update({Msg::OpenSaveQuery{}});
  EXPECT_FALSE(a.save_query_open);
  a.update({Msg::RunQuery{}});
  EXPECT_FALSE(a.query_running);

  // Two entries share a name on purpose: the lookup takes the first match, so "select 1" wins over
  // "select 2". An unknown name leaves the console text as it was.
  a.saved_queries = {{"q1", "select 1"}, {"q1", "select 2"}};
  a.update({Msg::UseSavedQuery{"q1"}});
  EXPECT_EQ(a.sql_text, "select 1");
  a.update({Msg::UseSavedQuery{"none"}});
  EXPECT_EQ(a.sql_text, "select 1");

  a.update({Msg::OpenSaveQuery{}});
  EXPECT_TRUE(a.save_query_open);
  // Cancelling must drop the typed name too, or it would reappear the next time the dialog opens.
  a.update({Msg::SetQueryName{"name"}});
  a.update({Msg::CancelSaveQuery{}});
  EXPECT_FALSE(a.save_query_open);
  EXPECT_EQ(a.save_query_name, "");
}

// ---------------------------------------------------------------- with a worker

TEST(UpdateSends, ServiceActionOncePerPendingService) {
  // Running pairs an App with a real worker and the fake server. The first drain() throws away
  // what startup sent, so the next one holds what the messages below caused.
  Running r;
  r.drain();
  // The pending mark is kept per service and not per action: after the restart, both a stop and a
  // rollback of the same service are dropped without a toast or a request.
  r.a.update({Msg::ServiceAction{"web", api::ServiceAction::Restart}});
  r.a.update({Msg::ServiceAction{"web", api::ServiceAction::Stop}});  // still pending
  r.a.update({Msg::Rollback{"web", std::nullopt}});                   // the same service: ignored too
  EXPECT_EQ(toasts(r.a), (Toasts{{ToastLevel::Info, "restart requested for web"}}));
  EXPECT_EQ(writes(r.drain()), (Sent{R"(POST /api/services/restart {"service_id":"web"})"}));
}

TEST(UpdateSends, NavigationCommands) {
  Running r;
  r.drain();
  // The list is checked with Contains because the worker may send polls of its own in between; an
  // exact comparison would depend on timing.
  r.a.update({Msg::SelectTopTab{app::TopTab::Packages}});
  EXPECT_THAT(r.drain(), Contains("GET /api/packages"));
  EXPECT_TRUE(std::holds_alternative<page::Packages>(r.a.page));

  // Refresh on the Packages page is the status poll alone (which a marker
  // sent at once would overtake).
  r.a.update({Msg::Refresh{}});
  // Waiting for the poll to reach the server comes before draining, so that the drain's own marker
  // request can't get ahead of it and end the list too early.
  r.until([&] { return polls_seen(r.server) > 0; });
  Sent sent = r.drain();
  EXPECT_THAT(sent, Contains("GET /api/status"));
  EXPECT_THAT(sent, Not(Contains("GET /api/packages")));

  r.a.update({Msg::OpenPackage{"q"}});  // not "p": that one marks the end of a drain
  EXPECT_THAT(r.drain(), Contains("GET /api/packages/q"));
  EXPECT_TRUE(std::holds_alternative<page::Package>(r.a.page));
  r.a.update({Msg::Back{}});
  EXPECT_TRUE(std::holds_alternative<page::Packages>(r.a.page));

  r.a.update({Msg::SelectTopTab{app::TopTab::Alerts}});
  // The topic is kept in the state: it goes into this reload and again into the later Refresh,
  // which would otherwise bring back the unfiltered list.
  r.a.update({Msg::FilterAlertTopic{"t"}});
  r.a.update({Msg::AckAlert{"a1"}});
  sent = r.drain();
  EXPECT_THAT(sent, Contains("GET /api/alerts?limit=100&topic=t"));
  EXPECT_EQ(writes(sent), (Sent{"POST /api/alerts/a1/ack {}"}));
  r.a.update({Msg::Refresh{}});
  EXPECT_THAT(r.drain(), Contains("GET /api/alerts?limit=100&topic=t"));

  // A blank query and a second run while the first is under way send nothing.
  r.a.update({Msg::SetSql{" "}});
  r.a.update({Msg::RunQuery{}});
  // The text is trimmed on its way out: "  select 1 " is sent as "select 1". The count of exactly
  // 1 below shows that the blank run and the repeated run sent nothing.
  r.a.update({Msg::SetSql{"  select 1 "}});
  r.a.update({Msg::RunQuery{}});
  r.a.update({Msg::RunQuery{}});
  sent = r.drain();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), R"(POST /api/metrics/query {"sql":"select 1"})"), 1);
  EXPECT_FALSE(r.a.query_running);  // the result arrived

  // The name is trimmed as well, so " q2 " is stored as "q2". The SQL isn't passed along here: it
  // is taken from the console text, which still holds "select 1" after the run.
  r.a.update({Msg::SetQueryName{" q2 "}});
  r.a.update({Msg::SaveQuery{}});
  r.a.update({Msg::DeleteSavedQuery{"q1"}});
  EXPECT_EQ(writes(r.drain()), (Sent{R"(POST /api/metrics/queries {"name":"q2","sql":"select 1"})",
                                     "DELETE /api/metrics/queries/q1"}));
}

// Opening a service loads its details, the newest log page, its releases and its processes
// together. The tabs then ask for what is still absent, so switching back and forth costs no
// requests.
TEST(UpdateSends, ServiceTabsAskForWhatIsMissing) {
  Running r;
  r.drain();
  r.a.update({Msg::OpenService{"web"}});
  Sent sent = r.drain();
  for (const char* request : {"GET /api/services/web", "GET /api/services/web/logs?limit=500&page=last",
                              "GET /api/services/web/releases", "GET /api/services/web/processes"})
    EXPECT_THAT(sent, Contains(request));

  r.a.update({Msg::SelectServiceTab{app::ServiceTab::Binaries}});
  // An exact match is possible here: the Binaries tab asks for the artifacts and nothing else.
  EXPECT_EQ(r.drain(), (Sent{"GET /api/services/web/artifacts"}));
  r.a.update({Msg::SelectServiceTab{app::ServiceTab::Binaries}});  // cached now
  // The releases arrived when the service was opened, and disabled metrics are not queried, so
  // these three tab changes send nothing at all. The tab itself still changes, as the check after
  // the drain shows.
  r.a.update({Msg::SelectServiceTab{app::ServiceTab::Releases}});
  r.a.metrics_disabled = true;
  r.a.update({Msg::SelectServiceTab{app::ServiceTab::Metrics}});
  EXPECT_EQ(r.drain(), Sent{});
  EXPECT_EQ(std::get<page::Service>(r.a.page).tab, app::ServiceTab::Metrics);

  r.a.update({Msg::SelectServiceTab{app::ServiceTab::Logs}});
  EXPECT_TRUE(r.a.live_mode);
  // Entering the Logs tab switched live mode on by itself, so the first toggle turns it off, and
  // the log stream has to end with it.
  r.a.update({Msg::ToggleLive{}});
  EXPECT_FALSE(r.a.live_mode);
  EXPECT_FALSE(r.a.log_stream);

  // Live again on the newest page loads no page; from an older page the
  // newest page is loaded again.
  r.drain();
  r.a.update({Msg::ToggleLive{}});
  EXPECT_TRUE(r.a.live_mode);
  EXPECT_THAT(r.drain(), Not(Contains("GET /api/services/web/logs?limit=500&page=last")));
  // Loading a numbered page leaves live mode: the next toggle ends with it on. It also clears
  // log_page, where no value means the newest page, and that page is requested as "page=last".
  r.a.update({Msg::LoadLogPage{2}});
  EXPECT_THAT(r.drain(), Contains("GET /api/services/web/logs?limit=500&page=2"));
  r.a.update({Msg::ToggleLive{}});
  EXPECT_TRUE(r.a.live_mode);
  EXPECT_EQ(r.a.log_page, std::nullopt);
  EXPECT_THAT(r.drain(), Contains("GET /api/services/web/logs?limit=500&page=last"));
}

// The domains are split at commas and spaces, and the empty pieces between them are dropped:
// "a.io, b.io  c.io" gives three names despite the comma followed by a space and the double space.
TEST(UpdateSends, AddUpstreamSplitsTheDomains) {
  Running r;
  r.drain();
  r.a.update({Msg::SetUpstreamId{" u2 "}});
  r.a.update({Msg::SetUpstreamDomains{"a.io, b.io  c.io"}});
  r.a.update({Msg::SetUpstreamTarget{"http://h:2"}});
  r.a.update({Msg::AddUpstream{}});
  EXPECT_EQ(toasts(r.a), (Toasts{{ToastLevel::Info, "saving upstream u2"}}));
  // The three fields are joined so that one comparison covers them. This is checked before the
  // drain: the upstream form is emptied on submit, while the rename and attach forms wait for a
  // successful answer.
  EXPECT_EQ(r.a.upstream_form.id + r.a.upstream_form.domains + r.a.upstream_form.target, "");
  // The id goes out trimmed. The protocol "http" and the enabled flag were not set by a message
  // above, so they come from the form's defaults.
  EXPECT_EQ(writes(r.drain()),
            (Sent{R"(POST /api/external-upstreams {"id":"u2","domains":["a.io","b.io","c.io"],)"
                  R"("target":"http://h:2","protocol":"http","enabled":true})"}));
}

// The edited rows are compared with the variables the service already has. New or changed keys go
// into "set", keys that are gone into "unset", and no difference means no request.
TEST(UpdateSends, SaveEnvSendsOnlyChanges) {
  Running r;
  r.drain();
  r.a.update({Msg::OpenService{"web"}});
  r.drain();
  r.a.update({Msg::SelectServiceTab{app::ServiceTab::Env}});
  ASSERT_TRUE(r.a.env_rows);
  r.a.update({Msg::SaveEnv{}});
  EXPECT_EQ(toasts(r.a), (Toasts{{ToastLevel::Info, "no environment changes to save"}}));
  EXPECT_EQ(r.drain(), Sent{});

  // The toast of the empty save is removed so that the exact comparison further down sees the
  // second save alone.
  r.clear_toasts();
  // A new row is put at the top, so it has index 0 and the existing A=1 moves to index 1. The
  // messages below depend on that: 0 fills in B, and removing 1 drops A.
  r.a.update({Msg::AddEnvRow{}});
  r.a.update({Msg::SetEnvKey{"B", 0}});
  r.a.update({Msg::SetEnvValue{"x y", 0}});
  r.a.update({Msg::SetEnvKey{"C", 9}});  // no such row: dropped
  EXPECT_EQ(*r.a.env_rows, (std::vector<app::EnvRow>{{"B", "x y"}, {"A", "1"}}));
  r.a.update({Msg::RemoveEnvRow{1}});
  r.a.update({Msg::SaveEnv{}});
  r.a.update({Msg::SaveEnv{}});  // while saving: ignored
  EXPECT_EQ(toasts(r.a),
            (Toasts{{ToastLevel::Info, "saving environment \u2014 restart the service to apply"}}));
  EXPECT_EQ(writes(r.drain()), (Sent{R"(PATCH /api/services/web/env {"set":[["B","x y"]],"unset":["A"]})"}));
}

// The deletion keeps the service the binary was listed under: it waits
// while another service is open, and a yes deletes only on its own page.
TEST(UpdateSends, BinaryDeletionBelongsToItsService) {
  Running r;
  // The page is set directly instead of through OpenService, which keeps its loading requests out
  // of the exact comparisons below.
  r.a.page = page::Service{"web"};
  r.drain();
  r.a.update({Msg::AskDeleteBinary{"b1"}});
  // An answer other than kYes clears the pending deletion, so a yes that comes later has nothing
  // left to act on.
  r.a.update({Msg::ConfirmDeleteBinary{1}});  // no
  EXPECT_FALSE(r.a.binary_pending_delete);
  r.a.update({Msg::ConfirmDeleteBinary{app::kYes}});  // nothing pending
  EXPECT_EQ(r.drain(), Sent{});

  r.a.update({Msg::AskDeleteBinary{"b1"}});
  r.a.update({Msg::OpenService{"db"}});
  ASSERT_TRUE(r.a.binary_pending_delete);
  EXPECT_EQ(r.a.binary_pending_delete->service_id, "web");
  // The yes is used up even though it deletes nothing: the pending entry is gone afterwards, so
  // returning to web can't revive it.
  r.a.update({Msg::ConfirmDeleteBinary{app::kYes}});  // answered on db's page: dropped
  EXPECT_FALSE(r.a.binary_pending_delete);
  EXPECT_EQ(writes(r.drain()), Sent{});

  // The counterpart: the question is asked on web, the user goes to db and comes back before
  // answering. The entry survived both moves, and the page matches its service again, so the
  // deletion goes out.
  r.a.update({Msg::OpenService{"web"}});
  r.a.update({Msg::AskDeleteBinary{"b1"}});
  r.a.update({Msg::OpenService{"db"}});
  r.a.update({Msg::OpenService{"web"}});
  // The page loads caused by moving around are taken out first, before the answer is given.
  r.drain();
  r.a.update({Msg::ConfirmDeleteBinary{app::kYes}});
  EXPECT_EQ(writes(r.drain()), (Sent{"DELETE /api/services/web/artifacts/b1"}));
}

// Many dialogs are worked through in one go without waiting for an answer in between, which shows
// that a queued change is neither lost nor merged with the next, and that changes to secrets stay
// in order.
TEST(UpdateSends, SecretUpstreamAndPackageDialogs) {
  Running r;
  r.drain();
  // The known metadata is planted because storing a new version goes to the same address as
  // creating a secret: the group "ops", the flag and the tags a and b must be sent again along
  // with the new value, as the third expected request shows.
  r.a.secrets = {api::SecretMeta{"k", "ops", true, {"a", "b"}, 1}};

  // The id is trimmed, so " n " is sent as "n", and the tags are split like the domains. The value
  // must go out untouched, with its two spaces.
  r.a.update({Msg::SetSecretId{" n "}});
  r.a.update({Msg::SetSecretValue{"  "}});  // spaces are a value
  r.a.update({Msg::SetSecretTags{"x, y"}});
  r.a.update({Msg::CreateSecret{}});
  r.a.update({Msg::OpenRenameSecret{"k"}});
  r.a.update({Msg::SetNewSecretId{" k2 "}});
  r.a.update({Msg::RenameSecret{}});
  r.a.update({Msg::OpenSecretValue{"k"}});
  r.a.update({Msg::SetReplacementValue{"v2"}});
  r.a.update({Msg::StoreSecretVersion{}});
  r.a.update({Msg::SetAttachService{"web"}});
  r.a.update({Msg::SetAttachSecret{"k"}});
  r.a.update({Msg::AttachSecret{}});
  r.a.update({Msg::DetachSecret{"web", "k"}});
  r.a.update({Msg::SetAutoInject{"k", true}});
  r.a.update({Msg::AskDeleteSecret{"k"}});
  r.a.update({Msg::ConfirmDeleteSecret{app::kYes}});
  r.a.update({Msg::AskRemoveUpstream{"u1"}});
  r.a.update({Msg::ConfirmRemoveUpstream{app::kYes}});
  // A version is identified by package, version and target together; the target ends up in the
  // query string of the DELETE.
  r.a.update({Msg::AskDeleteVersion{"p", "1.0", "android-arm64"}});
  r.a.update({Msg::ConfirmDeleteVersion{app::kYes}});
  r.a.update({Msg::ConfirmDeleteVersion{app::kYes}});  // nothing pending any more
  // Storing, renaming and replacing announce themselves. Attaching, detaching, the flag and the
  // confirmed deletions raise no toast here, hence three toasts for nine requests.
  EXPECT_EQ(toasts(r.a), (Toasts{{ToastLevel::Info, "storing secret n"},
                                 {ToastLevel::Info, "renaming secret k to k2"},
                                 {ToastLevel::Info, "storing a new version of k"}}));
  EXPECT_EQ(r.a.secret_dialog, app::SecretDialog::None);
  const Sent sent = r.drain();
  const Sent expected = {
      R"(POST /api/secrets {"auto_inject":null,"group":null,"id":"n","tags":["x","y"],"value":"  "})",
      R"(POST /api/secrets/k/rename {"new_id":"k2"})",
      R"(POST /api/secrets {"auto_inject":true,"group":"ops","id":"k","tags":["a","b"],"value":"v2"})",
      R"(POST /api/services/web/secrets {"inject_as":null,"secret_id":"k"})",
      "DELETE /api/services/web/secrets/k",
      R"(PATCH /api/secrets/k {"auto_inject":true,"group":null,"tags":null})",
      "DELETE /api/secrets/k",
      "DELETE /api/external-upstreams/u1",
      "DELETE /api/packages/p/versions/1.0?target=android-arm64",
  };
  // The secret changes in the order made; the upstream's and the package's
  // went out beside them.
  const Sent written = writes(sent);
  // The order across all nine is not fixed, so this compares them as a set of requests and leaves
  // the order to the check below.
  EXPECT_THAT(written, UnorderedElementsAreArray(expected));
  Sent secret_changes;
  std::ranges::copy_if(written, std::back_inserter(secret_changes),
                       [](const std::string& w) { return w.find("/secrets") != std::string::npos; });
  // The last two expected entries, the upstream and the package, have no "/secrets" in their path.
  // Cutting them off leaves the seven secret changes, which must match in order.
  EXPECT_EQ(secret_changes, Sent(expected.begin(), expected.end() - 2));
  // The rename asks for the bindings again, before the next change.
  const auto rename = std::find(sent.begin(), sent.end(), R"(POST /api/secrets/k/rename {"new_id":"k2"})");
  // The search runs from the rename to the end, so a load of the bindings from before it can't
  // satisfy the check.
  EXPECT_THAT(Sent(rename, sent.end()), Contains("GET /api/services/web/secrets"));
}

// A refused rename or attach leaves its dialog as the user left it: the
// secret it is about and the typed text; correcting the field and
// submitting again sends the corrected request, and its success empties
// the forms and closes the dialog.
TEST(UpdateSends, RefusedRenameAndAttachKeepTheirDialogForTheNextTry) {
  Running r;
  r.drain();
  Sent sent;
  // Each step is drained separately, because the dialog's state may be judged only after the
  // answer has been handled. The writes are collected in one list so that the whole sequence can
  // be compared at the end.
  const auto answered = [&] {
    const Sent step = writes(r.drain());
    sent.insert(sent.end(), step.begin(), step.end());
  };
  r.server.set("POST /api/secrets/k/rename", R"({"success":false,"error":"secret 'k2' exists"})", 409);
  r.server.set("POST /api/services/nope/secrets", R"({"success":false,"error":"service 'nope' not found"})",
               404);
  r.a.update({Msg::OpenRenameSecret{"k"}});
  r.a.update({Msg::SetNewSecretId{"k2"}});
  r.a.update({Msg::RenameSecret{}});
  answered();
  EXPECT_EQ(r.a.secret_dialog, app::SecretDialog::Rename);
  // Joining the fields with a bar checks them in one comparison and shows on failure which part
  // differs.
  EXPECT_EQ(r.a.rename_form.old_id + "|" + r.a.rename_form.new_id, "k|k2");
  EXPECT_EQ(toasts(r.a).back().first, ToastLevel::Error);
  r.server.set("POST /api/secrets/k/rename", R"({"success":true,"data":"secret renamed"})");
  // Just the new id is typed again. The request still names k in its path, so the old id must have
  // survived the refusal.
  r.a.update({Msg::SetNewSecretId{"k3"}});
  r.a.update({Msg::RenameSecret{}});
  answered();
  EXPECT_EQ(r.a.secret_dialog, app::SecretDialog::None);
  EXPECT_EQ(r.a.rename_form.old_id + "|" + r.a.rename_form.new_id, "|");

  // Opening the dialog from a secret fills in that secret: SetAttachSecret is not sent here, yet
  // the request carries "secret_id":"k".
  r.a.update({Msg::OpenAttachForSecret{"k"}});
  r.a.update({Msg::SetAttachService{"nope"}});
  r.a.update({Msg::SetAttachInjectAs{"K"}});
  r.a.update({Msg::AttachSecret{}});
  answered();
  EXPECT_EQ(r.a.secret_dialog, app::SecretDialog::Attach);
  EXPECT_EQ(r.a.attach_form.service + "|" + r.a.attach_form.secret + "|" + r.a.attach_form.inject_as,
            "nope|k|K");
  r.a.update({Msg::SetAttachService{"web"}});
  r.a.update({Msg::AttachSecret{}});
  answered();
  EXPECT_EQ(r.a.secret_dialog, app::SecretDialog::None);
  EXPECT_EQ(r.a.attach_form.service + "|" + r.a.attach_form.secret + "|" + r.a.attach_form.inject_as, "||");
  EXPECT_EQ(sent, (Sent{R"(POST /api/secrets/k/rename {"new_id":"k2"})",
                        R"(POST /api/secrets/k/rename {"new_id":"k3"})",
                        R"(POST /api/services/nope/secrets {"inject_as":"K","secret_id":"k"})",
                        R"(POST /api/services/web/secrets {"inject_as":"K","secret_id":"k"})"}));
}

// Every validation failure raises its error toast and leaves the form as typed.
TEST(Update, ValidationTextsKeepTheForms) {
  struct Case {
    // The messages that fill in the form, sent before the submit message; "form" then reads the
    // fields back as one text to compare with "kept".
    std::vector<Msg> typed;
    Msg submit;
    std::string toast;
    std::function<std::string(const App&)> form;
    std::string kept;
  };
  // Checks work on trimmed text while the forms keep the raw text. For the rename, " k " trims to
  // "k", which equals the old id and is refused as not different, yet the field still shows " k "
  // with its spaces.
  const std::vector<Case> cases = {
      {{Msg{Msg::SetUpstreamId{" u "}}, Msg{Msg::SetUpstreamDomains{"a b"}},
        Msg{Msg::SetUpstreamTarget{" \u3000"}}, Msg{Msg::SetUpstreamProtocol{"tcp"}}},
       Msg{Msg::AddUpstream{}},
       "upstream id and target are required",
       [](const App& a) {
         // The target holds a space and U+3000, the ideographic space. Both count as blank, so
         // trimming has to know Unicode spaces and not just ASCII ones.
         const auto& f = a.upstream_form;
         return f.id + "|" + f.domains + "|" + f.target + "|" + f.protocol;
       },
       " u |a b| \u3000|tcp"},
      {{Msg{Msg::SetSecretId{"id"}}, Msg{Msg::SetSecretGroup{"g"}}, Msg{Msg::SetSecretTags{"t"}},
        Msg{Msg::SetSecretAutoInject{true}}},
       Msg{Msg::CreateSecret{}},
       "secret id and value are required",
       [](const App& a) {
         // The value is left untyped, which is refused; a value made of spaces would be accepted,
         // as the dialog test above shows.
         const auto& f = a.secret_form;
         return f.id + "|" + f.value + "|" + f.group + "|" + f.tags + "|" + (f.auto_inject ? "on" : "off");
       },
       "id||g|t|on"},
      {{Msg{Msg::SetAttachService{" "}}, Msg{Msg::SetAttachSecret{"k"}}, Msg{Msg::SetAttachInjectAs{"K"}}},
       Msg{Msg::AttachSecret{}},
       "service and secret are required",
       [](const App& a) {
         return a.attach_form.service + "|" + a.attach_form.secret + "|" + a.attach_form.inject_as;
       },
       " |k|K"},
      {{Msg{Msg::OpenRenameSecret{"k"}}, Msg{Msg::SetNewSecretId{" k "}}},
       Msg{Msg::RenameSecret{}},
       "a new, different secret id is required",
       [](const App& a) { return a.rename_form.old_id + "|" + a.rename_form.new_id; },
       "k| k "},
      {{Msg{Msg::OpenSecretValue{"k"}}},
       Msg{Msg::StoreSecretVersion{}},
       "a replacement value is required",
       [](const App& a) { return a.value_dialog.secret_id; },
       "k"},
      {{Msg{Msg::SetSql{"select 1"}}, Msg{Msg::OpenSaveQuery{}}, Msg{Msg::SetQueryName{" "}}},
       Msg{Msg::SaveQuery{}},
       "a name and a query are required",
       [](const App& a) { return a.save_query_name + "|" + (a.save_query_open ? "open" : "closed"); },
       " |open"},
      {{}, Msg{Msg::OpenLink{"ftp://x"}}, "not a web link: ftp://x", [](const App&) { return ""; }, ""},
      {{},
       Msg{Msg::OpenLink{"example.com"}},
       "not a web link: example.com",
       [](const App&) { return ""; },
       ""},
  };
  for (const auto& c : cases) {
    App a;
    for (const auto& m : c.typed) a.update(m);
    a.update(c.submit);
    // One toast in total: typing raises none, and a refused submit raises its error without a
    // notice that something is being sent.
    EXPECT_EQ(toasts(a), (Toasts{{ToastLevel::Error, c.toast}})) << c.toast;
    EXPECT_EQ(c.form(a), c.kept) << c.toast;
  }
}

// A refusal is the open dialog's own only when it answers the request the
// dialog waits for: an error of another command stays a toast, and so does
// one that comes after the dialog has closed; a new request of the dialog
// drops its earlier refusal. Every refusal is raised as a toast too.
TEST(Update, OnlyTheDialogsOwnRequestsRefusalIsItsOwn) {
  using orvexfe::worker::WorkerEvent;
  // The ticket links an error to the command that caused it. Zero belongs to errors without such a
  // command, such as a failed poll, so real tickets must never be zero.
  const auto error = [](std::string text, std::uint64_t ticket) {
    return WorkerEvent{WorkerEvent::Error{api::ApiError::api(std::move(text)), ticket}};
  };
  App a;
  a.update(Msg{Msg::OpenAttachForSecret{"k"}});
  a.update(Msg{Msg::SetAttachService{"nosuchsvc"}});
  a.update(Msg{Msg::AttachSecret{}});
  ASSERT_TRUE(a.dialog_request);
  // The ticket is read from the state, since the worker's answer is played by hand here; the App
  // has no worker, but a ticket is given out all the same.
  const std::uint64_t ticket = a.dialog_request->second;
  EXPECT_NE(ticket, 0u);
  a.handle_event(error("poll failed", 0));
  a.handle_event(error("another command failed", ticket + 1));
  EXPECT_FALSE(a.dialog_refusal);
  a.handle_event(error("no such service", ticket));
  ASSERT_TRUE(a.dialog_refusal);
  EXPECT_EQ(a.dialog_refusal->dialog, app::FormDialog::AttachSecret);
  EXPECT_EQ(a.dialog_refusal->text, "no such service");
  // The refusal remembers the id of the toast raised with it, which ties the text in the dialog to
  // that toast.
  EXPECT_EQ(a.dialog_refusal->toast, a.toasts.items.back().id);
  EXPECT_EQ(toasts(a).size(), 3u);

  a.update(Msg{Msg::AttachSecret{}});  // sent again: the refusal goes
  EXPECT_FALSE(a.dialog_refusal);
  const std::uint64_t again = a.dialog_request->second;
  // A new ticket for the second try is what keeps a late answer to the first from being taken for
  // an answer to the second.
  EXPECT_NE(again, ticket);
  a.update(Msg{Msg::CloseSecretDialog{}});
  EXPECT_FALSE(a.dialog_request);
  // The same dialog is opened again for the same secret before the late error arrives. Matching by
  // dialog or by secret would accept it; matching by ticket doesn't, because closing dropped the
  // request.
  a.update(Msg{Msg::OpenAttachForSecret{"k"}});
  a.handle_event(error("late", again));
  EXPECT_FALSE(a.dialog_refusal);
  EXPECT_EQ(toasts(a).back(), (std::pair<ToastLevel, std::string>{ToastLevel::Error, "late"}));
}

// The info toast that announces a request carries the request's ticket.
// When the worker reports that request failed, the notice goes if it is not
// on screen (a dialog left it no room): the refusal is the last word. On
// screen, it stays for its time; other news and the errors of other
// requests stay.
TEST(Update, ARefusedRequestsNoticeOffScreenGoes) {
  using orvexfe::worker::WorkerEvent;
  struct Case {
    std::vector<Msg> typed;
    Msg submit;
    const char* notice;
  };
  const Case cases[] = {
      {{Msg{Msg::OpenAddSecret{}}, Msg{Msg::SetSecretId{"DUP_KEY"}}, Msg{Msg::SetSecretValue{"v"}}},
       Msg{Msg::CreateSecret{}},
       "storing secret DUP_KEY"},
      {{Msg{Msg::OpenRenameSecret{"k"}}, Msg{Msg::SetNewSecretId{"DATABASE_URL"}}},
       Msg{Msg::RenameSecret{}},
       "renaming secret k to DATABASE_URL"},
      {{Msg{Msg::OpenSecretValue{"k"}}, Msg{Msg::SetReplacementValue{"v2"}}},
       Msg{Msg::StoreSecretVersion{}},
       "storing a new version of k"},
      {{Msg{Msg::SetUpstreamId{"grafana"}}, Msg{Msg::SetUpstreamTarget{"http://g:3000"}}},
       Msg{Msg::AddUpstream{}},
       "saving upstream grafana"},
      {{Msg{Msg::SetUploadPath{"/tmp/web.bin"}}}, Msg{Msg::Upload{}}, "uploading /tmp/web.bin"},
      {{}, Msg{Msg::ServiceAction{"web", api::ServiceAction::Stop}}, "stop requested for web"},
      {{}, Msg{Msg::ReloadConfig{}}, "Reloading configuration"},
  };
  for (const Case& c : cases) {
    for (const bool on_screen : {false, true}) {
      SCOPED_TRACE(fmt::format("{}, {}", c.notice, on_screen ? "on screen" : "waiting"));
      App a;
      // Uploading works on a service page alone, so the page is set for all the cases instead of
      // for that one.
      a.page = page::Service{"web"};
      for (const Msg& m : c.typed) a.update(Msg{m});
      a.update(Msg{c.submit});
      // An unrelated notice comes second. It carries the same level as the first, so removing by
      // level instead of by ticket would take it away too.
      a.toasts.push(ToastLevel::Info, "api stopped");
      ASSERT_EQ(a.toasts.items.size(), 2u);
      const std::uint64_t ticket = a.toasts.items[0].request;
      EXPECT_NE(ticket, 0u);
      EXPECT_EQ(a.toasts.items[0].message, c.notice);
      if (on_screen) a.toasts.shown(2);  // the last frame showed both cards
      a.handle_event({WorkerEvent::Error{api::ApiError::api("poll failed"), 0}});
      a.handle_event({WorkerEvent::Error{api::ApiError::api("another request failed"), ticket + 1}});
      // The two notices and two foreign errors are all still there: neither ticket 0 nor ticket +
      // 1 may remove the announcement.
      EXPECT_EQ(a.toasts.items.size(), 4u);
      a.handle_event({WorkerEvent::Error{api::ApiError::api("refused"), ticket}});
      Toasts want{{ToastLevel::Info, "api stopped"},
                  {ToastLevel::Error, "poll failed"},
                  {ToastLevel::Error, "another request failed"},
                  {ToastLevel::Error, "refused"}};
      // Off screen the notice goes and the refusal comes, which leaves four toasts; on screen the
      // notice keeps its place at the front and there are five.
      if (on_screen) want.insert(want.begin(), {ToastLevel::Info, c.notice});
      EXPECT_EQ(toasts(a), want);
    }
  }
}

TEST(Update, UploadOnceWhileItRunsAndOnlyOnAServicePage) {
  App a;
  a.update({Msg::SetUploadPath{" /tmp/web.bin\u3000"}});
  a.update({Msg::Upload{}});  // the dashboard: nothing
  EXPECT_FALSE(a.uploading);
  a.page = page::Service{"web"};
  a.update({Msg::Upload{}});
  a.update({Msg::Upload{}});  // under way: ignored
  EXPECT_TRUE(a.uploading);
  // The path is trimmed for use, U+3000 included, while the text field keeps what was typed. A
  // single toast also proves that the try on the dashboard and the repeated one said nothing.
  EXPECT_EQ(toasts(a), (Toasts{{ToastLevel::Info, "uploading /tmp/web.bin"}}));
  EXPECT_EQ(a.upload_path, " /tmp/web.bin\u3000");  // kept until the upload is done

  a.update({Msg::ToggleEnvReveal{"A"}});
  EXPECT_EQ(a.env_revealed, (std::set<std::string, std::less<>>{"A"}));
  a.update({Msg::ToggleEnvReveal{"A"}});
  EXPECT_TRUE(a.env_revealed.empty());
}

TEST(Update, ValueDialogRevealHideAndCopy) {
  App a;
  a.update({Msg::OpenSecretValue{"k"}});
  EXPECT_EQ(a.secret_dialog, app::SecretDialog::Value);
  a.update({Msg::RevealSecretValue{}});  // no worker: the command is dropped, the flag set
  EXPECT_TRUE(a.value_dialog.loading);
  // Hiding while the value is still loading is noted as a request, since there is nothing to hide
  // yet; asking to reveal again takes that request back.
  a.update({Msg::HideSecretValue{}});
  EXPECT_TRUE(a.value_dialog.hide_requested);
  a.update({Msg::RevealSecretValue{}});
  EXPECT_FALSE(a.value_dialog.hide_requested);

  a.update({Msg::CopySecretValue{}});  // nothing shown: nothing copied
  EXPECT_TRUE(a.toasts.items.empty());
  // Set by hand in place of the worker's answer, since copying needs a value that is on show.
  a.value_dialog.revealed = "hunter2";
  auto fake = std::make_shared<clipboard_test::FakeClipboard>();
  {
    // The fake clipboard is in force for this block, so the test doesn't touch the real one.
    gfx::clipboard::Scope scope(fake);
    a.update({Msg::CopySecretValue{}});
    // From here on the write fails. The error text becomes part of the toast, and the fake still
    // holds the value of the first, successful copy.
    fake->write_error = "busy";
    a.update({Msg::CopySecretValue{}});
  }
  EXPECT_EQ(fake->text, "hunter2");
  EXPECT_EQ(toasts(a), (Toasts{{ToastLevel::Success, "value copied to the clipboard"},
                               {ToastLevel::Error, "copy failed: busy"}}));

  a.update({Msg::CloseSecretDialog{}});
  EXPECT_EQ(a.secret_dialog, app::SecretDialog::None);
  EXPECT_EQ(a.value_dialog.secret_id, "");
}

// ---------------------------------------------------------------- web links

TEST(OpenUrl, OnlyWebLinksWithoutControlCharacters) {
  struct Case {
    std::string url;
    bool web;
  };
  for (const auto& c : std::vector<Case>{{"http://", true},
                                         {"https://example.com/a?b=c d", true},
                                         {"HTTP://x", false},
                                         {"ftp://x", false},
                                         {"example.com", false},
                                         {"https://x\n-y", false},
                                         {"http://x\x7f", false},
                                         {"http://x\u0085", false},
                                         {"http://x/\u00e9", true}}) {
    EXPECT_EQ(orvexfe::is_web_link(c.url), c.web) << c.url;
  }
}

// A stand-in xdg-open first on PATH writes its arguments, one per line.
class XdgOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run side by side out of each other's
    // directories.
    dir_ = std::filesystem::temp_directory_path() / ("xdg-open-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    const auto script = dir_ / "xdg-open";
    // The script writes the argument count and then the arguments to args.tmp, and renames that
    // file at the end. A reader that waits for "args" to exist therefore never sees a half-written
    // record.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << (dir_ / "args.tmp").string()
                          << "\"\nmv \"" << (dir_ / "args.tmp").string() << "\" \"" << record().string()
                          << "\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The old value is copied into a string, since setenv may invalidate the pointer from getenv.
    // It also stays behind the new directory in PATH, because the script itself needs mv.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path record() const { return dir_ / "args"; }
  // The recorded arguments, once the stand-in has written them.
  std::string recorded() const {
    // The program runs as a separate process, so its record may appear after update() has
    // returned. The deadline turns a program that never starts into a failed comparison instead of
    // a test that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(record())) {
      if (std::chrono::steady_clock::now() > deadline) return "(not started)";
      std::this_thread::yield();
    }
    std::stringstream text;
    text << std::ifstream(record()).rdbuf();
    return text.str();
  }

  std::filesystem::path dir_;
  std::string old_path_;
};

TEST_F(XdgOpen, OpenLinkPassesTheUrlAsOneArgument) {
  App a;
  a.update({Msg::OpenLink{"ftp://x"}});
  // The link holds a space, a semicolon, a command substitution and a quote. Passed through a
  // shell it would be split or run; the count of 1 and the unchanged text show that it arrives
  // whole.
  a.update({Msg::OpenLink{"https://x/a b;$(touch y)'"}});
  EXPECT_EQ(recorded(), "1\nhttps://x/a b;$(touch y)'\n");
  EXPECT_EQ(toasts(a), (Toasts{{ToastLevel::Error, "not a web link: ftp://x"}}));
  // The substitution would have created this file in the working directory.
  EXPECT_FALSE(std::filesystem::exists("y"));

  // The old record has to go first, or recorded() would find it at once and return the previous
  // link.
  std::filesystem::remove(record());
  a.update({Msg::OpenLink{"http://"}});
  EXPECT_EQ(recorded(), "1\nhttp://\n");
}

TEST(OpenUrlMissing, NothingHappensWithoutTheProgram) {
  // Copied before PATH is replaced, so that it can be put back for the tests that follow in the
  // same process.
  const std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent", 1);
  EXPECT_FALSE(orvexfe::open_url("https://x"));
  ::setenv("PATH", old.c_str(), 1);
  // PATH is restored by now, so this refusal comes from the check of the link and not from a
  // program that can't be found.
  EXPECT_FALSE(orvexfe::open_url("ftp://x"));
}

}  // namespace
