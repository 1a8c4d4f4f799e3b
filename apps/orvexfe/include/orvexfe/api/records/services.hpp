#pragma once
// Services, releases, processes, external upstreams and secrets, and the
// message of an activation.
// How they are read from JSON (member lists, decoders): services_codec.hpp.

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

  ORVEXFE_API_RECORD(ServiceStatus);
};

// GET /api/status: the whole reply, without an envelope.
struct StatusResponse {
  std::vector<ServiceStatus> services;
  uint64_t total = 0;    // services
  uint64_t running = 0;  // running services

  ORVEXFE_API_RECORD(StatusResponse);
};

// One release of a service.
struct Release {
  std::string id;
  std::string version;
  std::string created_at;  // as the server writes it
  std::optional<std::string> created_by;
  std::string status;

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

  ORVEXFE_API_RECORD(SecretMeta);
};

// One secret attached to a service.
struct SecretBinding {
  std::string service_id;
  std::string secret_id;
  std::string inject_as;

  ORVEXFE_API_RECORD(SecretBinding);
};

// The data of the reply to activating a release, a rollback or an upload.
struct ActivationMessage {
  std::string message;

  ORVEXFE_API_RECORD(ActivationMessage);
};

}  // namespace orvexfe::api
