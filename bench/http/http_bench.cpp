// Round trips through the agent and through cpp-httplib's client against the
// same loopback server, and url_encode beside curl_easy_escape.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include "orvexfe/api/client.hpp"
#include "orvexfe/api/encode.hpp"
#include "support/recording_server.hpp"

namespace api = orvexfe::api;
namespace testkit = orvexfe::testkit;

namespace {

// The lambda fills the server once, on the first call, with both replies registered before a
// caller can get the reference. The object is never deleted, so no static destructor tears it down
// at exit.
testkit::RecordingServer& server() {
  static testkit::RecordingServer* s = [] {
    auto* s = new testkit::RecordingServer;
    std::string small = R"({"success":true,"data":")" + std::string(200, 'x') + R"("})";
    s->on("GET", "/small", testkit::reply(200, small, "application/octet-stream"));
    s->on("GET", "/large", testkit::reply(200, std::string(1 << 20, 'y'), "application/octet-stream"));
    return s;
  }();
  return *s;
}

// The client is built before the loop, so the timing covers requests only.
void agent_get(benchmark::State& state, const char* path) {
  api::Client client(server().url(), "admin", "secret", testkit::direct());
  size_t bytes = 0;
  for (auto _ : state) {
    auto text = client.request_text(api::http::Method::Get, path);
    if (!text) state.SkipWithError(text.error().display().c_str());
    // SkipWithError does not leave the loop body, so this line also runs after a failure and must
    // not dereference an empty result; such a request adds 0 bytes.
    bytes += text ? text->size() : 0;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void httplib_get(benchmark::State& state, const char* path) {
  httplib::Client client("127.0.0.1", server().port());
  // httplib closes the connection after each request by default; this keeps it open, so TCP
  // connects do not dominate the small reply.
  client.set_keep_alive(true);
  client.set_basic_auth("admin", "secret");
  size_t bytes = 0;
  for (auto _ : state) {
    auto res = client.Get(path);
    // Only a missing response counts as a failure here; an HTTP error status would still give a
    // result with a body.
    if (!res) state.SkipWithError("request failed");
    bytes += res ? res->body.size() : 0;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_AgentGetSmall(benchmark::State& state) { agent_get(state, "/small"); }
void BM_HttplibGetSmall(benchmark::State& state) { httplib_get(state, "/small"); }
void BM_AgentGet1MiB(benchmark::State& state) { agent_get(state, "/large"); }
void BM_HttplibGet1MiB(benchmark::State& state) { httplib_get(state, "/large"); }

// Letters, digits, - and ~ are unreserved in URLs; spaces, quotes, % and / need escaping, and é is
// two bytes in UTF-8.
const std::string kQuery = "service_name = 'web-1' AND message LIKE '%timeout%' / é ~ x";

void BM_UrlEncode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(api::url_encode(kQuery));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kQuery.size()));
}

void BM_CurlEscape(benchmark::State& state) {
  CURL* curl = curl_easy_init();
  for (auto _ : state) {
    char* out = curl_easy_escape(curl, kQuery.data(), static_cast<int>(kQuery.size()));
    benchmark::DoNotOptimize(out);
    // curl allocates the result and the caller must release it with curl_free, so each iteration
    // also pays for that pair.
    curl_free(out);
  }
  curl_easy_cleanup(curl);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kQuery.size()));
}

}  // namespace

// Wall time, because the calling thread's CPU time leaves out the waits for the server. The
// encoders below never wait and keep the default.
BENCHMARK(BM_AgentGetSmall)->UseRealTime();
BENCHMARK(BM_HttplibGetSmall)->UseRealTime();
BENCHMARK(BM_AgentGet1MiB)->UseRealTime();
BENCHMARK(BM_HttplibGet1MiB)->UseRealTime();
BENCHMARK(BM_UrlEncode);
BENCHMARK(BM_CurlEscape);
