// The live log stream thread against a recording server: framing and
// batches, failures, reconnects, and how quickly a stop returns.

#include "orvexfe/worker/log_stream.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "support/gzip_bomb.hpp"
#include "support/recording_server.hpp"

namespace api = orvexfe::api;
namespace worker = orvexfe::worker;
using namespace std::chrono_literals;
using orvexfe::testkit::RecordedRequest;
using orvexfe::testkit::RecordingServer;
using orvexfe::testkit::Reply;
using orvexfe::testkit::reply;
using orvexfe::testkit::streamed;
using worker::StreamMessage;
using Steady = std::chrono::steady_clock;

namespace {

constexpr std::string_view kPath = "/api/services/web/logs/stream";

StreamMessage lines(std::vector<std::string> l) { return {StreamMessage::Lines{std::move(l)}}; }
// The first batch of a connection.
StreamMessage opening(std::vector<std::string> l) { return {StreamMessage::Lines{std::move(l), true}}; }
StreamMessage stream_status(std::string text, bool notice) {
  return {StreamMessage::Status{std::move(text), notice}};
}
const StreamMessage kReconnecting = stream_status(std::string(worker::kStreamReconnecting), true);

api::Client client_for(const RecordingServer& server, std::chrono::milliseconds timeout = 30s) {
  return api::Client(server.url(), "admin", "pw", orvexfe::testkit::direct(timeout));
}

// Drains `stream` into `got` until `done` holds or `limit` has passed (only
// a failure waits that long).
bool collect(worker::LogStream& stream, std::vector<StreamMessage>& got,
             const std::function<bool(const std::vector<StreamMessage>&)>& done,
             Steady::duration limit = 60s) {
  const auto deadline = Steady::now() + limit;
  while (!done(got)) {
    if (Steady::now() > deadline) return false;
    for (auto& m : stream.drain()) got.push_back(std::move(m));
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

bool has(const std::vector<StreamMessage>& got, const StreamMessage& m, size_t times = 1) {
  return static_cast<size_t>(std::count(got.begin(), got.end(), m)) >= times;
}

// A stop that waits for what it should cut short (a stream held open, a
// pause or a time limit of an hour, a channel no one drains) takes an hour
// or for ever; one that cuts it short takes a moment even on a loaded
// machine, far less than this.
constexpr Steady::duration kAtOnce = 20s;

// How long `stream.stop()` takes.
Steady::duration time_stop(worker::LogStream stream) {
  const auto start = Steady::now();
  std::move(stream).stop();
  return Steady::now() - start;
}

}  // namespace

TEST(LogStream, FramingAndBatches) {
  std::string many;
  for (int i = 0; i < 450; ++i) many += "data: " + std::to_string(i) + "\n";
  std::vector<std::string> first200, second200, last50;
  for (int i = 0; i < 450; ++i)
    (i < 200 ? first200 : i < 400 ? second200 : last50).push_back(std::to_string(i));

  struct Case {
    std::string name;
    std::vector<std::string> chunks;
    std::vector<StreamMessage> want;  // before the reconnect notice
  };
  const std::vector<Case> cases = {
      {"two events", {"data: a\n\ndata: b\n\n"}, {opening({"a"}), lines({"b"})}},
      {"one event of two lines", {"data: a\ndata: b\n\n"}, {opening({"a", "b"})}},
      {"batch limit", {many}, {opening(first200), lines(second200), lines(last50)}},
      {"other fields", {"event: log\nid: 7\n: comment\ndata:x\ndata\ndata: \nretry: 5\n\n"}, {opening({""})}},
      {"CR LF and split chunks", {"data: o", "ne\r\n", "data: two\r", "\n\r\n"}, {opening({"one", "two"})}},
      {"payload kept as sent", {"data:  {\"msg\": \"x\"} \n\n"}, {opening({" {\"msg\": \"x\"} "})}},
      {"invalid UTF-8 repaired",
       {"data: a\xFF"
        "b\n\ndata: next\n\n"},
       {opening({"a\uFFFD"
                 "b"}),
        lines({"next"})}},
      {"last line without line feed", {"data: a\n\ndata: tail"}, {opening({"a"}), lines({"tail"})}},
      // A line of 1 MiB and more is passed over with a notice; the connection stays.
      {"line over the limit",
       {"data: a\n\ndata: " + std::string(1 << 20, 'x') + "\n\ndata: b\n\n"},
       {opening({"a"}), lines({"a log line of 1048582 bytes was not shown"}), lines({"b"})}},
      {"line over the limit in chunks",
       {"data: a\n\ndata: " + std::string(1 << 20, 'x'), "yz\r", "\n\r\ndata: b\n\n"},
       {opening({"a"}), lines({"a log line of 1048584 bytes was not shown"}), lines({"b"})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServer server;
    server.on("GET", std::string(kPath), streamed(c.chunks, 1ms));
    auto stream = worker::spawn_log_stream(client_for(server), "web", "", 1h);
    std::vector<StreamMessage> got;
    ASSERT_TRUE(collect(stream, got, [](const auto& g) { return has(g, kReconnecting); }));
    got.pop_back();
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(server.request_count(), 1u);
  }
}

TEST(LogStream, QueryIsSentAsTyped) {
  RecordingServer server;
  server.on("GET", "/api/services/a%20b%2Fc/logs/stream", streamed({"data: x\n\n"}, 0ms));
  for (const std::string query : {"", " level=error & x "}) {
    auto stream = worker::spawn_log_stream(client_for(server), "a b/c", query, 1h);
    std::vector<StreamMessage> got;
    ASSERT_TRUE(collect(stream, got, [](const auto& g) { return has(g, kReconnecting); }));
    EXPECT_EQ(got.front(), opening({"x"}));
  }
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/api/services/a%20b%2Fc/logs/stream");
  EXPECT_EQ(seen[1].target, "/api/services/a%20b%2Fc/logs/stream?query=%20level%3Derror%20%26%20x%20");
  EXPECT_EQ(seen[1].header("Authorization"), "Basic YWRtaW46cHc=");
}

TEST(LogStream, FailedRequestIsReportedOnceWithoutRetry) {
  RecordingServer server;
  server.on("GET", std::string(kPath), reply(404, "{}"));
  server.on("GET", "/api/services/locked/logs/stream", reply(401, ""));
  struct Case {
    std::string service, text;
  };
  for (const Case& c : {Case{"web", "/api/services/web/logs/stream: HTTP 404"},
                        Case{"locked", "401: credentials rejected — wrong user or password"}}) {
    server.clear_requests();
    auto stream = worker::spawn_log_stream(client_for(server), c.service, "", 1ms);
    std::vector<StreamMessage> got;
    ASSERT_TRUE(collect(stream, got, [](const auto& g) { return !g.empty(); }));
    // The thread has ended: the channel says so once it is empty, and nothing more comes.
    std::this_thread::sleep_for(100ms);
    for (auto& m : stream.drain()) got.push_back(std::move(m));
    EXPECT_EQ(got, (std::vector<StreamMessage>{stream_status(c.text, false)}));
    EXPECT_EQ(server.request_count(), 1u);
  }
}

// The stream is asked for uncompressed, and a server that heeds it sends
// its lines plain. One that compresses the stream all the same, here one
// endless line that inflates to a gigabyte, is refused at once with nothing
// inflated, and the stream ends as for any failed request.
TEST(LogStream, IsAskedForUncompressedAndACompressedOneIsRefused) {
  Reply compressed = streamed({orvexfe::testkit::gzip_bomb("data: ", size_t{1} << 30, 'x')}, 0ms);
  compressed.content_type = "application/octet-stream";
  compressed.headers = {{"Content-Encoding", "gzip"}};
  RecordingServer server;
  server.on("GET", std::string(kPath), [&](const RecordedRequest& r) {
    return r.header("Accept-Encoding") == "identity" ? streamed({"data: plain\n\n"}, 0ms) : compressed;
  });
  {
    auto stream = worker::spawn_log_stream(client_for(server), "web", "", 1h);
    std::vector<StreamMessage> got;
    ASSERT_TRUE(collect(stream, got, [](const auto& g) { return has(g, kReconnecting); }));
    EXPECT_EQ(got, (std::vector<StreamMessage>{opening({"plain"}), kReconnecting}));
  }

  server.on("GET", std::string(kPath), compressed);
  const bool measured = orvexfe::testkit::reset_peak();
  const size_t before = orvexfe::testkit::peak_resident();
  auto stream = worker::spawn_log_stream(client_for(server), "web", "", 1ms);
  std::vector<StreamMessage> got;
  ASSERT_TRUE(collect(stream, got, [](const auto& g) { return !g.empty(); }));
  EXPECT_EQ(got, (std::vector<StreamMessage>{stream_status(
                     "connection failed: reply compressed (gzip) though asked for uncompressed", false)}));
  if (measured && before > 0) {
    EXPECT_LT(orvexfe::testkit::peak_rise(before), size_t{32} << 20) << "the line was inflated";
  }
}

TEST(LogStream, StaysOnOneConnectionPastTheOverallLimit) {
  // Other calls end after one second; a stream held open for four seconds,
  // a numbered event every 20 ms, arrives whole on its one connection.
  std::vector<std::string> chunks, want;
  for (int i = 0; i < 200; ++i) {
    chunks.push_back(fmt::format("data: {}\n\n", i));
    want.push_back(std::to_string(i));
  }
  RecordingServer server;
  server.on("GET", std::string(kPath), streamed(chunks, 20ms, /*hold_open=*/true));
  auto stream = worker::spawn_log_stream(client_for(server, 1s), "web", "", 1ms);
  std::vector<StreamMessage> got;
  std::vector<std::string> payloads;
  ASSERT_TRUE(collect(
      stream, got,
      [&](const auto& g) {
        payloads.clear();
        for (const auto& m : g) {
          if (const auto* l = std::get_if<StreamMessage::Lines>(&m.kind))
            payloads.insert(payloads.end(), l->lines.begin(), l->lines.end());
        }
        return payloads.size() >= want.size();
      },
      20s));
  EXPECT_EQ(payloads, want);
  for (const auto& m : got) EXPECT_FALSE(std::holds_alternative<StreamMessage::Status>(m.kind));
  EXPECT_EQ(server.request_count(), 1u);
}

TEST(LogStream, ReconnectsAfterThePauseWhenTheBodyEndsOrBreaks) {
  // The lines received, then the notice, then the pause of
  // kStreamReconnectPause, during which nothing is asked, and a new
  // connection once it is over; the test decides when it is over. An event
  // cut short by a broken connection still delivers its lines.
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "broken" : "ended");
    auto body = streamed({"data: 1\n\n", "data: 2\n\n", "data: 3\n"}, 1ms);
    body.broken = broken;
    RecordingServer server;
    server.on("GET", std::string(kPath), body);
    // Shared with the thread, which outlives the handle.
    struct Pauses {
      std::mutex mutex;
      std::condition_variable changed;
      std::vector<std::chrono::milliseconds> asked;
      size_t ended = 0;
      bool leaving = false;
    };
    const auto shared = std::make_shared<Pauses>();
    Pauses& pauses = *shared;
    const worker::PauseWait wait = [shared](worker::StopSignal&, std::chrono::milliseconds pause) {
      Pauses& p = *shared;
      std::unique_lock lock(p.mutex);
      const size_t index = p.asked.size();
      p.asked.push_back(pause);
      p.changed.wait(lock, [&] { return p.ended > index || p.leaving; });
      return p.leaving;
    };
    auto [sender, receiver] = chan::bounded<StreamMessage>(worker::kStreamChannelCapacity);
    auto stop = std::make_shared<worker::StopSignal>();
    worker::LogStream stream(
        std::move(receiver), stop,
        std::thread([sender = std::move(sender), client = client_for(server), stop, wait]() mutable {
          worker::log_stream_loop(std::move(sender), std::move(client), "web", "", stop,
                                  worker::kStreamReconnectPause, wait);
        }));
    // Declared after the stream: lets a pause go before the stream stops.
    struct Leave {
      Pauses& pauses;
      ~Leave() {
        {
          std::lock_guard lock(pauses.mutex);
          pauses.leaving = true;
        }
        pauses.changed.notify_all();
      }
    } leave{pauses};
    const auto asked = [&] {
      std::lock_guard lock(pauses.mutex);
      return pauses.asked;
    };

    std::vector<StreamMessage> got;
    ASSERT_TRUE(collect(stream, got, [&](const auto& g) { return g.size() >= 4 && !asked().empty(); }));
    EXPECT_EQ(got, (std::vector<StreamMessage>{opening({"1"}), lines({"2"}), lines({"3"}), kReconnecting}));
    EXPECT_EQ(asked(), std::vector<std::chrono::milliseconds>{worker::kStreamReconnectPause});
    EXPECT_EQ(server.request_count(), 1u) << "asked again during the pause";
    {
      std::lock_guard lock(pauses.mutex);
      pauses.ended = 1;
    }
    pauses.changed.notify_all();
    // The new connection's first batch is marked as such again.
    ASSERT_TRUE(collect(stream, got, [](const auto& g) { return g.size() >= 5; }));
    EXPECT_EQ(got.at(4), opening({"1"}));
    EXPECT_EQ(server.request_count(), 2u);
  }
}

TEST(LogStream, ThePauseLastsUntilItsEndOrAStop) {
  worker::StopSignal quiet;
  const auto start = Steady::now();
  EXPECT_FALSE(quiet.wait_for(200ms));
  EXPECT_GE(Steady::now() - start, 200ms);

  worker::StopSignal stopped;
  std::thread stopper([&] { stopped.request(); });
  EXPECT_TRUE(stopped.wait_for(1h));
  stopper.join();
  EXPECT_TRUE(stopped.wait_for(1h)) << "a stop that came first ends the next pause too";
}

TEST(LogStream, SilentStreamStaysOpenUntilStopped) {
  // Silent for five times the overall limit of other calls: no reconnect,
  // no message; stopping still returns at once.
  RecordingServer server;
  server.on("GET", std::string(kPath), streamed({}, 0ms, /*hold_open=*/true));
  auto stream = worker::spawn_log_stream(client_for(server, 200ms), "web", "", 1ms);
  while (server.request_count() == 0) std::this_thread::sleep_for(2ms);
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(stream.drain().empty());
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_LT(time_stop(std::move(stream)), kAtOnce);
}

TEST(LogStream, StopReturnsAtOnce) {
  // A silent stream held open under a time limit of an hour.
  RecordingServer silent;
  silent.on("GET", std::string(kPath), streamed({"data: a\n"}, 0ms, /*hold_open=*/true));
  {
    auto stream = worker::spawn_log_stream(client_for(silent, 1h), "web", "");
    while (silent.request_count() == 0) std::this_thread::sleep_for(2ms);
    EXPECT_LT(time_stop(std::move(stream)), kAtOnce);
  }

  // During a reconnect pause of an hour.
  RecordingServer ending;
  ending.on("GET", std::string(kPath), streamed({"data: a\n\n"}, 0ms));
  {
    auto stream = worker::spawn_log_stream(client_for(ending), "web", "", 1h);
    std::vector<StreamMessage> got;
    ASSERT_TRUE(collect(stream, got, [](const auto& g) { return has(g, kReconnecting); }));
    EXPECT_LT(time_stop(std::move(stream)), kAtOnce);
    EXPECT_EQ(ending.request_count(), 1u);
  }

  // With the channel full (40 events, 8 places) and the thread waiting for
  // room; the handle going out of scope stops it too.
  RecordingServer busy;
  std::string events;
  for (int i = 0; i < 40; ++i) events += "data: " + std::to_string(i) + "\n\n";
  busy.on("GET", std::string(kPath), streamed({events}, 0ms, /*hold_open=*/true));
  Steady::time_point start;
  {
    auto [sender, receiver] = chan::bounded<StreamMessage>(worker::kStreamChannelCapacity);
    auto queued = std::make_shared<std::counting_semaphore<>>(0);
    receiver.notify_with(chan::make_notify([queued] { queued->release(); }));
    auto stop = std::make_shared<worker::StopSignal>();
    worker::LogStream stream(
        std::move(receiver), stop,
        std::thread([sender = std::move(sender), client = client_for(busy), stop]() mutable {
          worker::log_stream_loop(std::move(sender), std::move(client), "web", "", stop);
        }));
    for (size_t i = 0; i < worker::kStreamChannelCapacity; ++i)
      ASSERT_TRUE(queued->try_acquire_for(60s)) << "only " << i << " batches came";
    start = Steady::now();
  }
  EXPECT_LT(Steady::now() - start, kAtOnce);
}
