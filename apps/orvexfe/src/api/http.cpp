#include "orvexfe/api/http.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace orvexfe::api::http {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();
// Body bytes buffered ahead of the reader before the transfer is paused.
constexpr size_t kReadAhead = 256 * 1024;
// How often a waiting transfer looks at its stop flag.
constexpr int kStopPollMs = 25;
// TCP keep-alive of every connection: seconds of silence before the first
// probe, seconds between probes, unanswered probes before the peer is dead.
constexpr long kKeepAliveIdle = 30;
constexpr long kKeepAliveInterval = 10;
constexpr int kKeepAliveProbes = 3;

// "4 MiB", "512 KiB" or "1000 bytes": a limit as people write it.
std::string size_text(size_t bytes) {
  constexpr size_t kKiB = 1024, kMiB = kKiB * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
  if (bytes >= kKiB && bytes % kKiB == 0) return fmt::format("{} KiB", bytes / kKiB);
  return fmt::format("{} bytes", bytes);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// libcurl (before 8.9) has no option for the probe count: set on each new socket.
int on_socket(void*, curl_socket_t fd, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) {
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveProbes, sizeof kKeepAliveProbes);
  }
  return CURL_SOCKOPT_OK;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The first content or transfer coding a reply head names beyond identity
// (and chunked framing), or empty when its body comes as sent.
std::string coding_of(const std::vector<std::pair<std::string, std::string>>& headers) {
  for (const auto& [name, value] : headers) {
    const bool content = iequals(name, "Content-Encoding");
    if (!content && !iequals(name, "Transfer-Encoding")) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      const std::string_view token = trim(rest.substr(0, std::min(comma, rest.find(';'))));
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
      if (!token.empty() && !iequals(token, "identity") && (content || !iequals(token, "chunked")))
        return lower(token);
    }
  }
  return {};
}

// A host as written in a URL or a NO_PROXY entry, reduced to the form they are compared in.
std::string host_key(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  return lower(host);
}

// One reusable connection slot: an easy handle driven through its own multi
// handle, whose connection cache keeps at most one open connection.
struct Session {
  CURLM* multi = curl_multi_init();
  CURL* easy = curl_easy_init();
  std::string key;
  Clock::time_point idle_since{};

  Session() { curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 1L); }
  ~Session() {
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

}  // namespace

void init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Agent::Pool {
  std::mutex mutex;
  std::vector<std::unique_ptr<Session>> idle;  // oldest first
  size_t max_idle;
  size_t max_per_host;
  Clock::duration max_idle_time;

  // Caller holds the lock; expired sessions move to `dead` to be closed outside it.
  void expire(Clock::time_point now, std::vector<std::unique_ptr<Session>>& dead) {
    auto keep = std::stable_partition(idle.begin(), idle.end(),
                                      [&](const auto& s) { return now - s->idle_since < max_idle_time; });
    std::move(keep, idle.end(), std::back_inserter(dead));
    idle.erase(keep, idle.end());
  }

  // An idle session for `key`, or with `fresh` (or none idle) a new one.
  std::unique_ptr<Session> take(const std::string& key, bool fresh) {
    std::vector<std::unique_ptr<Session>> dead;
    std::unique_ptr<Session> found;
    {
      std::lock_guard lock(mutex);
      expire(Clock::now(), dead);
      for (auto it = idle.rbegin(); !fresh && it != idle.rend(); ++it) {
        if ((*it)->key == key) {
          found = std::move(*it);
          idle.erase(std::next(it).base());
          break;
        }
      }
    }
    if (!found) found = std::make_unique<Session>();
    found->key = key;
    return found;
  }

  void give(std::unique_ptr<Session> session) {
    std::vector<std::unique_ptr<Session>> dead;
    const auto now = Clock::now();
    session->idle_since = now;
    std::lock_guard lock(mutex);
    expire(now, dead);
    if (max_idle == 0 || max_per_host == 0) {
      dead.push_back(std::move(session));
      return;
    }
    const auto same = [&](const auto& s) { return s->key == session->key; };
    if (static_cast<size_t>(std::count_if(idle.begin(), idle.end(), same)) >= max_per_host) {
      auto oldest = std::find_if(idle.begin(), idle.end(), same);
      dead.push_back(std::move(*oldest));
      idle.erase(oldest);
    }
    if (idle.size() >= max_idle) {
      dead.push_back(std::move(idle.front()));
      idle.erase(idle.begin());
    }
    idle.push_back(std::move(session));
    // `dead` is destroyed after the lock (declared before it), closing those connections.
  }
};

// One exchange on one session: the request going out, the reply coming in.
struct Transfer {
  std::shared_ptr<Agent::Pool> pool;
  std::unique_ptr<Session> session;
  bool attached = false;
  curl_slist* request_headers = nullptr;

  std::string body_bytes;
  BodySource* source = nullptr;
  std::string source_error;
  const std::atomic<bool>* stop = nullptr;
  std::function<Clock::time_point()> clock;
  Clock::time_point deadline;
  std::chrono::milliseconds limit{};
  // With transfer limits: the longest time without a byte moving, and when
  // one last moved (or the caller last came back to wait).
  std::chrono::milliseconds stall{0};
  Clock::time_point moved;

  uint16_t status = 0;
  bool head_done = false;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string url;

  std::string buffer;  // received body bytes from buffer_pos on are unread
  // Body bytes (after decompression) taken in so far, and how many the
  // reply may have: one more ends the exchange as too large.
  size_t body_taken = 0;
  size_t body_limit = kNoLimit;
  size_t limit_named = 0;  // as the error names it
  bool too_large = false;
  // The body was asked for uncompressed; `coding` is the one the reply came
  // in all the same, and such a body is refused, not taken.
  bool uncompressed = false;
  std::string coding;
  size_t buffer_pos = 0;
  size_t line_scanned = 0;  // unread bytes already known to hold no line feed
  size_t read_ahead = kReadAhead;
  bool paused = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  char errbuf[CURL_ERROR_SIZE] = {};

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  ~Transfer() {
    if (attached) curl_multi_remove_handle(session->multi, session->easy);
    curl_slist_free_all(request_headers);
    // Only a session whose exchange ran to its end may hold a reusable connection.
    if (session && done && result == CURLE_OK && pool) pool->give(std::move(session));
  }

  size_t available() const { return buffer.size() - buffer_pos; }

  bool stopped() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }

  Error failure() const {
    if (stopped() && (result == CURLE_ABORTED_BY_CALLBACK || result == CURLE_OK))
      return {Error::Kind::Aborted, "request stopped"};
    if (!coding.empty())
      return {Error::Kind::Failed,
              fmt::format("reply compressed ({}) though asked for uncompressed", coding)};
    if (too_large)
      return {Error::Kind::TooLarge,
              fmt::format("reply larger than {} after decompression", size_text(limit_named))};
    if (!source_error.empty()) return {Error::Kind::BadBody, source_error};
    const auto kind = result == CURLE_OPERATION_TIMEDOUT ? Error::Kind::TimedOut : Error::Kind::Failed;
    return {kind, errbuf[0] != '\0' ? std::string(trim(errbuf)) : std::string(curl_easy_strerror(result))};
  }

  void consume(size_t n) {
    buffer_pos += n;
    line_scanned = n > line_scanned ? 0 : line_scanned - n;
    if (buffer_pos == buffer.size()) {
      buffer.clear();
      buffer_pos = 0;
    }
  }

  // Drives the exchange until `ready()` holds or it has ended. Returns an
  // error only for a stop or for the time limit seen here; an exchange that
  // ended is left for the caller to look at. The limits are looked at after
  // taking in what has come: what arrived while this thread did not run (a
  // starved machine) is still taken, and only a wait past a limit fails.
  template <class Ready>
  std::optional<Error> pump(Ready ready) {
    if (stall.count() > 0) moved = clock();
    while (!ready() && !done) {
      if (stopped()) return Error{Error::Kind::Aborted, "request stopped"};
      if (paused && available() < read_ahead) {
        paused = false;
        curl_easy_pause(session->easy, CURLPAUSE_CONT);
        if (ready()) break;
      }
      int running = 0;
      CURLMcode mc = curl_multi_perform(session->multi, &running);
      if (mc != CURLM_OK) return Error{Error::Kind::Failed, curl_multi_strerror(mc)};
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(session->multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
          done = true;
          result = msg->data.result;
        }
      }
      if (ready() || done) break;
      const auto now = clock();
      if (now >= deadline) {
        return Error{Error::Kind::TimedOut,
                     fmt::format("operation timed out after {} milliseconds", limit.count())};
      }
      auto wake = deadline;
      if (stall.count() > 0) {
        if (now - moved >= stall)
          return Error{Error::Kind::TimedOut,
                       fmt::format("no data moved for {} milliseconds", stall.count())};
        wake = std::min(wake, moved + stall);
      }
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1;
      if (stop != nullptr) wait = std::min<long long>(wait, kStopPollMs);
      wait = std::min<long long>(wait, 60'000);
      mc = curl_multi_poll(session->multi, nullptr, 0, static_cast<int>(wait), nullptr);
      if (mc != CURLM_OK) return Error{Error::Kind::Failed, curl_multi_strerror(mc)};
    }
    return std::nullopt;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    t->head_done = true;
    if (!t->coding.empty()) return 0;
    // Counted as it is taken in: a compressed body is stopped as soon as it
    // inflates past the limit, before libcurl inflates any more of it.
    if (n > t->body_limit - t->body_taken) {
      t->too_large = true;
      return 0;
    }
    // A body with a limit is held whole anyway and never paused: libcurl
    // would keep what it inflates while paused in memory of its own.
    if (t->body_limit == kNoLimit && t->available() >= t->read_ahead) {
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    t->body_taken += n;
    if (t->buffer_pos > 0 && t->buffer_pos >= t->buffer.size() / 2) {
      t->buffer.erase(0, t->buffer_pos);
      t->buffer_pos = 0;
    }
    t->buffer.append(data, n);
    t->moved = t->clock();
    return n;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    t->moved = t->clock();
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
      // A new reply head (after an interim 1xx one): start over.
      t->headers.clear();
      const auto space = line.find(' ');
      unsigned code = 0;
      for (size_t i = space + 1; space != std::string_view::npos && i < line.size() && i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') break;
        code = code * 10 + static_cast<unsigned>(line[i] - '0');
      }
      t->status = static_cast<uint16_t>(code);
    } else if (trim(line).empty()) {
      if (t->status >= 200) {
        t->head_done = true;
        if (t->uncompressed) t->coding = coding_of(t->headers);
      }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      t->headers.emplace_back(std::string(trim(line.substr(0, colon))),
                              std::string(trim(line.substr(colon + 1))));
    }
    return n;
  }

  static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stopped() ? 1 : 0;
  }

  static size_t on_upload(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    auto got = t->source->read(std::span<char>(data, size * count));
    if (!got) {
      t->source_error = got.error().empty() ? "request body could not be read" : got.error();
      return CURL_READFUNC_ABORT;
    }
    t->moved = t->clock();
    return *got;
  }

  static int on_seek(void* user, curl_off_t offset, int origin) {
    auto* t = static_cast<Transfer*>(user);
    return offset == 0 && origin == SEEK_SET && t->source->rewind() ? CURL_SEEKFUNC_OK
                                                                    : CURL_SEEKFUNC_CANTSEEK;
  }
};

std::string_view method_name(Method method) {
  switch (method) {
    case Method::Get:
      return "GET";
    case Method::Post:
      return "POST";
    case Method::Patch:
      return "PATCH";
    case Method::Delete:
      return "DELETE";
  }
  return "GET";
}

// ---- proxies ----------------------------------------------------------------

ProxyConfig ProxyConfig::from_environment() {
  return from([](const char* name) { return std::getenv(name); });
}

ProxyConfig ProxyConfig::from(const Lookup& getenv) {
  ProxyConfig config;
  for (const char* name :
       {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    const char* value = getenv(name);
    if (value != nullptr && *value != '\0') {
      config.proxy = value;
      break;
    }
  }
  const char* list = getenv("NO_PROXY");
  if (list == nullptr || *list == '\0') list = getenv("no_proxy");
  std::string_view rest = list != nullptr ? list : "";
  while (!rest.empty()) {
    const auto end = rest.find_first_of(", \t");
    std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (entry.empty()) continue;
    if (entry.front() == '[') {
      entry = entry.substr(0, entry.find(']') + 1);  // [v6]:port -> [v6]
    } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
      entry = entry.substr(0, entry.find(':'));  // host:port -> host
    }
    while (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (entry.starts_with("*.")) entry.remove_prefix(2);
    if (std::string key = host_key(entry); !key.empty()) config.no_proxy.push_back(std::move(key));
  }
  return config;
}

std::string_view ProxyConfig::proxy_for(std::string_view host) const {
  if (proxy.empty()) return {};
  const std::string h = host_key(host);
  for (const auto& entry : no_proxy) {
    if (entry == "*" || h == entry) return {};
    if (h.size() > entry.size() && h.ends_with(entry) && h[h.size() - entry.size() - 1] == '.') return {};
  }
  return proxy;
}

// ---- response ---------------------------------------------------------------

Response::Response(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

uint16_t Response::status() const { return transfer_->status; }

std::optional<std::string_view> Response::header(std::string_view name) const {
  for (const auto& [key, value] : transfer_->headers) {
    if (iequals(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

const std::string& Response::url() const { return transfer_->url; }

std::expected<size_t, Error> Response::read(std::span<char> out) {
  Transfer& t = *transfer_;
  if (out.empty()) return 0;
  if (t.available() == 0) {
    if (auto e = t.pump([&] { return t.available() > 0; })) return std::unexpected(std::move(*e));
  }
  if (t.available() > 0) {
    const size_t n = std::min(out.size(), t.available());
    std::memcpy(out.data(), t.buffer.data() + t.buffer_pos, n);
    t.consume(n);
    return n;
  }
  if (t.result != CURLE_OK) return std::unexpected(t.failure());
  return 0;
}

std::expected<bool, Error> Response::read_line(std::string& line, size_t max_length) {
  Transfer& t = *transfer_;
  t.read_ahead = std::max(t.read_ahead, max_length + 2);
  for (;;) {
    const std::string_view unread(t.buffer.data() + t.buffer_pos, t.available());
    if (const auto nl = unread.find('\n', t.line_scanned); nl != std::string_view::npos) {
      const size_t len = nl > 0 && unread[nl - 1] == '\r' ? nl - 1 : nl;
      if (len > max_length)
        return std::unexpected(
            Error{Error::Kind::LineTooLong, fmt::format("line longer than {} bytes", max_length)});
      line.assign(unread.data(), len);
      t.consume(nl + 1);
      return true;
    }
    t.line_scanned = unread.size();
    if (unread.size() > max_length + 1) {
      return std::unexpected(
          Error{Error::Kind::LineTooLong, fmt::format("line longer than {} bytes", max_length)});
    }
    if (t.done) {
      if (t.result != CURLE_OK) return std::unexpected(t.failure());
      if (unread.empty()) return false;
      line.assign(unread.data(), unread.size() - (unread.ends_with('\r') ? 1 : 0));
      t.consume(unread.size());
      return true;
    }
    const size_t before = unread.size();
    if (auto e = t.pump([&] { return t.available() > before; })) return std::unexpected(std::move(*e));
  }
}

std::expected<std::optional<size_t>, Error> Response::skip_line() {
  Transfer& t = *transfer_;
  size_t skipped = 0;
  bool ends_in_cr = false;
  for (;;) {
    const std::string_view unread(t.buffer.data() + t.buffer_pos, t.available());
    if (const auto nl = unread.find('\n', t.line_scanned); nl != std::string_view::npos) {
      if (nl > 0) ends_in_cr = unread[nl - 1] == '\r';
      t.consume(nl + 1);
      return skipped + nl - (ends_in_cr ? 1 : 0);
    }
    if (!unread.empty()) {
      ends_in_cr = unread.back() == '\r';
      skipped += unread.size();
      t.consume(unread.size());
    }
    if (t.done) {
      if (t.result != CURLE_OK) return std::unexpected(t.failure());
      if (skipped == 0) return std::nullopt;
      return skipped - (ends_in_cr ? 1 : 0);
    }
    if (auto e = t.pump([&] { return t.available() > 0; })) return std::unexpected(std::move(*e));
  }
}

std::expected<std::string, Error> Response::read_to_string(size_t limit) {
  Transfer& t = *transfer_;
  // The rest of the body may bring `limit` bytes (or what is left of the
  // request's limit, when that is less); one byte more ends it.
  const size_t consumed = t.body_taken - t.available();
  if (const size_t total = limit > kNoLimit - consumed ? kNoLimit : consumed + limit; total < t.body_limit) {
    t.body_limit = total;
    t.limit_named = limit;
  }
  t.read_ahead = std::max(t.read_ahead, limit == kNoLimit ? limit : limit + 1);
  if (t.available() > limit) {
    t.too_large = true;
    return std::unexpected(t.failure());
  }
  // Room for the announced length at once, instead of growing step by step.
  curl_off_t length = -1;
  curl_easy_getinfo(t.session->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length > 0) t.buffer.reserve(t.buffer_pos + std::min(limit, static_cast<size_t>(length)));
  if (auto e = t.pump([] { return false; })) return std::unexpected(std::move(*e));
  if (t.result != CURLE_OK || t.too_large) return std::unexpected(t.failure());
  std::string out(t.buffer.data() + t.buffer_pos, t.available());
  t.consume(t.available());
  return out;
}

// ---- agent ------------------------------------------------------------------

namespace {

struct Target {
  std::string scheme, host, port;
};

std::expected<Target, Error> parse_url(const std::string& url) {
  CURLU* u = curl_url();
  Target target;
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
  const auto part = [&](CURLUPart which, std::string& out, unsigned flags) {
    char* value = nullptr;
    if (rc == CURLUE_OK) rc = curl_url_get(u, which, &value, flags);
    if (value != nullptr) out = value;
    curl_free(value);
  };
  part(CURLUPART_SCHEME, target.scheme, 0);
  part(CURLUPART_HOST, target.host, 0);
  part(CURLUPART_PORT, target.port, CURLU_DEFAULT_PORT);
  curl_url_cleanup(u);
  if (rc != CURLUE_OK)
    return std::unexpected(Error{Error::Kind::Failed, fmt::format("invalid URL: {}", curl_url_strerror(rc))});
  if (target.scheme != "http" && target.scheme != "https") {
    return std::unexpected(
        Error{Error::Kind::Failed, fmt::format("unsupported URL scheme \"{}\"", target.scheme)});
  }
  return target;
}

}  // namespace

std::shared_ptr<Agent> Agent::make(AgentConfig config) {
  return std::shared_ptr<Agent>(new Agent(std::move(config)));
}

Agent::Agent(AgentConfig config) : config_(std::move(config)), pool_(std::make_shared<Pool>()) {
  init();
  pool_->max_idle = config_.max_idle;
  pool_->max_per_host = config_.max_idle_per_host;
  pool_->max_idle_time = config_.max_idle_time;
  if (!config_.clock) config_.clock = [] { return Clock::now(); };
}

Agent::~Agent() = default;

size_t Agent::idle_connections() const {
  std::lock_guard lock(pool_->mutex);
  return pool_->idle.size();
}

namespace {

// One request on the wire: a session from the pool set up for it and added to
// its multi handle. The reply is then driven by the Transfer.
std::expected<std::unique_ptr<Transfer>, Error> start_exchange(const AgentConfig& config,
                                                               const std::shared_ptr<Agent::Pool>& pool,
                                                               const Request& request,
                                                               Clock::time_point deadline) {
  auto target = parse_url(request.url);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto remaining =
      request.limits
          ? 1
          : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - config.clock()).count();
  if (remaining <= 0) {
    return std::unexpected(
        Error{Error::Kind::TimedOut,
              fmt::format("operation timed out after {} milliseconds", config.timeout.count())});
  }

  auto t = std::make_unique<Transfer>();
  t->pool = pool;
  // A streamed body goes out on a new connection. On a kept-alive one the
  // server may close as the request arrives (its idle time just ended);
  // libcurl then sends the request again on a new connection when the close
  // shows while it waits for the reply, but fails it when the close cuts
  // the body on its way out.
  const bool streamed = std::holds_alternative<BodySource*>(request.body);
  t->session =
      pool->take(fmt::format("{}://{}:{}", target->scheme, host_key(target->host), target->port), streamed);
  t->stop = request.stop;
  t->clock = config.clock;
  t->deadline = deadline;
  t->limit = config.timeout;
  if (request.body_limit) t->body_limit = t->limit_named = *request.body_limit;
  if (request.limits) t->stall = request.limits->stall;
  t->url = request.url;

  CURL* e = t->session->easy;
  curl_easy_reset(e);
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // The path goes out as given: "." and ".." segments are not folded away.
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed by Agent::send
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
  if (request.limits) {
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 0L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.limits->connect.count()));
  } else {
    // The overall limit is kept by the exchange's own loop (Transfer::pump),
    // which takes what has arrived before it looks at the clock; libcurl's
    // timers would fail an exchange whose reply came while the thread did
    // not run, so they are left at their defaults, far past it.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 0L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 0L);
  }
  curl_easy_setopt(
      e, CURLOPT_MAXAGE_CONN,
      static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(config.max_idle_time).count()));
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, kKeepAliveIdle);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, kKeepAliveInterval);
  curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &on_socket);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 64L * 1024);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "orvexfe/0.3.0");
  // The proxy is chosen here; libcurl must not read the environment itself.
  const std::string proxy(config.proxy.proxy_for(target->host));
  curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(e, CURLOPT_NOPROXY, "");
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Certificates and host names are always verified.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!config.extra_ca_pem.empty()) {
    curl_blob blob{const_cast<char*>(config.extra_ca_pem.data()), config.extra_ca_pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(e, CURLOPT_PROXY_CAINFO_BLOB, &blob);
  }
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

  // Request headers. "Expect:" keeps libcurl from waiting for 100-continue.
  const Method method = request.method;
  const bool has_body = !std::holds_alternative<std::monostate>(request.body);
  if (!request.authorization.empty()) {
    std::string line = "Authorization: " + request.authorization;
    t->request_headers = curl_slist_append(t->request_headers, line.c_str());
    OPENSSL_cleanse(line.data(), line.size());
  }
  if (method == Method::Post || method == Method::Patch || has_body) {
    // Without a type of its own a body goes without one (libcurl would claim a form).
    const std::string line = request.content_type.empty() || !has_body
                                 ? std::string("Content-Type:")
                                 : "Content-Type: " + request.content_type;
    t->request_headers = curl_slist_append(t->request_headers, line.c_str());
  }
  t->request_headers = curl_slist_append(t->request_headers, "Expect:");
  if (request.body_limit) {
    // Counted as it inflates and never held back: a compressed body costs at most the limit.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
  } else {
    // Held back while its reader is away, when libcurl would go on inflating
    // it into memory of its own: asked for as it is.
    t->uncompressed = true;
    t->request_headers = curl_slist_append(t->request_headers, "Accept-Encoding: identity");
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->request_headers);

  if (const auto* bytes = std::get_if<std::string>(&request.body)) {
    t->body_bytes = *bytes;
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body_bytes.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body_bytes.data());
  } else if (const auto* source = std::get_if<BodySource*>(&request.body)) {
    t->source = *source;
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->source->size()));
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &Transfer::on_upload);
    curl_easy_setopt(e, CURLOPT_READDATA, t.get());
    curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &Transfer::on_seek);
    curl_easy_setopt(e, CURLOPT_SEEKDATA, t.get());
  } else if (method == Method::Post || method == Method::Patch) {
    // An empty body, announced with "Content-Length: 0".
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  if (method == Method::Patch || method == Method::Delete) {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method_name(method).data());
  }

  if (CURLMcode mc = curl_multi_add_handle(t->session->multi, e); mc != CURLM_OK) {
    return std::unexpected(Error{Error::Kind::Failed, curl_multi_strerror(mc)});
  }
  t->attached = true;
  return t;
}

// Drives the exchange until the head of the final (not 1xx) reply is in.
std::optional<Error> wait_for_head(Transfer& t) {
  if (auto err = t.pump([&] { return t.head_done; })) return err;
  if (!t.head_done) {
    if (t.result != CURLE_OK) return t.failure();
    long code = 0;
    curl_easy_getinfo(t.session->easy, CURLINFO_RESPONSE_CODE, &code);
    t.status = static_cast<uint16_t>(code);
    t.head_done = true;
  }
  return std::nullopt;
}

// Where a redirect reply points (resolved against the request's URL), if it
// is one. The target's path is kept as the server wrote it, dot segments
// included (libcurl's own resolution would fold them).
std::optional<std::string> redirect_location(const Transfer& t) {
  const uint16_t s = t.status;
  if (s != 301 && s != 302 && s != 303 && s != 307 && s != 308) return std::nullopt;
  const auto header = std::find_if(t.headers.begin(), t.headers.end(),
                                   [](const auto& h) { return iequals(h.first, "Location"); });
  if (header == t.headers.end() || header->second.empty()) return std::nullopt;
  CURLU* u = curl_url();
  const unsigned flags = CURLU_PATH_AS_IS | CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE;
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, t.url.c_str(), CURLU_PATH_AS_IS);
  if (rc == CURLUE_OK) rc = curl_url_set(u, CURLUPART_URL, header->second.c_str(), flags);
  char* resolved = nullptr;
  if (rc == CURLUE_OK) rc = curl_url_get(u, CURLUPART_URL, &resolved, 0);
  std::optional<std::string> out;
  if (rc == CURLUE_OK && resolved != nullptr) out = std::string(resolved);
  curl_free(resolved);
  curl_url_cleanup(u);
  return out;
}

}  // namespace

Outcome Agent::send(Request request) {
  const auto deadline = request.limits ? Clock::time_point::max() : config_.clock() + config_.timeout;
  // Never leave the credentials behind in freed memory.
  struct Wipe {
    std::string& s;
    ~Wipe() { OPENSSL_cleanse(s.data(), s.size()); }
  } wipe{request.authorization};

  for (int redirects = 0;; ++redirects) {
    auto started = start_exchange(config_, pool_, request, deadline);
    if (!started) return std::unexpected(std::move(started.error()));
    std::unique_ptr<Transfer> t = std::move(*started);
    if (auto err = wait_for_head(*t)) return std::unexpected(std::move(*err));

    auto location = redirect_location(*t);
    // A body compressed against the request is refused; an error status is
    // still the reply, its body unread.
    if (!location && !t->coding.empty() && t->status < 400) return std::unexpected(t->failure());
    if (!location) return Response(std::move(t));
    if (redirects >= config_.max_redirects) {
      return std::unexpected(Error{Error::Kind::Failed,
                                   fmt::format("too many redirects (more than {})", config_.max_redirects)});
    }
    if (t->status == 303 || (request.method == Method::Post && (t->status == 301 || t->status == 302))) {
      request.method = Method::Get;
      request.body = std::monostate{};
    } else if (auto* source = std::get_if<BodySource*>(&request.body); source && !(*source)->rewind()) {
      return Response(std::move(t));  // the body cannot be sent again: the redirect is the reply
    }
    // A redirected request never carries the credentials.
    OPENSSL_cleanse(request.authorization.data(), request.authorization.size());
    request.authorization.clear();
    request.url = std::move(*location);
  }
}

}  // namespace orvexfe::api::http
