/*
 * Ties JSON member names to struct fields through pointers to members, one list per record, which
 * the matching `json::Codec` reads to fill the struct. Records nest: a ConnectivityResponse holds
 * targets that hold outages, and a PaginatedAlerts holds alerts. The lists return `auto`, so a
 * source must see these definitions before it can call them.
 */
#pragma once
// How the connectivity, alerts and traffic records are read from JSON: their
// member lists (`json_record()`, see json/decode.hpp) and their decoders,
// compiled once in src/api/records/connectivity.cpp. Only the sources that decode
// these records include this header; the records themselves are in
// orvexfe/api/records/connectivity.hpp.

#include "orvexfe/api/decode.hpp"
#include "orvexfe/api/records/connectivity.hpp"

namespace orvexfe::api {

constexpr auto Outage::json_record() {
  return json::record("Outage", json::required("duration_secs", &Outage::duration_secs));
}

constexpr auto ConnectivityTarget::json_record() {
  using C = ConnectivityTarget;
  // A missing latency or state stays an empty optional, so unknown is distinct from 0 ms or down;
  // missing outages leave an empty list.
  return json::record("ConnectivityTarget", json::required("name", &C::name),
                      json::optional("current_up", &C::current_up),
                      json::optional("last_latency_ms", &C::last_latency_ms),
                      json::optional("avg_latency_ms", &C::avg_latency_ms),
                      json::required("uptime_pct", &C::uptime_pct), json::defaulted("outages", &C::outages));
}

constexpr auto ConnectivityResponse::json_record() {
  return json::record("ConnectivityResponse", json::required("targets", &ConnectivityResponse::targets));
}

constexpr auto Alert::json_record() {
  // An absent priority stays empty, which readers take as "info". `source` may be absent, null or
  // left off a record sent as an array.
  return json::record("Alert", json::required("id", &Alert::id),
                      json::required("timestamp", &Alert::timestamp), json::required("topic", &Alert::topic),
                      json::required("message", &Alert::message), json::defaulted("payload", &Alert::payload),
                      json::defaulted("priority", &Alert::priority),
                      json::defaulted("acknowledged", &Alert::acknowledged),
                      json::optional_defaulted("source", &Alert::source));
}

constexpr auto PaginatedAlerts::json_record() {
  // An empty page must still bring both its list and its total.
  return json::record("PaginatedAlerts", json::required("data", &PaginatedAlerts::data),
                      json::required("total", &PaginatedAlerts::total));
}

constexpr auto AlertTopic::json_record() {
  // A topic sent without a count reads as 0 alerts.
  return json::record("AlertTopic", json::required("topic", &AlertTopic::topic),
                      json::defaulted("count", &AlertTopic::count));
}

constexpr auto TrafficIp::json_record() {
  using T = TrafficIp;
  // An entry with just `ip` decodes to zero counters, so a `last_seen_ms` of 0 can mean that none
  // was sent.
  return json::record("TrafficIp", json::required("ip", &T::ip), json::defaulted("requests", &T::requests),
                      json::defaulted("rx_bytes", &T::rx_bytes), json::defaulted("tx_bytes", &T::tx_bytes),
                      json::defaulted("last_seen_ms", &T::last_seen_ms),
                      json::defaulted("top_service", &T::top_service));
}

}  // namespace orvexfe::api

// The decoders of these records are compiled once, in src/api/records/connectivity.cpp.
extern template struct json::Codec<orvexfe::api::Outage>;
// Including sources don't instantiate these codecs, so each line needs its explicit instantiation
// in that one source to link.
extern template struct json::Codec<orvexfe::api::ConnectivityTarget>;
extern template struct json::Codec<orvexfe::api::ConnectivityResponse>;
extern template struct json::Codec<orvexfe::api::Alert>;
extern template struct json::Codec<orvexfe::api::PaginatedAlerts>;
extern template struct json::Codec<orvexfe::api::AlertTopic>;
extern template struct json::Codec<orvexfe::api::TrafficIp>;
