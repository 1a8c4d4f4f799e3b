// The operations of the admin API: one blocking exchange each, the path and
// query escaped, the body compact JSON, the reply read into its record.

#include <json/writer.hpp>

#include "orvexfe/api/client.hpp"
#include "orvexfe/api/encode.hpp"
#include "orvexfe/api/reply.hpp"

namespace orvexfe::api {

// Client::service_action puts this word into the request path unescaped, so it must stay plain URL
// text.
std::string_view service_action_name(ServiceAction action) {
  switch (action) {
    case ServiceAction::Start:
      return "start";
    case ServiceAction::Stop:
      return "stop";
    case ServiceAction::Restart:
      return "restart";
    case ServiceAction::Enable:
      return "enable";
    case ServiceAction::Disable:
      return "disable";
  }
  return "start";
}

namespace {

// A text from outside (the server or the user) that makes up one path
// segment, or one query value.
struct Segment {
  // Only a view: the text has to live until path_of has copied it into its result.
  std::string_view text;
};
// Escaped without the special case for "." and "..", which have no meaning as steps inside a
// query.
struct Value {
  std::string_view text;
};

// The pieces joined: fixed texts as they are, segments and values escaped.
template <class... Parts>
std::string path_of(const Parts&... parts) {
  std::string out;
  // The argument's type alone decides the escaping, at compile time. A bare string is appended
  // raw, so outside text must be wrapped: path_of("/api/services/", Segment{".."}, "/env") gives
  // "/api/services/%2E%2E/env", where an unwrapped ".." would climb out of the services path.
  auto add = [&out](const auto& part) {
    using Part = std::decay_t<decltype(part)>;
    if constexpr (std::is_same_v<Part, Segment>)
      out += url_encode_segment(part.text);
    else if constexpr (std::is_same_v<Part, Value>)
      out += url_encode(part.text);
    else
      out += part;
  };
  (add(parts), ...);
  return out;
}

// Flattens the two layers of failure into one: an exchange that failed keeps its own error, and
// otherwise into_result decides what the envelope yields. The envelope is taken by value so its
// payload can be moved out.
template <class T>
std::expected<T, ApiError> data_of(std::expected<ApiEnvelope<T>, ApiError> envelope) {
  if (!envelope) return std::unexpected(std::move(envelope.error()));
  return std::move(*envelope).into_result();
}

// A reply whose envelope must carry a JSON string.
std::expected<std::string, ApiError> text_reply(const Client& client, http::Method method,
                                                std::string_view path,
                                                std::optional<std::string_view> body = {}) {
  // Serves the Delete and Patch calls below, which send the request themselves instead of going
  // through get_json or post_json. Without a body argument the optional stays empty, as in the
  // Delete calls.
  return data_of(
      parse_envelope<std::string>(client.has_credentials(), client.send(method, path, body), path));
}

// T is the payload type, not the envelope: get_json hands back the envelope and data_of unwraps
// it.
template <class T>
std::expected<T, ApiError> enveloped(const Client& client, std::string_view path) {
  return data_of(client.get_json<T>(path));
}

// An absent text is written as null, not left out, so the key written just before it always gets a
// value.
void optional_string(json::Writer& w, std::optional<std::string_view> s) {
  if (s)
    w.string(*s);
  else
    w.null();
}

// Writes only the value, so inside an object the caller writes the key first. An empty list gives
// [].
void string_array(json::Writer& w, const std::vector<std::string>& items) {
  w.begin_array();
  for (const auto& item : items) w.string(item);
  w.end_array();
}

// Shared by activate_release and rollback: "r1" gives {"release_id":"r1"}, and no id gives
// {"release_id":null}.
std::string release_body(std::optional<std::string_view> release_id) {
  json::Writer w;
  w.begin_object();
  w.key("release_id");
  optional_string(w, release_id);
  w.end_object();
  return w.take();
}

}  // namespace

// ---- services --------------------------------------------------------------

std::expected<StatusResponse, ApiError> Client::status() const {
  // By-value form of status_into; when the read fails, whatever was filled into the local record
  // is dropped and only the error is returned.
  StatusResponse reply;
  if (auto read = status_into(reply); !read) return std::unexpected(std::move(read.error()));
  return reply;
}

// Fills the caller's own record. The reply does not pass through data_of here, unlike those read
// with enveloped().
std::expected<void, ApiError> Client::status_into(StatusResponse& out) const {
  return get_plain_into("/api/status", out);
}

std::expected<ConnectivityResponse, ApiError> Client::connectivity() const {
  return enveloped<ConnectivityResponse>(*this, "/api/connectivity");
}

std::expected<ServiceDetail, ApiError> Client::service(std::string_view service_id) const {
  return enveloped<ServiceDetail>(*this, path_of("/api/services/", Segment{service_id}));
}

std::expected<std::string, ApiError> Client::service_action(std::string_view service_id,
                                                            ServiceAction action) const {
  // The action goes in the path and the service id in the body, the reverse of the calls that name
  // the service in the path: Restart on "web" posts {"service_id":"web"} to /api/services/restart.
  json::Writer w;
  w.begin_object();
  w.key("service_id");
  w.string(service_id);
  w.end_object();
  return post_json<std::string>(path_of("/api/services/", service_action_name(action)), w.str());
}

std::expected<std::string, ApiError> Client::reload() const {
  // There is nothing to pass on, but the body is still a JSON object, an empty one.
  return post_json<std::string>("/api/services/reload", "{}");
}

std::expected<LogResponse, ApiError> Client::service_logs(std::string_view service_id, std::string_view query,
                                                          std::optional<uint64_t> page) const {
  // A given page is raised to at least 1, so 0 asks for page 1 and 7 stays 7; no page at all asks
  // for "last".
  const std::string page_text = page ? std::to_string(std::max<uint64_t>(*page, 1)) : std::string("last");
  std::string path = path_of("/api/services/", Segment{service_id},
                             "/logs?limit=", std::to_string(kLogPageSize), "&page=", page_text);
  // The path already holds limit and page, so the filter is joined with "&". An empty filter is
  // left out altogether.
  if (!query.empty()) path += path_of("&query=", Value{query});
  return get_plain<LogResponse>(path);
}

std::expected<http::Response, ApiError> Client::stream_logs(std::string_view service_id,
                                                            std::string_view query,
                                                            const std::atomic<bool>* stop) const {
  std::string path = path_of("/api/services/", Segment{service_id}, "/logs/stream");
  // The filter is the only parameter here, so it starts the query string with "?" and not "&" as
  // in service_logs.
  if (!query.empty()) path += path_of("?query=", Value{query});
  http::Request request;
  request.url = path;
  // The transfer keeps this raw pointer and looks at it while the body is being read, after this
  // method has returned, so the flag must outlive the returned Response. Null means the stream
  // cannot be stopped this way.
  request.stop = stop;
  // With limits set, the exchange has no overall deadline; the connect time and the longest
  // silence are bounded instead, so a stream that keeps moving can run on indefinitely.
  request.limits = kStreamLimits;
  // The request is moved away in this same expression, so the path for check_reply comes from the
  // local string, not from request.url.
  return check_reply(has_credentials(), send(std::move(request)), path);
}

std::expected<std::vector<Release>, ApiError> Client::releases(std::string_view service_id) const {
  return enveloped<std::vector<Release>>(*this, path_of("/api/services/", Segment{service_id}, "/releases"));
}

std::expected<std::string, ApiError> Client::activate_release(std::string_view service_id,
                                                              std::string_view release_id) const {
  // The payload is a record here, not a bare string as in most of the other posts; its message is
  // moved out as the result.
  auto reply = post_json<ActivationMessage>(path_of("/api/services/", Segment{service_id}, "/activate"),
                                            release_body(release_id));
  if (!reply) return std::unexpected(std::move(reply.error()));
  return std::move(reply->message);
}

std::expected<std::string, ApiError> Client::rollback(std::string_view service_id,
                                                      std::optional<std::string_view> release_id) const {
  // Same exchange as activate_release, except that the release may be missing; the body then
  // carries a null release_id, not an empty object.
  auto reply = post_json<ActivationMessage>(path_of("/api/services/", Segment{service_id}, "/rollback"),
                                            release_body(release_id));
  if (!reply) return std::unexpected(std::move(reply.error()));
  return std::move(reply->message);
}

std::expected<std::vector<Artifact>, ApiError> Client::artifacts(std::string_view service_id) const {
  return enveloped<std::vector<Artifact>>(*this,
                                          path_of("/api/services/", Segment{service_id}, "/artifacts"));
}

std::expected<std::string, ApiError> Client::delete_artifact(std::string_view service_id,
                                                             std::string_view binary_id) const {
  // Both ids are wrapped on their own, so neither can add a path step of its own; the slashes
  // between them are the fixed ones.
  return text_reply(*this, http::Method::Delete,
                    path_of("/api/services/", Segment{service_id}, "/artifacts/", Segment{binary_id}));
}

std::expected<std::vector<Process>, ApiError> Client::processes(std::string_view service_id) const {
  return enveloped<std::vector<Process>>(*this, path_of("/api/services/", Segment{service_id}, "/processes"));
}

std::expected<std::string, ApiError> Client::update_env(
    std::string_view service_id, const std::vector<std::pair<std::string, std::string>>& set,
    const std::vector<std::string>& unset) const {
  // Each variable is written as a two-element array, not as an object member, which keeps the
  // caller's order and any repeated name: setting A to 1 and removing B sends
  // {"set":[["A","1"]],"unset":["B"]}. Empty lists are sent as [], so both keys are present in
  // every request.
  json::Writer w;
  w.begin_object();
  w.key("set");
  w.begin_array();
  for (const auto& [name, value] : set) {
    w.begin_array();
    w.string(name);
    w.string(value);
    w.end_array();
  }
  w.end_array();
  w.key("unset");
  string_array(w, unset);
  w.end_object();
  return text_reply(*this, http::Method::Patch, path_of("/api/services/", Segment{service_id}, "/env"),
                    w.str());
}

// ---- secrets ---------------------------------------------------------------

std::expected<std::vector<SecretMeta>, ApiError> Client::secrets() const {
  return enveloped<std::vector<SecretMeta>>(*this, "/api/secrets");
}

std::expected<std::string, ApiError> Client::create_secret(std::string_view id, std::string_view value,
                                                           std::optional<std::string_view> group,
                                                           bool auto_inject,
                                                           const std::vector<std::string>& tags) const {
  json::Writer w;
  w.begin_object();
  w.key("auto_inject");
  // False is sent as null, not as false. update_secret differs: there an explicit false goes out
  // as false.
  if (auto_inject)
    w.boolean(true);
  else
    w.null();
  w.key("group");
  optional_string(w, group);
  w.key("id");
  w.string(id);
  w.key("tags");
  // No tags are sent as null, while update_secret writes [] for a list that is present but empty.
  if (tags.empty())
    w.null();
  else
    string_array(w, tags);
  w.key("value");
  w.string(value);
  w.end_object();
  return post_json<std::string>("/api/secrets", w.str());
}

std::expected<std::string, ApiError> Client::update_secret(
    std::string_view id, std::optional<std::string_view> group, std::optional<bool> auto_inject,
    const std::optional<std::vector<std::string>>& tags) const {
  // All three keys are written each time, with null for an argument that was not given. This keeps
  // "not given" apart from a real value: auto_inject has the three forms true, false and null.
  json::Writer w;
  w.begin_object();
  w.key("auto_inject");
  if (auto_inject)
    w.boolean(*auto_inject);
  else
    w.null();
  w.key("group");
  optional_string(w, group);
  w.key("tags");
  // Tests presence, not emptiness: an empty list goes out as [], a missing one as null.
  if (tags)
    string_array(w, *tags);
  else
    w.null();
  w.end_object();
  return text_reply(*this, http::Method::Patch, path_of("/api/secrets/", Segment{id}), w.str());
}

std::expected<std::string, ApiError> Client::delete_secret(std::string_view id) const {
  return text_reply(*this, http::Method::Delete, path_of("/api/secrets/", Segment{id}));
}

std::expected<std::string, ApiError> Client::rename_secret(std::string_view id,
                                                           std::string_view new_id) const {
  // The current id is in the path and the new one in the body, so only the current id needs URL
  // escaping.
  json::Writer w;
  w.begin_object();
  w.key("new_id");
  w.string(new_id);
  w.end_object();
  return post_json<std::string>(path_of("/api/secrets/", Segment{id}, "/rename"), w.str());
}

std::expected<std::string, ApiError> Client::secret_value(std::string_view id) const {
  return enveloped<std::string>(*this, path_of("/api/secrets/", Segment{id}, "/value"));
}

std::expected<std::string, ApiError> Client::export_secrets(bool reveal) const {
  // The parameter is added only to ask for revealed values; otherwise the query is left off, not
  // sent as reveal=false.
  return enveloped<std::string>(*this, reveal ? "/api/secrets/export?reveal=true" : "/api/secrets/export");
}

std::expected<std::vector<SecretBinding>, ApiError> Client::service_secrets(
    std::string_view service_id) const {
  return enveloped<std::vector<SecretBinding>>(*this,
                                               path_of("/api/services/", Segment{service_id}, "/secrets"));
}

std::expected<std::string, ApiError> Client::attach_secret(std::string_view service_id,
                                                           std::string_view secret_id,
                                                           std::optional<std::string_view> inject_as) const {
  // Without inject_as the key is still sent, holding null; secret_id is required.
  json::Writer w;
  w.begin_object();
  w.key("inject_as");
  optional_string(w, inject_as);
  w.key("secret_id");
  w.string(secret_id);
  w.end_object();
  return post_json<std::string>(path_of("/api/services/", Segment{service_id}, "/secrets"), w.str());
}

std::expected<std::string, ApiError> Client::detach_secret(std::string_view service_id,
                                                           std::string_view secret_id) const {
  return text_reply(*this, http::Method::Delete,
                    path_of("/api/services/", Segment{service_id}, "/secrets/", Segment{secret_id}));
}

// ---- upstreams, packages, alerts, traffic ----------------------------------

std::expected<std::vector<ExternalUpstream>, ApiError> Client::external_upstreams() const {
  return enveloped<std::vector<ExternalUpstream>>(*this, "/api/external-upstreams");
}

std::expected<std::string, ApiError> Client::create_upstream(const ExternalUpstream& upstream) const {
  // The record's own serialize() makes the whole body, so a change to its JSON form changes this
  // request too.
  return post_json<std::string>("/api/external-upstreams", upstream.serialize());
}

std::expected<std::string, ApiError> Client::delete_upstream(std::string_view id) const {
  return text_reply(*this, http::Method::Delete, path_of("/api/external-upstreams/", Segment{id}));
}

std::expected<std::vector<PackageSummary>, ApiError> Client::packages() const {
  return enveloped<std::vector<PackageSummary>>(*this, "/api/packages");
}

std::expected<PackageDetail, ApiError> Client::package(std::string_view name) const {
  return enveloped<PackageDetail>(*this, path_of("/api/packages/", Segment{name}));
}

std::expected<std::string, ApiError> Client::delete_package_version(
    std::string_view name, std::string_view version, std::optional<std::string_view> target) const {
  std::string path = path_of("/api/packages/", Segment{name}, "/versions/", Segment{version});
  // Tests presence only, so an empty target is still sent as "?target=", unlike the empty log
  // filter, which is dropped.
  if (target) path += path_of("?target=", Value{*target});
  return text_reply(*this, http::Method::Delete, path);
}

std::expected<std::vector<AlertTopic>, ApiError> Client::alert_topics() const {
  return enveloped<std::vector<AlertTopic>>(*this, "/api/alerts/topics");
}

std::expected<PaginatedAlerts, ApiError> Client::alerts(std::optional<std::string_view> topic,
                                                        uint64_t limit) const {
  // The limit is sent as given, 0 included, and comes first, so a topic can be joined with "&".
  std::string path = path_of("/api/alerts?limit=", std::to_string(limit));
  if (topic) path += path_of("&topic=", Value{*topic});
  return enveloped<PaginatedAlerts>(*this, path);
}

std::expected<PaginatedAlerts, ApiError> Client::alerts_since(int64_t since_ms, uint64_t limit) const {
  // Numbers need no escaping: to_string yields digits and, for a negative since_ms, a leading
  // minus.
  return enveloped<PaginatedAlerts>(
      *this, path_of("/api/alerts?limit=", std::to_string(limit), "&since_ms=", std::to_string(since_ms)));
}

std::expected<std::string, ApiError> Client::ack_alert(std::string_view alert_id) const {
  // The id in the path says it all, so the body is an empty object, as in reload.
  return post_json<std::string>(path_of("/api/alerts/", Segment{alert_id}, "/ack"), "{}");
}

std::expected<std::vector<TrafficIp>, ApiError> Client::traffic_ips() const {
  return enveloped<std::vector<TrafficIp>>(*this, "/api/traffic/ips");
}

}  // namespace orvexfe::api
