#include "support/recording_server.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace orvexfe::testkit {

namespace {

// httplib's own count (eight on most machines).
constexpr std::size_t kServerThreads = 8;

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower() is undefined for a negative char.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Sleeps in slices of at most 2 ms, so that a stopping server is noticed soon even in a long gap.
void sleep_unless(const std::atomic<bool>& stopping, std::chrono::milliseconds total) {
  const auto end = std::chrono::steady_clock::now() + total;
  while (!stopping.load() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(total, std::chrono::milliseconds(2)));
  }
}

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  // The data still belongs to the BIO: it is copied here, before the caller frees it.
  return std::string(data, static_cast<size_t>(n));
}

// The port of a socket's address, IPv4 or IPv6; -1 for any other.
int port_of(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

// This process's socket on port `local` whose peer is on port `peer`: the
// server's end of the connection a request came in on (the client's end,
// when in this process too, has the ports the other way round); -1 if none.
int connection_socket(int local, int peer) {
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return -1;
  int found = -1;
  while (const dirent* entry = ::readdir(fds)) {
    int fd = -1;
    const char* name = entry->d_name;
    // Skips "." and "..", which are no numbers, and the descriptor this very search has open.
    if (std::from_chars(name, name + std::strlen(name), fd).ec != std::errc() || fd == ::dirfd(fds)) continue;
    sockaddr_storage mine{}, theirs{};
    socklen_t mine_size = sizeof mine, theirs_size = sizeof theirs;
    // Files that are no sockets fail here, and so does the listening socket, which has no peer.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &mine_size) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &theirs_size) != 0)
      continue;
    if (port_of(mine) == local && port_of(theirs) == peer) {
      found = fd;
      break;
    }
  }
  ::closedir(fds);
  // The descriptor stays httplib's: callers may look at it or shut it down, but must not close it.
  return found;
}

// Whether the client has left a connection it only reads from: it closed
// its end (or, over TLS, sent its closing alert). httplib notices only when
// a write fails, so a stream held open in silence would keep its server
// thread until the server stops, and the server runs out of threads.
bool client_left(int fd) {
  if (fd < 0) return false;
  char c;
  const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  // 0 is an orderly close and more than 0 is unread bytes, such as the closing alert; both count
  // as gone. EAGAIN means open and silent, so the client is still there.
  return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

}  // namespace

api::http::AgentConfig direct(std::chrono::milliseconds timeout) {
  api::http::AgentConfig config;
  config.proxy = {};
  config.timeout = timeout;
  return config;
}

// Names match in any case; of a header sent more than once, only the first value found is
// returned.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

Reply reply(int status, std::string body, std::string content_type) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}

// The gap comes between chunks, not before the first: three chunks 10 ms apart take about 20 ms.
// With hold_open the connection then stays open in silence.
Reply streamed(std::vector<std::string> chunks, std::chrono::milliseconds gap, bool hold_open) {
  Reply r;
  r.chunks = std::move(chunks);
  r.gap = gap;
  r.hold_open = hold_open;
  r.content_type = "text/event-stream";
  return r;
}

Reply dropped() {
  Reply r;
  r.dropped = true;
  return r;
}

Reply redirect(int status, std::string location) {
  Reply r = reply(status, "", "text/plain");
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

Certificate make_self_signed(const std::vector<std::string>& dns_names, const std::vector<std::string>& ips) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // Versions count from zero: 2 is X.509 v3, which extensions need.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from an hour ago, so that a clock slightly behind does not find it not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("orvex test"),
                             -1, -1, 0);
  X509_set_issuer_name(cert, name);
  std::string san;
  for (const auto& d : dns_names) san += (san.empty() ? "DNS:" : ",DNS:") + d;
  for (const auto& ip : ips) san += (san.empty() ? "IP:" : ",IP:") + ip;
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  if (!san.empty()) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, san.c_str());
    // The certificate takes a copy, so this one is still ours to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signed last: the signature covers all the fields set above, and a later change would break it.
  X509_sign(cert, key, EVP_sha256());

  Certificate out;
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  out.cert_pem = bio_text(bio);
  BIO_free(bio);
  bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  out.key_pem = bio_text(bio);
  BIO_free(bio);
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

// httplib's thread pool, counting the connections that wait for one of its
// threads and those on one.
class RecordingServer::CountingPool : public httplib::TaskQueue {
 public:
  // The counters are the server's own, held by reference: the pool must not outlive them.
  CountingPool(std::size_t threads, std::atomic<int>& waiting, std::atomic<int>& serving)
      : pool_(threads), waiting_(waiting), serving_(serving) {}

  void enqueue(std::function<void()> job) override {
    // Counted before the pool has the job; a thread could otherwise take it first and bring the
    // count below zero.
    ++waiting_;
    pool_.enqueue([this, job = std::move(job)] {
      --waiting_;
      ++serving_;
      // A job is a whole connection, with all the requests kept alive on it, not a single request.
      job();
      --serving_;
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
  std::atomic<int>& waiting_;
  std::atomic<int>& serving_;
};

RecordingServer::RecordingServer() : server_(std::make_unique<httplib::Server>()) { start(); }

RecordingServer::RecordingServer(const Certificate& tls) : tls_(true) {
  BIO* bio = BIO_new_mem_buf(tls.cert_pem.data(), static_cast<int>(tls.cert_pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  bio = BIO_new_mem_buf(tls.key_pem.data(), static_cast<int>(tls.key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  server_ = std::make_unique<httplib::SSLServer>(cert, key);
  // The server's TLS context holds its own references by now, so these can go.
  X509_free(cert);
  EVP_PKEY_free(key);
  start();
}

RecordingServer::~RecordingServer() {
  // Set before stop(): a reply held open ends only when it sees this, and the join waits for the
  // thread it occupies.
  stopping_ = true;
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string RecordingServer::url() const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

// httplib parses multipart bodies itself and hands a plain content reader
// nothing: such a request is relabelled before routing so that its body is
// recorded byte for byte, and its own Content-Type restored in the record.
constexpr const char* kMultipartType = "X-Recorded-Multipart-Type";

// Handlers and settings are all in place before the accept loop starts, so the first request
// already finds them.
void RecordingServer::start() {
  server_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    if (req.get_header_value("Content-Type").starts_with("multipart/form-data")) {
      auto& headers = const_cast<httplib::Request&>(req).headers;  // a request the server owns, not const
      const auto it = headers.find("Content-Type");
      headers.emplace(kMultipartType, it->second);
      headers.erase(it);
      headers.emplace("Content-Type", "application/octet-stream");
    }
    // Unhandled lets the routing go on, now with the changed headers.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  const auto record = [](const httplib::Request& req, std::string body) {
    RecordedRequest r;
    r.method = req.method;
    r.target = req.target;
    // "/a?b=1" gives the path "/a" and the query "b=1"; without a '?' the path is the whole target
    // and the query stays empty.
    const auto q = r.target.find('?');
    r.path = r.target.substr(0, q);
    if (q != std::string::npos) r.query = r.target.substr(q + 1);
    for (const auto& [key, value] : req.headers) {
      // httplib adds the address and port entries itself; the client never sent them.
      if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT" ||
          key == kMultipartType)
        continue;
      if (key == "Content-Type" && req.has_header(kMultipartType))
        r.headers.emplace_back(key, req.get_header_value(kMultipartType));
      else
        r.headers.emplace_back(key, value);
    }
    r.body = std::move(body);
    r.remote_port = req.remote_port;
    return r;
  };
  // `record` is captured by value, because the handlers live on after start() has returned.
  const auto plain = [this, record](const httplib::Request& req, httplib::Response& res) {
    serve(record(req, req.body), &res);
  };
  const auto reading = [this, record](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& reader) {
    std::string body;
    // The body comes in pieces; returning true asks for the next.
    reader([&](const char* data, size_t n) {
      body.append(data, n);
      return true;
    });
    serve(record(req, std::move(body)), &res);
  };
  // The patterns match any path: serve() does the real routing, so routes can still be added while
  // the server runs.
  server_->Get(".*", plain);
  server_->Options(".*", plain);
  server_->Post(".*", reading);
  server_->Put(".*", reading);
  server_->Patch(".*", reading);
  server_->Delete(".*", reading);
  // httplib owns the pool it gets here and deletes it when the accept loop ends.
  server_->new_task_queue = [this] { return new CountingPool(kServerThreads, waiting_, serving_); };
  server_->set_keep_alive_max_count(1000);
  // Small chunks go out at once instead of being gathered, which keeps the gaps of a streamed
  // reply real.
  server_->set_tcp_nodelay(true);
  // Stopping waits for idle kept-alive connections to time out: keep that short.
  server_->set_keep_alive_timeout(1);
  // Bound on the caller's thread, so port_ is set, and url() is right, before the constructor
  // returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the accept loop runs would be lost and the join would hang:
  // hand the server out only once it is running.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void RecordingServer::serve(const RecordedRequest& request, void* response) {
  auto& res = *static_cast<httplib::Response*>(response);
  Handler handler;
  {
    // The lock covers only the record and the choice. The handler is copied and runs without it,
    // so it may call on() or requests() itself, and a slow one holds up no other request.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // Newest first: a later on() for the same method and path replaces the earlier one.
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
      if (it->method == request.method && it->path == request.path) {
        handler = it->handler;
        break;
      }
    }
    if (!handler) handler = fallback_;
  }
  Reply r = handler ? handler(request) : reply(404, "no route", "text/plain");
  if (r.dropped) {
    // Shut down, not closed: httplib still owns the descriptor and closes it itself. The client
    // sees the connection end without an answer.
    if (const int fd = connection_socket(port_, request.remote_port); fd >= 0) ::shutdown(fd, SHUT_RDWR);
    return;
  }
  res.status = r.status;
  for (const auto& [key, value] : r.headers) res.set_header(key.c_str(), value);
  if (r.close) res.set_header("Connection", "close");
  // No chunks but hold_open still goes on to the stream: the client gets the headers and then
  // silence.
  if (r.chunks.empty() && !r.hold_open) {
    res.set_content(r.body, r.content_type.c_str());
    return;
  }
  // Counted up here and down in the release callback at the end, which httplib runs when it is
  // done with the reply.
  ++streaming_;
  res.set_chunked_content_provider(
      r.content_type,
      [this, chunks = std::move(r.chunks), gap = r.gap, hold = r.hold_open, broken = r.broken,
       next = size_t{0}, peer = request.remote_port,
       socket = std::optional<int>()](size_t, httplib::DataSink& sink) mutable {
        if (stopping_) return false;
        if (next < chunks.size()) {
          if (next > 0) sleep_unless(stopping_, gap);
          const auto& chunk = chunks[next++];
          return sink.write(chunk.data(), chunk.size()) && !stopping_;
        }
        if (hold) {
          // Looked up once and kept, as the search goes through all open descriptors and this
          // branch runs about every 5 ms.
          if (!socket) socket = connection_socket(port_, peer);
          sleep_unless(stopping_, std::chrono::milliseconds(5));
          return !stopping_.load() && !client_left(*socket);
        }
        if (broken) return false;  // the server drops the connection
        // Writes the chunk that ends the body, so the client knows the reply is complete.
        sink.done();
        return true;
      },
      [this](bool) { --streaming_; });
}

RecordingServer& RecordingServer::on(std::string method, std::string path, Reply r) {
  return on(std::move(method), std::move(path), [r = std::move(r)](const RecordedRequest&) { return r; });
}

RecordingServer& RecordingServer::on(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_.push_back({std::move(method), std::move(path), std::move(handler)});
  return *this;
}

RecordingServer& RecordingServer::on_sequence(std::string method, std::string path,
                                              std::vector<Reply> replies) {
  // serve() copies the handler for each request: the position has to be shared by the copies, and
  // locked, as requests may come on several threads.
  auto state = std::make_shared<std::pair<std::mutex, size_t>>();
  return on(std::move(method), std::move(path),
            [state, replies = std::move(replies)](const RecordedRequest&) {
              std::lock_guard lock(state->first);
              // The last reply repeats: three replies are given as 0, 1, 2, 2 and so on. An empty
              // list makes at() throw.
              const size_t i = std::min(state->second++, replies.size() - 1);
              return replies.at(i);
            });
}

RecordingServer& RecordingServer::otherwise(Handler handler) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(handler);
  return *this;
}

// A copy, so the test can go through it while more requests come in.
std::vector<RecordedRequest> RecordingServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t RecordingServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void RecordingServer::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// The counts are read one after another while the server works, so they may not add up to a single
// moment.
std::string RecordingServer::load() const {
  return "server: " + std::to_string(serving_.load()) + " of " + std::to_string(kServerThreads) +
         " threads on a connection, " + std::to_string(waiting_.load()) + " connections waiting for one, " +
         std::to_string(streaming_.load()) + " streamed replies open";
}

Proxy::Proxy() {
  server_.otherwise([](const RecordedRequest& req) {
    // The target comes in absolute form: http://host:port/path?query
    const std::string& t = req.target;
    const auto authority = t.find("://");
    if (authority == std::string::npos) return reply(400, "proxy: not an absolute target", "text/plain");
    const auto slash = t.find('/', authority + 3);
    const std::string origin = t.substr(0, slash);
    const std::string path = slash == std::string::npos ? "/" : t.substr(slash);
    httplib::Client upstream(origin);
    httplib::Headers headers;
    std::string content_type;
    for (const auto& [key, value] : req.headers) {
      // These belong to the connection to the proxy; the upstream client sets its own host and
      // length.
      if (iequals(key, "Host") || iequals(key, "Proxy-Connection") || iequals(key, "Content-Length"))
        continue;
      if (iequals(key, "Content-Type")) content_type = value;
      headers.emplace(key, value);
    }
    httplib::Result res = req.method == "GET"      ? upstream.Get(path, headers)
                          : req.method == "DELETE" ? upstream.Delete(path, headers, req.body, content_type)
                          : req.method == "PATCH"  ? upstream.Patch(path, headers, req.body, content_type)
                                                   : upstream.Post(path, headers, req.body, content_type);
    if (!res) return reply(502, "proxy: upstream failed", "text/plain");
    // Only the status, the body and the content type come back; other upstream headers are not
    // passed on.
    Reply r = reply(res->status, res->body, res->get_header_value("Content-Type"));
    return r;
  });
}

Proxy::~Proxy() = default;

}  // namespace orvexfe::testkit
