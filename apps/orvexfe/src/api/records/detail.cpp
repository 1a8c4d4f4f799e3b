#include "orvexfe/api/records/detail_codec.hpp"

namespace orvexfe::api {

ORVEXFE_API_RECORD_DEFINE(ServiceLimits)
ORVEXFE_API_RECORD_DEFINE(ServiceDetail)
ORVEXFE_API_RECORD_DEFINE(Artifact)
ORVEXFE_API_RECORD_DEFINE(LogResponse)

}  // namespace orvexfe::api

// The one copy of these records' decoders (the header declares them extern).
template struct json::Codec<orvexfe::api::ServiceLimits>;
template struct json::Codec<orvexfe::api::ServiceDetail>;
template struct json::Codec<orvexfe::api::Artifact>;
template struct json::Codec<orvexfe::api::LogResponse>;
