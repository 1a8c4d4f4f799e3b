#pragma once
// Connectivity probes, alerts and proxy traffic: the server-wide views.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvexfe/api/records/record.hpp"

namespace orvexfe::api {

// One recorded outage of a probed target.
struct Outage {
  int64_t duration_secs = 0;

  static constexpr auto json_record() {
    return json::record("Outage", json::required("duration_secs", &Outage::duration_secs));
  }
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

  static constexpr auto json_record() {
    using C = ConnectivityTarget;
    return json::record(
        "ConnectivityTarget", json::required("name", &C::name), json::optional("current_up", &C::current_up),
        json::optional("last_latency_ms", &C::last_latency_ms),
        json::optional("avg_latency_ms", &C::avg_latency_ms), json::required("uptime_pct", &C::uptime_pct),
        json::defaulted("outages", &C::outages));
  }
  ORVEXFE_API_RECORD(ConnectivityTarget);
};

// GET /api/connectivity.
struct ConnectivityResponse {
  std::vector<ConnectivityTarget> targets;  // in the server's order

  static constexpr auto json_record() {
    return json::record("ConnectivityResponse", json::required("targets", &ConnectivityResponse::targets));
  }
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

  static constexpr auto json_record() {
    return json::record(
        "Alert", json::required("id", &Alert::id), json::required("timestamp", &Alert::timestamp),
        json::required("topic", &Alert::topic), json::required("message", &Alert::message),
        json::defaulted("payload", &Alert::payload), json::defaulted("priority", &Alert::priority),
        json::defaulted("acknowledged", &Alert::acknowledged),
        json::optional_defaulted("source", &Alert::source));
  }
  ORVEXFE_API_RECORD(Alert);
};

// GET /api/alerts: one page of alerts. Its own "data" is the list, inside
// the "data" of the envelope around it.
struct PaginatedAlerts {
  std::vector<Alert> data;
  int64_t total = 0;  // matching alerts on the server; `data` may hold fewer

  static constexpr auto json_record() {
    return json::record("PaginatedAlerts", json::required("data", &PaginatedAlerts::data),
                        json::required("total", &PaginatedAlerts::total));
  }
  ORVEXFE_API_RECORD(PaginatedAlerts);
};

// GET /api/alerts/topics: one topic with its number of alerts.
struct AlertTopic {
  std::string topic;
  int64_t count = 0;

  static constexpr auto json_record() {
    return json::record("AlertTopic", json::required("topic", &AlertTopic::topic),
                        json::defaulted("count", &AlertTopic::count));
  }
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

  static constexpr auto json_record() {
    using T = TrafficIp;
    return json::record("TrafficIp", json::required("ip", &T::ip), json::defaulted("requests", &T::requests),
                        json::defaulted("rx_bytes", &T::rx_bytes), json::defaulted("tx_bytes", &T::tx_bytes),
                        json::defaulted("last_seen_ms", &T::last_seen_ms),
                        json::defaulted("top_service", &T::top_service));
  }
  ORVEXFE_API_RECORD(TrafficIp);
};

}  // namespace orvexfe::api

// The decoders of these records are compiled once, in src/api/records/connectivity.cpp.
extern template struct json::Codec<orvexfe::api::Outage>;
extern template struct json::Codec<orvexfe::api::ConnectivityTarget>;
extern template struct json::Codec<orvexfe::api::ConnectivityResponse>;
extern template struct json::Codec<orvexfe::api::Alert>;
extern template struct json::Codec<orvexfe::api::PaginatedAlerts>;
extern template struct json::Codec<orvexfe::api::AlertTopic>;
extern template struct json::Codec<orvexfe::api::TrafficIp>;
