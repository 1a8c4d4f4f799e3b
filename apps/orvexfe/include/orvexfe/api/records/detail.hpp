#pragma once
// What the server says about one service beyond its status line: the full
// detail, its resource limits, its uploaded executables and a page of its log.
// How they are read from JSON (member lists, decoders): detail_codec.hpp.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/count.hpp"
#include "json/value.hpp"
#include "orvexfe/api/records/record.hpp"

namespace orvexfe::api {

// Environment variables, name to value. The server's member order is not kept.
using EnvMap = std::map<std::string, std::string, std::less<>>;

// The resource limits of a service: member "limits" of a status line. Both
// members may be absent, null or left off an array: `{}` and `[]` give no limits.
struct ServiceLimits {
  std::optional<uint64_t> memory_mb;  // megabytes
  std::optional<double> cpu_percent;  // an integer is taken as the nearest double

  ORVEXFE_API_RECORD(ServiceLimits);
};

// GET /api/services/{id}: one service in full.
struct ServiceDetail {
  std::string id;
  std::string name;
  bool enabled = false;
  bool running = false;
  std::optional<uint32_t> pid;
  std::vector<uint16_t> assigned_ports;
  std::optional<uint64_t> uptime_secs;  // seconds
  std::vector<std::string> domains;
  std::vector<std::string> args;
  EnvMap env_vars;         // the process environment
  EnvMap service_env;      // the variables set on the service itself (what the editor edits)
  EnvMap env_secret_vars;  // variables backed by secrets

  ORVEXFE_API_RECORD(ServiceDetail);
};

// One uploaded executable of a service (GET /api/services/{id}/artifacts).
struct Artifact {
  std::string id;
  std::string sha256;
  std::optional<std::string> release_id;
  std::string target;
  uint64_t size = 0;  // bytes
  std::string executable_name;
  std::string uploaded_at;  // as the server writes it

  ORVEXFE_API_RECORD(Artifact);
};

// One page of a service's log (GET /api/services/{id}/logs), not enveloped.
struct LogResponse {
  std::vector<json::Value> items;  // oldest first, each kept as sent (usually an object)
  json::Count total;               // lines the server holds for the query

  ORVEXFE_API_RECORD(LogResponse);
};

}  // namespace orvexfe::api
