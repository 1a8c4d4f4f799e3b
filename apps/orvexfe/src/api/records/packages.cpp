#include "orvexfe/api/records/packages_codec.hpp"

namespace orvexfe::api {

ORVEXFE_API_RECORD_DEFINE(PackageSummary)
ORVEXFE_API_RECORD_DEFINE(PackageArtifact)
ORVEXFE_API_RECORD_DEFINE(PackageDetail)

}  // namespace orvexfe::api

// The one copy of these records' decoders (the header declares them extern).
template struct json::Codec<orvexfe::api::PackageSummary>;
template struct json::Codec<orvexfe::api::PackageArtifact>;
template struct json::Codec<orvexfe::api::PackageDetail>;
