#pragma once
// The application state around a real worker on the fake server, for the
// tests of its hooks and of its messages.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "orvexfe/app/app.hpp"
#include "worker_fake_server.hpp"

namespace orvexfe::testkit {

using ui_components::toast::ToastLevel;

inline std::vector<std::pair<ToastLevel, std::string>> toasts(const app::App& a) {
  std::vector<std::pair<ToastLevel, std::string>> out;
  for (const auto& t : a.toasts.items) out.emplace_back(t.level, t.message);
  return out;
}

// The newest toast, or an Info toast "(none)" when every toast has gone (they
// expire five seconds after they show, which a loaded machine can reach).
inline std::pair<ToastLevel, std::string> last_toast(const app::App& a) {
  if (a.toasts.items.empty()) return {ToastLevel::Info, "(none)"};
  return {a.toasts.items.back().level, a.toasts.items.back().message};
}

// An application around a real worker that polls only when told.
// Whether every listed service has its stats (the background loads of a
// status are over), or metrics are off.
inline bool stats_are_in(const app::App& a) {
  return a.metrics_disabled ||
         std::ranges::all_of(a.services, [&](const auto& s) { return a.resource_stats.contains(s.id); });
}

// How many polls have asked the server for new alerts, the last request of
// a poll: a command sent after that is taken after the whole poll.
inline size_t polls_seen(const FakeOrvex& server) {
  return static_cast<size_t>(std::ranges::count_if(server.server.requests(), [](const RecordedRequest& r) {
    return r.path == "/api/alerts" && r.query.find("since_ms=") != std::string::npos;
  }));
}

// How many of the user's commands a worker has taken and not yet answered,
// and polls it runs (WorkerConfig::work_under_way).
using UnderWay = std::shared_ptr<std::atomic<size_t>>;

// Whether every command sent before a marker whose answer is in has been
// answered, and no poll runs: the worker has taken the commands before the
// marker (commands are taken in the order sent), but runs those about other
// data side by side with it, and the poll beside them all.
inline bool all_answered(const UnderWay& under_way) { return !under_way || under_way->load() == 0; }

struct Running {
  FakeOrvex server;
  UnderWay under_way = std::make_shared<std::atomic<size_t>>(0);
  app::App a;

  Running() : a(app::App::with_worker(spawn(server, under_way), false, true)) {
    server.set("GET /api/alerts", R"({"success":true,"data":{"data":[],"total":0}})");
    a.install_theme(false);
  }
  // Returns once the first poll, which runs at once, has come to its last
  // request: the commands sent from then on follow the whole poll.
  static worker::Worker spawn(FakeOrvex& server, UnderWay under_way) {
    // No alerts at the first poll.
    server.set("GET /api/alerts", R"({"success":true,"data":{"data":[],"total":0}})");
    const size_t polls = polls_seen(server);
    auto worker = worker::Worker::spawn(
        server.client(),
        worker::WorkerConfig{std::chrono::hours(24), worker::Clock::system(), std::move(under_way)});
    EXPECT_TRUE(server.wait_for([&](const auto&) { return polls_seen(server) > polls; }))
        << "the first poll never asked for alerts";
    return worker;
  }

  // Sends the commands and a marker, then ticks until the marker's event is
  // applied and every command sent before it is answered; every event the
  // worker sent for them is applied by then.
  template <class... Commands>
  void settle(Commands... commands) {
    a.package_details.erase("p");
    (a.send_command({std::move(commands)}), ...);
    a.send_command({worker::WorkerCommand::LoadPackage{"p"}});
    until([&] { return a.package_details.contains("p") && all_answered(under_way); });
    a.tick(0);
  }
  // A whole poll, its events applied.
  void poll() { settle_with_poll(worker::WorkerCommand::PollNow{}); }
  // The commands, then the poll one of them calls for (PollNow, a service
  // action), its events applied: the poll has begun once it asks for its
  // last, and the settle waits for its end.
  template <class... Commands>
  void settle_with_poll(Commands... commands) {
    const size_t polls = polls_seen(server);
    (a.send_command({std::move(commands)}), ...);
    until([&] { return polls_seen(server) > polls; });
    settle();
  }
  // Waits for the stats of every listed service (the background loads of a
  // status), unless metrics are off.
  void settle_stats() {
    until([&] { return stats_are_in(a); });
  }
  // Ticks until `done` holds: the background loads (the stats after a
  // status) run beside the commands, so no marker waits for them.
  template <class Done>
  void until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the worker did not answer";
      a.tick(0);
      std::this_thread::yield();
    }
  }
  void clear_toasts() { a.toasts.items.clear(); }

  // "METHOD target" and, when there is one, " body" of every request the
  // worker made since the last drain, but the markers'; then waits for the
  // follow-ups of those exchanges and forgets them too. Requests about other
  // data went out side by side, in no set order.
  std::vector<std::string> drain() {
    settle();
    settle_stats();
    std::vector<std::string> out;
    for (const auto& request : server.server.requests()) {
      if (request.method == "GET" && request.path == "/api/packages/p") continue;
      out.push_back(request.method + " " + request.target + (request.body.empty() ? "" : " " + request.body));
    }
    settle();
    server.reset();
    return out;
  }
};

}  // namespace orvexfe::testkit
