/*
 * Ties each JSON key to the struct member it fills and says whether the key must be there. A
 * record's decoder works from its list, both for objects, matched by key, and for arrays, matched
 * by position, so the order of entries matters as much as their names. The lists return `auto`, so
 * a source must see the definition here before it can use one. A status reply nests service
 * records, and these nest the limits record, whose list comes from detail_codec.hpp.
 */
#pragma once
// How the service, release, process, upstream, secret and activation
// records are read from JSON: their member lists (`json_record()`, see
// json/decode.hpp) and their decoders, compiled once in
// src/api/records/services.cpp. Only the sources that decode these records
// include this header; the records themselves are in
// orvexfe/api/records/services.hpp.

#include "orvexfe/api/decode.hpp"
#include "orvexfe/api/records/detail_codec.hpp"
#include "orvexfe/api/records/services.hpp"

namespace orvexfe::api {

constexpr auto ServiceStatus::json_record() {
  using S = ServiceStatus;
  // Positions count from 0 in this order: field_index gives 3 for "enabled" and 13, the member
  // count, for an unlisted key. Inserting an entry in the middle shifts what later array elements
  // fill.
  return json::record("ServiceStatus", json::required("id", &S::id), json::required("name", &S::name),
                      json::defaulted("managed", &S::managed), json::required("enabled", &S::enabled),
                      json::required("running", &S::running), json::optional("pid", &S::pid),
                      json::defaulted("assigned_ports", &S::assigned_ports),
                      json::defaulted("configured_ports", &S::configured_ports),
                      json::optional("uptime_secs", &S::uptime_secs), json::defaulted("domains", &S::domains),
                      json::optional("upstream_target", &S::upstream_target),
                      json::optional_defaulted("limits", &S::limits),
                      json::defaulted("limit_breached", &S::limit_breached));
}

constexpr auto StatusResponse::json_record() {
  // Both totals are taken as the server sends them; nothing here compares them with the length of
  // `services`.
  return json::record("StatusResponse", json::required("services", &StatusResponse::services),
                      json::required("total", &StatusResponse::total),
                      json::required("running", &StatusResponse::running));
}

constexpr auto Release::json_record() {
  return json::record(
      "Release", json::required("id", &Release::id), json::required("version", &Release::version),
      json::required("created_at", &Release::created_at), json::optional("created_by", &Release::created_by),
      json::required("status", &Release::status));
}

constexpr auto Process::json_record() {
  using P = Process;
  // `restart_count` and `started_at` are required, so a 0 in a decoded record came from the server
  // and is not the member's initial value.
  return json::record(
      "Process", json::required("instance_id", &P::instance_id), json::required("pid", &P::pid),
      json::optional("release_id", &P::release_id), json::required("state", &P::state),
      json::defaulted("assigned_ports", &P::assigned_ports),
      json::required("restart_count", &P::restart_count),
      json::optional("failure_reason", &P::failure_reason), json::required("started_at", &P::started_at),
      json::optional("stopped_at", &P::stopped_at));
}

constexpr auto ExternalUpstream::json_record() {
  using U = ExternalUpstream;
  // Same order as the members, which is also the order serialize() writes. Without an "enabled"
  // key the upstream reads as disabled.
  return json::record("ExternalUpstream", json::required("id", &U::id),
                      json::defaulted("domains", &U::domains), json::required("target", &U::target),
                      json::defaulted("protocol", &U::protocol), json::defaulted("enabled", &U::enabled));
}

constexpr auto SecretMeta::json_record() {
  using S = SecretMeta;
  return json::record("SecretMeta", json::required("id", &S::id), json::defaulted("group", &S::group),
                      json::defaulted("auto_inject", &S::auto_inject), json::defaulted("tags", &S::tags),
                      json::required("latest_version", &S::latest_version));
}

constexpr auto SecretBinding::json_record() {
  return json::record("SecretBinding", json::required("service_id", &SecretBinding::service_id),
                      json::required("secret_id", &SecretBinding::secret_id),
                      json::required("inject_as", &SecretBinding::inject_as));
}

constexpr auto ActivationMessage::json_record() {
  return json::record("ActivationMessage", json::required("message", &ActivationMessage::message));
}

}  // namespace orvexfe::api

// The decoders of these records are compiled once, in src/api/records/services.cpp.
extern template struct json::Codec<orvexfe::api::ServiceStatus>;
// Each line here needs its matching instantiation in services.cpp, or sources that decode the
// record fail to link.
extern template struct json::Codec<orvexfe::api::StatusResponse>;
extern template struct json::Codec<orvexfe::api::Release>;
extern template struct json::Codec<orvexfe::api::Process>;
extern template struct json::Codec<orvexfe::api::ExternalUpstream>;
extern template struct json::Codec<orvexfe::api::SecretMeta>;
extern template struct json::Codec<orvexfe::api::SecretBinding>;
extern template struct json::Codec<orvexfe::api::ActivationMessage>;
