/*
 * Expands the record macro for each outage, connectivity, alert and traffic type, then
 * instantiates the matching JSON decoders at global scope. The header only declares those decoders
 * extern, so a record missing from the second list would fail at link time.
 */
#include "orvexfe/api/records/connectivity_codec.hpp"

namespace orvexfe::api {

ORVEXFE_API_RECORD_DEFINE(Outage)
ORVEXFE_API_RECORD_DEFINE(ConnectivityTarget)
ORVEXFE_API_RECORD_DEFINE(ConnectivityResponse)
ORVEXFE_API_RECORD_DEFINE(Alert)
ORVEXFE_API_RECORD_DEFINE(PaginatedAlerts)
ORVEXFE_API_RECORD_DEFINE(AlertTopic)
ORVEXFE_API_RECORD_DEFINE(TrafficIp)

}  // namespace orvexfe::api

// The one copy of these records' decoders (the header declares them extern).
template struct json::Codec<orvexfe::api::Outage>;
template struct json::Codec<orvexfe::api::ConnectivityTarget>;
template struct json::Codec<orvexfe::api::ConnectivityResponse>;
template struct json::Codec<orvexfe::api::Alert>;
template struct json::Codec<orvexfe::api::PaginatedAlerts>;
template struct json::Codec<orvexfe::api::AlertTopic>;
template struct json::Codec<orvexfe::api::TrafficIp>;
