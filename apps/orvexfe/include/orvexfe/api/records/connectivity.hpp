#pragma once
// Connectivity probes, alerts and proxy traffic: the server-wide views.
// How they are read from JSON (member lists, decoders): connectivity_codec.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvexfe/api/records/record.hpp"

namespace orvexfe::api {

// One recorded outage of a probed target.
struct Outage {
  int64_t duration_secs = 0;

  ORVEXFE_API_RECORD(Outage);
};

// One probed target. Two polls are matched by `name`.
struct ConnectivityTarget {
  std::string name;
  std::optional<bool> current_up;  // none when the server does not say
  std::optional<double> last_latency_ms;
  std::optional<double> avg_latency_ms;
  double uptime_pct = 0;  // percent
  std::vector<Outage> outages;

  ORVEXFE_API_RECORD(ConnectivityTarget);
};

// GET /api/connectivity.
struct ConnectivityResponse {
  std::vector<ConnectivityTarget> targets;  // in the server's order

  ORVEXFE_API_RECORD(ConnectivityResponse);
};

// One alert that a service posted.
struct Alert {
  std::string id;         // acknowledging posts to /api/alerts/{id}/ack
  int64_t timestamp = 0;  // milliseconds since the Unix epoch
  std::string topic;
  std::string message;
  std::string payload;
  std::string priority;      // empty reads as "info"
  int64_t acknowledged = 0;  // non-zero once acknowledged
  std::optional<std::string> source;

  ORVEXFE_API_RECORD(Alert);
};

// GET /api/alerts: one page of alerts. Its own "data" is the list, inside
// the "data" of the envelope around it.
struct PaginatedAlerts {
  std::vector<Alert> data;
  int64_t total = 0;  // matching alerts on the server; `data` may hold fewer

  ORVEXFE_API_RECORD(PaginatedAlerts);
};

// GET /api/alerts/topics: one topic with its number of alerts.
struct AlertTopic {
  std::string topic;
  int64_t count = 0;

  ORVEXFE_API_RECORD(AlertTopic);
};

// GET /api/traffic/ips: one client address seen by the proxy. The counters are signed.
struct TrafficIp {
  std::string ip;
  int64_t requests = 0;
  int64_t rx_bytes = 0;
  int64_t tx_bytes = 0;
  int64_t last_seen_ms = 0;  // milliseconds since the Unix epoch
  std::string top_service;

  ORVEXFE_API_RECORD(TrafficIp);
};

}  // namespace orvexfe::api
