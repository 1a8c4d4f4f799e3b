#include "orvexfe/api/records/connectivity.hpp"

namespace orvexfe::api {

ORVEXFE_API_RECORD_DEFINE(Outage)
ORVEXFE_API_RECORD_DEFINE(ConnectivityTarget)
ORVEXFE_API_RECORD_DEFINE(ConnectivityResponse)
ORVEXFE_API_RECORD_DEFINE(Alert)
ORVEXFE_API_RECORD_DEFINE(PaginatedAlerts)
ORVEXFE_API_RECORD_DEFINE(AlertTopic)
ORVEXFE_API_RECORD_DEFINE(TrafficIp)

}  // namespace orvexfe::api
