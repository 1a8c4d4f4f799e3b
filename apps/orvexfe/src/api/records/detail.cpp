#include "orvexfe/api/records/detail.hpp"

namespace orvexfe::api {

ORVEXFE_API_RECORD_DEFINE(ServiceLimits)
ORVEXFE_API_RECORD_DEFINE(ServiceDetail)
ORVEXFE_API_RECORD_DEFINE(Artifact)
ORVEXFE_API_RECORD_DEFINE(LogResponse)

}  // namespace orvexfe::api
