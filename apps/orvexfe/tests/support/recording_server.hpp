#pragma once
// Test servers on 127.0.0.1: an HTTP(S) server that records every request
// and answers from a per-test script, a self-signed certificate for the TLS
// cases, and a small forwarding proxy.
//
//   RecordingServer server;
//   server.on("GET", "/api/status", reply(200, R"([])"));
//   api::Client client(server.url(), "admin", "secret", testkit::direct());
//   ...
//   EXPECT_EQ(server.requests().at(0).header("Authorization"), "Basic ...");

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "orvexfe/api/http.hpp"

namespace httplib {
class Server;
}

namespace orvexfe::testkit {

// Agent settings for tests against these servers: no proxy from the
// machine's environment, and a roomy time limit unless a test is about it.
api::http::AgentConfig direct(std::chrono::milliseconds timeout = std::chrono::seconds(30));

struct RecordedRequest {
  std::string method;
  std::string path;    // without the query, percent escapes kept as sent
  std::string query;   // after "?", as sent; empty when there is none
  std::string target;  // path and query exactly as on the request line
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int remote_port = -1;  // the client's side of the connection

  // First header of that name, any letter case.
  std::optional<std::string> header(std::string_view name) const;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Streamed form, sent chunked: the pieces, `gap` apart; with `hold_open`
  // the stream then stays open until the client leaves or the server stops;
  // with `broken` the connection is dropped after them, the body unfinished.
  std::vector<std::string> chunks;
  std::chrono::milliseconds gap{0};
  bool hold_open = false;
  bool broken = false;
  // The connection is closed after this reply.
  bool close = false;
  // The connection is dropped before any reply: the client reads nothing.
  bool dropped = false;
};

Reply reply(int status, std::string body, std::string content_type = "application/json");
// A reply sent in pieces, `gap` apart.
Reply streamed(std::vector<std::string> chunks, std::chrono::milliseconds gap, bool hold_open = false);
// A redirect to `location`.
Reply redirect(int status, std::string location);
// No reply: the connection is dropped as soon as the request is in.
Reply dropped();

// A private key and a self-signed certificate for the listed DNS names and IP addresses.
struct Certificate {
  std::string cert_pem;
  std::string key_pem;
};
Certificate make_self_signed(const std::vector<std::string>& dns_names, const std::vector<std::string>& ips);

class RecordingServer {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  // Plain HTTP, or HTTPS with the given certificate.
  RecordingServer();
  explicit RecordingServer(const Certificate& tls);
  ~RecordingServer();
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (or https), without a trailing slash.
  std::string url() const;

  // Script: requests with this method and path (query not compared) get this reply.
  // Handlers run on the server's threads; one that waits should watch a flag
  // the test sets before the server is destroyed (which waits for handlers).
  RecordingServer& on(std::string method, std::string path, Reply reply);
  RecordingServer& on(std::string method, std::string path, Handler handler);
  // Successive requests get successive replies; the last one repeats.
  RecordingServer& on_sequence(std::string method, std::string path, std::vector<Reply> replies);
  // Requests that match no route; the default answers 404 "no route".
  RecordingServer& otherwise(Handler handler);

  std::vector<RecordedRequest> requests() const;
  size_t request_count() const;
  void clear_requests();

  // How busy the server is, for a test that explains a failure: connections
  // on a server thread and waiting for one, streamed replies still open.
  std::string load() const;

 private:
  struct Route {
    std::string method, path;
    Handler handler;
  };
  class CountingPool;
  void start();
  void serve(const RecordedRequest& request, void* response);

  bool tls_ = false;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> waiting_{0}, serving_{0}, streaming_{0};
  mutable std::mutex mutex_;
  std::vector<Route> routes_;
  Handler fallback_;
  std::vector<RecordedRequest> requests_;
};

// A forwarding HTTP proxy on 127.0.0.1 for plain http targets: records every
// request it gets (the target in absolute form) and passes it on.
class Proxy {
 public:
  Proxy();
  ~Proxy();
  std::string url() const { return server_.url(); }
  std::vector<RecordedRequest> requests() const { return server_.requests(); }

 private:
  RecordingServer server_;
};

}  // namespace orvexfe::testkit
