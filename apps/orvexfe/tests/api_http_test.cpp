// The HTTP agent against real servers on 127.0.0.1.

#include "orvexfe/api/http.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "orvexfe/api/client.hpp"
#include "support/gzip_bomb.hpp"
#include "support/recording_server.hpp"

namespace http = orvexfe::api::http;
using namespace std::chrono_literals;
using orvexfe::testkit::Certificate;
using orvexfe::testkit::gzip_bomb;
using orvexfe::testkit::make_self_signed;
using orvexfe::testkit::peak_resident;
using orvexfe::testkit::peak_rise;
using orvexfe::testkit::Proxy;
using orvexfe::testkit::RecordedRequest;
using orvexfe::testkit::RecordingServer;
using orvexfe::testkit::redirect;
using orvexfe::testkit::Reply;
using orvexfe::testkit::reply;
using orvexfe::testkit::reset_peak;
using orvexfe::testkit::streamed;

namespace {

http::AgentConfig config(std::chrono::milliseconds timeout = 30s) {
  return orvexfe::testkit::direct(timeout);
}

http::Request get(std::string url) {
  http::Request r;
  r.url = std::move(url);
  return r;
}

std::string body_of(http::Outcome& outcome) {
  EXPECT_TRUE(outcome.has_value()) << outcome.error().text;
  if (!outcome) return {};
  auto text = outcome->read_to_string(1 << 20);
  EXPECT_TRUE(text.has_value()) << text.error().text;
  return text.value_or("");
}

// A body that a test can watch being read and rewound.
class CountingSource : public http::BodySource {
 public:
  explicit CountingSource(std::string data) : data_(std::move(data)) {}
  uint64_t size() const override { return data_.size(); }
  std::expected<size_t, std::string> read(std::span<char> out) override {
    if (fail_) return std::unexpected("disk on fire");
    const size_t n = std::min(out.size(), data_.size() - pos_);
    std::copy_n(data_.data() + pos_, n, out.data());
    pos_ += n;
    return n;
  }
  bool rewind() override {
    ++rewinds;
    pos_ = 0;
    return true;
  }
  int rewinds = 0;
  bool fail_ = false;

 private:
  std::string data_;
  size_t pos_ = 0;
};

}  // namespace

TEST(HttpAgent, SendsEachMethodWithItsBodyAndHeaders) {
  RecordingServer server;
  server.on("GET", "/api/status", reply(200, "[1]"));
  server.otherwise([](const RecordedRequest& r) { return reply(200, "\"" + r.method + "\""); });
  auto agent = http::Agent::make(config());

  struct Case {
    http::Method method;
    std::optional<std::string> body;
  };
  for (const Case& c : {Case{http::Method::Get, {}}, Case{http::Method::Post, R"({"service_id":"a"})"},
                        Case{http::Method::Post, ""}, Case{http::Method::Post, {}},
                        Case{http::Method::Patch, R"({"A":"1"})"}, Case{http::Method::Delete, {}}}) {
    SCOPED_TRACE(std::string(http::method_name(c.method)));
    server.clear_requests();
    http::Request request = get(server.url() + "/api/x?query=a%20b");
    request.method = c.method;
    request.authorization = "Basic YTpi";
    if (c.body) {
      request.body = *c.body;
      request.content_type = "application/json";
    }
    auto outcome = agent->send(std::move(request));
    ASSERT_TRUE(outcome) << outcome.error().text;
    EXPECT_EQ(outcome->status(), 200);
    EXPECT_EQ(body_of(outcome), "\"" + std::string(http::method_name(c.method)) + "\"");
    const auto seen = server.requests().at(0);
    EXPECT_EQ(seen.method, http::method_name(c.method));
    EXPECT_EQ(seen.target, "/api/x?query=a%20b");
    EXPECT_EQ(seen.header("Authorization"), "Basic YTpi");
    EXPECT_EQ(seen.body, c.body.value_or(""));
    EXPECT_EQ(seen.header("Content-Type"),
              c.body ? std::optional<std::string>("application/json") : std::nullopt);
    EXPECT_EQ(seen.header("Expect"), std::nullopt);
    const bool sends_body = c.method == http::Method::Post || c.method == http::Method::Patch;
    EXPECT_EQ(seen.header("Content-Length"),
              sends_body ? std::optional<std::string>(std::to_string(seen.body.size())) : std::nullopt);
  }

  auto outcome = agent->send(get(server.url() + "/api/status"));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->header("content-type"), "application/json");
  EXPECT_EQ(outcome->url(), server.url() + "/api/status");
  EXPECT_EQ(body_of(outcome), "[1]");
}

TEST(HttpAgent, ErrorStatusesComeBackAsReplies) {
  RecordingServer server;
  server.on("GET", "/missing", reply(404, R"({"success":false})"));
  auto agent = http::Agent::make(config());
  auto outcome = agent->send(get(server.url() + "/missing"));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->status(), 404);
}

TEST(HttpAgent, ReusesConnectionsWithinThePoolLimits) {
  RecordingServer server;
  server.on("GET", "/a", reply(200, "ok"));
  std::vector<std::unique_ptr<RecordingServer>> more;
  for (int i = 0; i < 3; ++i) {
    more.push_back(std::make_unique<RecordingServer>());
    more.back()->on("GET", "/a", reply(200, "ok"));
  }
  RecordingServer other;
  other.on("GET", "/big", reply(200, std::string(1 << 20, 'x')));
  auto agent = http::Agent::make(config());
  for (int i = 0; i < 3; ++i) {
    auto outcome = agent->send(get(server.url() + "/a"));
    EXPECT_EQ(body_of(outcome), "ok");
  }
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].remote_port, seen[1].remote_port);
  EXPECT_EQ(seen[1].remote_port, seen[2].remote_port);
  EXPECT_EQ(agent->idle_connections(), 1u);

  // Five replies open at once need five connections; at most three stay for one host.
  std::vector<http::Response> open;
  for (int i = 0; i < 5; ++i) open.push_back(std::move(*agent->send(get(server.url() + "/a"))));
  for (auto& r : open) EXPECT_EQ(r.read_to_string(100).value_or(""), "ok");
  open.clear();
  EXPECT_EQ(agent->idle_connections(), 3u);

  // Ten idle connections in all.
  for (const auto& s : more) {
    for (int j = 0; j < 3; ++j) open.push_back(std::move(*agent->send(get(s->url() + "/a"))));
  }
  for (auto& r : open) EXPECT_EQ(r.read_to_string(100).value_or(""), "ok");
  open.clear();
  EXPECT_EQ(agent->idle_connections(), 10u);

  // A reply dropped before its end does not go back to the pool.
  auto big = agent->send(get(other.url() + "/big"));
  ASSERT_TRUE(big);
  big = std::unexpected(http::Error{});
  EXPECT_EQ(agent->idle_connections(), 10u);
}

TEST(HttpAgent, IdleConnectionsExpire) {
  RecordingServer server;
  server.on("GET", "/a", reply(200, "ok"));
  auto c = config();
  c.max_idle_time = 1ms;
  auto agent = http::Agent::make(c);
  for (int i = 0; i < 2; ++i) {
    {
      auto outcome = agent->send(get(server.url() + "/a"));
      EXPECT_EQ(body_of(outcome), "ok");
    }
    std::this_thread::sleep_for(5ms);
  }
  const auto seen = server.requests();
  EXPECT_NE(seen.at(0).remote_port, seen.at(1).remote_port);
}

TEST(HttpAgent, ManyThreadsShareOneAgent) {
  RecordingServer server;
  server.otherwise([](const RecordedRequest& r) { return reply(200, r.path); });
  auto agent = http::Agent::make(config());
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 15; ++i) {
        const std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
        auto outcome = agent->send(get(server.url() + path));
        if (outcome && outcome->read_to_string(1000).value_or("") == path) ++good;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 90);
  EXPECT_LE(agent->idle_connections(), 3u);
}

TEST(HttpAgent, RedirectsAreFollowedWithoutCredentials) {
  RecordingServer other;
  other.on("GET", "/final", reply(200, "landed"));
  RecordingServer server;
  server.on("GET", "/start", redirect(302, "/middle?x=1"));
  server.on("GET", "/middle", redirect(301, other.url() + "/final"));

  auto agent = http::Agent::make(config());
  http::Request request = get(server.url() + "/start");
  request.authorization = "Basic c2VjcmV0";
  auto outcome = agent->send(std::move(request));
  ASSERT_TRUE(outcome) << outcome.error().text;
  EXPECT_EQ(outcome->status(), 200);
  EXPECT_EQ(outcome->url(), other.url() + "/final");
  EXPECT_EQ(body_of(outcome), "landed");

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("Authorization"), "Basic c2VjcmV0");
  EXPECT_EQ(seen[1].target, "/middle?x=1");
  EXPECT_EQ(seen[1].header("Authorization"), std::nullopt);
  EXPECT_EQ(other.requests().at(0).header("Authorization"), std::nullopt);
}

TEST(HttpAgent, DotSegmentsGoOutAsWritten) {
  // Neither a path as given nor the target of a redirect loses its "." and
  // ".." segments: the server decides what they mean.
  RecordingServer server;
  server.on("GET", "/hop", redirect(302, "/a/../b/./c?x=/../y"));
  server.on("DELETE", "/hop", redirect(307, "/keep/../gone"));
  server.otherwise([](const RecordedRequest& r) { return reply(200, r.method + " " + r.target); });
  auto agent = http::Agent::make(config());

  struct Case {
    http::Method method;
    std::string path, target;  // as sent, as finally answered
  };
  for (const Case& c :
       {Case{http::Method::Get, "/x/./y/../z", "/x/./y/../z"},
        Case{http::Method::Delete, "/api/p/versions/..?target=x", "/api/p/versions/..?target=x"},
        Case{http::Method::Get, "/hop", "/a/../b/./c?x=/../y"},
        Case{http::Method::Delete, "/hop", "/keep/../gone"}}) {
    SCOPED_TRACE(c.path);
    http::Request request = get(server.url() + c.path);
    request.method = c.method;
    auto outcome = agent->send(std::move(request));
    EXPECT_EQ(body_of(outcome), std::string(http::method_name(c.method)) + " " + c.target);
  }
}

TEST(HttpAgent, RedirectMethodsAndBodies) {
  RecordingServer server;
  server.on("POST", "/see-other", redirect(303, "/done"));
  server.on("POST", "/temporary", redirect(307, "/done"));
  server.otherwise([](const RecordedRequest& r) { return reply(200, r.method + " " + r.body); });
  auto agent = http::Agent::make(config());

  http::Request request = get(server.url() + "/see-other");
  request.method = http::Method::Post;
  request.body = std::string("{}");
  request.content_type = "application/json";
  auto outcome = agent->send(request);
  EXPECT_EQ(body_of(outcome), "GET ");
  EXPECT_EQ(server.requests().back().header("Content-Type"), std::nullopt);

  request.url = server.url() + "/temporary";
  outcome = agent->send(request);
  EXPECT_EQ(body_of(outcome), "POST {}");

  CountingSource source("streamed body");
  request.body = &source;
  outcome = agent->send(request);
  EXPECT_EQ(body_of(outcome), "POST streamed body");
  EXPECT_GE(source.rewinds, 1);
}

TEST(HttpAgent, AtMostTenRedirects) {
  RecordingServer server;
  // /r/N redirects to /r/N-1; /r/0 answers.
  server.otherwise([](const RecordedRequest& r) {
    const int n = std::stoi(r.path.substr(3));
    return n == 0 ? reply(200, "end") : redirect(302, "/r/" + std::to_string(n - 1));
  });
  auto agent = http::Agent::make(config());
  auto ten = agent->send(get(server.url() + "/r/10"));
  EXPECT_EQ(body_of(ten), "end");

  auto eleven = agent->send(get(server.url() + "/r/11"));
  ASSERT_FALSE(eleven);
  EXPECT_EQ(eleven.error().text, "too many redirects (more than 10)");
}

TEST(HttpAgent, FailuresBeforeAnyReply) {
  auto agent = http::Agent::make(config());
  struct Case {
    std::string url;
    std::string text_part;
  };
  for (const Case& c : {Case{"http://127.0.0.1:1/api/status", "Failed to connect"},
                        Case{"not a url/api/status", "invalid URL"}, Case{"/api/status", "invalid URL"},
                        Case{"ftp://127.0.0.1/api/status", "unsupported URL scheme \"ftp\""}}) {
    SCOPED_TRACE(c.url);
    auto outcome = agent->send(get(c.url));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, http::Error::Kind::Failed);
    EXPECT_NE(outcome.error().text.find(c.text_part), std::string::npos) << outcome.error().text;
  }
}

TEST(HttpAgent, TimeLimitCoversTheWholeExchange) {
  std::atomic<bool> finished{false};
  RecordingServer server;
  // The head comes at once, then a byte every 40 ms: 80 bytes take over three seconds.
  server.on("GET", "/slow-body", streamed(std::vector<std::string>(80, "x"), 40ms));
  server.on("GET", "/slow-head", [&](const RecordedRequest&) {
    for (int i = 0; i < 500 && !finished; ++i) std::this_thread::sleep_for(10ms);
    return reply(200, "late");
  });
  server.on("GET", "/fast", reply(200, "fast"));
  auto agent = http::Agent::make(config(1000ms));

  auto slow_body = agent->send(get(server.url() + "/slow-body"));
  ASSERT_TRUE(slow_body) << slow_body.error().text;
  EXPECT_EQ(slow_body->status(), 200);
  auto text = slow_body->read_to_string(1000);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind, http::Error::Kind::TimedOut);
  EXPECT_NE(text.error().text.find("timed out"), std::string::npos) << text.error().text;

  auto slow_head = agent->send(get(server.url() + "/slow-head"));
  finished = true;
  ASSERT_FALSE(slow_head);
  EXPECT_EQ(slow_head.error().kind, http::Error::Kind::TimedOut);

  // The agent stays usable.
  auto fast = agent->send(get(server.url() + "/fast"));
  EXPECT_EQ(body_of(fast), "fast");
}

// A caller that a busy machine did not run from before the reply came until
// after its limit ran out still gets the reply: the agent's clock stands
// still until the server has answered, then jumps past the limit. The reply
// is a head alone, which the server writes at once (a body would follow in
// a write of its own, and a read that waits for it past the limit fails).
TEST(HttpAgent, AReplyThatCameWhileTheCallerDidNotRunIsTaken) {
  std::atomic<bool> answered{false};
  RecordingServer server;
  server.on("GET", "/answer", [&](const RecordedRequest&) {
    answered = true;
    Reply r = reply(200, "");
    r.headers.emplace_back("X-Answer", "in time");
    return r;
  });
  const auto start = std::chrono::steady_clock::now();
  auto c = config(10'000ms);
  c.clock = [&] { return answered ? start + 1h : start; };
  auto agent = http::Agent::make(c);
  auto outcome = agent->send(get(server.url() + "/answer"));
  ASSERT_TRUE(outcome) << outcome.error().text;
  EXPECT_EQ(outcome->header("X-Answer"), "in time");
  EXPECT_EQ(body_of(outcome), "");
}

TEST(HttpAgent, ReadsLinesOfAStream) {
  RecordingServer server;
  server.on("GET", "/lines", streamed({"data: one\r\n", "data: t", "wo\n\n", "x\r\ny\nlast"}, 1ms));
  auto agent = http::Agent::make(config());
  auto outcome = agent->send(get(server.url() + "/lines"));
  ASSERT_TRUE(outcome);
  std::vector<std::string> lines;
  std::string line;
  while (true) {
    auto more = outcome->read_line(line);
    ASSERT_TRUE(more) << more.error().text;
    if (!*more) break;
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"data: one", "data: two", "", "x", "y", "last"}));

  server.on("GET", "/long", reply(200, std::string(100, 'a') + "\n"));
  outcome = agent->send(get(server.url() + "/long"));
  ASSERT_TRUE(outcome);
  auto too_long = outcome->read_line(line, 50);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().kind, http::Error::Kind::LineTooLong);
}

TEST(HttpAgent, AnotherThreadStopsAStream) {
  RecordingServer server;
  server.on("GET", "/stream", streamed({"data: first\n"}, 0ms, /*hold_open=*/true));
  // The default ten-second limit: only the stop flag can end this quickly.
  auto c = config(10'000ms);
  auto agent = http::Agent::make(c);
  std::atomic<bool> stop{false};
  http::Request request = get(server.url() + "/stream");
  request.stop = &stop;
  auto outcome = agent->send(std::move(request));
  ASSERT_TRUE(outcome) << outcome.error().text;
  std::string line;
  ASSERT_TRUE(outcome->read_line(line).value_or(false));
  EXPECT_EQ(line, "data: first");

  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop = true;
  });
  auto next = outcome->read_line(line);
  stopper.join();
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().kind, http::Error::Kind::Aborted);
  EXPECT_EQ(next.error().text, "request stopped");
}

// The test server's own threads are few (eight): a stream held open must
// give its thread back once the client leaves, or the tests that open and
// leave streams find the server deaf.
TEST(TestServer, AStreamHeldOpenEndsWhenTheClientLeaves) {
  RecordingServer server;
  server.on("GET", "/stream", streamed({"data: first\n"}, 0ms, /*hold_open=*/true));
  server.on("GET", "/fast", reply(200, "fast"));
  auto agent = http::Agent::make(config(5'000ms));
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    auto outcome = agent->send(get(server.url() + "/stream"));
    ASSERT_TRUE(outcome) << outcome.error().text;
    std::string line;
    ASSERT_TRUE(outcome->read_line(line).value_or(false));
  }  // each reply is dropped unfinished: its connection closes
  auto fast = agent->send(get(server.url() + "/fast"));
  EXPECT_EQ(body_of(fast), "fast") << server.load();
}

TEST(HttpAgent, AnotherThreadStopsAWaitForTheReplyHead) {
  std::atomic<bool> finished{false};
  RecordingServer server;
  server.on("GET", "/silent", [&](const RecordedRequest&) {
    for (int i = 0; i < 1000 && !finished; ++i) std::this_thread::sleep_for(10ms);
    return reply(200, "late");
  });
  auto agent = http::Agent::make(config(10'000ms));
  std::atomic<bool> stop{false};
  http::Request request = get(server.url() + "/silent");
  request.stop = &stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop = true;
  });
  auto outcome = agent->send(std::move(request));
  stopper.join();
  finished = true;
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, http::Error::Kind::Aborted);
}

TEST(HttpAgent, LargeBodiesStreamThrough) {
  RecordingServer server;
  std::string big;
  for (int i = 0; i < 300'000; ++i) big += std::to_string(i) + "\n";
  server.on("GET", "/big", reply(200, big, "application/octet-stream"));
  auto agent = http::Agent::make(config());
  auto outcome = agent->send(get(server.url() + "/big"));
  ASSERT_TRUE(outcome);
  std::string line;
  int expected = 0;
  while (outcome->read_line(line).value_or(false)) {
    if (line != std::to_string(expected)) break;
    ++expected;
  }
  EXPECT_EQ(expected, 300'000);

  outcome = agent->send(get(server.url() + "/big"));
  ASSERT_TRUE(outcome);
  std::string copy;
  char buf[8192];
  while (true) {
    auto n = outcome->read(buf);
    ASSERT_TRUE(n);
    if (*n == 0) break;
    copy.append(buf, *n);
  }
  EXPECT_EQ(copy, big);
}

// A small gzip body that inflates to 1 GiB: the exchange stops with the
// error as soon as the body passes the request's limit, never holding much
// more than the limit, and the API client shows it as the bad reply it is
// (not as the empty list its first bytes spell). A body that inflates to
// the limit exactly is read whole.
TEST(HttpAgent, ABodyInflatingPastTheLimitFails) {
  const std::string head = R"({"services":[],"total":0,"running":0})";
  Reply bomb = reply(200, gzip_bomb(head, size_t{1} << 30), "application/octet-stream");
  bomb.headers = {{"Content-Encoding", "gzip"}};
  ASSERT_LT(bomb.body.size(), 2u << 20);
  RecordingServer server;
  server.on("GET", "/api/status", bomb);
  // The same body inflating to just the limit is read whole.
  bomb.body = gzip_bomb(head, orvexfe::api::kReplyLimit - head.size());
  server.on("GET", "/api/fits", bomb);
  auto agent = http::Agent::make(config());
  const auto limited = [&](std::string path) {
    http::Request request = get(server.url() + path);
    request.body_limit = orvexfe::api::kReplyLimit;
    return request;
  };

  auto fits = agent->send(limited("/api/fits"));
  ASSERT_TRUE(fits);
  auto whole = fits->read_to_string(orvexfe::api::kReplyLimit);
  ASSERT_TRUE(whole) << whole.error().text;
  EXPECT_EQ(whole->size(), orvexfe::api::kReplyLimit);

  const bool measured = reset_peak();
  const size_t before = peak_resident();
  auto outcome = agent->send(limited("/api/status"));
  ASSERT_TRUE(outcome);
  auto text = outcome->read_to_string(orvexfe::api::kReplyLimit);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind, http::Error::Kind::TooLarge);
  EXPECT_EQ(text.error().text, "reply larger than 4 MiB after decompression");
  if (measured && before > 0) {
    // The limit and the gzip body once or twice over, not the inflated GiB.
    EXPECT_LT(peak_rise(before), size_t{48} << 20) << "the inflated body was held";
  }

  const orvexfe::api::Client client(server.url(), {}, {}, agent);
  auto status = client.status();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().display(), "bad response: reply larger than 4 MiB after decompression");
}

// A body without a limit is read as a stream, held back while its reader
// is away: it is asked for uncompressed, since libcurl would go on
// inflating it into memory of its own meanwhile. A reply compressed all the
// same, in its content or in its transfer coding, fails at its head with
// nothing inflated; an error status still comes back as a reply. A body
// with a limit is asked for gzip.
TEST(HttpAgent, AStreamedBodyIsAskedForUncompressedAndRefusedCompressed) {
  Reply content = streamed({gzip_bomb("data: ", size_t{1} << 30, 'x')}, 0ms);
  content.content_type = "application/octet-stream";
  content.headers = {{"Content-Encoding", "gzip"}};
  Reply transfer = content;
  transfer.headers = {{"Transfer-Encoding", "gzip"}};
  Reply missing = content;
  missing.status = 404;
  RecordingServer server;
  server.on("GET", "/content", content);
  server.on("GET", "/transfer", transfer);
  server.on("GET", "/missing", missing);
  server.on("GET", "/plain", streamed({"data: a\n"}, 0ms));
  auto agent = http::Agent::make(config());

  for (const std::string path : {"/content", "/transfer"}) {
    SCOPED_TRACE(path);
    const bool measured = reset_peak();
    const size_t before = peak_resident();
    auto outcome = agent->send(get(server.url() + path));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, http::Error::Kind::Failed);
    EXPECT_EQ(outcome.error().text, "reply compressed (gzip) though asked for uncompressed");
    if (measured && before > 0) {
      EXPECT_LT(peak_rise(before), size_t{32} << 20) << "it was inflated";
    }
  }
  auto missing_reply = agent->send(get(server.url() + "/missing"));
  ASSERT_TRUE(missing_reply) << missing_reply.error().text;
  EXPECT_EQ(missing_reply->status(), 404);

  auto plain = agent->send(get(server.url() + "/plain"));
  EXPECT_EQ(body_of(plain), "data: a\n");
  http::Request limited = get(server.url() + "/plain");
  limited.body_limit = 100;
  auto small = agent->send(limited);
  EXPECT_EQ(body_of(small), "data: a\n");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 5u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(seen[i].header("Accept-Encoding"), "identity") << seen[i].path;
  EXPECT_EQ(seen[4].header("Accept-Encoding"), "gzip");
}

TEST(HttpAgent, StreamedRequestBody) {
  RecordingServer server;
  server.otherwise([](const RecordedRequest& r) { return reply(200, std::to_string(r.body.size())); });
  auto agent = http::Agent::make(config());
  CountingSource source(std::string(3 << 20, 'b'));
  http::Request request = get(server.url() + "/api/services/a/binary");
  request.method = http::Method::Post;
  request.content_type = "application/octet-stream";
  request.body = &source;
  auto outcome = agent->send(request);
  EXPECT_EQ(body_of(outcome), std::to_string(3 << 20));

  CountingSource broken("abc");
  broken.fail_ = true;
  request.body = &broken;
  outcome = agent->send(request);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, http::Error::Kind::BadBody);
  EXPECT_EQ(outcome.error().text, "disk on fire");
}

// A server may close a kept-alive connection just as a request arrives on
// it, and a streamed body cut on its way out cannot be sent again: streamed
// bodies never go on an idle connection. The idle one stays in the pool.
TEST(HttpAgent, StreamedBodiesGoOnANewConnection) {
  RecordingServer server;
  server.otherwise([](const RecordedRequest& r) { return reply(200, std::to_string(r.body.size())); });
  auto agent = http::Agent::make(config());
  // The reply read and dropped, its connection back in the pool.
  const auto exchange = [&](http::Request request) {
    auto outcome = agent->send(std::move(request));
    return body_of(outcome);
  };
  EXPECT_EQ(exchange(get(server.url() + "/a")), "0");
  EXPECT_EQ(agent->idle_connections(), 1u);

  CountingSource source("abc");
  http::Request upload = get(server.url() + "/api/services/a/binary");
  upload.method = http::Method::Post;
  upload.body = &source;
  EXPECT_EQ(exchange(upload), "3");
  EXPECT_EQ(exchange(get(server.url() + "/b")), "0");

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[1].remote_port, seen[0].remote_port);
  EXPECT_EQ(agent->idle_connections(), 2u);
}

TEST(HttpAgent, TlsIsAlwaysVerified) {
  const Certificate cert = make_self_signed({"localhost"}, {"127.0.0.1"});
  RecordingServer server(cert);
  server.on("GET", "/api/status", reply(200, "[]"));

  // Not trusted by the system store.
  auto agent = http::Agent::make(config());
  auto refused = agent->send(get(server.url() + "/api/status"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, http::Error::Kind::Failed);
  EXPECT_NE(refused.error().text.find("certificate"), std::string::npos) << refused.error().text;
  EXPECT_EQ(server.request_count(), 0u);

  // Trusted explicitly: verified and accepted, for the names it was made for.
  auto c = config();
  c.extra_ca_pem = cert.cert_pem;
  auto trusting = http::Agent::make(c);
  auto accepted = trusting->send(get(server.url() + "/api/status"));
  EXPECT_EQ(body_of(accepted), "[]");

  const Certificate other_name = make_self_signed({"orvex.example"}, {});
  RecordingServer misnamed(other_name);
  c.extra_ca_pem = other_name.cert_pem;
  auto wrong_host = http::Agent::make(c)->send(get(misnamed.url() + "/api/status"));
  ASSERT_FALSE(wrong_host);
  EXPECT_EQ(misnamed.request_count(), 0u);
}

TEST(HttpProxy, TakenFromTheEnvironmentInOrder) {
  using Env = std::map<std::string, std::string>;
  const auto from = [](const Env& env) {
    return http::ProxyConfig::from([&](const char* name) -> const char* {
      auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    });
  };
  struct Case {
    Env env;
    std::string proxy;
  };
  for (const Case& c : {
           Case{{}, ""},
           Case{{{"http_proxy", "h"}}, "h"},
           Case{{{"http_proxy", "h"}, {"HTTP_PROXY", "H"}}, "H"},
           Case{{{"HTTP_PROXY", "H"}, {"https_proxy", "s"}}, "s"},
           Case{{{"https_proxy", "s"}, {"HTTPS_PROXY", "S"}}, "S"},
           Case{{{"HTTPS_PROXY", "S"}, {"all_proxy", "a"}}, "a"},
           Case{{{"all_proxy", "a"}, {"ALL_PROXY", "A"}, {"http_proxy", "h"}}, "A"},
           Case{{{"ALL_PROXY", ""}, {"http_proxy", "h"}}, "h"},
       }) {
    EXPECT_EQ(from(c.env).proxy, c.proxy);
  }

  const auto config = from({{"HTTP_PROXY", "http://proxy:3128"},
                            {"NO_PROXY", "localhost, .internal.example,10.0.0.1:8080 [::1] *.wild.example"},
                            {"no_proxy", "ignored.example"}});
  struct Host {
    std::string host;
    bool direct;
  };
  for (const Host& h :
       {Host{"localhost", true}, Host{"LOCALHOST", true}, Host{"internal.example", true},
        Host{"api.internal.example", true}, Host{"notinternal.example", false}, Host{"10.0.0.1", true},
        Host{"10.0.0.10", false}, Host{"[::1]", true}, Host{"a.wild.example", true},
        Host{"ignored.example", false}, Host{"orvex.io", false}}) {
    EXPECT_EQ(config.proxy_for(h.host).empty(), h.direct) << h.host;
  }
  EXPECT_TRUE(from({{"http_proxy", "p"}, {"no_proxy", "*"}}).proxy_for("anything").empty());
  EXPECT_EQ(from({{"http_proxy", "p"}, {"no_proxy", "x.example"}}).proxy_for("y.example"), "p");
}

TEST(HttpProxy, RequestsGoThroughTheProxyUnlessExempt) {
  RecordingServer server;
  server.on("GET", "/api/status", reply(200, "[]"));
  Proxy proxy;

  auto c = config();
  c.proxy.proxy = proxy.url();
  auto agent = http::Agent::make(c);
  http::Request request = get(server.url() + "/api/status?a=1");
  request.authorization = "Basic eDp5";
  auto outcome = agent->send(request);
  EXPECT_EQ(body_of(outcome), "[]");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, server.url() + "/api/status?a=1");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Basic eDp5");

  c.proxy.no_proxy = {"127.0.0.1"};
  auto direct = http::Agent::make(c)->send(request);
  EXPECT_EQ(body_of(direct), "[]");
  EXPECT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(server.requests().size(), 2u);
}
