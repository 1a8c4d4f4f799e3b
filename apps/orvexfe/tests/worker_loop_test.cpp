// The worker thread: when it polls, what a poll asks and sends, the alerts
// it stops asking for, and how it ends.

#include "orvexfe/worker/worker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <semaphore>
#include <thread>

#include "orvexfe/api/decode.hpp"
#include "orvexfe/api/records/services_codec.hpp"
#include "worker_fake_server.hpp"

namespace api = orvexfe::api;
using namespace std::chrono_literals;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::names;
using orvexfe::testkit::RecordedRequest;
using orvexfe::worker::Clock;
using orvexfe::worker::Instant;
using orvexfe::worker::PollSchedule;
using orvexfe::worker::Worker;
using orvexfe::worker::WorkerCommand;
using orvexfe::worker::WorkerConfig;
using orvexfe::worker::WorkerEvent;
using C = WorkerCommand;
using E = WorkerEvent;

namespace {

const Instant t0 = Instant{} + 1000h;

// A worker loop on its own thread, fed and read through its channels.
struct Loop {
  std::shared_ptr<std::atomic<bool>> polling;
  chan::Sender<WorkerCommand> commands;
  chan::Receiver<WorkerEvent> events;
  std::thread thread;

  // Polls only when asked (PollNow, a pending missed poll), with the wall
  // clock at 777 ms.
  explicit Loop(const FakeOrvex& server, bool poll = true, WorkerConfig config = quiet())
      : Loop(server.client(), poll, std::move(config)) {}
  Loop(api::Client client, bool poll, WorkerConfig config) {
    auto [command_tx, command_rx] = chan::bounded<WorkerCommand>(32);
    auto [event_tx, event_rx] = chan::bounded<WorkerEvent>(32);
    commands = std::move(command_tx);
    events = std::move(event_rx);
    polling = std::make_shared<std::atomic<bool>>(poll);
    thread = std::thread(orvexfe::worker::worker_loop, std::move(client), std::move(command_rx),
                         std::move(event_tx), polling, std::move(config));
  }
  ~Loop() { stop(); }

  static WorkerConfig quiet() {
    return {24h, Clock{[] { return std::chrono::steady_clock::now(); },
                       [] { return std::chrono::system_clock::time_point(777ms); }}};
  }

  void send(WorkerCommand command) { ASSERT_TRUE(commands.send(std::move(command))); }

  // The next `n` events, or fewer when one takes longer than 90 seconds.
  std::vector<WorkerEvent> take(size_t n) {
    std::vector<WorkerEvent> out;
    while (out.size() < n) {
      auto event = events.recv_timeout(90s);
      if (!event) break;
      out.push_back(std::move(*event));
    }
    return out;
  }

  // Closes the command channel and waits for the thread.
  void stop() {
    commands = {};
    if (thread.joinable()) thread.join();
  }
};

const std::string kPoll = "Status Connectivity MetricsSummary NewAlerts";
const std::vector<std::string> kPollRequests = {"GET /api/status", "GET /api/connectivity",
                                                "GET /api/metrics/summary", "POST /api/metrics/query"};

std::vector<std::string> poll_requests(std::string since) {
  auto out = kPollRequests;
  out.push_back("GET /api/alerts?limit=100&since_ms=" + since);
  return out;
}

// Waits until the server has seen `n` requests.
void await_requests(const FakeOrvex& server, size_t n) {
  ASSERT_TRUE(server.wait_for([n](const auto& requests) { return requests.size() >= n; }))
      << "the server saw only " << server.seen().size() << " of " << n << " requests";
}

// Lets a held route go when it leaves the scope, however the test ends, so
// that a loop waiting for its reply can end. Declared after the loop.
struct LetGo {
  FakeOrvex& server;
  std::string route;
  ~LetGo() { server.release(route); }
};

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace

TEST(PollSchedule, PollsAtOnceThenEveryInterval) {
  PollSchedule s(t0, 5s);
  EXPECT_TRUE(s.wake(t0, true));
  EXPECT_EQ(s.next(), t0 + 5s);
  EXPECT_FALSE(s.wake(t0 + 2s, true));  // woken by a command
  EXPECT_EQ(s.next(), t0 + 5s);
  EXPECT_TRUE(s.wake(t0 + 5s, true));
  // A poll that overran its interval: the next one follows at once.
  EXPECT_TRUE(s.wake(t0 + 11s, true));
  EXPECT_EQ(s.next(), t0 + 16s);
}

TEST(PollSchedule, AMissedPollRunsAtTheFirstWakeUpWithPollingAllowed) {
  // Polling off for 12 seconds, then on: nothing wakes the loop before the
  // next deadline, where the poll runs.
  PollSchedule idle(t0, 5s);
  EXPECT_FALSE(idle.wake(t0, false));
  EXPECT_FALSE(idle.wake(t0 + 5s, false));
  EXPECT_FALSE(idle.wake(t0 + 10s, false));
  EXPECT_TRUE(idle.skipped());
  EXPECT_TRUE(idle.wake(t0 + 15s, true));
  EXPECT_FALSE(idle.skipped());
  EXPECT_EQ(idle.next(), t0 + 20s);

  // The same with a command a second after polling came back on: the poll
  // becomes due when the loop wakes for it and runs on the next pass.
  PollSchedule busy(t0, 5s);
  EXPECT_FALSE(busy.wake(t0, false));
  EXPECT_FALSE(busy.wake(t0 + 5s, false));
  EXPECT_FALSE(busy.wake(t0 + 10s, false));
  EXPECT_FALSE(busy.wake(t0 + 11s, false));  // a command while still off
  EXPECT_EQ(busy.next(), t0 + 15s);
  EXPECT_FALSE(busy.wake(t0 + 13s, true));
  EXPECT_EQ(busy.next(), t0 + 13s);
  EXPECT_TRUE(busy.wake(t0 + 13s, true));
  EXPECT_EQ(busy.next(), t0 + 18s);
  EXPECT_FALSE(busy.wake(t0 + 14s, true));  // nothing missed any more
  EXPECT_EQ(busy.next(), t0 + 18s);
}

TEST(WorkerLoop, FirstPollRunsAtOnceAndAlertsAdvanceToTheNewest) {
  FakeOrvex server;
  server.set("GET /api/alerts",
             R"({"success":true,"data":{"data":[{"id":"a3","timestamp":3000,"topic":"t","message":"m"},)"
             R"({"id":"a1","timestamp":1000,"topic":"t","message":"m"}],"total":2}})");
  Loop loop(server);
  auto events = loop.take(4);
  ASSERT_EQ(names(events), kPoll);
  ASSERT_TRUE(events[0].as<E::Status>().result.has_value());
  EXPECT_EQ(events[0].as<E::Status>().result->services.size(), 2u);
  EXPECT_EQ(events[1].as<E::Connectivity>().report->targets.at(0).name, "dns");
  const auto& metrics = events[2].as<E::MetricsSummary>();
  ASSERT_TRUE(metrics.rows && metrics.activity);
  EXPECT_EQ(metrics.rows->at(0).service, "web");
  EXPECT_EQ(*metrics.activity, std::vector<float>{3});
  const auto& fresh = events[3].as<E::NewAlerts>().alerts;
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_EQ(fresh[0].id, "a3");  // in reply order

  // PollNow: the poll runs right after it.
  server.set("GET /api/alerts", R"({"success":true,"data":{"data":[],"total":0}})");
  loop.send(C{C::PollNow{}});
  EXPECT_EQ(names(loop.take(3)), "Status Connectivity MetricsSummary");  // no alerts, no event
  await_requests(server, 10);
  EXPECT_EQ(server.seen(), concat({poll_requests("777"), poll_requests("3000")}));
}

// A reply handed back is the storage of the next status read: the event
// holds exactly what a fresh read gives, in the handed-back list. A failed
// read keeps it for the poll after.
TEST(WorkerLoop, TheStatusPollReadsOverTheReplyHandedBack) {
  FakeOrvex server;
  Loop loop(server);
  ASSERT_EQ(names(loop.take(4)), kPoll);
  const std::string wide = orvexfe::testkit::status_list(6, 40, true);
  const std::string narrow = orvexfe::testkit::status_list(4, 2, false);
  const auto fresh = [](std::string_view text) { return api::decode_reply<api::StatusResponse>(text); };

  // Each poll: the text served, and whether a reply is handed back before it.
  struct Case {
    std::string text;
    bool hand_back;
  };
  const api::ServiceStatus* handed = nullptr;
  size_t handed_room = 0;
  for (const Case& c : std::vector<Case>{{narrow, true}, {"not json", true}, {narrow, false}, {wide, true}}) {
    if (c.hand_back) {
      auto earlier = fresh(wide);
      ASSERT_TRUE(earlier.has_value());
      handed = earlier->services.data();
      handed_room = earlier->services.capacity();
      loop.send(C{C::ReturnStatus{std::move(*earlier)}});
    }
    server.set("GET /api/status", c.text);
    loop.send(C{C::PollNow{}});
    auto events = loop.take(4);
    ASSERT_EQ(names(events), kPoll) << c.text;
    const auto& result = events[0].as<E::Status>().result;
    const auto expected = fresh(c.text);
    ASSERT_EQ(result.has_value(), expected.has_value()) << c.text;
    if (!expected) {
      EXPECT_EQ(result.error().display(), expected.error().display());
      continue;
    }
    EXPECT_EQ(*result, *expected) << c.text;
    EXPECT_EQ(result->services.data(), handed) << c.text;
    EXPECT_EQ(result->services.capacity(), handed_room) << c.text;
  }
}

TEST(WorkerLoop, PollFailures) {
  FakeOrvex server;
  server.set("GET /api/status", "not json");
  server.set("GET /api/connectivity", "{}", 500);
  Loop loop(server);
  auto events = loop.take(3);
  ASSERT_EQ(names(events), "Status MetricsSummary NewAlerts");
  ASSERT_FALSE(events[0].as<E::Status>().result.has_value());
  EXPECT_TRUE(events[0].as<E::Status>().result.error().is<api::ApiError::BadResponse>());
}

TEST(WorkerLoop, MetricsAreSentOnlyWhenBothHalvesAnswer) {
  struct Case {
    int summary, query;  // HTTP status of each
    std::string events;
  };
  const Case cases[] = {
      {200, 200, kPoll},
      {503, 503, kPoll},  // switched off: sent, both halves none
      {503, 200, kPoll},
      {500, 200, "Status Connectivity NewAlerts"},
      {200, 500, "Status Connectivity NewAlerts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.summary) + " " + std::to_string(c.query));
    FakeOrvex server;
    if (c.summary != 200) server.set("GET /api/metrics/summary", "{}", c.summary);
    if (c.query != 200) server.set("POST /api/metrics/query", "{}", c.query);
    Loop loop(server);
    auto events = loop.take(c.events == kPoll ? 4 : 3);
    EXPECT_EQ(names(events), c.events);
    EXPECT_EQ(server.seen(), poll_requests("777"));  // both halves are always asked
    if (names(events) == kPoll) {
      const auto& metrics = events[2].as<E::MetricsSummary>();
      EXPECT_EQ(metrics.rows.has_value(), c.summary == 200);
      EXPECT_EQ(metrics.activity.has_value(), c.query == 200);
    }
  }
}

TEST(WorkerLoop, AlertsStopForGoodOnlyWhenTheServerRefusesThem) {
  struct Case {
    int status;
    std::string body;
    bool asks_again;
  };
  // clang-format off
  const Case cases[] = {
      {401, "{}", true},  // credentials: the next poll tries again
      {404, "{}", false},
      {500, "{}", false},
      {200, R"({"success":false,"error":"alerts disabled"})", false},
      {200, "[", false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    SCOPED_TRACE(c.body);
    FakeOrvex server;
    server.set("GET /api/alerts", c.body, c.status);
    Loop loop(server);
    EXPECT_EQ(names(loop.take(3)), "Status Connectivity MetricsSummary");
    await_requests(server, 5);
    loop.send(C{C::PollNow{}});
    EXPECT_EQ(names(loop.take(3)), "Status Connectivity MetricsSummary");
    const auto after = c.asks_again ? poll_requests("777") : kPollRequests;
    await_requests(server, 5 + after.size());
    loop.send(C{C::LoadSecrets{}});
    EXPECT_EQ(names(loop.take(1)), "Secrets");
    EXPECT_EQ(server.seen(), concat({poll_requests("777"), after, {"GET /api/secrets"}}));
  }
}

// An alerts request whose connection breaks off is asked again at the next
// poll, from the same time.
TEST(WorkerLoop, AlertsAreAskedAgainAfterAConnectionFailure) {
  std::atomic<int> calls{0};
  FakeOrvex server;
  server.server.on("GET", "/api/alerts", [&calls](const auto&) {
    if (calls++ == 0) {
      auto cut = orvexfe::testkit::streamed({R"({"success":true,"da)"}, 0ms);
      cut.broken = true;
      return cut;
    }
    return orvexfe::testkit::reply(
        200,
        R"({"success":true,"data":{"data":[{"id":"a1","timestamp":1000,"topic":"t","message":"m"}],"total":1}})");
  });
  Loop loop(server);
  EXPECT_EQ(names(loop.take(3)), "Status Connectivity MetricsSummary");
  loop.send(C{C::PollNow{}});  // taken during the first poll's alerts request or after it
  EXPECT_EQ(names(loop.take(4)), kPoll);
  EXPECT_EQ(server.seen(), concat({poll_requests("777"), poll_requests("777")}));
}

// Polling comes back on while the server answers the next command: the
// poll it missed runs once, at the latest right after that command. The
// poll's thread, woken when the first command was through, may find
// polling on already and poll while the command's reply is on its way; its
// events may then come before the command's or among them. Either way the
// poll comes once, in its own order, and its requests after the command's.
TEST(WorkerLoop, AMissedPollRunsRightAfterTheNextCommand) {
  FakeOrvex server;
  Loop loop(server, /*poll=*/false);
  loop.send(C{C::LoadSecrets{}});
  EXPECT_EQ(names(loop.take(1)), "Secrets");
  server.server.on("GET", "/api/packages", [&loop](const orvexfe::testkit::RecordedRequest&) {
    loop.polling->store(true);
    return orvexfe::testkit::reply(200, R"({"success":true,"data":[]})");
  });
  loop.send(C{C::LoadPackages{}});
  // The interval is a day: only the missed poll can bring these.
  auto events = loop.take(5);
  const auto packages =
      std::ranges::count_if(events, [](const WorkerEvent& e) { return e.is<E::Packages>(); });
  EXPECT_EQ(packages, 1) << names(events);
  std::erase_if(events, [](const WorkerEvent& e) { return e.is<E::Packages>(); });
  EXPECT_EQ(names(events), kPoll);
  const auto polled = concat({{"GET /api/secrets", "GET /api/packages"}, poll_requests("777")});
  EXPECT_EQ(server.seen(), polled);

  // Nothing was missed any more: the next command brings no poll.
  loop.send(C{C::LoadSecrets{}});
  EXPECT_EQ(names(loop.take(1)), "Secrets");
  EXPECT_FALSE(
      server.wait_for([&](const auto& requests) { return requests.size() > polled.size() + 1; }, 300ms))
      << "a second poll: " << testing::PrintToString(server.seen());
}

// A command sent while one of the poll's requests hangs goes out at once:
// its request reaches the server while the poll's reply is still held, its
// event follows the poll's so far, and the poll's remaining requests come
// after it.
TEST(WorkerLoop, ACommandGoesOutWhileAPollRequestHangs) {
  struct Case {
    std::string held;  // the poll's request under way when the command comes
    std::string events;
  };
  const Case cases[] = {
      {"GET /api/status", "Secrets Status Connectivity MetricsSummary NewAlerts"},
      {"GET /api/connectivity", "Status Secrets Connectivity MetricsSummary NewAlerts"},
      {"GET /api/metrics/summary", "Status Connectivity Secrets MetricsSummary NewAlerts"},
      {"POST /api/metrics/query", "Status Connectivity Secrets MetricsSummary NewAlerts"},
      {"GET /api/alerts", "Status Connectivity MetricsSummary Secrets NewAlerts"},
  };
  const auto poll = poll_requests("777");
  for (size_t step = 0; step < std::size(cases); ++step) {
    const Case& c = cases[step];
    SCOPED_TRACE(c.held);
    FakeOrvex server;
    server.hold(c.held);
    Loop loop(server);
    await_requests(server, step + 1);
    loop.send(C{C::LoadSecrets{}});
    await_requests(server, step + 2);
    // The command's event is queued before the held reply is let go.
    auto events = loop.take(1);
    while (!events.empty() && !events.back().is<E::Secrets>()) {
      auto more = loop.take(1);
      if (more.empty()) break;
      events.push_back(std::move(more.front()));
    }
    server.release(c.held);
    auto rest = loop.take(5 - events.size());
    for (auto& event : rest) events.push_back(std::move(event));
    EXPECT_EQ(names(events), c.events);
    auto expected = std::vector<std::string>(poll.begin(), poll.begin() + static_cast<ptrdiff_t>(step) + 1);
    expected.push_back("GET /api/secrets");
    expected.insert(expected.end(), poll.begin() + static_cast<ptrdiff_t>(step) + 1, poll.end());
    EXPECT_EQ(server.seen(), expected);
  }
}

// A UI that drains only when told hears of the poll's events once, when the
// poll is through; a command's events tell it at once.
TEST(WorkerLoop, APollTellsTheUIOnceAndACommandAmidItAtOnce) {
  FakeOrvex server;
  server.hold("POST /api/metrics/query");
  Loop loop(server);
  auto told = std::make_shared<std::counting_semaphore<>>(0);
  loop.events.notify_with(chan::make_notify([told] { told->release(); }));
  await_requests(server, 4);
  EXPECT_FALSE(told->try_acquire());  // Status and Connectivity are queued
  loop.send(C{C::LoadSecrets{}});
  ASSERT_TRUE(told->try_acquire_for(90s)) << "the command's event told nothing";
  server.release("POST /api/metrics/query");
  EXPECT_EQ(names(loop.take(5)), "Status Connectivity Secrets MetricsSummary NewAlerts");
  loop.stop();
  EXPECT_TRUE(told->try_acquire());  // at the poll's end
  EXPECT_FALSE(told->try_acquire());
}

namespace {

WorkerCommand stats_load(std::string service_id) {
  WorkerCommand load{C::LoadServiceStats{std::move(service_id)}};
  load.background = true;
  return load;
}

}  // namespace

// A load of several requests holds back between two of them while a command
// of the user runs: the stats load's second query waits for the user's reply.
TEST(WorkerLoop, ALoadHoldsBackWhileAUserCommandRuns) {
  FakeOrvex server;
  Loop loop(server, /*poll=*/false);
  server.hold("POST /api/metrics/query");
  loop.send(stats_load("web"));
  await_requests(server, 1);
  server.hold("GET /api/secrets");
  loop.send(C{C::LoadSecrets{}});
  await_requests(server, 2);
  server.release("POST /api/metrics/query");
  // Nothing to await here: the load's next query must not come while the
  // user's reply is held. A short look finds one sent too early.
  EXPECT_FALSE(server.wait_for([](const auto& requests) { return requests.size() > 2; }, 300ms))
      << "a stats query went out while the user's command ran";
  server.release("GET /api/secrets");
  EXPECT_EQ(names(loop.take(2)), "Secrets ServiceStats");
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[1], "GET /api/secrets");
  for (size_t i : {0u, 2u, 3u, 4u, 5u, 6u}) EXPECT_EQ(seen[i], "POST /api/metrics/query") << i;
}

// The loop's end stops a load's request under way and waits for its runner,
// without waiting for the reply: nothing of the load reaches the UI, and
// nothing is asked after the end.
TEST(WorkerLoop, ItsEndStopsTheLoadsUnderWay) {
  FakeOrvex server;
  server.hold("POST /api/metrics/query");
  Loop loop(api::Client(server.server.url(), "admin", "pw", orvexfe::testkit::direct(10min)), false,
            Loop::quiet());
  loop.send(stats_load("web"));
  loop.send(stats_load("db"));
  await_requests(server, 2);

  // Should the end wait for the held replies, they come after a minute.
  std::mutex mutex;
  std::condition_variable ended;
  bool stopped = false, released = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (ended.wait_for(lock, 60s, [&] { return stopped; })) return;
    released = true;
    server.release("POST /api/metrics/query");
  });
  loop.stop();
  {
    std::lock_guard lock(mutex);
    stopped = true;
  }
  ended.notify_all();
  watchdog.join();
  EXPECT_FALSE(released) << "the end waited for the replies of the loads";
  EXPECT_FALSE(loop.events.try_recv().has_value());
  // A runner still alive would now get its reply and ask the next query.
  server.release("POST /api/metrics/query");
  EXPECT_FALSE(server.wait_for([](const auto& requests) { return requests.size() > 2; }, 300ms))
      << "a load went on after the end";
}

// A load whose event waits for room in a full channel that no one drains
// lets go at the loop's end: the end does not wait for the UI.
TEST(WorkerLoop, ItsEndFreesALoadWaitingForRoom) {
  FakeOrvex server;
  Loop loop(server, /*poll=*/false);
  auto queued = std::make_shared<std::counting_semaphore<>>(0);
  loop.events.notify_with(chan::make_notify([queued] { queued->release(); }));
  for (int i = 0; i < 40; ++i) loop.send(stats_load("svc-" + std::to_string(i)));
  for (size_t i = 0; i < orvexfe::worker::kChannelCapacity; ++i)
    ASSERT_TRUE(queued->try_acquire_for(90s)) << "only " << i << " events came";
  auto stopped = std::async(std::launch::async, [&] { loop.stop(); });
  EXPECT_EQ(stopped.wait_for(60s), std::future_status::ready) << "the end waited for room in the channel";
}

namespace {

// Takes the loop's events on a thread of its own until destroyed, as a UI
// does, so that the loads and the poll never wait for room.
struct Drain {
  explicit Drain(Loop& loop)
      : thread([this, &loop] {
          while (!done) {
            if (auto event = loop.events.recv_timeout(50ms); event && event->is<E::Error>()) ++errors;
          }
        }) {}
  ~Drain() {
    done = true;
    thread.join();
  }
  std::atomic<bool> done{false};
  std::atomic<int> errors{0};
  std::thread thread;
};

}  // namespace

// 2,000 stats loads whose queries take 50 ms each: a command of the user sent
// amid them goes out at once, ahead of every load waiting. From the moment
// it is sent each new stats query is held, so that the loop, however late
// it takes the command, finds at most the kBackgroundRequests runners each
// one request further, and none of them answered.
TEST(WorkerLoop, AUserCommandGoesBeforeTheStatsLoadsWaiting) {
  struct Valve {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, open = false;
    void set(bool& flag) {
      {
        std::lock_guard lock(mutex);
        flag = true;
      }
      changed.notify_all();
    }
  } valve;
  std::promise<std::chrono::steady_clock::time_point> arrived;
  FakeOrvex server;
  struct Open {
    Valve& valve;
    ~Open() { valve.set(valve.open); }
  } open_at_end{valve};
  server.server.on("POST", "/api/metrics/query", [&valve](const orvexfe::testkit::RecordedRequest&) {
    std::unique_lock lock(valve.mutex);
    if (valve.held)
      valve.changed.wait(lock, [&] { return valve.open; });
    else
      valve.changed.wait_for(lock, 50ms, [&] { return valve.open; });
    return orvexfe::testkit::reply(200, R"({"status":"success","data":{"columns":["v"],"rows":[]}})");
  });
  server.server.on("GET", "/api/services/web/artifacts",
                   [&arrived](const orvexfe::testkit::RecordedRequest&) {
                     arrived.set_value(std::chrono::steady_clock::now());
                     return orvexfe::testkit::reply(200, R"({"success":true,"data":[]})");
                   });
  Loop loop(server, /*poll=*/false);
  Drain drain(loop);
  for (int i = 0; i < 2000; ++i) loop.send(stats_load("svc-" + std::to_string(i)));
  await_requests(server, 40);

  valve.set(valve.held);
  const size_t before = server.server.request_count();
  const auto sent = std::chrono::steady_clock::now();
  loop.send(C{C::LoadArtifacts{"web"}});
  auto when = arrived.get_future();
  ASSERT_EQ(when.wait_for(90s), std::future_status::ready) << "the command waited for the loads";
  RecordProperty(
      "send_to_request_us",
      std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(when.get() - sent).count()));
  const auto seen = server.seen();
  const auto user = std::ranges::find(seen, "GET /api/services/web/artifacts");
  ASSERT_NE(user, seen.end());
  EXPECT_LE(static_cast<size_t>(user - seen.begin()) - before, orvexfe::worker::kBackgroundRequests)
      << "background requests went out between the command's sending and its request";
}

// A background request that never answers (a stats query, or the poll's)
// holds up no command of the user: its request goes out while the other
// hangs, and its event comes.
TEST(WorkerLoop, AUserCommandGoesOutWhileABackgroundRequestHangs) {
  struct Case {
    const char* what;
    bool poll;
    size_t hanging;  // requests seen once the background ones hang
  };
  for (const Case& c :
       {Case{"stats loads", false, orvexfe::worker::kBackgroundRequests}, Case{"the poll", true, 4}}) {
    SCOPED_TRACE(c.what);
    FakeOrvex server;
    server.hold("POST /api/metrics/query");
    Loop loop(server, c.poll);
    if (!c.poll)
      for (int i = 0; i < 5; ++i) loop.send(stats_load("svc-" + std::to_string(i)));
    await_requests(server, c.hanging);
    loop.send(C{C::LoadSecrets{}});
    await_requests(server, c.hanging + 1);
    EXPECT_EQ(server.seen().back(), "GET /api/secrets");
    auto events = loop.take(c.poll ? 3 : 1);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.back().is<E::Secrets>()) << names(events);
  }
}

// Stats loads against a metrics endpoint that fails: the first failure ends
// its round (its loads not yet started are dropped, one error reaches the
// UI), and stats loads are refused for twice the poll interval, twice as
// long again after each failed round, until one succeeds.
TEST(WorkerLoop, FailedStatsRoundsBackOff) {
  struct Case {
    const char* what;
    orvexfe::testkit::Reply failing;
  };
  const Case cases[] = {
      {"HTTP 500", orvexfe::testkit::reply(500, R"({"success":false,"error":"boom"})")},
      {"broken JSON", orvexfe::testkit::reply(200, R"({"status":"success","data":{"colu)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOrvex server;
    const auto working = [&] {
      server.set("POST /api/metrics/query", R"({"status":"success","data":{"columns":["v"],"rows":[]}})");
    };
    server.set_reply("POST /api/metrics/query", c.failing);
    auto now = std::make_shared<std::atomic<int64_t>>(0);  // seconds from t0
    WorkerConfig config{5s, Clock{[now] { return t0 + std::chrono::seconds(now->load()); },
                                  [] { return std::chrono::system_clock::time_point(777ms); }}};
    Loop loop(server, /*poll=*/false, config);
    const std::string query = "POST /api/metrics/query";
    const auto stats_queries = [&] { return static_cast<size_t>(std::ranges::count(server.seen(), query)); };
    // One round of 50 loads at `at` seconds; then a command of the user, whose
    // event comes once the loop has taken the round. The events in between.
    const auto round = [&](int64_t at, size_t expected_events) {
      now->store(at);
      for (int i = 0; i < 50; ++i) loop.send(stats_load("svc-" + std::to_string(i)));
      auto events = loop.take(expected_events);
      loop.send(C{C::LoadSecrets{}});
      auto last = loop.take(1);
      for (auto& event : last) events.push_back(std::move(event));
      return names(events);
    };
    // The same for a round that fails: its replies are held until every
    // runner has sent its load's first query, so that every load of the
    // round under way fails (one with an error, the others quietly) and
    // none is left to start later.
    constexpr size_t kUnderWay = orvexfe::worker::kBackgroundRequests;
    const auto failing_round = [&](int64_t at) {
      const size_t before = stats_queries();
      const size_t seen = server.seen().size();
      server.hold(query);
      now->store(at);
      for (int i = 0; i < 50; ++i) loop.send(stats_load("svc-" + std::to_string(i)));
      await_requests(server, seen + kUnderWay);
      server.release(query);
      auto events = loop.take(1);
      loop.send(C{C::LoadSecrets{}});
      auto last = loop.take(1);
      for (auto& event : last) events.push_back(std::move(event));
      EXPECT_EQ(stats_queries(), before + kUnderWay);
      return names(events);
    };

    EXPECT_EQ(failing_round(0), "Error Secrets");
    // Refused until 10 s after the failure.
    EXPECT_EQ(round(5, 0), "Secrets");
    EXPECT_EQ(round(9, 0), "Secrets");
    EXPECT_FALSE(server.wait_for(
        [&](const std::vector<RecordedRequest>&) { return stats_queries() > kUnderWay; }, 300ms))
        << "stats queries went out while backing off";
    // Then one round, failing again: refused for 20 s.
    EXPECT_EQ(failing_round(10), "Error Secrets");
    EXPECT_EQ(round(29, 0), "Secrets");
    EXPECT_EQ(stats_queries(), 2 * kUnderWay);

    // The server recovers: the next round loads every service.
    working();
    std::string loaded;
    for (int i = 0; i < 50; ++i) loaded += "ServiceStats ";
    EXPECT_EQ(round(30, 50), loaded + "Secrets");
    EXPECT_EQ(stats_queries(), 2 * kUnderWay + 50 * 6);

    // A success starts the waiting over: 10 s after the next failure, not 40.
    server.set_reply(query, c.failing);
    EXPECT_EQ(failing_round(31), "Error Secrets");
    EXPECT_EQ(round(40, 0), "Secrets");
    EXPECT_EQ(failing_round(41), "Error Secrets");
  }
}

TEST(WorkerLoop, PollsEveryIntervalWhileAllowed) {
  FakeOrvex server;
  WorkerConfig config = Loop::quiet();
  config.poll_interval = 20ms;
  Loop loop(server, true, config);
  EXPECT_EQ(names(loop.take(12)), kPoll + " " + kPoll + " " + kPoll);
}

TEST(WorkerLoop, EndsWhenEitherSideIsGone) {
  FakeOrvex server;
  {
    // The command sender gone while the loop waits.
    Loop loop(server);
    EXPECT_EQ(names(loop.take(4)), kPoll);
    loop.stop();
  }
  {
    // The event receiver gone: the first send fails and nothing more is asked;
    // commands sent afterwards are dropped without waiting.
    server.reset();
    auto [command_tx, command_rx] = chan::bounded<WorkerCommand>(32);
    auto event_tx = chan::bounded<WorkerEvent>(32).first;
    std::thread(orvexfe::worker::worker_loop, server.client(), std::move(command_rx), std::move(event_tx),
                std::make_shared<std::atomic<bool>>(true), Loop::quiet())
        .join();
    EXPECT_EQ(server.seen(), std::vector<std::string>{"GET /api/status"});
    for (int i = 0; i < 40; ++i) EXPECT_FALSE(command_tx.send(C{C::LoadSecrets{}}));
  }
}

namespace {

// Drains the handle until `n` events came, or 90 seconds passed.
std::vector<WorkerEvent> collect(Worker& worker, size_t n) {
  std::vector<WorkerEvent> out;
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (out.size() < n) {
    for (auto& event : worker.drain_events()) out.push_back(std::move(event));
    if (out.size() >= n || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(5ms);
  }
  return out;
}

}  // namespace

TEST(Worker, PollsFromTheStartAndRunsCommands) {
  FakeOrvex server;
  auto worker = Worker::spawn(server.client(), Loop::quiet());
  EXPECT_EQ(names(collect(worker, 4)), kPoll);
  EXPECT_TRUE(worker.drain_events().empty());
  worker.set_polling(false);
  worker.send(C{C::PollNow{}});
  worker.send(C{C::LoadPackage{"p"}});
  EXPECT_EQ(names(collect(worker, 1)), "PackageDetail");
  EXPECT_EQ(worker.client().base_url(), server.server.url());
}

TEST(Worker, DestroyingTheHandleDoesNotWaitForTheExchangeInFlight) {
  FakeOrvex server;
  std::atomic<bool> entered{false}, release{false};
  server.server.on("GET", "/api/status", [&](const auto&) {
    entered = true;
    for (int i = 0; i < 2000 && !release; ++i) std::this_thread::sleep_for(5ms);
    return orvexfe::testkit::reply(200, R"({"services":[],"total":0,"running":0})");
  });
  {
    auto worker = Worker::spawn(server.client(), Loop::quiet());
    while (!entered) std::this_thread::sleep_for(1ms);
  }
  release = true;
}

// The service page's own loads hold up no click: with the overview's
// metrics query hanging, the binaries tab's load reaches the server while
// that query is still unanswered, on a connection of its own, and its event
// comes first. The time from sending the command to its request's arrival
// is recorded.
TEST(WorkerLoop, AClickGoesOutWhileAPageLoadHangs) {
  FakeOrvex server;
  const std::string query = "POST /api/metrics/query";
  server.hold(query);
  std::promise<std::chrono::steady_clock::time_point> arrived;
  server.server.on("GET", "/api/services/web/artifacts", [&arrived](const RecordedRequest&) {
    arrived.set_value(std::chrono::steady_clock::now());
    return orvexfe::testkit::reply(200, R"({"success":true,"data":[]})");
  });
  // Far longer than the test: the query ends only when let go.
  Loop loop(api::Client(server.server.url(), "admin", "pw", orvexfe::testkit::direct(10min)), false,
            Loop::quiet());
  LetGo let_go{server, query};
  // What opening the service page asks for.
  loop.send(C{C::LoadService{"web"}});
  loop.send(C{C::LoadLogs{std::nullopt, "web", ""}});
  loop.send(C{C::LoadReleases{"web"}});
  loop.send(C{C::LoadProcesses{"web"}});
  loop.send(C{C::LoadServiceMetrics{"web"}});
  ASSERT_TRUE(server.wait_for([&](const auto&) { return std::ranges::count(server.seen(), query) > 0; }));

  const auto sent = std::chrono::steady_clock::now();
  loop.send(C{C::LoadArtifacts{"web"}});
  auto when = arrived.get_future();
  ASSERT_EQ(when.wait_for(90s), std::future_status::ready) << "the click's request waited for the query";
  RecordProperty(
      "send_to_request_us",
      std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(when.get() - sent).count()));
  // The other loads' events and the click's come while the query hangs.
  const std::string before = names(loop.take(5));
  for (const char* event : {"ServiceDetail", "Logs", "Releases", "Processes", "Artifacts"})
    EXPECT_NE(before.find(event), std::string::npos) << before;
  server.release(query);
  EXPECT_EQ(names(loop.take(1)), "ServiceMetrics");
}

// Commands about the same data keep the order sent: while the first one's
// reply is held, the second's request does not go out, and its events
// follow the first one's. Commands about other data go side by side: the
// second's request reaches the server while the first's reply is held, and
// its events come first.
TEST(WorkerLoop, CommandsAboutTheSameDataKeepTheOrderSent) {
  using Make = std::function<WorkerCommand()>;
  const auto make = [](auto kind) -> Make { return [kind] { return C{kind}; }; };
  struct Case {
    const char* what;
    Make first;
    std::string held;  // the first one's request, whose reply is held
    std::string first_events;
    Make second;
    std::string request;  // the second one's first request
    std::string second_events;
    bool waits;
  };
  using A = api::ServiceAction;
  const Case cases[] = {
      {"another service's action", make(C::ServiceAction{"web", A::Restart}), "POST /api/services/restart",
       "ServiceActionDone", make(C::ServiceAction{"db", A::Stop}), "POST /api/services/stop",
       "ServiceActionDone", false},
      {"another list of the service", make(C::LoadReleases{"web"}), "GET /api/services/web/releases",
       "Releases", make(C::LoadArtifacts{"web"}), "GET /api/services/web/artifacts", "Artifacts", false},
      {"another page's list", make(C::LoadSecrets{}), "GET /api/secrets", "Secrets", make(C::LoadUpstreams{}),
       "GET /api/external-upstreams", "Upstreams", false},
      {"the service's next action", make(C::ServiceAction{"web", A::Start}), "POST /api/services/start",
       "ServiceActionDone", make(C::ServiceAction{"web", A::Stop}), "POST /api/services/stop",
       "ServiceActionDone", true},
      {"an action after a reload", make(C::ReloadServices{}), "POST /api/services/reload", "Notice",
       make(C::ServiceAction{"web", A::Restart}), "POST /api/services/restart", "ServiceActionDone", true},
      {"the next log page", make(C::LoadLogs{1, "web", ""}), "GET /api/services/web/logs", "Logs",
       make(C::LoadLogs{2, "web", ""}), "GET /api/services/web/logs", "Logs", true},
      {"an activation after a load of the releases", make(C::LoadReleases{"web"}),
       "GET /api/services/web/releases", "Releases", make(C::ActivateRelease{"web", "r1"}),
       "POST /api/services/web/activate", "ServiceActionDone Releases", true},
      {"an edit after a load of the detail", make(C::LoadService{"web"}), "GET /api/services/web",
       "ServiceDetail", make(C::SaveEnv{"web", {{"A", "2"}}, {}}), "PATCH /api/services/web/env",
       "EnvSaved ServiceDetail", true},
      {"the bindings after a rename", make(C::RenameSecret{"k", "k2"}), "POST /api/secrets/k/rename",
       "SecretSaved Secrets", make(C::LoadBindings{}), "GET /api/status", "SecretBindings", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOrvex server;
    server.hold(c.held);
    const auto routes = [&] {
      std::vector<std::string> out;
      for (const auto& r : server.server.requests()) out.push_back(r.method + " " + r.path);
      return out;
    };
    const auto events_in = [](const std::string& list) { return 1 + std::ranges::count(list, ' '); };
    Loop loop(server, /*poll=*/false);
    LetGo let_go{server, c.held};
    loop.send(c.first());
    await_requests(server, 1);
    loop.send(c.second());
    if (c.waits) {
      // A command about other data, sent after it, goes through meanwhile.
      loop.send(C{C::LoadPackage{"p"}});
      EXPECT_EQ(names(loop.take(1)), "PackageDetail");
      EXPECT_EQ(routes(), (std::vector<std::string>{c.held, "GET /api/packages/p"}));
      server.release(c.held);
      EXPECT_EQ(names(loop.take(events_in(c.first_events) + events_in(c.second_events))),
                c.first_events + " " + c.second_events);
      const auto after = routes();
      EXPECT_NE(std::find(after.begin() + 2, after.end(), c.request), after.end());
    } else {
      ASSERT_TRUE(server.wait_for([&](const auto&) { return std::ranges::count(routes(), c.request) > 0; }));
      EXPECT_EQ(names(loop.take(events_in(c.second_events))), c.second_events);
      server.release(c.held);
      EXPECT_EQ(names(loop.take(events_in(c.first_events))), c.first_events);
    }
  }
}

namespace {

// How many requests for `target` (method and path as sent) the server saw.
size_t requests_for(const FakeOrvex& server, std::string_view target) {
  return static_cast<size_t>(std::ranges::count(server.seen(), target));
}

// How many requests for the bindings of a service the server saw.
size_t bindings_requests(const FakeOrvex& server) {
  return static_cast<size_t>(std::ranges::count_if(server.seen(), [](std::string_view r) {
    return r.starts_with("GET /api/services/") && r.ends_with("/secrets");
  }));
}

}  // namespace

// The bindings of 2,000 services, their look-up held at the 11th: the poll
// keeps its interval meanwhile, and the look-up asks no service ahead.
TEST(WorkerLoop, ThePollKeepsItsIntervalWhileTheBindingsOfEveryServiceLoad) {
  FakeOrvex server;
  orvexfe::testkit::services_with_bindings(server, 2000);
  const std::string held = "GET /api/services/10xxx/secrets";
  server.hold(held);
  WorkerConfig config = Loop::quiet();
  config.poll_interval = 20ms;
  // Far longer than the test: the held request ends only when let go.
  Loop loop(api::Client(server.server.url(), "admin", "pw", orvexfe::testkit::direct(10min)), true, config);
  LetGo let_go{server, held};
  Drain drain(loop);
  loop.send(C{C::LoadBindings{}});
  ASSERT_TRUE(server.wait_for([&](const auto&) { return requests_for(server, held) == 1; }));
  const size_t polls = requests_for(server, "GET /api/status");
  EXPECT_TRUE(server.wait_for([&](const auto&) {
    return requests_for(server, "GET /api/status") >= polls + 3;
  })) << "no poll while the look-up ran";
  EXPECT_EQ(bindings_requests(server), 11u);
}

// The same look-up held at the 1001st service: a service action's poll
// follows it at once; commands about the secrets and about other data are
// answered meanwhile, an attach too. Let go, the look-up asks every
// service once, in status order, then asks again the service the attach
// changed after the look-up had asked it, and brings all their bindings.
TEST(WorkerLoop, TheBindingsOfEveryServiceHoldUpNoOtherCommand) {
  FakeOrvex server;
  orvexfe::testkit::services_with_bindings(server, 2000);
  server.set("POST /api/services/5xxx/secrets", orvexfe::testkit::text_reply("attached"));
  const std::string held = "GET /api/services/1000xxx/secrets";
  server.hold(held);
  Loop loop(api::Client(server.server.url(), "admin", "pw", orvexfe::testkit::direct(10min)), true,
            Loop::quiet());
  LetGo let_go{server, held};
  ASSERT_EQ(names(loop.take(4)), kPoll);
  loop.send(C{C::LoadBindings{}});
  ASSERT_TRUE(server.wait_for([&](const auto&) { return requests_for(server, held) == 1; }));

  loop.send(C{C::ServiceAction{"0xxx", api::ServiceAction::Stop}});
  ASSERT_EQ(names(loop.take(5)), "ServiceActionDone " + kPoll);
  loop.send(C{C::LoadSecrets{}});
  loop.send(C{C::RevealSecret{"k"}});
  loop.send(C{C::LoadPackages{}});
  auto answered = loop.take(3);
  std::ranges::sort(answered, {}, [](const WorkerEvent& e) { return e.kind.index(); });
  EXPECT_EQ(names(answered), "Secrets SecretValue Packages");

  loop.send(C{C::AttachSecret{"5xxx", "k", "K"}});
  auto attached = loop.take(2);
  ASSERT_EQ(names(attached), "SecretSaved ServiceSecretBindings");
  EXPECT_EQ(attached[1].as<E::ServiceSecretBindings>().service_id, "5xxx");
  EXPECT_EQ(requests_for(server, "POST /api/services/5xxx/secrets"), 1u);
  EXPECT_EQ(bindings_requests(server), 1002u);  // the attach's own reload among them

  server.release(held);
  auto rest = loop.take(1);
  ASSERT_EQ(names(rest), "SecretBindings");
  const auto& bindings = rest[0].as<E::SecretBindings>().bindings;
  ASSERT_EQ(bindings.size(), 2000u);
  for (size_t i = 0; i < bindings.size(); ++i) ASSERT_EQ(bindings[i].service_id, std::to_string(i) + "xxx");
  // Each service once in status order, the attach's reload amid them, and
  // the attached service again at the end.
  std::vector<std::string> asked;
  for (const auto& r : server.seen())
    if (r.starts_with("GET /api/services/") && r.ends_with("/secrets")) asked.push_back(r);
  std::vector<std::string> expected;
  for (int i = 0; i < 2000; ++i) {
    expected.push_back("GET /api/services/" + std::to_string(i) + "xxx/secrets");
    if (i == 1000) expected.push_back("GET /api/services/5xxx/secrets");
  }
  expected.push_back("GET /api/services/5xxx/secrets");
  EXPECT_EQ(asked, expected);
}

// The look-up of 300 services' bindings held at the 11th, and 34 more asked
// for meanwhile, as by a user going to and fro between the secrets tab and
// another: they wait as one look-up, which starts once the first is through
// and answers with the last ticket, which stands for every one before it.
// They never fill the line of commands: an alerts load sent after them
// goes out while the first look-up is still held.
TEST(WorkerLoop, LookUpsAskedForWhileOneWaitsAreServedByIt) {
  FakeOrvex server;
  orvexfe::testkit::services_with_bindings(server, 300);
  const std::string held = "GET /api/services/10xxx/secrets";
  server.hold(held);
  Loop loop(api::Client(server.server.url(), "admin", "pw", orvexfe::testkit::direct(10min)), false,
            Loop::quiet());
  LetGo let_go{server, held};
  const auto look_up = [](std::uint64_t ticket) {
    C command{C::LoadBindings{}};
    command.ticket = ticket;
    return command;
  };
  loop.send(look_up(1));
  ASSERT_TRUE(server.wait_for([&](const auto&) { return requests_for(server, held) == 1; }));
  for (std::uint64_t ticket = 2; ticket <= 35; ++ticket) loop.send(look_up(ticket));
  loop.send(C{C::LoadAlerts{}});
  ASSERT_EQ(names(loop.take(1)), "Alerts");
  EXPECT_EQ(requests_for(server, "GET /api/status"), 1u);

  server.release(held);
  auto answers = loop.take(2);
  ASSERT_EQ(names(answers), "SecretBindings SecretBindings");
  EXPECT_EQ(answers[0].as<E::SecretBindings>().ticket, 1u);
  EXPECT_EQ(answers[1].as<E::SecretBindings>().ticket, 35u);
  EXPECT_EQ(answers[1].as<E::SecretBindings>().bindings.size(), 300u);
  EXPECT_EQ(requests_for(server, "GET /api/status"), 2u);
  EXPECT_EQ(bindings_requests(server), 600u);
}

// A look-up whose second service's bindings fail, refused or with the
// connection dropped before any reply: its one answer is an error under
// the look-up's ticket that names the request, and the services after that
// one are not asked.
TEST(WorkerLoop, AFailedLookUpAnswersWithOneErrorUnderItsTicket) {
  struct Case {
    const char* what;
    orvexfe::testkit::Reply reply;
    std::string error;
  } cases[] = {
      {"refused", orvexfe::testkit::reply(500, R"({"success":false,"error":"boom"})"),
       "/api/services/1xxx/secrets: HTTP 500"},
      {"dropped", orvexfe::testkit::dropped(),
       "/api/services/1xxx/secrets: connection failed: Empty reply from server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOrvex server;
    orvexfe::testkit::services_with_bindings(server, 3);
    server.set_reply("GET /api/services/1xxx/secrets", c.reply);
    Loop loop(server, /*poll=*/false);
    C command{C::LoadBindings{}};
    command.ticket = 7;
    loop.send(std::move(command));
    auto answer = loop.take(1);
    ASSERT_EQ(names(answer), "Error");
    EXPECT_EQ(answer[0].as<E::Error>().ticket, 7u);
    EXPECT_EQ(answer[0].as<E::Error>().error.display(), c.error);
    EXPECT_EQ(requests_for(server, "GET /api/services/2xxx/secrets"), 0u);
  }
}

namespace {

// A reply that lists `bindings`.
std::string bindings_json(const std::vector<api::SecretBinding>& bindings) {
  std::string list;
  for (const auto& b : bindings)
    list += (list.empty() ? "" : ",") + std::string(R"({"service_id":")") + b.service_id +
            R"(","secret_id":")" + b.secret_id + R"(","inject_as":")" + b.inject_as + R"("})";
  return R"({"success":true,"data":[)" + list + "]}";
}

// The bindings of services "0xxx" .. "1999xxx" as a server keeps them,
// changed by the attaches (of "db" as "DB"), the rename of "k" to "k2" and
// the deletion of "old" it answers: at first each service is bound to "k" as
// "K", and "3xxx" and "1500xxx" to "old" as well. The bindings of `held`
// are answered as they are at first, whatever changes (FakeOrvex::hold
// holds that route).
void keep_bindings(FakeOrvex& server, const std::string& held) {
  struct Kept {
    std::mutex mutex;
    std::map<std::string, std::vector<api::SecretBinding>> of;
  };
  auto kept = std::make_shared<Kept>();
  const auto answer = [](std::string text) {
    return orvexfe::testkit::reply(200, orvexfe::testkit::text_reply(text));
  };
  server.set("GET /api/status", orvexfe::testkit::status_list(2000, 3, true));
  for (int i = 0; i < 2000; ++i) {
    const std::string id = std::to_string(i) + "xxx";
    kept->of[id] = {{id, "k", "K"}};
    if (i == 3 || i == 1500) kept->of[id].push_back({id, "old", "OLD"});
    const std::string path = "/api/services/" + id + "/secrets";
    if (id == held)
      server.set("GET " + path, bindings_json(kept->of[id]));
    else
      server.server.on("GET", path, [kept, id](const RecordedRequest&) {
        std::lock_guard lock(kept->mutex);
        return orvexfe::testkit::reply(200, bindings_json(kept->of[id]));
      });
    server.server.on("POST", path, [kept, id, answer](const RecordedRequest&) {
      std::lock_guard lock(kept->mutex);
      kept->of[id].push_back({id, "db", "DB"});
      return answer("attached");
    });
  }
  server.server.on("POST", "/api/secrets/k/rename", [kept, answer](const RecordedRequest&) {
    std::lock_guard lock(kept->mutex);
    for (auto& [id, list] : kept->of)
      for (auto& b : list)
        if (b.secret_id == "k") b.secret_id = "k2";
    return answer("secret renamed");
  });
  server.server.on("DELETE", "/api/secrets/old", [kept, answer](const RecordedRequest&) {
    std::lock_guard lock(kept->mutex);
    for (auto& [id, list] : kept->of) std::erase_if(list, [](const auto& b) { return b.secret_id == "old"; });
    return answer("secret deleted");
  });
}

}  // namespace

// The look-up of 2,000 services' bindings held at the 1001st: attaches to a
// service it has asked and to one it has not, a rename and a deletion reach
// the server at once and are answered meanwhile. Let go, the look-up brings
// the server's bindings as they are after those changes: it asks the
// service it had asked before the attach once more, and applies the rename
// and the deletion to what it had read before them.
TEST(WorkerLoop, ChangesToTheBindingsGoOutAtOnceAndTheLookUpBringsThem) {
  FakeOrvex server;
  keep_bindings(server, "1000xxx");
  const std::string held = "GET /api/services/1000xxx/secrets";
  server.hold(held);
  Loop loop(api::Client(server.server.url(), "admin", "pw", orvexfe::testkit::direct(10min)), false,
            Loop::quiet());
  LetGo let_go{server, held};
  loop.send(C{C::LoadBindings{}});
  ASSERT_TRUE(server.wait_for([&](const auto&) { return requests_for(server, held) == 1; }));

  loop.send(C{C::AttachSecret{"5xxx", "db", "DB"}});
  loop.send(C{C::AttachSecret{"1700xxx", "db", "DB"}});
  loop.send(C{C::RenameSecret{"k", "k2"}});
  loop.send(C{C::DeleteSecret{"old"}});
  EXPECT_EQ(names(loop.take(8)),
            "SecretSaved ServiceSecretBindings SecretSaved ServiceSecretBindings SecretSaved Secrets "
            "SecretSaved Secrets");
  EXPECT_EQ(bindings_requests(server), 1001u + 2u);  // the attaches' reloads too

  server.release(held);
  auto answer = loop.take(1);
  ASSERT_EQ(names(answer), "SecretBindings");
  std::vector<std::string> expected, bindings;
  for (int i = 0; i < 2000; ++i) {
    expected.push_back(std::to_string(i) + "xxx k2 K");
    if (i == 5 || i == 1700) expected.push_back(std::to_string(i) + "xxx db DB");
  }
  for (const auto& b : answer[0].as<E::SecretBindings>().bindings)
    bindings.push_back(b.service_id + " " + b.secret_id + " " + b.inject_as);
  EXPECT_EQ(bindings, expected);
  // Each service once, the attaches' reloads and "5xxx" once more: the
  // server saw one request more than without the changes.
  EXPECT_EQ(bindings_requests(server), 2000u + 2u + 1u);
  EXPECT_EQ(requests_for(server, "GET /api/services/5xxx/secrets"), 3u);
}
