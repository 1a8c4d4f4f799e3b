// Each worker command against a small fake server: the requests it makes,
// the events it answers with when everything works, when its first request
// fails and when every later one fails, and whether it pulls the poll forward.

#include "orvexfe/worker/execute.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "worker_fake_server.hpp"

namespace api = orvexfe::api;
using namespace std::chrono_literals;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::names;
using orvexfe::worker::Clock;
using orvexfe::worker::execute;
using orvexfe::worker::Instant;
using orvexfe::worker::WorkerCommand;
using orvexfe::worker::WorkerEvent;
using C = WorkerCommand;
using E = WorkerEvent;

namespace {

// A fixed reading of the poll clock. Being 5 seconds apart, this and `kLater` let a test tell from
// `next_poll` whether a command pulled the poll forward or left it alone.
const Instant kNow = Instant{} + 1000h;
const Instant kLater = kNow + 5s;

Clock frozen() {
  // The first function drives the poll and the second is the wall clock that metrics queries take
  // their time range from. Their values differ, 1000 and 5000 hours, so mixing them up would show.
  return Clock{[] { return kNow; }, [] { return std::chrono::system_clock::time_point(5000h); }};
}

// A file to upload and a folder to download into, fresh for each test.
struct Files {
  // The process id and the test's name separate both parallel processes and the tests within one
  // of them.
  std::filesystem::path root = std::filesystem::path(::testing::TempDir()) /
                               ("worker-" + std::to_string(::getpid()) + "-" +
                                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  Files() {
    std::filesystem::remove_all(root);
    // The download folder is made in advance, so a download command finds its target in place.
    // `create_directories` makes the root along with it, which the file written next needs.
    std::filesystem::create_directories(root / "downloads");
    std::ofstream(root / "web.bin") << "binary";
  }
  ~Files() { std::filesystem::remove_all(root); }
};

// One row of the table the first three tests share. Each event column lists event names in order,
// separated by spaces, and an empty column means that no event is expected.
struct CommandCase {
  std::string name;
  // A factory rather than a stored command, because running a command consumes it and one of them
  // owns its payload through a `unique_ptr`. The same row has to supply a new command to three
  // tests.
  std::function<WorkerCommand()> command;
  std::vector<std::string> requests;
  std::string events;       // everything answers
  std::string first_fails;  // the first request answers 500
  std::string later_fail;   // every request after the first answers 500
  // Holds whether or not the command succeeds: the tests compare `next_poll` both with every
  // request answered and with the first one failing.
  bool polls = false;       // the next poll is pulled to now
  // Such a command may make fewer requests than listed after a failure, so the request list is not
  // compared in that case.
  bool stops = false;       // a failed first request ends the command early
};

// Changes follow one pattern: the change, then a fetch of the lists it touches. Deleting an
// artifact gives "ArtifactDeleted Artifacts"; if the deletion fails the list still arrives, as
// "Error Artifacts"; if the fetch fails just "ArtifactDeleted" is left. Bindings and the metrics
// views instead gather several replies into one event, so a later failure gives a lone "Error".
// Alerts and traffic report under their own event in each column.
std::vector<CommandCase> cases(const Files& files) {
  const std::string artifacts = "GET /api/services/web/artifacts";
  const std::string releases = "GET /api/services/web/releases";
  const std::string secrets = "GET /api/secrets";
  const std::string upstreams = "GET /api/external-upstreams";
  const std::string topics = "GET /api/alerts/topics";
  const std::string query = "POST /api/metrics/query";
  const std::string saved = "GET /api/metrics/queries";
  // The two paths are captured by value in the factories, which run after this function has
  // returned.
  const auto upload = files.root / "web.bin";
  const auto downloads = files.root / "downloads";
  // clang-format off
  return {
      {"poll now", [] { return C{C::PollNow{}}; }, {}, "", "", "", true},
      {"service", [] { return C{C::LoadService{"web"}}; }, {"GET /api/services/web"}, "ServiceDetail", "Error",
       "ServiceDetail"},
      {"logs, last page", [] { return C{C::LoadLogs{std::nullopt, "web", ""}}; },
       {"GET /api/services/web/logs?limit=500&page=last"}, "Logs", "Error", "Logs"},
      {"logs, page 3 with query", [] { return C{C::LoadLogs{3, "web", "level=error"}}; },
       {"GET /api/services/web/logs?limit=500&page=3&query=level%3Derror"}, "Logs", "Error", "Logs"},
      {"restart", [] { return C{C::ServiceAction{"web", api::ServiceAction::Restart}}; },
       {"POST /api/services/restart"}, "ServiceActionDone", "Error", "ServiceActionDone", true},
      {"reload", [] { return C{C::ReloadServices{}}; }, {"POST /api/services/reload"}, "Notice", "Error", "Notice",
       true},
      {"artifacts", [] { return C{C::LoadArtifacts{"web"}}; }, {artifacts}, "Artifacts", "Error", "Artifacts"},
      {"delete artifact", [] { return C{C::DeleteArtifact{"web", "b1"}}; },
       {"DELETE /api/services/web/artifacts/b1", artifacts}, "ArtifactDeleted Artifacts", "Error Artifacts",
       "ArtifactDeleted"},
      {"releases", [] { return C{C::LoadReleases{"web"}}; }, {releases}, "Releases", "Error", "Releases"},
      {"processes", [] { return C{C::LoadProcesses{"web"}}; }, {"GET /api/services/web/processes"}, "Processes",
       "Error", "Processes"},
      {"activate", [] { return C{C::ActivateRelease{"web", "r1"}}; }, {"POST /api/services/web/activate", releases},
       "ServiceActionDone Releases", "Error Releases", "ServiceActionDone", true},
      {"rollback", [] { return C{C::Rollback{"web", std::nullopt}}; }, {"POST /api/services/web/rollback", releases},
       "ServiceActionDone Releases", "Error Releases", "ServiceActionDone", true},
      {"upload", [upload] { return C{C::UploadBinary{"web", upload}}; },
       {"POST /api/services/web/binary", artifacts, releases}, "BinaryUploaded Artifacts Releases",
       "Error Artifacts Releases", "BinaryUploaded", true},
      {"upstreams", [] { return C{C::LoadUpstreams{}}; }, {upstreams}, "Upstreams", "Error", "Upstreams"},
      {"add upstream",
       [] {
         // The upstream is held through a pointer the command owns, so this command can be moved
         // but not copied.
         return C{C::AddUpstream{std::make_unique<api::ExternalUpstream>(
             api::ExternalUpstream{"u2", {"b.io"}, "http://h:2", "http", true})}};
       },
       {"POST /api/external-upstreams", upstreams}, "Notice Upstreams", "Error Upstreams", "Notice", true},
      {"remove upstream", [] { return C{C::RemoveUpstream{"u1"}}; },
       {"DELETE /api/external-upstreams/u1", upstreams}, "Notice Upstreams", "Error Upstreams", "Notice", true},
      {"secrets", [] { return C{C::LoadSecrets{}}; }, {secrets}, "Secrets", "Error", "Secrets"},
      {"bindings", [] { return C{C::LoadBindings{}}; }, {"GET /api/status", "GET /api/services/web/secrets"},
       "SecretBindings", "Error", "Error", false, true},
      {"create secret", [] { return C{C::CreateSecret{"k", "v", {"t"}, "g", true}}; }, {"POST /api/secrets", secrets},
       "SecretSaved Secrets", "Error Secrets", "SecretSaved"},
      {"update secret", [] { return C{C::UpdateSecret{"k", std::nullopt, std::nullopt, false}}; },
       {"PATCH /api/secrets/k", secrets}, "SecretSaved Secrets", "Error Secrets", "SecretSaved"},
      {"delete secret", [] { return C{C::DeleteSecret{"k"}}; }, {"DELETE /api/secrets/k", secrets},
       "SecretSaved Secrets", "Error Secrets", "SecretSaved"},
      {"rename secret", [] { return C{C::RenameSecret{"k", "k2"}}; }, {"POST /api/secrets/k/rename", secrets},
       "SecretSaved Secrets", "Error Secrets", "SecretSaved"},
      {"attach secret", [] { return C{C::AttachSecret{"web", "k", "K"}}; },
       {"POST /api/services/web/secrets", "GET /api/services/web/secrets"}, "SecretSaved ServiceSecretBindings",
       "Error ServiceSecretBindings", "SecretSaved"},
      {"detach secret", [] { return C{C::DetachSecret{"web", "k"}}; },
       {"DELETE /api/services/web/secrets/k", "GET /api/services/web/secrets"},
       "SecretSaved ServiceSecretBindings", "Error ServiceSecretBindings", "SecretSaved"},
      {"reveal secret", [] { return C{C::RevealSecret{"k"}}; }, {"GET /api/secrets/k/value"}, "SecretValue",
       "SecretValue", "SecretValue"},
      {"packages", [] { return C{C::LoadPackages{}}; }, {"GET /api/packages"}, "Packages", "Error", "Packages"},
      {"package", [] { return C{C::LoadPackage{"p"}}; }, {"GET /api/packages/p"}, "PackageDetail", "Error",
       "PackageDetail"},
      {"delete package version", [] { return C{C::DeletePackageVersion{"p", "1.0", std::nullopt}}; },
       {"DELETE /api/packages/p/versions/1.0", "GET /api/packages/p", "GET /api/packages"},
       "PackageVersionDeleted PackageDetail Packages", "Error PackageDetail Packages", "PackageVersionDeleted"},
      {"download apk", [downloads] { return C{C::DownloadApk{"p", downloads}}; },
       {"GET /api/packages/p/download?target=android-arm64"}, "ApkDownloaded", "Error", "ApkDownloaded"},
      {"save env", [] { return C{C::SaveEnv{"web", {{"A", "2"}}, {"B"}}}; },
       {"PATCH /api/services/web/env", "GET /api/services/web"}, "EnvSaved ServiceDetail", "Error ServiceDetail",
       "EnvSaved Error"},
      {"metrics summary", [] { return C{C::LoadMetricsSummary{}}; }, {"GET /api/metrics/summary", query},
       "MetricsSummary", "Error", "Error", false, true},
      {"service metrics", [] { return C{C::LoadServiceMetrics{"web"}}; }, {query, query}, "ServiceMetrics", "Error",
       "Error", false, true},
      {"service stats", [] { return C{C::LoadServiceStats{"web"}}; }, {query, query, query, query, query, query},
       "ServiceStats", "Error", "Error", false, true},
      {"run query", [] { return C{C::RunQuery{"select 1"}}; }, {query}, "QueryResult", "Error", "QueryResult"},
      {"saved queries", [] { return C{C::LoadSavedQueries{}}; }, {saved}, "SavedQueries", "Error", "SavedQueries"},
      {"save query", [] { return C{C::SaveQuery{"q1", "select 1"}}; }, {"POST /api/metrics/queries", saved},
       "Notice SavedQueries", "Error SavedQueries", "Notice"},
      {"delete query", [] { return C{C::DeleteQuery{"q1"}}; }, {"DELETE /api/metrics/queries/q1", saved},
       "Notice SavedQueries", "Error SavedQueries", "Notice"},
      {"alerts", [] { return C{C::LoadAlerts{std::nullopt}}; }, {"GET /api/alerts?limit=100", topics}, "Alerts",
       "Alerts", "Alerts"},
      {"ack alert", [] { return C{C::AckAlert{"a1", "t"}}; },
       {"POST /api/alerts/a1/ack", "GET /api/alerts?limit=100&topic=t", topics}, "Alerts", "Error Alerts",
       "Alerts"},
      {"traffic", [] { return C{C::LoadTraffic{}}; }, {query, query, "GET /api/traffic/ips"}, "Traffic", "Traffic",
       "Traffic", false, true},
  };
  // clang-format on
}

// What the error events say, for a failure's message.
std::string error_texts(const std::vector<WorkerEvent>& events) {
  std::string out;
  // Events of other kinds are skipped. The text is shown only when an expectation about event
  // names fails, where a bare "Error" would not tell what went wrong.
  for (const auto& event : events)
    if (const auto* error = std::get_if<E::Error>(&event.kind))
      out += "error: " + error->error.display() + "\n";
  return out;
}

struct ExecuteTest : ::testing::Test {
  // Members are built from top to bottom: the client takes its address from the server and
  // therefore has to stay below it. Destruction runs the other way, so the client goes first.
  Files files;
  FakeOrvex server;
  api::Client client = server.client();
  Clock clock = frozen();
  Instant next_poll = kLater;

  std::vector<WorkerEvent> run(WorkerCommand command) {
    // `execute` changes `next_poll` through a reference. Setting it back before each run keeps one
    // command's pull from being mistaken for the next one's.
    next_poll = kLater;
    return execute(client, std::move(command), next_poll, clock);
  }
};

}  // namespace

TEST_F(ExecuteTest, EachCommandMakesItsRequestsAndAnswersInOrder) {
  for (const auto& c : cases(files)) {
    SCOPED_TRACE(c.name);
    // Clears what the previous row sent, so that `seen` can be compared as a whole list.
    server.reset();
    const auto events = run(c.command());
    EXPECT_EQ(names(events), c.events) << error_texts(events);
    EXPECT_EQ(server.seen(), c.requests);
    // A pulled poll is due at the clock's present moment, which is exactly `kNow` because the
    // clock is frozen; otherwise the value set by `run` has to survive.
    EXPECT_EQ(next_poll, c.polls ? kNow : kLater);
  }
}

TEST_F(ExecuteTest, AFailedChangeStillRefetches) {
  for (const auto& c : cases(files)) {
    SCOPED_TRACE(c.name);
    server.reset();
    // The index counts requests since the reset, so 0 is the first request of this command.
    server.fail([](size_t i) { return i == 0; });
    EXPECT_EQ(names(run(c.command())), c.first_fails);
    // For a change, the full list has to appear even though its first request failed. Loading
    // bindings, by contrast, cannot go on without the status and is exempt.
    if (!c.stops) {
      EXPECT_EQ(server.seen(), c.requests);
    }
    // The poll is pulled even after a failure, so the screen soon shows the state the server is
    // really in.
    EXPECT_EQ(next_poll, c.polls ? kNow : kLater);
  }
}

TEST_F(ExecuteTest, FailedRefetchesAreSilentExceptAfterSavingTheEnvironment) {
  for (const auto& c : cases(files)) {
    SCOPED_TRACE(c.name);
    server.reset();
    // The first request succeeds and the rest fail. A change has then been made, and its event
    // must still arrive without an error beside it that would make it look failed. Saving the
    // environment is the exception and yields "EnvSaved Error".
    server.fail([](size_t i) { return i > 0; });
    EXPECT_EQ(names(run(c.command())), c.later_fail);
  }
}

TEST_F(ExecuteTest, EventsCarryTheIdsTheyAnswer) {
  auto events = run(C{C::DeleteArtifact{"web", "b1"}});
  ASSERT_EQ(names(events), "ArtifactDeleted Artifacts");
  // The service id comes from the command, so a receiver can tell which service an event belongs
  // to.
  EXPECT_EQ(events[0].as<E::ArtifactDeleted>().service_id, "web");
  EXPECT_EQ(events[0].as<E::ArtifactDeleted>().reply, "artifact deleted");
  EXPECT_EQ(events[1].as<E::Artifacts>().service_id, "web");
  ASSERT_EQ(events[1].as<E::Artifacts>().artifacts.size(), 1u);
  EXPECT_EQ(events[1].as<E::Artifacts>().artifacts[0].id, "b1");

  events = run(C{C::LoadLogs{std::nullopt, "web", ""}});
  ASSERT_EQ(names(events), "Logs");
  // The request asks for `page=last`, yet the event repeats the command's empty page and not a
  // number taken from the reply.
  EXPECT_EQ(events[0].as<E::Logs>().page, std::nullopt);
  EXPECT_EQ(events[0].as<E::Logs>().service_id, "web");
  EXPECT_EQ(events[0].as<E::Logs>().reply.items.size(), 1u);

  events = run(C{C::ActivateRelease{"web", "r1"}});
  EXPECT_EQ(events[0].as<E::ServiceActionDone>().service_id, "web");
  EXPECT_EQ(events[0].as<E::ServiceActionDone>().reply, "activated r1");
  EXPECT_EQ(events[1].as<E::Releases>().releases.at(0).id, "r1");

  events = run(C{C::DeletePackageVersion{"p", "1.0", std::nullopt}});
  EXPECT_EQ(events[0].as<E::PackageVersionDeleted>().name, "p");
  EXPECT_EQ(events[1].as<E::PackageDetail>().name, "p");

  events = run(C{C::SaveEnv{"web", {{"A", "2"}}, {"B"}}});
  EXPECT_EQ(events[0].as<E::EnvSaved>().service_id, "web");
  // The command sets A to 2, but the fake server still answers with 1. Expecting 1 shows that the
  // detail comes from the second request and is not patched together from what was sent.
  EXPECT_EQ(events[1].as<E::ServiceDetail>().detail->service_env.at("A"), "1");
  EXPECT_EQ(server.server.requests().back().method, "GET");
  // The request before the last is the PATCH. Its body holds the changed variables as pairs and
  // the removed ones as plain names.
  EXPECT_EQ(server.server.requests().end()[-2].body, R"({"set":[["A","2"]],"unset":["B"]})");
}

TEST_F(ExecuteTest, ErrorsCarryTheFailureItself) {
  // The status is still 200 here, so the failure has to be recognised from the `success` field in
  // the body.
  server.set("GET /api/services/web", R"({"success":false,"error":"no such service"})");
  auto events = run(C{C::LoadService{"web"}});
  ASSERT_EQ(names(events), "Error");
  EXPECT_EQ(events[0].as<E::Error>().error.display(), api::ApiError::api("no such service").display());

  server.fail([](size_t) { return true; });
  events = run(C{C::ServiceAction{"web", api::ServiceAction::Stop}});
  ASSERT_EQ(names(events), "Error");
  EXPECT_EQ(events[0].as<E::Error>().error.display(),
            api::ApiError::http("/api/services/stop", 500).display());
  // Zero is what an error carries when its command was given no ticket.
  EXPECT_EQ(events[0].as<E::Error>().ticket, 0u);
  // Stopping a service pulls the poll forward even though the request failed.
  EXPECT_EQ(next_poll, kNow);

  // The error of a request a dialog waits for carries the request's ticket back.
  C attach{C::AttachSecret{"nosuchsvc", "k", std::nullopt}};
  // The rule that fails every request is still in force, so the attach and its refetch both fail.
  // One error is expected, since the refetch stays silent, and it must bring back the 7.
  attach.ticket = 7;
  events = run(std::move(attach));
  ASSERT_EQ(names(events), "Error");
  EXPECT_EQ(events[0].as<E::Error>().ticket, 7u);
}

TEST_F(ExecuteTest, RevealingASecretNeverAnswersWithAnError) {
  auto events = run(C{C::RevealSecret{"k"}});
  ASSERT_EQ(names(events), "SecretValue");
  EXPECT_FALSE(events[0].as<E::SecretValue>().failed);
  EXPECT_EQ(events[0].as<E::SecretValue>().text, "hunter2");
  EXPECT_EQ(events[0].as<E::SecretValue>().secret_id, "k");

  // The failure comes back in the same event type, with `failed` set and the error's text in place
  // of the value. The id is filled in either way, so the answer can be matched to the secret that
  // was asked for.
  server.fail([](size_t) { return true; });
  events = run(C{C::RevealSecret{"k"}});
  ASSERT_EQ(names(events), "SecretValue");
  EXPECT_TRUE(events[0].as<E::SecretValue>().failed);
  EXPECT_EQ(events[0].as<E::SecretValue>().text, "/api/secrets/k/value: HTTP 500");
  EXPECT_EQ(events[0].as<E::SecretValue>().secret_id, "k");
}

TEST_F(ExecuteTest, BindingsOfEveryManagedServiceInStatusOrder) {
  // Service x has no `managed` field and is skipped. The order b, a is deliberately not
  // alphabetical, so sorted results would fail the comparison.
  server.set("GET /api/status",
             R"({"services":[{"id":"b","name":"B","managed":true,"enabled":true,"running":true},)"
             R"({"id":"x","name":"X","enabled":true,"running":true},)"
             R"({"id":"a","name":"A","managed":true,"enabled":true,"running":true}],"total":3,"running":3})");
  server.set("GET /api/services/b/secrets",
             R"({"success":true,"data":[{"service_id":"b","secret_id":"s1","inject_as":"S1"},)"
             R"({"service_id":"b","secret_id":"s2","inject_as":"S2"}]})");
  server.set("GET /api/services/a/secrets",
             R"({"success":true,"data":[{"service_id":"a","secret_id":"s3","inject_as":"S3"}]})");
  auto events = run(C{C::LoadBindings{}});
  ASSERT_EQ(names(events), "SecretBindings");
  std::vector<std::string> got;
  for (const auto& b : events[0].as<E::SecretBindings>().bindings)
    got.push_back(b.service_id + "/" + b.secret_id);
  // Bindings are joined service by service, and within a service they keep the order of its reply.
  EXPECT_EQ(got, (std::vector<std::string>{"b/s1", "b/s2", "a/s3"}));
  EXPECT_EQ(server.seen(), (std::vector<std::string>{"GET /api/status", "GET /api/services/b/secrets",
                                                     "GET /api/services/a/secrets"}));

  // The first failing service ends the walk; what was gathered is dropped.
  server.reset();
  // Request 0 is the status and request 1 is b's bindings. The status set above still applies
  // after the reset, so the error names b and service a is never asked: two requests in all.
  server.fail([](size_t i) { return i == 1; });
  events = run(C{C::LoadBindings{}});
  ASSERT_EQ(names(events), "Error");
  EXPECT_EQ(events[0].as<E::Error>().error.display(),
            api::ApiError::http("/api/services/b/secrets", 500).display());
  EXPECT_EQ(server.seen().size(), 2u);

  server.reset();
  // With no managed service there is nothing to ask for, and the answer is an empty list rather
  // than an error.
  server.set("GET /api/status",
             R"({"services":[{"id":"x","name":"X","enabled":true,"running":true}],"total":1,"running":1})");
  events = run(C{C::LoadBindings{}});
  ASSERT_EQ(names(events), "SecretBindings");
  EXPECT_TRUE(events[0].as<E::SecretBindings>().bindings.empty());
  EXPECT_EQ(server.seen(), std::vector<std::string>{"GET /api/status"});
}

TEST_F(ExecuteTest, AlertsKeepTheirFilterAndFoldFailuresIntoTheEvent) {
  // The acknowledgement and the alert list fail, the topics come through.
  server.fail([](size_t i) { return i < 2; });
  auto events = run(C{C::AckAlert{"a1", "disk"}});
  ASSERT_EQ(names(events), "Error Alerts");
  const auto& alerts = events[1].as<E::Alerts>();
  // The list's failure travels inside the event as text, next to the topics that did arrive. Its
  // path shows that the refetch kept the topic filter of the acknowledged alert.
  EXPECT_EQ(alerts.alerts, std::unexpected(std::string("/api/alerts?limit=100&topic=disk: HTTP 500")));
  ASSERT_EQ(alerts.topics.size(), 1u);
  EXPECT_EQ(alerts.topics[0].topic, "t");

  server.reset();
  // Now the topics fail and the list succeeds. Missing topics simply leave that field empty, with
  // no message for the user.
  server.fail([](size_t i) { return i == 1; });
  events = run(C{C::LoadAlerts{std::nullopt}});
  ASSERT_EQ(names(events), "Alerts");
  EXPECT_TRUE(events[0].as<E::Alerts>().topics.empty());
  ASSERT_TRUE(events[0].as<E::Alerts>().alerts.has_value());
  EXPECT_EQ(events[0].as<E::Alerts>().alerts->data.at(0).id, "a1");
}

TEST_F(ExecuteTest, MetricsSwitchedOffAreAnswersNotErrors) {
  // 503 is how the server says that metrics are switched off. The views below treat it as an
  // answer with absent values, while the 500 used elsewhere in these tests is an error.
  server.set("GET /api/metrics/summary", "{}", 503);
  server.set("POST /api/metrics/query", "{}", 503);
  server.set("GET /api/metrics/queries", "{}", 503);

  auto events = run(C{C::LoadMetricsSummary{}});
  ASSERT_EQ(names(events), "MetricsSummary");
  // An empty optional stands for "switched off", which keeps it distinct from metrics that are on
  // but hold no rows.
  EXPECT_FALSE(events[0].as<E::MetricsSummary>().rows.has_value());
  EXPECT_FALSE(events[0].as<E::MetricsSummary>().activity.has_value());

  events = run(C{C::LoadServiceMetrics{"web"}});
  ASSERT_EQ(names(events), "ServiceMetrics");
  EXPECT_EQ(events[0].as<E::ServiceMetrics>().service_id, "web");
  EXPECT_FALSE(events[0].as<E::ServiceMetrics>().activity.has_value());

  events = run(C{C::LoadServiceStats{"web"}});
  ASSERT_EQ(names(events), "ServiceStats");
  EXPECT_EQ(events[0].as<E::ServiceStats>().service_id, "web");
  EXPECT_FALSE(events[0].as<E::ServiceStats>().resources.has_value());

  events = run(C{C::RunQuery{"select 1"}});
  ASSERT_EQ(names(events), "QueryResult");
  EXPECT_FALSE(events[0].as<E::QueryResult>().table.has_value());

  events = run(C{C::LoadTraffic{}});
  ASSERT_EQ(names(events), "Traffic");
  // The two series are plain lists and come back empty. The addresses have an endpoint of their
  // own that still answers, so one entry remains.
  EXPECT_TRUE(events[0].as<E::Traffic>().requests.empty());
  EXPECT_TRUE(events[0].as<E::Traffic>().errors.empty());
  EXPECT_EQ(events[0].as<E::Traffic>().ips.size(), 1u);

  // Saved queries know no switched-off state.
  events = run(C{C::LoadSavedQueries{}});
  ASSERT_EQ(names(events), "Error");
  EXPECT_EQ(events[0].as<E::Error>().error.display(), "/api/metrics/queries: HTTP 503");
}

TEST_F(ExecuteTest, MetricsViewsEndAtTheWorkersWallClock) {
  auto events = run(C{C::LoadMetricsSummary{}});
  ASSERT_EQ(names(events), "MetricsSummary");
  EXPECT_EQ(events[0].as<E::MetricsSummary>().rows->at(0).samples, 10u);
  EXPECT_EQ(*events[0].as<E::MetricsSummary>().activity, std::vector<float>{3});
  const auto sent = server.server.requests();
  // The summary first, then the activity query. The expected start is 4999 hours after the epoch,
  // that is 17996400000 milliseconds. The 64-bit factor is needed because this does not fit in a
  // 32-bit int.
  ASSERT_EQ(sent.size(), 2u);
  // One hour before the frozen wall clock, in milliseconds.
  EXPECT_NE(sent[1].body.find(std::to_string((5000 - 1) * 3600 * int64_t{1000})), std::string::npos)
      << sent[1].body;

  // A failed summary: the activity is not asked for.
  server.reset();
  // A 500 this time, since a 503 would count as switched off. The request list then shows that the
  // command ended after the summary.
  server.set("GET /api/metrics/summary", "{}", 500);
  EXPECT_EQ(names(run(C{C::LoadMetricsSummary{}})), "Error");
  EXPECT_EQ(server.seen(), std::vector<std::string>{"GET /api/metrics/summary"});

  // The failing summary does not matter here: traffic is put together from two metrics queries and
  // the address list.
  events = run(C{C::LoadTraffic{}});
  ASSERT_EQ(names(events), "Traffic");
  EXPECT_EQ(events[0].as<E::Traffic>().requests, std::vector<float>{2});
  EXPECT_EQ(events[0].as<E::Traffic>().errors, std::vector<float>{2});
}

TEST_F(ExecuteTest, TransfersReportWhatMoved) {
  auto events = run(C{C::UploadBinary{"web", files.root / "web.bin"}});
  ASSERT_EQ(names(events), "BinaryUploaded Artifacts Releases");
  EXPECT_EQ(events[0].as<E::BinaryUploaded>().service_id, "web");
  EXPECT_EQ(events[0].as<E::BinaryUploaded>().reply, "uploaded r2");
  EXPECT_NE(server.server.requests().at(0).body.find("binary"), std::string::npos);

  events = run(C{C::DownloadApk{"p", files.root / "downloads"}});
  ASSERT_EQ(names(events), "ApkDownloaded");
  const auto& done = events[0].as<E::ApkDownloaded>();
  EXPECT_EQ(done.name, "p");
  EXPECT_EQ(done.download.version, "1.0");
  // The byte count is that of the downloaded file as the fake server sent it.
  EXPECT_EQ(done.download.bytes, 4u);
  // The file is named after the package and the version, "p" and "1.0", inside the folder the
  // command gave.
  EXPECT_EQ(std::filesystem::path(done.download.path), files.root / "downloads" / "p-1.0");

  // A file that is not there: the upload fails before anything is sent,
  // the lists are still fetched again.
  server.reset();
  // The error has the same type as a lost connection, because a local file that cannot be opened
  // is reported that way. The list of requests holds the two refetches and no POST.
  events = run(C{C::UploadBinary{"web", files.root / "missing.bin"}});
  ASSERT_EQ(names(events), "Error Artifacts Releases");
  EXPECT_TRUE(events[0].as<E::Error>().error.is<api::ApiError::ConnectionFailed>());
  EXPECT_EQ(server.seen(),
            (std::vector<std::string>{"GET /api/services/web/artifacts", "GET /api/services/web/releases"}));
}
