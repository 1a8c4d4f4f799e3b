#pragma once
// The client of the Orvex admin API: server address, credentials and the
// shared HTTP agent, and the rules every endpoint follows to send a request
// and turn its reply into data or an ApiError.

#include <atomic>
#include <cstddef>
#include <expected>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "orvexfe/api/endpoints.hpp"
#include "orvexfe/api/error.hpp"
#include "orvexfe/api/http.hpp"
#include "orvexfe/api/metrics.hpp"
#include "orvexfe/api/records.hpp"
#include "orvexfe/api/transfer.hpp"

namespace orvexfe::api {

template <class T>
struct ApiEnvelope;

// A JSON reply's body may be this long once decompressed. The largest real
// replies, the status of 2,000 services with every member set and a page of
// 500 log entries, are 0.5 to 1 MiB; a longer body fails ("reply larger
// than 4 MiB after decompression") as soon as it passes the limit, so that
// a small gzip body that inflates to gigabytes costs neither the memory nor
// the time.
inline constexpr size_t kReplyLimit = 4 * 1024 * 1024;

// The live log stream is not bound by the overall limit of other calls: it
// must connect within 10 seconds, then stays open for as long as the server
// keeps it, however quiet; TCP keep-alive finds a peer that has gone.
inline constexpr http::TransferLimits kStreamLimits{.connect = std::chrono::seconds(10),
                                                    .stall = std::chrono::milliseconds(0)};

// The status and transport rules of every reply: 401 gives Unauthorized
// (flag = the client holds credentials), another status from 400 to 599
// Http with `label` (the body is not read), a failed exchange
// ConnectionFailed. Otherwise the reply, its body unread.
std::expected<http::Response, ApiError> check_reply(bool has_credentials, http::Outcome outcome,
                                                    std::string_view label);

// check_reply, then the body as text, which must be valid UTF-8. A body
// longer than kReplyLimit once decompressed is BadResponse ("bad response:
// reply larger than 4 MiB after decompression").
std::expected<std::string, ApiError> read_reply_text(bool has_credentials, http::Outcome outcome,
                                                     std::string_view label);

// What a client made with Client::paced passes before and after each of its
// exchanges. `enter` runs first and may wait; false skips the exchange, which
// then fails as stopped ("request stopped"). `leave` follows every entered
// exchange once its reply head has come or it failed. `stop_flag`, when not
// null, is the stop flag of every exchange that names none of its own: set,
// it ends those under way. Called from every thread the client runs on.
class ExchangeGate {
 public:
  virtual ~ExchangeGate() = default;
  virtual bool enter() = 0;
  virtual void leave() = 0;
  virtual const std::atomic<bool>* stop_flag() const = 0;
};

// Cheap to copy; copies share the agent and its connections and may call
// from different threads at the same time. The authorization value never
// leaves the object except on the wire: no text form shows it.
class Client {
 public:
  // `url` loses every trailing "/". With a user name (an empty one too) the
  // client sends "Basic " + base64(user ":" password); without one, nothing.
  // Never fails: a malformed URL fails the first call.
  Client(std::string_view url, std::optional<std::string_view> user, std::optional<std::string_view> password,
         http::AgentConfig config = {});
  // The same on an existing agent (shared with other clients).
  Client(std::string_view url, std::optional<std::string_view> user, std::optional<std::string_view> password,
         std::shared_ptr<http::Agent> agent);

  const std::string& base_url() const { return base_url_; }
  bool has_credentials() const { return credentials_ != nullptr; }
  const std::shared_ptr<http::Agent>& agent() const { return agent_; }
  // A copy whose every exchange passes `gate` (in place of any gate this one
  // has; null: none). The copy keeps the gate alive.
  Client paced(std::shared_ptr<ExchangeGate> gate) const;

  // One exchange: base URL + `path` (which begins with "/api/" and carries
  // its query), the Authorization header when credentials are configured,
  // and for a JSON body its Content-Type. Any status comes back; the reply
  // body may bring at most kReplyLimit bytes.
  http::Outcome send(http::Method method, std::string_view path,
                     std::optional<std::string_view> json_body = {},
                     const std::atomic<bool>* stop = nullptr) const;
  // The same with a body of another kind (the request's url is the path).
  http::Outcome send(http::Request request) const;

  // The JSON calls every endpoint is made of; they decode, so their
  // definitions are in orvexfe/api/reply.hpp, which the sources that call
  // them include.
  //
  // GET `path`: its reply's envelope. The caller turns it into data with
  // ApiEnvelope::into_result.
  template <class T>
  std::expected<ApiEnvelope<T>, ApiError> get_json(std::string_view path) const;
  // POST the JSON `body` to `path`: the data of the reply's envelope.
  template <class T>
  std::expected<T, ApiError> post_json(std::string_view path, std::string_view body) const;
  // GET `path`: a reply that is the record T itself, without an envelope.
  template <class T>
  std::expected<T, ApiError> get_plain(std::string_view path) const;
  // The same read over `out`, reusing its storage; after a failure `out`
  // holds a mix of values (or is untouched when no reply text came).
  template <class T>
  std::expected<void, ApiError> get_plain_into(std::string_view path, T& out) const;

  // send, then read_reply_text labelled with `path`: the JSON text of a reply.
  std::expected<std::string, ApiError> request_text(http::Method method, std::string_view path,
                                                    std::optional<std::string_view> json_body = {}) const;

  // ---- Endpoints (src/api/endpoints_*.cpp) ----------------------------
  // Every text put into a path segment is percent-escaped with
  // url_encode_segment (so "." and ".." cannot move the request to another
  // endpoint), every query value with url_encode; bodies are compact JSON. "Text" replies are envelopes whose
  // data must be a JSON string.

  // Services.
  std::expected<StatusResponse, ApiError> status() const;
  // status() read over an earlier reply, reusing its storage (the poll's
  // spare); on success `out` equals what status() gives.
  std::expected<void, ApiError> status_into(StatusResponse& out) const;
  std::expected<ConnectivityResponse, ApiError> connectivity() const;
  std::expected<ServiceDetail, ApiError> service(std::string_view service_id) const;
  std::expected<std::string, ApiError> service_action(std::string_view service_id,
                                                      ServiceAction action) const;
  std::expected<std::string, ApiError> reload() const;
  // One page of kLogPageSize entries: `page` (raised to at least 1), or the
  // last page without one.
  std::expected<LogResponse, ApiError> service_logs(std::string_view service_id, std::string_view query,
                                                    std::optional<uint64_t> page) const;
  // The live log lines: the open reply, its body unread and without a size
  // limit (read it with read_line), under kStreamLimits instead of the
  // overall limit. The body is asked for uncompressed; one compressed all
  // the same fails as ConnectionFailed. `stop` aborts the exchange from any
  // thread and must outlive the reply.
  std::expected<http::Response, ApiError> stream_logs(std::string_view service_id, std::string_view query,
                                                      const std::atomic<bool>* stop = nullptr) const;
  std::expected<std::vector<Release>, ApiError> releases(std::string_view service_id) const;
  std::expected<std::string, ApiError> activate_release(std::string_view service_id,
                                                        std::string_view release_id) const;
  std::expected<std::string, ApiError> rollback(std::string_view service_id,
                                                std::optional<std::string_view> release_id) const;
  std::expected<std::vector<Artifact>, ApiError> artifacts(std::string_view service_id) const;
  std::expected<std::string, ApiError> delete_artifact(std::string_view service_id,
                                                       std::string_view binary_id) const;
  std::expected<std::vector<Process>, ApiError> processes(std::string_view service_id) const;
  std::expected<std::string, ApiError> update_env(std::string_view service_id,
                                                  const std::vector<std::pair<std::string, std::string>>& set,
                                                  const std::vector<std::string>& unset) const;

  // Secrets.
  std::expected<std::vector<SecretMeta>, ApiError> secrets() const;
  std::expected<std::string, ApiError> create_secret(std::string_view id, std::string_view value,
                                                     std::optional<std::string_view> group, bool auto_inject,
                                                     const std::vector<std::string>& tags) const;
  std::expected<std::string, ApiError> update_secret(
      std::string_view id, std::optional<std::string_view> group, std::optional<bool> auto_inject,
      const std::optional<std::vector<std::string>>& tags) const;
  std::expected<std::string, ApiError> delete_secret(std::string_view id) const;
  std::expected<std::string, ApiError> rename_secret(std::string_view id, std::string_view new_id) const;
  std::expected<std::string, ApiError> secret_value(std::string_view id) const;
  std::expected<std::string, ApiError> export_secrets(bool reveal) const;
  std::expected<std::vector<SecretBinding>, ApiError> service_secrets(std::string_view service_id) const;
  std::expected<std::string, ApiError> attach_secret(std::string_view service_id, std::string_view secret_id,
                                                     std::optional<std::string_view> inject_as) const;
  std::expected<std::string, ApiError> detach_secret(std::string_view service_id,
                                                     std::string_view secret_id) const;

  // External upstreams, packages, alerts and traffic.
  std::expected<std::vector<ExternalUpstream>, ApiError> external_upstreams() const;
  std::expected<std::string, ApiError> create_upstream(const ExternalUpstream& upstream) const;
  std::expected<std::string, ApiError> delete_upstream(std::string_view id) const;
  std::expected<std::vector<PackageSummary>, ApiError> packages() const;
  std::expected<PackageDetail, ApiError> package(std::string_view name) const;
  std::expected<std::string, ApiError> delete_package_version(std::string_view name, std::string_view version,
                                                              std::optional<std::string_view> target) const;
  std::expected<std::vector<AlertTopic>, ApiError> alert_topics() const;
  std::expected<PaginatedAlerts, ApiError> alerts(std::optional<std::string_view> topic,
                                                  uint64_t limit) const;
  std::expected<PaginatedAlerts, ApiError> alerts_since(int64_t since_ms, uint64_t limit) const;
  std::expected<std::string, ApiError> ack_alert(std::string_view alert_id) const;
  std::expected<std::vector<TrafficIp>, ApiError> traffic_ips() const;

  // Metrics (src/api/metrics.cpp). Disabled metrics give an empty optional;
  // a composite view stops at its first failing query. The windows start
  // one hour before `clock` (the system clock when empty).
  MetricsResult<MetricsTable> metrics_query(std::string_view sql) const;
  MetricsResult<std::vector<MetricsSummaryRow>> metrics_summary() const;
  MetricsResult<Series> activity_last_hour(const WallClock& clock = {}) const;
  MetricsResult<ServiceActivity> service_activity(std::string_view service_id,
                                                  const WallClock& clock = {}) const;
  // Disabled at the first query; a later 503 is the error "metrics disabled".
  MetricsResult<ServiceResources> service_metrics(std::string_view service_id,
                                                  const WallClock& clock = {}) const;
  MetricsResult<TrafficSeries> traffic_series(const WallClock& clock = {}) const;
  // Saved queries have no disabled case: a 503 is an ordinary HTTP error.
  std::expected<std::vector<SavedQuery>, ApiError> saved_queries() const;
  std::expected<std::string, ApiError> save_query(std::string_view name, std::string_view sql) const;
  std::expected<std::string, ApiError> delete_query(std::string_view name) const;

  // File transfers (src/api/transfer.cpp), both capped at kTransferLimit
  // bytes and bounded by a connect and a stall limit instead of the overall
  // one. The upload streams the file as a multipart form and returns the
  // server's activation message.
  std::expected<std::string, ApiError> upload_binary(std::string_view service_id, std::string_view file_path,
                                                     const TransferOptions& options = {}) const;
  // Streams the package file for `target` into `directory` (emptied of its
  // files first), checked against the announced SHA-256; no file stays
  // behind on failure. The file is asked for uncompressed; one compressed
  // all the same fails as ConnectionFailed before anything is written.
  std::expected<PackageDownload, ApiError> download_package(std::string_view name, std::string_view target,
                                                            std::string_view directory,
                                                            const TransferOptions& options = {}) const;
  // ---- end of endpoints -------------------------------------------------

  // "Client { base_url: \"...\", authorization: <hidden> }"
  std::string describe() const;

 private:
  struct Credentials;
  std::string base_url_;
  std::shared_ptr<const Credentials> credentials_;
  std::shared_ptr<http::Agent> agent_;
  std::shared_ptr<ExchangeGate> gate_;
};

std::ostream& operator<<(std::ostream& out, const Client& client);

}  // namespace orvexfe::api

template <>
struct fmt::formatter<orvexfe::api::Client> : fmt::formatter<std::string_view> {
  auto format(const orvexfe::api::Client& client, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(client.describe(), ctx);
  }
};
