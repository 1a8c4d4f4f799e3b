// Feeds arbitrary bytes to the decoder of every payload record. Nothing may
// crash; a record that decodes must write back to text that decodes to the
// same record, and an upstream's request body must be that same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "orvexfe/api/envelope.hpp"
#include "orvexfe/api/records_codec.hpp"

namespace {

using namespace orvexfe::api;

template <class T>
void check(std::string_view text) {
  const auto v = json::from_text<T>(text);
  if (!v) {
    if (v.error().line == 0) std::abort();  // every decoding error has a position
    return;
  }
  const std::string again = json::to_text(*v);
  const auto back = json::from_text<T>(again);
  if (!back || !(*back == *v)) std::abort();
  if constexpr (std::is_same_v<T, ExternalUpstream>) {
    if (v->serialize() != again) std::abort();
  }
}

template <class... T>
void check_all(std::string_view text) {
  (check<T>(text), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_all<ServiceStatus, StatusResponse, Release, Process, ExternalUpstream, SecretMeta, SecretBinding,
            ActivationMessage, ServiceLimits, ServiceDetail, Artifact, LogResponse, MetricsEnvelope,
            MetricsTable, SavedQuery, ConnectivityResponse, ConnectivityTarget, Outage, PaginatedAlerts,
            Alert, AlertTopic, TrafficIp, PackageSummary, PackageDetail, PackageArtifact>(text);
  check_all<ApiEnvelope<std::vector<ExternalUpstream>>, ApiEnvelope<PaginatedAlerts>>(text);
  if (auto table = json::from_text<MetricsTable>(text)) {
    const auto rows = summary_rows(*table);
    if (rows.size() > table->rows.size()) std::abort();
  }
  return 0;
}
