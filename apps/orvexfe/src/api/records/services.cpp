/*
 * Defines the service, release, process, upstream and secret records and instantiates their JSON
 * decoders. The one hand-written part goes the other way, building an upstream's JSON text in a
 * single string with a fixed field order.
 */
#include "orvexfe/api/records/services_codec.hpp"

#include "json/text.hpp"

namespace orvexfe::api {

ORVEXFE_API_RECORD_DEFINE(ServiceStatus)
ORVEXFE_API_RECORD_DEFINE(StatusResponse)
ORVEXFE_API_RECORD_DEFINE(Release)
ORVEXFE_API_RECORD_DEFINE(Process)
ORVEXFE_API_RECORD_DEFINE(ExternalUpstream)
ORVEXFE_API_RECORD_DEFINE(SecretMeta)
ORVEXFE_API_RECORD_DEFINE(SecretBinding)
ORVEXFE_API_RECORD_DEFINE(ActivationMessage)

std::string ExternalUpstream::serialize() const {
  // The 64 covers the fixed text: 58 characters of keys and punctuation with "false", plus six
  // quotes around three strings. Each domain adds two quotes and a comma. Escapes can exceed this;
  // the string then just grows.
  size_t size = id.size() + target.size() + protocol.size() + 64;
  for (const auto& d : domains) size += d.size() + 3;
  std::string out;
  out.reserve(size);
  out += "{\"id\":";
  json::append_quoted(out, id);
  out += ",\"domains\":[";
  // The comma goes before each entry but the first, so an empty list gives [].
  for (size_t i = 0; i < domains.size(); ++i) {
    if (i != 0) out.push_back(',');
    json::append_quoted(out, domains[i]);
  }
  out += "],\"target\":";
  json::append_quoted(out, target);
  out += ",\"protocol\":";
  json::append_quoted(out, protocol);
  out += enabled ? ",\"enabled\":true}" : ",\"enabled\":false}";
  return out;
}

}  // namespace orvexfe::api

// The one copy of these records' decoders (the header declares them extern).
template struct json::Codec<orvexfe::api::ServiceStatus>;
template struct json::Codec<orvexfe::api::StatusResponse>;
template struct json::Codec<orvexfe::api::Release>;
template struct json::Codec<orvexfe::api::Process>;
template struct json::Codec<orvexfe::api::ExternalUpstream>;
template struct json::Codec<orvexfe::api::SecretMeta>;
template struct json::Codec<orvexfe::api::SecretBinding>;
template struct json::Codec<orvexfe::api::ActivationMessage>;
