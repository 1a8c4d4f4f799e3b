/*
 * Answers HTTP requests for tests from a table of canned replies keyed by "METHOD /path", which
 * the constructor fills and tests may change while the server runs. One fallback handler, run on
 * the server's threads, decides each reply: credentials first, then scripted failures, holds,
 * one-time replies and last the table. Tests and handlers share that state under mutex_, and a
 * condition variable wakes requests parked on a held route. The remaining functions let a test
 * read or await the recorded requests and name worker events.
 */
#include "worker_fake_server.hpp"

#include <iterator>
#include <variant>

namespace orvexfe::testkit {

// The text goes in unescaped, so it must already be valid inside a JSON string.
std::string text_reply(std::string_view text) {
  return R"({"success":true,"data":")" + std::string(text) + R"("})";
}

FakeOrvex::FakeOrvex() {
  const std::string status =
      R"({"services":[{"id":"web","name":"Web","managed":true,"enabled":true,"running":true},)"
      R"({"id":"db","name":"DB","enabled":true,"running":false}],"total":2,"running":1})";
  set("GET /api/status", status);
  set("GET /api/connectivity", R"({"success":true,"data":{"targets":[{"name":"dns","uptime_pct":99.5}]}})");
  set("GET /api/services/web",
      R"({"success":true,"data":{"id":"web","name":"Web","enabled":true,"running":true,"service_env":{"A":"1"}}})");
  for (const char* action : {"start", "stop", "restart", "enable", "disable"})
    set(std::string("POST /api/services/") + action, text_reply(std::string(action) + "ed"));
  set("POST /api/services/reload", text_reply("reloaded"));
  set("GET /api/services/web/logs", R"({"items":[{"msg":"hi"}],"total":1})");
  set("GET /api/services/web/artifacts",
      R"({"success":true,"data":[{"id":"b1","sha256":"ab","target":"x86_64","size":3,"executable_name":"web","uploaded_at":"now"}]})");
  set("DELETE /api/services/web/artifacts/b1", text_reply("artifact deleted"));
  set("GET /api/services/web/releases",
      R"({"success":true,"data":[{"id":"r1","version":"1.0","created_at":"now","status":"active"}]})");
  set("GET /api/services/web/processes", R"({"success":true,"data":[]})");
  set("POST /api/services/web/activate", R"({"success":true,"data":{"message":"activated r1"}})");
  set("POST /api/services/web/rollback", R"({"success":true,"data":{"message":"rolled back"}})");
  set("PATCH /api/services/web/env", text_reply("env saved"));
  set("GET /api/external-upstreams",
      R"({"success":true,"data":[{"id":"u1","domains":["a.io"],"target":"http://h:1"}]})");
  set("POST /api/external-upstreams", text_reply("upstream added"));
  set("DELETE /api/external-upstreams/u1", text_reply("upstream removed"));
  set("GET /api/secrets", R"({"success":true,"data":[{"id":"k","latest_version":1}]})");
  set("POST /api/secrets", text_reply("secret created"));
  set("PATCH /api/secrets/k", text_reply("secret updated"));
  set("DELETE /api/secrets/k", text_reply("secret deleted"));
  set("POST /api/secrets/k/rename", text_reply("secret renamed"));
  set("GET /api/secrets/k/value", text_reply("hunter2"));
  set("GET /api/services/web/secrets",
      R"({"success":true,"data":[{"service_id":"web","secret_id":"k","inject_as":"K"}]})");
  set("POST /api/services/web/secrets", text_reply("attached"));
  set("DELETE /api/services/web/secrets/k", text_reply("detached"));
  set("GET /api/packages",
      R"({"success":true,"data":[{"name":"p","versions":1,"targets":["android-arm64"]}]})");
  set("GET /api/packages/p", R"({"success":true,"data":{"name":"p"}})");
  set("DELETE /api/packages/p/versions/1.0", text_reply("version deleted"));
  set("GET /api/alerts",
      R"({"success":true,"data":{"data":[{"id":"a1","timestamp":1000,"topic":"t","message":"m"}],"total":1}})");
  set("GET /api/alerts/topics", R"({"success":true,"data":[{"topic":"t","count":1}]})");
  set("POST /api/alerts/a1/ack", text_reply("acknowledged"));
  set("GET /api/traffic/ips", R"({"success":true,"data":[{"ip":"10.0.0.1"}]})");
  set("GET /api/metrics/summary",
      R"({"status":"success","data":{"columns":["service","samples","metrics","last_ts"],)"
      R"("rows":[{"service":"web","samples":10,"metrics":2,"last_ts":1000}]}})");
  // Every built-in view reads its numbers from this one table.
  set("POST /api/metrics/query",
      R"({"status":"success","data":{"columns":["n","v","value","metric","samples"],)"
      R"("rows":[{"n":3,"v":2,"value":1.5,"metric":"orvex_service_requests","samples":5}]}})");
  set("GET /api/metrics/queries", R"({"success":true,"data":[{"name":"q1","sql":"select 1"}]})");
  set("POST /api/metrics/queries", text_reply("query saved"));
  set("DELETE /api/metrics/queries/q1", text_reply("query deleted"));
  set("POST /api/services/web/binary", R"({"success":true,"data":{"message":"uploaded r2"}})");
  // Built by hand because set() cannot carry headers, and the client refuses a download that lacks
  // either of these two.
  Reply apk = reply(200, "apk!", "application/octet-stream");
  apk.headers = {{"x-orvex-sha256", "c9795f637869f841b490cb3608a669ad05fe47369dc0f93209e83356cd65f835"},
                 {"x-orvex-version", "1.0"}};
  set_reply("GET /api/packages/p/download", std::move(apk));

  // The query is not part of the lookup key, so one table entry serves a path whatever its
  // parameters.
  server.otherwise([this](const RecordedRequest& request) {
    std::unique_lock lock(mutex_);
    // A rejected request returns before count_ moves, so it takes no index from the failure
    // script.
    if (authorization_ && request.header("Authorization") != authorization_)
      return reply(401, R"({"success":false,"error":"unauthorized"})");
    const size_t index = count_++;
    if (failing_ && failing_(index)) return reply(500, R"({"success":false,"error":"boom"})");
    const std::string route = request.method + " " + request.path;
    // Checked before the one-time replies, so a held request leaves that queue untouched and is
    // answered from the table.
    if (auto held = held_.find(route); held != held_.end()) {
      // The reply as it was when this hold ended, however late this thread
      // wakes: the test may have changed it since.
      const uint64_t hold = held->second;
      // Waiting gives up the mutex, so other requests and the test carry on. It waits for the
      // hold's number, not the route: if hold 1 is released and the route is held again as 2
      // before this thread wakes, it still finds reply 1.
      released_.wait(lock, [&] { return released_replies_.contains(hold); });
      return released_replies_.at(hold);
    }
    // A drained queue stays in the map, hence the check for empty before front().
    if (auto next = next_.find(route); next != next_.end() && !next->second.empty()) {
      Reply once = std::move(next->second.front());
      next->second.pop_front();
      return once;
    }
    return reply_to(route);
  });
}

// Ends every hold so that no handler stays parked, since destroying the server waits for its
// handlers.
FakeOrvex::~FakeOrvex() {
  {
    std::lock_guard lock(mutex_);
    while (!held_.empty()) release_locked(held_.begin()->first);
  }
  released_.notify_all();
}

// The caller must hold mutex_. A route without an entry gets a plain text 404.
Reply FakeOrvex::reply_to(const std::string& route) const {
  auto it = replies_.find(route);
  return it == replies_.end() ? reply(404, "no route", "text/plain") : it->second;
}

// Needs mutex_ held, and leaves waking the waiters to the caller. The table's reply is copied now,
// so a set() made during the hold counts and a later one does not.
void FakeOrvex::release_locked(const std::string& route) {
  auto held = held_.find(route);
  if (held == held_.end()) return;
  released_replies_.emplace(held->second, reply_to(route));
  // Erased last because route may refer to this entry's own key, as it does when the destructor
  // calls.
  held_.erase(held);
}

void FakeOrvex::hold(const std::string& route) {
  std::lock_guard lock(mutex_);
  // Holding a route that is already held keeps its number. The counter still advances, which only
  // skips a number and never reuses one.
  held_.try_emplace(route, ++holds_);
}

void FakeOrvex::release(const std::string& route) {
  {
    std::lock_guard lock(mutex_);
    release_locked(route);
  }
  // All waiters share one condition variable, so each is woken and those on other holds go back to
  // sleep.
  released_.notify_all();
}

// Queued replies are used once each, in order, ahead of the table: after two calls, the third
// request gets the table's reply again. Requests that are refused, failed or held do not use one
// up.
void FakeOrvex::set_next(const std::string& route, std::string body, int status) {
  std::lock_guard lock(mutex_);
  next_[route].push_back(reply(status, std::move(body)));
}

void FakeOrvex::set(const std::string& route, std::string body, int status) {
  set_reply(route, reply(status, std::move(body)));
}

void FakeOrvex::set_reply(const std::string& route, Reply r) {
  std::lock_guard lock(mutex_);
  replies_[route] = std::move(r);
}

// The predicate gets a zero-based index counted from this call, so one that is true for 1 fails
// the second request with a 500. It runs with mutex_ held and must not call back into methods that
// lock it.
void FakeOrvex::fail(std::function<bool(size_t)> fail) {
  std::lock_guard lock(mutex_);
  failing_ = std::move(fail);
  count_ = 0;
}

// From here on the Authorization header must equal this value exactly. client() signs in as admin
// with pw, so other values make its requests fail with 401.
void FakeOrvex::require_credentials(std::string_view user, std::string_view password) {
  std::lock_guard lock(mutex_);
  authorization_ = "Basic " + encoding::base64_encode(std::string(user) + ":" + std::string(password));
}

// Clears the record, the failure script and its count. Table changes, queued replies, holds and
// required credentials stay.
void FakeOrvex::reset() {
  server.clear_requests();
  fail(nullptr);
}

// Uses the target, so unlike the table's keys these strings include the query.
std::vector<std::string> FakeOrvex::seen() const {
  std::vector<std::string> out;
  for (const auto& r : server.requests()) out.push_back(r.method + " " + r.target);
  return out;
}

// Polls copies of the record every 20 ms. The condition is tested before the clock, so it runs at
// least once even with a zero timeout, and once more after the last sleep.
bool FakeOrvex::wait_for(const std::function<bool(const std::vector<RecordedRequest>&)>& done,
                         std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool met = false;
  while (!(met = done(server.requests())) && std::chrono::steady_clock::now() <= deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Told of both outcomes, before the caller sees the result.
  if (watcher_) watcher_(met, "the server's requests");
  return met;
}

api::Client FakeOrvex::client() const { return api::Client(server.url(), "admin", "pw", direct()); }

// Joins the names with spaces, so events of kinds 0 and 3 give "Status Logs". The table is indexed
// by the variant's position and the assertion compares only the sizes, so a reordered or inserted
// alternative must be moved here by hand.
std::string names(const std::vector<worker::WorkerEvent>& events) {
  // clang-format off
  static constexpr const char* kNames[] = {
      "Status", "Connectivity", "ServiceDetail", "Logs", "ServiceActionDone", "Notice", "Artifacts",
      "ArtifactDeleted", "Releases", "Processes", "ServiceStats", "QueryResult", "Upstreams", "Secrets",
      "SecretBindings", "ServiceSecretBindings", "SecretSaved", "SecretValue", "Packages", "PackageDetail",
      "PackageVersionDeleted", "ApkDownloaded", "ServiceMetrics", "EnvSaved", "MetricsSummary", "BinaryUploaded",
      "SavedQueries", "Alerts", "Traffic", "NewAlerts", "Error"};
  // clang-format on
  static_assert(std::size(kNames) == std::variant_size_v<worker::WorkerEvent::Kind>);
  std::string out;
  for (const auto& event : events) {
    if (!out.empty()) out += ' ';
    out += kNames[event.kind.index()];
  }
  return out;
}

}  // namespace orvexfe::testkit
