// Every operation of the admin API against a recording server: the request
// byte for byte, the reply read into its record, and the failures as the
// user sees them.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>

#include "orvexfe/api/client.hpp"
#include "support/recording_server.hpp"

namespace api = orvexfe::api;
using namespace std::chrono_literals;
using orvexfe::testkit::RecordingServer;
using orvexfe::testkit::reply;
using orvexfe::testkit::streamed;

namespace {

template <class T>
std::string shown(const std::expected<T, api::ApiError>& result) {
  if (!result) return result.error().display();
  if constexpr (std::is_same_v<T, std::string>)
    return "ok: " + *result;
  else
    return "ok";
}

// An id that must not split the path or start a query.
constexpr std::string_view kOdd = "a b/c?d&e";
constexpr std::string_view kOddEncoded = "a%20b%2Fc%3Fd%26e";

const std::string kText = R"({"success":true,"data":"done"})";
const std::string kEmptyList = R"({"success":true,"data":[]})";
const std::string kActivation = R"({"success":true,"data":{"message":"activated"}})";
const std::string kAlerts = R"({"success":true,"data":{"data":[],"total":0}})";

struct Exchange {
  std::string name;
  std::function<std::string(const api::Client&)> call;
  std::string reply_body;
  std::string method;
  std::string target;  // as on the request line
  std::optional<std::string> body;
  std::string result = "ok: done";
};

std::string odd(std::string_view prefix, std::string_view suffix = "") {
  return std::string(prefix) + std::string(kOddEncoded) + std::string(suffix);
}

std::vector<Exchange> exchanges() {
  using C = const api::Client&;
  const std::string id(kOdd);
  return {
      // Services.
      {"status",
       [](C c) { return shown(c.status()); },
       R"({"services":[],"total":0,"running":0})",
       "GET",
       "/api/status",
       {},
       "ok"},
      {"connectivity",
       [](C c) { return shown(c.connectivity()); },
       R"({"success":true,"data":{"targets":[]}})",
       "GET",
       "/api/connectivity",
       {},
       "ok"},
      {"service",
       [](C c) { return shown(c.service(kOdd)); },
       R"({"success":true,"data":{"id":"x","name":"x","enabled":true,"running":false}})",
       "GET",
       odd("/api/services/"),
       {},
       "ok"},
      {"stop", [](C c) { return shown(c.service_action(kOdd, api::ServiceAction::Stop)); }, kText, "POST",
       "/api/services/stop", R"({"service_id":"a b/c?d&e"})"},
      {"start", [](C c) { return shown(c.service_action("w\"\n", api::ServiceAction::Start)); }, kText,
       "POST", "/api/services/start", R"({"service_id":"w\"\n"})"},
      {"restart", [](C c) { return shown(c.service_action("w", api::ServiceAction::Restart)); }, kText,
       "POST", "/api/services/restart", R"({"service_id":"w"})"},
      {"enable", [](C c) { return shown(c.service_action("w", api::ServiceAction::Enable)); }, kText, "POST",
       "/api/services/enable", R"({"service_id":"w"})"},
      {"disable", [](C c) { return shown(c.service_action("w", api::ServiceAction::Disable)); }, kText,
       "POST", "/api/services/disable", R"({"service_id":"w"})"},
      {"reload", [](C c) { return shown(c.reload()); }, kText, "POST", "/api/services/reload", "{}"},
      {"logs last",
       [](C c) { return shown(c.service_logs(kOdd, "", std::nullopt)); },
       R"({"items":[{"m":1}],"total":1})",
       "GET",
       odd("/api/services/", "/logs?limit=500&page=last"),
       {},
       "ok"},
      {"logs page 0",
       [](C c) { return shown(c.service_logs("w", "", 0)); },
       R"({"items":[],"total":0})",
       "GET",
       "/api/services/w/logs?limit=500&page=1",
       {},
       "ok"},
      {"logs page 7 query",
       [](C c) { return shown(c.service_logs("w", "a=b & c", 7)); },
       R"({"items":[],"total":0})",
       "GET",
       "/api/services/w/logs?limit=500&page=7&query=a%3Db%20%26%20c",
       {},
       "ok"},
      {"releases",
       [](C c) { return shown(c.releases(kOdd)); },
       kEmptyList,
       "GET",
       odd("/api/services/", "/releases"),
       {},
       "ok"},
      {"activate", [](C c) { return shown(c.activate_release(kOdd, "r\"1")); }, kActivation, "POST",
       odd("/api/services/", "/activate"), R"({"release_id":"r\"1"})", "ok: activated"},
      {"rollback to", [](C c) { return shown(c.rollback("w", "r1")); }, kActivation, "POST",
       "/api/services/w/rollback", R"({"release_id":"r1"})", "ok: activated"},
      {"rollback", [](C c) { return shown(c.rollback("w", std::nullopt)); }, kActivation, "POST",
       "/api/services/w/rollback", R"({"release_id":null})", "ok: activated"},
      {"artifacts",
       [](C c) { return shown(c.artifacts(kOdd)); },
       kEmptyList,
       "GET",
       odd("/api/services/", "/artifacts"),
       {},
       "ok"},
      {"delete artifact",
       [](C c) { return shown(c.delete_artifact(kOdd, kOdd)); },
       kText,
       "DELETE",
       odd("/api/services/", "/artifacts/") + std::string(kOddEncoded),
       {}},
      {"processes",
       [](C c) { return shown(c.processes(kOdd)); },
       kEmptyList,
       "GET",
       odd("/api/services/", "/processes"),
       {},
       "ok"},
      {"env",
       [](C c) {
         return shown(c.update_env(kOdd, {{"A", "1"}, {"A", "2 \"x\""}}, {"B", "C"}));
       },
       kText, "PATCH", odd("/api/services/", "/env"),
       R"({"set":[["A","1"],["A","2 \"x\""]],"unset":["B","C"]})"},
      {"env empty", [](C c) { return shown(c.update_env("w", {}, {})); }, kText, "PATCH",
       "/api/services/w/env", R"({"set":[],"unset":[]})"},
      // Secrets.
      {"secrets", [](C c) { return shown(c.secrets()); }, kEmptyList, "GET", "/api/secrets", {}, "ok"},
      {"create secret bare", [](C c) { return shown(c.create_secret("k", "v", std::nullopt, false, {})); },
       kText, "POST", "/api/secrets",
       R"({"auto_inject":null,"group":null,"id":"k","tags":null,"value":"v"})"},
      {"create secret full",
       [](C c) {
         return shown(c.create_secret("k", "v\\", "g", true, {"t1", "t2"}));
       },
       kText, "POST", "/api/secrets",
       R"({"auto_inject":true,"group":"g","id":"k","tags":["t1","t2"],"value":"v\\"})"},
      {"update secret group",
       [](C c) { return shown(c.update_secret(kOdd, "g", std::nullopt, std::nullopt)); }, kText, "PATCH",
       odd("/api/secrets/"), R"({"auto_inject":null,"group":"g","tags":null})"},
      {"update secret rest",
       [](C c) { return shown(c.update_secret("k", std::nullopt, false, std::vector<std::string>{})); },
       kText, "PATCH", "/api/secrets/k", R"({"auto_inject":false,"group":null,"tags":[]})"},
      {"delete secret",
       [](C c) { return shown(c.delete_secret(kOdd)); },
       kText,
       "DELETE",
       odd("/api/secrets/"),
       {}},
      {"rename secret", [](C c) { return shown(c.rename_secret(kOdd, "n/2")); }, kText, "POST",
       odd("/api/secrets/", "/rename"), R"({"new_id":"n/2"})"},
      {"secret value",
       [](C c) { return shown(c.secret_value(kOdd)); },
       R"({"success":true,"data":"s3cret"})",
       "GET",
       odd("/api/secrets/", "/value"),
       {},
       "ok: s3cret"},
      {"export", [](C c) { return shown(c.export_secrets(false)); }, kText, "GET", "/api/secrets/export", {}},
      {"export reveal",
       [](C c) { return shown(c.export_secrets(true)); },
       kText,
       "GET",
       "/api/secrets/export?reveal=true",
       {}},
      {"service secrets",
       [](C c) { return shown(c.service_secrets(kOdd)); },
       kEmptyList,
       "GET",
       odd("/api/services/", "/secrets"),
       {},
       "ok"},
      {"attach", [](C c) { return shown(c.attach_secret(kOdd, "k", std::nullopt)); }, kText, "POST",
       odd("/api/services/", "/secrets"), R"({"inject_as":null,"secret_id":"k"})"},
      {"attach as", [](C c) { return shown(c.attach_secret("w", "k", "DB_URL")); }, kText, "POST",
       "/api/services/w/secrets", R"({"inject_as":"DB_URL","secret_id":"k"})"},
      {"detach",
       [](C c) { return shown(c.detach_secret(kOdd, kOdd)); },
       kText,
       "DELETE",
       odd("/api/services/", "/secrets/") + std::string(kOddEncoded),
       {}},
      // Upstreams, packages, alerts, traffic.
      {"upstreams",
       [](C c) { return shown(c.external_upstreams()); },
       kEmptyList,
       "GET",
       "/api/external-upstreams",
       {},
       "ok"},
      {"create upstream",
       [](C c) {
         return shown(c.create_upstream({.id = "u",
                                         .domains = {"a.io", "b.io"},
                                         .target = "http://h:1",
                                         .protocol = "http",
                                         .enabled = true}));
       },
       kText, "POST", "/api/external-upstreams",
       R"({"id":"u","domains":["a.io","b.io"],"target":"http://h:1","protocol":"http","enabled":true})"},
      {"delete upstream",
       [](C c) { return shown(c.delete_upstream(kOdd)); },
       kText,
       "DELETE",
       odd("/api/external-upstreams/"),
       {}},
      {"packages", [](C c) { return shown(c.packages()); }, kEmptyList, "GET", "/api/packages", {}, "ok"},
      {"package",
       [](C c) { return shown(c.package(kOdd)); },
       R"({"success":true,"data":{"name":"p"}})",
       "GET",
       odd("/api/packages/"),
       {},
       "ok"},
      {"delete version",
       [](C c) { return shown(c.delete_package_version(kOdd, "1.0+b/2", std::nullopt)); },
       kText,
       "DELETE",
       odd("/api/packages/", "/versions/1.0%2Bb%2F2"),
       {}},
      {"delete version target",
       [](C c) { return shown(c.delete_package_version("p", "1", "x86 64&y")); },
       kText,
       "DELETE",
       "/api/packages/p/versions/1?target=x86%2064%26y",
       {}},
      {"topics",
       [](C c) { return shown(c.alert_topics()); },
       kEmptyList,
       "GET",
       "/api/alerts/topics",
       {},
       "ok"},
      {"alerts",
       [](C c) { return shown(c.alerts(std::nullopt, 100)); },
       kAlerts,
       "GET",
       "/api/alerts?limit=100",
       {},
       "ok"},
      {"alerts topic",
       [](C c) { return shown(c.alerts("a b&c", 5)); },
       kAlerts,
       "GET",
       "/api/alerts?limit=5&topic=a%20b%26c",
       {},
       "ok"},
      {"alerts empty topic",
       [](C c) { return shown(c.alerts("", 5)); },
       kAlerts,
       "GET",
       "/api/alerts?limit=5&topic=",
       {},
       "ok"},
      {"alerts since",
       [](C c) { return shown(c.alerts_since(-42, 100)); },
       kAlerts,
       "GET",
       "/api/alerts?limit=100&since_ms=-42",
       {},
       "ok"},
      {"ack", [](C c) { return shown(c.ack_alert(kOdd)); }, kText, "POST", odd("/api/alerts/", "/ack"), "{}"},
      {"traffic",
       [](C c) { return shown(c.traffic_ips()); },
       kEmptyList,
       "GET",
       "/api/traffic/ips",
       {},
       "ok"},
  };
}

struct Fixture {
  RecordingServer server;
  std::string body;  // what every request gets, with status `status`
  int status = 200;
  Fixture() {
    server.otherwise([this](const auto&) { return reply(status, body); });
  }
  api::Client client(bool credentials = true) const {
    return credentials ? api::Client(server.url(), "admin", "pw", orvexfe::testkit::direct())
                       : api::Client(server.url(), std::nullopt, std::nullopt, orvexfe::testkit::direct());
  }
};

}  // namespace

TEST(Endpoints, EachOperationSendsItsRequestAndReadsItsReply) {
  Fixture f;
  const auto client = f.client();
  for (const auto& e : exchanges()) {
    SCOPED_TRACE(e.name);
    f.server.clear_requests();
    f.body = e.reply_body;
    EXPECT_EQ(e.call(client), e.result);
    const auto seen = f.server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, e.method);
    EXPECT_EQ(seen[0].target, e.target);
    EXPECT_EQ(seen[0].body, e.body.value_or(""));
    EXPECT_EQ(seen[0].header("Content-Type"),
              e.body ? std::optional<std::string>("application/json") : std::nullopt);
    EXPECT_EQ(seen[0].header("Authorization"), "Basic YWRtaW46cHc=");
  }
}

TEST(Endpoints, DotSegmentsReachTheEndpointTheyName) {
  // Ids that are, or hold, "." and "..": as a path segment and as a query value.
  struct Id {
    std::string_view id, segment, value;
  };
  const Id ids[] = {
      {".", "%2E", "."},
      {"..", "%2E%2E", ".."},
      {"a/../b", "a%2F..%2Fb", "a%2F..%2Fb"},
      {"%2e%2e", "%252e%252e", "%252e%252e"},
      {"..%2F", "..%252F", "..%252F"},
  };

  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / fmt::format("orvexfe-dots-{}", ::getpid());
  fs::create_directories(dir);
  const std::string file = (dir / "web").string();
  std::ofstream(file) << "binary";

  // Every operation with outside text in its path, that text being `id`
  // wherever the operation takes one. {0}: the id as a segment, {1}: as a value.
  using C = const api::Client&;
  using V = std::string_view;
  struct Endpoint {
    std::string name;
    std::function<void(C, V)> call;
    std::string method, target;
  };
  const std::vector<Endpoint> endpoints = {
      {"service", [](C c, V id) { (void)c.service(id); }, "GET", "/api/services/{0}"},
      {"logs", [](C c, V id) { (void)c.service_logs(id, id, std::nullopt); }, "GET",
       "/api/services/{0}/logs?limit=500&page=last&query={1}"},
      {"stream", [](C c, V id) { (void)c.stream_logs(id, id); }, "GET",
       "/api/services/{0}/logs/stream?query={1}"},
      {"releases", [](C c, V id) { (void)c.releases(id); }, "GET", "/api/services/{0}/releases"},
      {"activate", [](C c, V id) { (void)c.activate_release(id, id); }, "POST", "/api/services/{0}/activate"},
      {"rollback", [](C c, V id) { (void)c.rollback(id, id); }, "POST", "/api/services/{0}/rollback"},
      {"artifacts", [](C c, V id) { (void)c.artifacts(id); }, "GET", "/api/services/{0}/artifacts"},
      {"delete artifact", [](C c, V id) { (void)c.delete_artifact(id, id); }, "DELETE",
       "/api/services/{0}/artifacts/{0}"},
      {"processes", [](C c, V id) { (void)c.processes(id); }, "GET", "/api/services/{0}/processes"},
      {"env", [](C c, V id) { (void)c.update_env(id, {}, {}); }, "PATCH", "/api/services/{0}/env"},
      {"update secret", [](C c, V id) { (void)c.update_secret(id, id, true, std::nullopt); }, "PATCH",
       "/api/secrets/{0}"},
      {"delete secret", [](C c, V id) { (void)c.delete_secret(id); }, "DELETE", "/api/secrets/{0}"},
      {"rename secret", [](C c, V id) { (void)c.rename_secret(id, id); }, "POST", "/api/secrets/{0}/rename"},
      {"secret value", [](C c, V id) { (void)c.secret_value(id); }, "GET", "/api/secrets/{0}/value"},
      {"service secrets", [](C c, V id) { (void)c.service_secrets(id); }, "GET", "/api/services/{0}/secrets"},
      {"attach", [](C c, V id) { (void)c.attach_secret(id, id, id); }, "POST", "/api/services/{0}/secrets"},
      {"detach", [](C c, V id) { (void)c.detach_secret(id, id); }, "DELETE", "/api/services/{0}/secrets/{0}"},
      {"delete upstream", [](C c, V id) { (void)c.delete_upstream(id); }, "DELETE",
       "/api/external-upstreams/{0}"},
      {"package", [](C c, V id) { (void)c.package(id); }, "GET", "/api/packages/{0}"},
      {"delete version", [](C c, V id) { (void)c.delete_package_version(id, id, id); }, "DELETE",
       "/api/packages/{0}/versions/{0}?target={1}"},
      {"alerts topic", [](C c, V id) { (void)c.alerts(id, 5); }, "GET", "/api/alerts?limit=5&topic={1}"},
      {"ack", [](C c, V id) { (void)c.ack_alert(id); }, "POST", "/api/alerts/{0}/ack"},
      {"delete query", [](C c, V id) { (void)c.delete_query(id); }, "DELETE", "/api/metrics/queries/{0}"},
      {"upload", [&](C c, V id) { (void)c.upload_binary(id, file); }, "POST", "/api/services/{0}/binary"},
      {"download", [&](C c, V id) { (void)c.download_package(id, id, (dir / "out").string()); }, "GET",
       "/api/packages/{0}/download?target={1}"},
  };

  Fixture f;
  f.status = 404;  // the request is what counts here
  const auto client = f.client();
  for (const auto& e : endpoints) {
    for (const auto& id : ids) {
      SCOPED_TRACE(e.name + " " + std::string(id.id));
      f.server.clear_requests();
      e.call(client, id.id);
      const auto seen = f.server.requests();
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].method, e.method);
      EXPECT_EQ(seen[0].target, fmt::format(fmt::runtime(e.target), id.segment, id.value));
    }
  }
  fs::remove_all(dir);
}

TEST(Endpoints, FailuresCarryTheEncodedPathAndQuery) {
  Fixture f;
  const auto client = f.client();
  const auto anonymous = f.client(false);
  f.body = R"({"success":false,"error":"server text is not shown"})";
  for (const auto& e : exchanges()) {
    SCOPED_TRACE(e.name);
    f.status = 404;
    EXPECT_EQ(e.call(client), e.target + ": HTTP 404");
    f.status = 500;
    EXPECT_EQ(e.call(client), e.target + ": HTTP 500");
    f.status = 401;
    EXPECT_EQ(e.call(client), "401: credentials rejected — wrong user or password");
    EXPECT_EQ(e.call(anonymous), "401: no credentials configured — pass --user/--pass");
  }
  EXPECT_FALSE(api::Client("http://127.0.0.1:1", {}, {}, orvexfe::testkit::direct()).status().has_value());
}

// How each kind of reply reads: text (data must be a JSON string), enveloped
// record, plain record, and the activation message.
TEST(Endpoints, ReplyShapes) {
  Fixture f;
  const auto c = f.client();
  using Call = std::function<std::string()>;
  const Call post_text = [&] { return shown(c.service_action("w", api::ServiceAction::Restart)); };
  const Call patch_text = [&] { return shown(c.update_env("w", {}, {})); };
  const Call delete_text = [&] { return shown(c.delete_secret("k")); };
  const Call get_text = [&] { return shown(c.secret_value("k")); };
  const Call activation = [&] { return shown(c.rollback("w", std::nullopt)); };
  const Call list = [&] { return shown(c.releases("w")); };
  const Call status = [&] { return shown(c.status()); };
  struct Case {
    const Call* call;
    std::string body;
    std::string shown;  // prefix of the shown result
  };
  const std::vector<Case> cases = {
      {&post_text, R"({"success":true,"data":"restarted"})", "ok: restarted"},
      {&patch_text, R"({"success":true,"data":""})", "ok: "},
      {&delete_text, R"({"data":"gone","error":"x","success":true})", "ok: gone"},
      {&get_text, R"([true,"v",null])", "ok: v"},
      {&post_text, R"({"success":true,"data":null})", "request failed"},
      {&patch_text, R"({"success":true})", "request failed"},
      {&delete_text, R"({"success":false,"error":"no such secret"})", "no such secret"},
      {&get_text, R"({"success":false,"data":"v"})", "request failed"},
      {&post_text, R"({"success":true,"data":{"message":"x"}})", "bad response: invalid type"},
      {&delete_text, R"({"success":true,"data":1})", "bad response: invalid type"},
      {&get_text, R"("v")", "bad response: invalid type"},
      {&activation, R"({"success":true,"data":{"message":"rolled back"}})", "ok: rolled back"},
      {&activation, R"({"success":true,"data":"rolled back"})", "bad response: invalid type"},
      {&activation, R"({"success":true,"data":{}})", "bad response: missing field `message`"},
      {&list, R"({"success":true,"data":[{"id":"r","version":"1","created_at":"t","status":"active"}]})",
       "ok"},
      {&list, R"({"success":true,"data":[{"id":"r"}]})", "bad response: missing field `version`"},
      {&list, R"({"success":false,"error":""})", ""},
      {&status, R"({"success":true,"data":{"services":[],"total":0,"running":0}})",
       "bad response: missing field `services`"},
      {&status, R"({"services":[],"total":0,"running":0} x)", "bad response: trailing characters"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    f.body = k.body;
    const std::string got = (*k.call)();
    if (k.shown.empty())
      EXPECT_EQ(got, "");
    else
      EXPECT_TRUE(got.starts_with(k.shown)) << got;
  }
}

TEST(Endpoints, RecordsAreReadWhole) {
  Fixture f;
  const auto c = f.client();
  f.body = R"({"success":true,"data":{"data":[{"id":"a1","timestamp":-5,"topic":"disk","message":"full"}],
               "total":9}})";
  const auto alerts = c.alerts_since(0, 100);
  ASSERT_TRUE(alerts) << alerts.error().display();
  EXPECT_EQ(alerts->total, 9);
  ASSERT_EQ(alerts->data.size(), 1u);
  EXPECT_EQ(alerts->data[0].id, "a1");
  EXPECT_EQ(alerts->data[0].timestamp, -5);
  f.body = R"({"success":true,"data":{"total":9}})";
  EXPECT_EQ(shown(c.alerts(std::nullopt, 1)).substr(0, 37), "bad response: missing field `data` at");

  f.body = R"({"services":[{"id":"web","name":"Web","running":true,"enabled":true}],"total":1,"running":1})";
  const auto status = c.status();
  ASSERT_TRUE(status) << status.error().display();
  EXPECT_EQ(status->total, 1u);
  ASSERT_EQ(status->services.size(), 1u);
  EXPECT_EQ(status->services[0].id, "web");

  f.body = R"({"success":true,"data":[{"ip":"10.0.0.1","requests":3,"rx_bytes":1,"tx_bytes":2,
               "last_seen_ms":4,"top_service":"web"}]})";
  const auto ips = c.traffic_ips();
  ASSERT_TRUE(ips) << ips.error().display();
  ASSERT_EQ(ips->size(), 1u);
  EXPECT_EQ((*ips)[0].ip, "10.0.0.1");
  EXPECT_EQ((*ips)[0].requests, 3);
}

TEST(Endpoints, LiveLogStreamReadsLineByLine) {
  RecordingServer server;
  server.on("GET", "/api/services/w%2F1/logs/stream",
            streamed({"data: one\n", "data: tw", "o\n\n", "data: three"}, 5ms));
  api::Client client(server.url(), "admin", "pw", orvexfe::testkit::direct());
  auto reader = client.stream_logs("w/1", "level=error & x");
  ASSERT_TRUE(reader) << reader.error().display();
  std::vector<std::string> lines;
  std::string line;
  while (true) {
    auto more = reader->read_line(line);
    ASSERT_TRUE(more) << more.error().text;
    if (!*more) break;
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"data: one", "data: two", "", "data: three"}));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/api/services/w%2F1/logs/stream?query=level%3Derror%20%26%20x");
  EXPECT_EQ(seen[0].header("Authorization"), "Basic YWRtaW46cHc=");
  EXPECT_EQ(seen[0].body, "");

  server.clear_requests();
  ASSERT_TRUE(client.stream_logs("w/1", ""));
  EXPECT_EQ(server.requests().at(0).target, "/api/services/w%2F1/logs/stream");
}

TEST(Endpoints, LiveLogStreamFailuresAndEnd) {
  RecordingServer server;
  server.on("GET", "/api/services/gone/logs/stream", reply(404, "{}"));
  server.on("GET", "/api/services/w/logs/stream", streamed({"first\n"}, 0ms, /*hold_open=*/true));
  api::Client client(server.url(), std::nullopt, std::nullopt, orvexfe::testkit::direct(1500ms));

  auto missing = client.stream_logs("gone", "q q");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "/api/services/gone/logs/stream?query=q%20q: HTTP 404");

  // The caller stops the stream from another thread.
  std::atomic<bool> stop{false};
  auto reader = client.stream_logs("w", "", &stop);
  ASSERT_TRUE(reader) << reader.error().display();
  std::string line;
  ASSERT_EQ(reader->read_line(line), true);
  EXPECT_EQ(line, "first");
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop = true;
  });
  auto after = reader->read_line(line);
  stopper.join();
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().kind, api::http::Error::Kind::Aborted);
}

namespace {

// The keep-alive settings of this process's TCP socket on local port `port`:
// on, idle seconds, interval seconds, probes.
std::optional<std::array<int, 4>> keepalive_of(int port) {
  for (int fd = 0; fd < 4096; ++fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET ||
        ntohs(addr.sin_port) != port)
      continue;
    std::array<int, 4> out{};
    const auto get = [&](int level, int name, int& value) {
      socklen_t n = sizeof value;
      EXPECT_EQ(::getsockopt(fd, level, name, &value, &n), 0);
    };
    get(SOL_SOCKET, SO_KEEPALIVE, out[0]);
    get(IPPROTO_TCP, TCP_KEEPIDLE, out[1]);
    get(IPPROTO_TCP, TCP_KEEPINTVL, out[2]);
    get(IPPROTO_TCP, TCP_KEEPCNT, out[3]);
    return out;
  }
  return std::nullopt;
}

}  // namespace

TEST(Endpoints, LiveLogStreamOutlastsTheOverallLimit) {
  // Other calls end after 300 ms; the stream waits longer for its next line.
  RecordingServer server;
  server.on("GET", "/api/services/w/logs/stream",
            streamed({"first\n", "second\n"}, 700ms, /*hold_open=*/true));
  server.on("GET", "/api/services/w/logs", streamed({R"({"items":[],)", R"("total":0})"}, 700ms));
  api::Client client(server.url(), std::nullopt, std::nullopt, orvexfe::testkit::direct(300ms));

  auto held = client.stream_logs("w", "");
  ASSERT_TRUE(held) << held.error().display();
  std::string line;
  ASSERT_EQ(held->read_line(line), true);
  EXPECT_EQ(line, "first");
  ASSERT_EQ(held->read_line(line), true);
  EXPECT_EQ(line, "second");

  // A peer that is gone is found by TCP keep-alive on the stream's connection.
  const auto settings = keepalive_of(server.requests().at(0).remote_port);
  ASSERT_TRUE(settings);
  EXPECT_NE((*settings)[0], 0);
  EXPECT_EQ((std::array<int, 3>{(*settings)[1], (*settings)[2], (*settings)[3]}),
            (std::array<int, 3>{30, 10, 3}));

  const auto page = client.service_logs("w", "", std::nullopt);
  ASSERT_FALSE(page);
  const std::string shown = page.error().display();
  EXPECT_TRUE(shown.starts_with("connection failed: ") && shown.find("timed out") != std::string::npos)
      << shown;
}
