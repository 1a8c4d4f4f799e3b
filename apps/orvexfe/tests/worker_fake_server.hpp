#pragma once
// A small Orvex server for the worker tests and the program's end-to-end
// tests: one managed service "web", one unmanaged "db", a secret, an
// upstream, a package, an alert, a saved query and metrics that are
// switched on, every reply replaceable, a switch that makes chosen requests
// fail with HTTP 500, one that refuses requests without the right Basic
// credentials with HTTP 401, and one that holds the replies of a route back
// until the test lets them go.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "encoding/base64.hpp"

#include "orvexfe/api/client.hpp"
#include "orvexfe/worker/events.hpp"
#include "support/recording_server.hpp"

namespace orvexfe::testkit {

// A success envelope whose data is the JSON string `text`.
std::string text_reply(std::string_view text);

class FakeOrvex {
 public:
  FakeOrvex();
  ~FakeOrvex();
  FakeOrvex(const FakeOrvex&) = delete;
  FakeOrvex& operator=(const FakeOrvex&) = delete;

  // The reply to "METHOD /path" (query not compared).
  void set(const std::string& route, std::string body, int status = 200);
  void set_reply(const std::string& route, Reply r);
  // Requests are numbered from 0 (from now on); those `fail` picks answer 500.
  void fail(std::function<bool(size_t)> fail);
  // From now on only requests with these Basic credentials are answered;
  // the others get HTTP 401.
  void require_credentials(std::string_view user, std::string_view password);
  // From now on requests to "METHOD /path" wait before their reply until
  // the route is released (the server's end releases every route); they
  // then answer with the route's reply as it stood at the release.
  void hold(const std::string& route);
  void release(const std::string& route);
  // The next request to "METHOD /path" that is not held gets this reply,
  // once; the ones after it the route's reply again. Several wait in turn.
  void set_next(const std::string& route, std::string body, int status = 200);
  void reset();

  // "METHOD target" of every request so far.
  std::vector<std::string> seen() const;

  // Waits up to `timeout` for the requests seen so far to satisfy `done`:
  // generous, since it ends as soon as `done` holds.
  // Each wait's end is told to the watcher given to watch_waits, if any.
  bool wait_for(const std::function<bool(const std::vector<RecordedRequest>&)>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(90)) const;
  // Called at the end of each wait_for with whether its condition came
  // true: a test of the program marks its steps there and, on a wait that
  // ran out, prints what the program did (ClientInTerminal).
  using WaitWatcher = std::function<void(bool met, std::string_view awaited)>;
  void watch_waits(WaitWatcher watcher) { watcher_ = std::move(watcher); }

  api::Client client() const;

 private:
  Reply reply_to(const std::string& route) const;
  void release_locked(const std::string& route);

  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::function<bool(size_t)> failing_;
  size_t count_ = 0;
  std::optional<std::string> authorization_;
  std::map<std::string, uint64_t> held_;           // route → the number of its hold
  std::map<uint64_t, Reply> released_replies_;     // a released hold's number → its reply
  std::map<std::string, std::deque<Reply>> next_;  // route → the replies for its next requests
  uint64_t holds_ = 0;
  std::condition_variable released_;
  WaitWatcher watcher_;

 public:
  // Declared last so that it stops (waiting for its handlers) before the
  // replies those handlers read are destroyed.
  RecordingServer server;
};

// `n` services whose texts are `width` characters long; `full` also sets
// every member a reply may leave out.
inline std::string status_list(int n, size_t width, bool full) {
  std::string list = R"({"services":[)";
  for (int i = 0; i < n; ++i) {
    const std::string text = std::to_string(i) + std::string(width, 'x');
    list += R"({"id":")" + text + R"(","name":")" + text + R"(","enabled":true,"running":true)";
    if (full)
      list += R"(,"managed":true,"pid":7,"assigned_ports":[1,2,3],"configured_ports":[4],"uptime_secs":9,)"
              R"("domains":[")" +
              text + R"(.example","b.example"],"upstream_target":")" + text +
              R"(","limits":{"memory_mb":512,"cpu_percent":50},"limit_breached":true)";
    list += "},";
  }
  list.back() = ']';
  return list + R"(,"total":)" + std::to_string(n) + R"(,"running":)" + std::to_string(n) + "}";
}

// `n` services (status_list, 3 wide: "0xxx", "1xxx", ...), a metrics
// summary that lists them all and a console answer with columns "service"
// and "n" that counts 900 + i samples for service i.
inline void services_with_samples(FakeOrvex& server, int n) {
  server.set("GET /api/status", status_list(n, 3, false));
  std::string summary, counts;
  for (int i = 0; i < n; ++i) {
    const std::string sep = i ? "," : "", name = std::to_string(i) + "xxx";
    summary += sep + R"({"service":")" + name + R"(","samples":)" + std::to_string(100 + i) +
               R"(,"metrics":2,"last_ts":1000})";
    counts += sep + R"({"service":")" + name + R"(","n":)" + std::to_string(900 + i) + "}";
  }
  server.set("GET /api/metrics/summary",
             R"({"status":"success","data":{"columns":["service","samples","metrics","last_ts"],"rows":[)" +
                 summary + "]}}");
  server.set("POST /api/metrics/query",
             R"({"status":"success","data":{"columns":["service","n"],"rows":[)" + counts + "]}}");
}

// `n` managed services (status_list, 3 wide: "0xxx", "1xxx", ...), each
// bound to the secret "k" as "K". `pause`, when given, runs before each
// reply to a service's bindings (on the server's thread).
inline void services_with_bindings(FakeOrvex& server, int n, std::function<void()> pause = {}) {
  server.set("GET /api/status", status_list(n, 3, true));
  for (int i = 0; i < n; ++i) {
    const std::string id = std::to_string(i) + "xxx";
    std::string bindings =
        R"({"success":true,"data":[{"service_id":")" + id + R"(","secret_id":"k","inject_as":"K"}]})";
    const std::string path = "/api/services/" + id + "/secrets";
    if (!pause) {
      server.set("GET " + path, std::move(bindings));
      continue;
    }
    server.server.on("GET", path, [pause, bindings = std::move(bindings)](const RecordedRequest&) {
      pause();
      return reply(200, bindings);
    });
  }
}

// The variant names of events, space separated: "ArtifactDeleted Artifacts".
std::string names(const std::vector<worker::WorkerEvent>& events);

}  // namespace orvexfe::testkit
