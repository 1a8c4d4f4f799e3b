#pragma once
// How the service detail, artifact and log records are read from JSON: their
// member lists (`json_record()`, see json/decode.hpp) and their decoders,
// compiled once in src/api/records/detail.cpp. Only the sources that decode
// these records include this header; the records themselves are in
// orvexfe/api/records/detail.hpp.

#include "orvexfe/api/decode.hpp"
#include "orvexfe/api/records/detail.hpp"

namespace orvexfe::api {

constexpr auto ServiceLimits::json_record() {
  return json::record("ServiceLimits", json::optional_defaulted("memory_mb", &ServiceLimits::memory_mb),
                      json::optional_defaulted("cpu_percent", &ServiceLimits::cpu_percent));
}

constexpr auto ServiceDetail::json_record() {
  using D = ServiceDetail;
  return json::record("ServiceDetail", json::required("id", &D::id), json::required("name", &D::name),
                      json::required("enabled", &D::enabled), json::required("running", &D::running),
                      json::optional("pid", &D::pid), json::defaulted("assigned_ports", &D::assigned_ports),
                      json::optional("uptime_secs", &D::uptime_secs), json::defaulted("domains", &D::domains),
                      json::defaulted("args", &D::args), json::defaulted("env_vars", &D::env_vars),
                      json::defaulted("service_env", &D::service_env),
                      json::defaulted("env_secret_vars", &D::env_secret_vars));
}

constexpr auto Artifact::json_record() {
  return json::record(
      "Artifact", json::required("id", &Artifact::id), json::required("sha256", &Artifact::sha256),
      json::optional("release_id", &Artifact::release_id), json::required("target", &Artifact::target),
      json::required("size", &Artifact::size), json::required("executable_name", &Artifact::executable_name),
      json::required("uploaded_at", &Artifact::uploaded_at));
}

constexpr auto LogResponse::json_record() {
  return json::record("LogResponse", json::required("items", &LogResponse::items),
                      json::required("total", &LogResponse::total));
}

}  // namespace orvexfe::api

// The decoders of these records are compiled once, in src/api/records/detail.cpp.
extern template struct json::Codec<orvexfe::api::ServiceLimits>;
extern template struct json::Codec<orvexfe::api::ServiceDetail>;
extern template struct json::Codec<orvexfe::api::Artifact>;
extern template struct json::Codec<orvexfe::api::LogResponse>;
