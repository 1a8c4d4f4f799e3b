#pragma once
// The HTTP agent every API call goes through: one shared pool of
// connections over libcurl, an overall time limit per call, every URL's path
// sent as given ("." and ".." segments are never folded), redirects
// followed without credentials, proxies chosen from the environment, TLS
// always verified, TCP keep-alive on every connection (first probe after 30 s
// of silence, then every 10 s, 3 probes: a dead peer of a long, quiet
// exchange is found without a clock on the exchange), and reply bodies read
// as a stream that another thread can abort.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvexfe::api::http {

enum class Method : uint8_t { Get, Post, Patch, Delete };

std::string_view method_name(Method method);

// A failed exchange. `text` is what users see after "connection failed: ".
struct Error {
  enum class Kind : uint8_t {
    Failed,    // name resolution, connection, TLS, protocol, bad URL, redirects
    TimedOut,  // the overall time limit ran out
    Aborted,   // the caller's stop flag was set
    BadBody,   // the request body could not be read
    LineTooLong,
    TooLarge,  // the body (after decompression) is longer than the reader allows
  };
  Kind kind = Kind::Failed;
  std::string text;

  bool operator==(const Error&) const = default;
};

// A request body streamed from somewhere else (a file), sent with its length.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // Total number of bytes `read` yields from the start.
  virtual uint64_t size() const = 0;
  // Fills `out` from the current position; 0 only at the end.
  virtual std::expected<size_t, std::string> read(std::span<char> out) = 0;
  // Goes back to the first byte, for a request that has to be sent again.
  virtual bool rewind() = 0;
};

// Limits of a long transfer, used in place of the agent's overall limit.
struct TransferLimits {
  std::chrono::milliseconds connect{10'000};  // until the connection is up
  std::chrono::milliseconds stall{10'000};    // while no byte moves either way; 0: no such limit
};

struct Request {
  Method method = Method::Get;
  std::string url;
  // The complete value of the Authorization header; sent on this request
  // only, never on a request that follows a redirect.
  std::string authorization;
  // Content-Type of the body; empty sends none.
  std::string content_type;
  // No body, the bytes to send, or a stream (which must outlive the call).
  std::variant<std::monostate, std::string, BodySource*> body;
  // Set from any thread to end the exchange early, reading its body included.
  // Must outlive the reply.
  const std::atomic<bool>* stop = nullptr;
  // The most bytes the reply's body may bring once decompressed: one more
  // ends the exchange, and reading fails with TooLarge ("reply larger than
  // 4 MiB after decompression"). Such a body is asked for gzip and never
  // held back from libcurl while the reader is away, so a small compressed
  // body that inflates to gigabytes costs at most the limit.
  // None: no limit (a long transfer's reader bounds it). The body is then
  // held back while the reader is away, and libcurl would go on inflating a
  // compressed one into memory of its own: it is asked for uncompressed
  // ("Accept-Encoding: identity"), and a reply compressed all the same (a
  // content coding, or a transfer coding besides chunked) fails at its head
  // ("reply compressed (gzip) though asked for uncompressed"), nothing of it
  // inflated; with an error status it still comes back, its body unread.
  std::optional<size_t> body_limit;
  // Set for a transfer that may outlast the overall limit: it is then bounded
  // by the time to connect and by the time nothing moves instead. Time the
  // caller spends between reads of the body does not count as a stall.
  std::optional<TransferLimits> limits;
};

// Where proxies come from: the first one set of ALL_PROXY, all_proxy,
// HTTPS_PROXY, https_proxy, HTTP_PROXY, http_proxy, used for every scheme,
// except for the hosts NO_PROXY (or no_proxy) lists.
struct ProxyConfig {
  std::string proxy;  // empty: always connect directly
  std::vector<std::string> no_proxy;

  using Lookup = std::function<const char*(const char* name)>;
  static ProxyConfig from_environment();
  static ProxyConfig from(const Lookup& getenv);

  // The proxy to use for a host name or IP literal, or empty for none.
  // A NO_PROXY entry matches the host itself and its subdomains; "*" matches
  // every host.
  std::string_view proxy_for(std::string_view host) const;
};

struct AgentConfig {
  // From the start of a call until its body has been read to the end.
  std::chrono::milliseconds timeout{10'000};
  int max_redirects = 10;
  // Idle connections kept for reuse.
  size_t max_idle = 10;
  size_t max_idle_per_host = 3;
  std::chrono::milliseconds max_idle_time{15'000};
  ProxyConfig proxy = ProxyConfig::from_environment();
  // PEM certificates trusted in addition to the system's certificate store.
  // Verification itself is never switched off.
  std::string extra_ca_pem;
  // The clock the time limits are kept by: the steady clock unless a test
  // brings its own.
  std::function<std::chrono::steady_clock::time_point()> clock;
};

// Sets up the HTTP and TLS libraries, once for the process. The program
// calls it on its main thread before it starts any other: what it sets up
// then belongs to that thread and is freed at exit, even while a call of
// another thread is still under way. An agent calls it too, for callers
// that did not.
void init();

class Agent;
struct Transfer;

// The reply to a call: status and headers have arrived, the body is read on
// demand. Dropping it before the end closes the connection.
class Response {
 public:
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  uint16_t status() const;
  // First header of that name (any letter case), value without surrounding blanks.
  std::optional<std::string_view> header(std::string_view name) const;
  // URL that finally answered, after redirects.
  const std::string& url() const;

  // Up to `out.size()` bytes of the body; 0 at its end.
  std::expected<size_t, Error> read(std::span<char> out);
  // The next line without its "\n" (and a "\r" before it); a last line
  // without "\n" counts too. False at the end of the body.
  std::expected<bool, Error> read_line(std::string& line, size_t max_length = 1 << 20);
  // Passes over the rest of the current line (after a LineTooLong from
  // read_line, the whole line) without keeping it, and gives its length in
  // bytes without the line ending; nothing at the end of the body.
  std::expected<std::optional<size_t>, Error> skip_line();
  // The rest of the body, which may be at most `limit` bytes once
  // decompressed (and within the request's body limit): a longer one fails
  // with TooLarge ("reply larger than 4 MiB after decompression") as soon
  // as it passes the limit.
  std::expected<std::string, Error> read_to_string(size_t limit);

 private:
  friend class Agent;
  explicit Response(std::unique_ptr<Transfer> transfer);
  std::unique_ptr<Transfer> transfer_;
};

using Outcome = std::expected<Response, Error>;

// Shared by every copy of a client; safe for calls from many threads at once.
class Agent : public std::enable_shared_from_this<Agent> {
 public:
  struct Pool;

  static std::shared_ptr<Agent> make(AgentConfig config = {});
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  // Sends the request and waits for the reply head (following redirects).
  // Every status comes back as a Response; transport failures as Error.
  Outcome send(Request request);

  const AgentConfig& config() const { return config_; }
  // Connections waiting in the pool for reuse.
  size_t idle_connections() const;

 private:
  explicit Agent(AgentConfig config);
  AgentConfig config_;
  std::shared_ptr<Pool> pool_;
};

}  // namespace orvexfe::api::http
