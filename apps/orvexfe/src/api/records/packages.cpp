#include "orvexfe/api/records/packages.hpp"

namespace orvexfe::api {

ORVEXFE_API_RECORD_DEFINE(PackageSummary)
ORVEXFE_API_RECORD_DEFINE(PackageArtifact)
ORVEXFE_API_RECORD_DEFINE(PackageDetail)

}  // namespace orvexfe::api
