#pragma once
// How the metrics records are read from JSON: their
// member lists (`json_record()`, see json/decode.hpp) and their decoders,
// compiled once in src/api/records/metrics.cpp. Only the sources that decode
// these records include this header; the records themselves are in
// orvexfe/api/records/metrics.hpp.

#include "orvexfe/api/decode.hpp"
#include "orvexfe/api/records/metrics.hpp"

namespace orvexfe::api {

constexpr auto MetricsTable::json_record() {
  return json::record("MetricsTable", json::required("columns", &MetricsTable::columns),
                      json::required("rows", &MetricsTable::rows));
}

constexpr auto MetricsEnvelope::json_record() {
  return json::record("MetricsEnvelope", json::required("status", &MetricsEnvelope::status),
                      json::optional("data", &MetricsEnvelope::data),
                      json::optional("error", &MetricsEnvelope::error));
}

constexpr auto SavedQuery::json_record() {
  return json::record("SavedQuery", json::required("name", &SavedQuery::name),
                      json::required("sql", &SavedQuery::sql));
}

}  // namespace orvexfe::api

// The decoders of these records are compiled once, in src/api/records/metrics.cpp.
extern template struct json::Codec<orvexfe::api::MetricsTable>;
extern template struct json::Codec<orvexfe::api::MetricsEnvelope>;
extern template struct json::Codec<orvexfe::api::SavedQuery>;
