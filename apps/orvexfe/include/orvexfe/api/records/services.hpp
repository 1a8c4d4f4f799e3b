#pragma once
// Services, releases, processes, external upstreams and secrets, and the
// message of an activation.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvexfe/api/records/detail.hpp"
#include "orvexfe/api/records/record.hpp"

namespace orvexfe::api {

// One service in the status list.
struct ServiceStatus {
  std::string id;
  std::string name;
  bool managed = false;
  bool enabled = false;
  bool running = false;
  std::optional<uint32_t> pid;
  std::vector<uint16_t> assigned_ports;
  std::vector<uint16_t> configured_ports;
  std::optional<uint64_t> uptime_secs;  // seconds
  std::vector<std::string> domains;
  std::optional<std::string> upstream_target;
  std::optional<ServiceLimits> limits;  // absent, null or left off an array: none
  bool limit_breached = false;

  static constexpr auto json_record() {
    using S = ServiceStatus;
    return json::record("ServiceStatus", json::required("id", &S::id), json::required("name", &S::name),
                        json::defaulted("managed", &S::managed), json::required("enabled", &S::enabled),
                        json::required("running", &S::running), json::optional("pid", &S::pid),
                        json::defaulted("assigned_ports", &S::assigned_ports),
                        json::defaulted("configured_ports", &S::configured_ports),
                        json::optional("uptime_secs", &S::uptime_secs),
                        json::defaulted("domains", &S::domains),
                        json::optional("upstream_target", &S::upstream_target),
                        json::optional_defaulted("limits", &S::limits),
                        json::defaulted("limit_breached", &S::limit_breached));
  }
  ORVEXFE_API_RECORD(ServiceStatus);
};

// GET /api/status: the whole reply, without an envelope.
struct StatusResponse {
  std::vector<ServiceStatus> services;
  uint64_t total = 0;    // services
  uint64_t running = 0;  // running services

  static constexpr auto json_record() {
    return json::record("StatusResponse", json::required("services", &StatusResponse::services),
                        json::required("total", &StatusResponse::total),
                        json::required("running", &StatusResponse::running));
  }
  ORVEXFE_API_RECORD(StatusResponse);
};

// One release of a service.
struct Release {
  std::string id;
  std::string version;
  std::string created_at;  // as the server writes it
  std::optional<std::string> created_by;
  std::string status;

  static constexpr auto json_record() {
    return json::record(
        "Release", json::required("id", &Release::id), json::required("version", &Release::version),
        json::required("created_at", &Release::created_at),
        json::optional("created_by", &Release::created_by), json::required("status", &Release::status));
  }
  ORVEXFE_API_RECORD(Release);
};

// One process instance of a service. Unlike a status line's, its pid is required.
struct Process {
  std::string instance_id;
  uint32_t pid = 0;
  std::optional<std::string> release_id;
  std::string state;
  std::vector<uint16_t> assigned_ports;
  uint32_t restart_count = 0;
  std::optional<std::string> failure_reason;
  uint64_t started_at = 0;
  std::optional<uint64_t> stopped_at;

  static constexpr auto json_record() {
    using P = Process;
    return json::record(
        "Process", json::required("instance_id", &P::instance_id), json::required("pid", &P::pid),
        json::optional("release_id", &P::release_id), json::required("state", &P::state),
        json::defaulted("assigned_ports", &P::assigned_ports),
        json::required("restart_count", &P::restart_count),
        json::optional("failure_reason", &P::failure_reason), json::required("started_at", &P::started_at),
        json::optional("stopped_at", &P::stopped_at));
  }
  ORVEXFE_API_RECORD(Process);
};

// A service outside the platform that the server proxies: the domains it
// answers for and the address it forwards to. Also the body that adds one.
struct ExternalUpstream {
  std::string id;
  std::vector<std::string> domains;
  std::string target;
  std::string protocol;
  bool enabled = false;

  static constexpr auto json_record() {
    using U = ExternalUpstream;
    return json::record("ExternalUpstream", json::required("id", &U::id),
                        json::defaulted("domains", &U::domains), json::required("target", &U::target),
                        json::defaulted("protocol", &U::protocol), json::defaulted("enabled", &U::enabled));
  }
  ORVEXFE_API_RECORD(ExternalUpstream);

  // The body of POST /api/external-upstreams: compact JSON with all five
  // members in declaration order, none left out and none null.
  std::string serialize() const;
};

// One stored secret, without its value.
struct SecretMeta {
  std::string id;
  std::string group;
  bool auto_inject = false;
  std::vector<std::string> tags;
  int64_t latest_version = 0;

  static constexpr auto json_record() {
    using S = SecretMeta;
    return json::record("SecretMeta", json::required("id", &S::id), json::defaulted("group", &S::group),
                        json::defaulted("auto_inject", &S::auto_inject), json::defaulted("tags", &S::tags),
                        json::required("latest_version", &S::latest_version));
  }
  ORVEXFE_API_RECORD(SecretMeta);
};

// One secret attached to a service.
struct SecretBinding {
  std::string service_id;
  std::string secret_id;
  std::string inject_as;

  static constexpr auto json_record() {
    return json::record("SecretBinding", json::required("service_id", &SecretBinding::service_id),
                        json::required("secret_id", &SecretBinding::secret_id),
                        json::required("inject_as", &SecretBinding::inject_as));
  }
  ORVEXFE_API_RECORD(SecretBinding);
};

// The data of the reply to activating a release, a rollback or an upload.
struct ActivationMessage {
  std::string message;

  static constexpr auto json_record() {
    return json::record("ActivationMessage", json::required("message", &ActivationMessage::message));
  }
  ORVEXFE_API_RECORD(ActivationMessage);
};

}  // namespace orvexfe::api

// The decoders of these records are compiled once, in src/api/records/services.cpp.
extern template struct json::Codec<orvexfe::api::ServiceStatus>;
extern template struct json::Codec<orvexfe::api::StatusResponse>;
extern template struct json::Codec<orvexfe::api::Release>;
extern template struct json::Codec<orvexfe::api::Process>;
extern template struct json::Codec<orvexfe::api::ExternalUpstream>;
extern template struct json::Codec<orvexfe::api::SecretMeta>;
extern template struct json::Codec<orvexfe::api::SecretBinding>;
extern template struct json::Codec<orvexfe::api::ActivationMessage>;
