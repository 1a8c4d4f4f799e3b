// The API client against a recording server: requests as sent, replies and
// failures as the user sees them.

#include "orvexfe/api/client.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "orvexfe/api/reply.hpp"
#include "support/recording_server.hpp"

namespace api = orvexfe::api;
namespace http = orvexfe::api::http;
using namespace std::chrono_literals;
using orvexfe::testkit::Proxy;
using orvexfe::testkit::RecordingServer;
using orvexfe::testkit::reply;
using orvexfe::testkit::streamed;

namespace {

http::AgentConfig no_proxy(std::chrono::milliseconds timeout = 30s) {
  return orvexfe::testkit::direct(timeout);
}

// The display text of a failed request, or "ok: " and the reply text.
std::string shown(const std::expected<std::string, api::ApiError>& result) {
  return result ? "ok: " + *result : result.error().display();
}

}  // namespace

TEST(ApiClient, BaseUrlLosesEveryTrailingSlash) {
  RecordingServer server;
  server.on("GET", "/api/status", reply(200, "[]"));
  for (const std::string suffix : {"", "/", "///"}) {
    api::Client client(server.url() + suffix, std::nullopt, std::nullopt, no_proxy());
    EXPECT_EQ(client.base_url(), server.url());
    EXPECT_EQ(shown(client.request_text(http::Method::Get, "/api/status")), "ok: []");
  }
  for (const auto& request : server.requests()) EXPECT_EQ(request.target, "/api/status");
  EXPECT_EQ(api::Client("///", {}, {}, no_proxy()).base_url(), "");
  EXPECT_EQ(api::Client("http://h/a//", {}, {}, no_proxy()).base_url(), "http://h/a");
}

TEST(ApiClient, BasicAuthorization) {
  RecordingServer server;
  server.on("GET", "/api/status", reply(200, "[]"));
  struct Case {
    std::optional<std::string_view> user, password;
    std::optional<std::string> header;
  };
  for (const Case& c : {
           Case{"admin", "secret", "Basic YWRtaW46c2VjcmV0"},
           Case{"admin", std::nullopt, "Basic YWRtaW46"},
           Case{"", std::nullopt, "Basic Og=="},
           Case{"", "pw", "Basic OnB3"},
           Case{"ü", "p:w", "Basic w7w6cDp3"},
           Case{std::nullopt, "secret", std::nullopt},
           Case{std::nullopt, std::nullopt, std::nullopt},
       }) {
    server.clear_requests();
    api::Client client(server.url(), c.user, c.password, no_proxy());
    EXPECT_EQ(client.has_credentials(), c.header.has_value());
    ASSERT_TRUE(client.request_text(http::Method::Get, "/api/status"));
    EXPECT_EQ(server.requests().at(0).header("Authorization"), c.header);
  }
}

TEST(ApiClient, JsonBodiesCarryTheirContentType) {
  RecordingServer server;
  server.otherwise([](const auto& r) { return reply(200, r.method + " " + r.body); });
  api::Client client(server.url(), "a", "b", no_proxy());
  EXPECT_EQ(
      shown(client.request_text(http::Method::Post, "/api/services/restart", R"({"service_id":"web"})")),
      R"(ok: POST {"service_id":"web"})");
  EXPECT_EQ(shown(client.request_text(http::Method::Delete, "/api/secrets/x")), "ok: DELETE ");
  const auto seen = server.requests();
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[1].header("Content-Type"), std::nullopt);
}

TEST(ApiClient, StatusFailuresShowTheirTexts) {
  RecordingServer server;
  server.on("GET", "/api/status", reply(401, R"({"success":false,"error":"nope"})"));
  server.on("GET", "/api/services/a%20b", reply(404, "not found", "text/plain"));
  server.on("GET", "/api/services/a/logs", reply(500, R"({"success":false,"error":"exploded"})"));
  server.on("POST", "/api/services/start", reply(400, R"({"success":false,"error":"bad id"})"));
  server.on("GET", "/api/moved", reply(599, ""));
  server.on("GET", "/api/odd", reply(302, "[]"));  // a redirect without Location is a reply

  const api::Client with(server.url(), "admin", "wrong", no_proxy());
  const api::Client without(server.url(), std::nullopt, "secret", no_proxy());
  EXPECT_EQ(shown(with.request_text(http::Method::Get, "/api/status")),
            "401: credentials rejected \u2014 wrong user or password");
  EXPECT_EQ(shown(without.request_text(http::Method::Get, "/api/status")),
            "401: no credentials configured \u2014 pass --user/--pass");
  EXPECT_EQ(shown(with.request_text(http::Method::Get, "/api/services/a%20b")),
            "/api/services/a%20b: HTTP 404");
  EXPECT_EQ(
      shown(with.request_text(http::Method::Get, "/api/services/a/logs?limit=500&page=last&query=x%3D1")),
      "/api/services/a/logs?limit=500&page=last&query=x%3D1: HTTP 500");
  EXPECT_EQ(shown(with.request_text(http::Method::Post, "/api/services/start", "{}")),
            "/api/services/start: HTTP 400");
  EXPECT_EQ(shown(with.request_text(http::Method::Get, "/api/moved")), "/api/moved: HTTP 599");
  EXPECT_EQ(shown(with.request_text(http::Method::Get, "/api/odd")), "ok: []");

  // The label is the caller's (the upload names itself).
  EXPECT_EQ(api::read_reply_text(true, with.send(http::Method::Get, "/api/moved"), "upload binary")
                .error()
                .display(),
            "upload binary: HTTP 599");
}

// A longer reply is not cut to the limit: it fails as too large, a
// character across the limit included.
TEST(ApiClient, ReplyTextIsLimitedToFourMebibytes) {
  RecordingServer server;
  const std::string exact(api::kReplyLimit, 'a');
  server.on("GET", "/api/exact", reply(200, exact));
  server.on("GET", "/api/longer", reply(200, exact + "tail"));
  server.on("GET", "/api/across", reply(200, std::string(api::kReplyLimit - 1, 'a') + "\u00e9"));
  api::Client client(server.url(), {}, {}, no_proxy());

  auto whole = client.request_text(http::Method::Get, "/api/exact");
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, exact);
  for (const char* path : {"/api/longer", "/api/across"}) {
    auto longer = client.request_text(http::Method::Get, path);
    ASSERT_FALSE(longer) << path;
    EXPECT_TRUE(longer.error().is<api::ApiError::BadResponse>()) << path;
    EXPECT_EQ(longer.error().display(), "bad response: reply larger than 4 MiB after decompression") << path;
  }
}

TEST(ApiClient, TransportFailuresShowTheirTexts) {
  RecordingServer server;
  server.on("GET", "/api/latin1", reply(200, "\"caf\xe9\""));
  // The head in time, the body a byte every 40 ms: longer than the limit in all.
  server.on("GET", "/api/slow", streamed(std::vector<std::string>(80, " "), 40ms));
  api::Client client(server.url(), {}, {}, no_proxy(1000ms));

  EXPECT_EQ(shown(client.request_text(http::Method::Get, "/api/latin1")),
            "connection failed: stream did not contain valid UTF-8");
  const std::string slow = shown(client.request_text(http::Method::Get, "/api/slow"));
  EXPECT_TRUE(slow.starts_with("connection failed: ") && slow.find("timed out") != std::string::npos) << slow;

  const std::string refused = shown(
      api::Client("http://127.0.0.1:1", {}, {}, no_proxy()).request_text(http::Method::Get, "/api/status"));
  EXPECT_TRUE(refused.starts_with("connection failed: ")) << refused;
  const std::string malformed =
      shown(api::Client("orvex server", {}, {}, no_proxy()).request_text(http::Method::Get, "/api/status"));
  EXPECT_TRUE(malformed.starts_with("connection failed: ")) << malformed;

  // Still usable afterwards.
  EXPECT_EQ(shown(client.request_text(http::Method::Get, "/api/latin1")).substr(0, 18), "connection failed:");
}

TEST(ApiClient, CopiesShareTheAgent) {
  api::Client client("http://127.0.0.1:1", "a", "b", no_proxy());
  const api::Client copy = client;
  EXPECT_EQ(copy.agent(), client.agent());
  EXPECT_TRUE(copy.has_credentials());
}

TEST(ApiClient, TextFormsHideTheCredentials) {
  const api::Client client("https://orvex.example/", "admin", "hunter2", no_proxy());
  const std::string secret = "YWRtaW46aHVudGVyMg==";  // base64 of admin:hunter2
  std::ostringstream streamed_form;
  streamed_form << client;
  for (const std::string& text : {client.describe(), fmt::format("{}", client), streamed_form.str(),
                                  ::testing::PrintToString(client)}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(text, R"(Client { base_url: "https://orvex.example", authorization: <hidden> })");
  }
  EXPECT_EQ(api::Client("http://h", {}, "pw", no_proxy()).describe(),
            R"(Client { base_url: "http://h", authorization: none })");
  EXPECT_EQ(api::Client("https://admin:hunter2@orvex.example:8443/x@y", {}, {}, no_proxy()).describe(),
            R"(Client { base_url: "https://<hidden>@orvex.example:8443/x@y", authorization: none })");
}

TEST(ApiClient, EnvelopesBecomeDataOrTheirErrors) {
  RecordingServer server;
  server.on("POST", "/api/services/restart", reply(200, R"({"success":true,"data":"restarting web"})"));
  server.on("POST", "/api/services/stop", reply(200, R"({"success":false,"error":"no such service"})"));
  server.on("POST", "/api/services/start", reply(200, R"({"success":false,"data":"x"})"));
  server.on("POST", "/api/services/enable", reply(200, R"({"success":false,"error":""})"));
  server.on("POST", "/api/services/disable", reply(200, R"({"success":true,"data":null})"));
  server.on("POST", "/api/services/reload", reply(200, R"({"success":true,"data":{"not":"text"}})"));
  server.on("POST", "/api/bad", reply(200, "null"));
  server.on("POST", "/api/trailing", reply(200, R"({"success":true,"data":"a"} {})"));
  server.on("POST", "/api/conflict", reply(409, R"({"success":false,"error":"busy"})"));
  const api::Client client(server.url(), "admin", "pw", no_proxy());

  const auto post = [&](std::string_view path) {
    auto result = client.post_json<std::string>(path, R"({"service_id":"web"})");
    return result ? "ok: " + *result : result.error().display();
  };
  EXPECT_EQ(post("/api/services/restart"), "ok: restarting web");
  EXPECT_EQ(post("/api/services/stop"), "no such service");
  EXPECT_EQ(post("/api/services/start"), "request failed");
  EXPECT_EQ(post("/api/services/enable"), "");
  EXPECT_EQ(post("/api/services/disable"), "request failed");
  EXPECT_TRUE(post("/api/services/reload").starts_with("bad response: invalid type: "))
      << post("/api/services/reload");
  EXPECT_TRUE(post("/api/bad").starts_with("bad response: invalid type: ")) << post("/api/bad");
  EXPECT_NE(post("/api/bad").find("struct ApiEnvelope at line 1 column"), std::string::npos)
      << post("/api/bad");
  EXPECT_TRUE(post("/api/trailing").starts_with("bad response: ")) << post("/api/trailing");
  EXPECT_EQ(post("/api/conflict"), "/api/conflict: HTTP 409");

  const auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, R"({"service_id":"web"})");
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
}

TEST(ApiClient, GetJsonLeavesTheEnvelopeToTheCaller) {
  RecordingServer server;
  server.on("GET", "/api/secrets", reply(200, R"({"success":true,"data":["a","b"],"error":"ignored"})"));
  server.on("GET", "/api/status", reply(200, R"(["web","db"])"));
  const api::Client client(server.url(), {}, {}, no_proxy());

  auto envelope = client.get_json<std::vector<std::string>>("/api/secrets");
  ASSERT_TRUE(envelope) << envelope.error().display();
  EXPECT_TRUE(envelope->success);
  EXPECT_EQ(envelope->error, "ignored");
  EXPECT_EQ(std::move(*envelope).into_result(), (std::vector<std::string>{"a", "b"}));

  auto plain = client.get_plain<std::vector<std::string>>("/api/status");
  ASSERT_TRUE(plain) << plain.error().display();
  EXPECT_EQ(*plain, (std::vector<std::string>{"web", "db"}));
  EXPECT_EQ(server.requests().at(0).header("Content-Type"), std::nullopt);
}

TEST(ApiClient, EnvelopesUpToFourMebibytesAreRead) {
  RecordingServer server;
  const std::string head = R"({"success":true,"data":")";
  const std::string tail = R"("})";
  const std::string exact = head + std::string(api::kReplyLimit - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(exact.size(), api::kReplyLimit);
  server.on("GET", "/api/exact", reply(200, exact));
  server.on("GET", "/api/longer", reply(200, head + std::string(api::kReplyLimit, 'x') + tail));
  const api::Client client(server.url(), {}, {}, no_proxy());

  auto whole = client.get_json<std::string>("/api/exact");
  ASSERT_TRUE(whole) << whole.error().display();
  EXPECT_EQ(whole->data->size(), api::kReplyLimit - head.size() - tail.size());
  auto longer = client.get_json<std::string>("/api/longer");
  ASSERT_FALSE(longer);
  EXPECT_EQ(longer.error().display(), "bad response: reply larger than 4 MiB after decompression");
}

TEST(ApiClient, ProxyComesFromTheEnvironmentAtConstruction) {
  RecordingServer server;
  server.on("GET", "/api/status", reply(200, "[]"));
  Proxy proxy;
  // Keep the machine's settings out, and put them back afterwards.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                           "NO_PROXY", "no_proxy"}) {
    const char* value = std::getenv(name);
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    unsetenv(name);
  }

  setenv("http_proxy", proxy.url().c_str(), 1);
  const api::Client proxied(server.url(), {}, {});
  setenv("NO_PROXY", "localhost,127.0.0.1", 1);
  const api::Client direct(server.url(), {}, {});
  unsetenv("NO_PROXY");
  unsetenv("http_proxy");

  EXPECT_EQ(shown(proxied.request_text(http::Method::Get, "/api/status")), "ok: []");
  EXPECT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(shown(direct.request_text(http::Method::Get, "/api/status")), "ok: []");
  EXPECT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(server.requests().size(), 2u);

  for (const auto& [name, value] : saved) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
  }
}
