/*
 * Turns a metrics reply into either its table or an error, and a table into typed per-service
 * summary rows. The table is checked for the needed columns first, then read row by row through
 * name lookups. Rows that don't fit are dropped rather than reported.
 */
#include "orvexfe/api/records/metrics_codec.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace orvexfe::api {

ORVEXFE_API_RECORD_DEFINE(MetricsTable)
ORVEXFE_API_RECORD_DEFINE(MetricsEnvelope)
ORVEXFE_API_RECORD_DEFINE(SavedQuery)

std::expected<MetricsTable, ApiError> MetricsEnvelope::into_result() && {
  // Both conditions must hold: a success status without data falls through to the error below.
  if (status == "success" && data) return std::move(*data);
  return std::unexpected(ApiError::api(error ? std::move(*error) : std::string("metrics query failed")));
}

std::vector<MetricsSummaryRow> collect_summary_rows(const std::vector<MetricsRow>& rows) {
  std::vector<MetricsSummaryRow> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    // Returns a pointer into the row, without a copy, or null when the row lacks the key.
    const auto cell = [&](std::string_view key) -> const json::Value* {
      const auto it = row.find(key);
      return it == row.end() ? nullptr : &it->second;
    };
    const json::Value* service = cell("service");
    const json::Value* samples = cell("samples");
    const json::Value* metrics = cell("metrics");
    const json::Value* last_ts = cell("last_ts");
    if (!service || !samples || !metrics || !last_ts) continue;
    const std::string* name = service->as_string();
    const auto n_samples = samples->as_u64();
    const auto n_metrics = metrics->as_u64();
    const auto ts = last_ts->as_i64();
    // A cell of the wrong type drops the whole row, so the result can be shorter than the input.
    if (!name || !n_samples || !n_metrics || !ts) continue;
    out.push_back({*name, *n_samples, *n_metrics, *ts});
  }
  return out;
}

// A table without one of the columns gives an empty list before any row is read; an empty result
// therefore doesn't tell a different query from one with no rows.
std::vector<MetricsSummaryRow> summary_rows(const MetricsTable& table) {
  static constexpr std::array<std::string_view, 4> needed = {"service", "samples", "metrics", "last_ts"};
  for (const std::string_view name : needed)
    if (std::find(table.columns.begin(), table.columns.end(), name) == table.columns.end()) return {};
  return collect_summary_rows(table.rows);
}

}  // namespace orvexfe::api

// The one copy of these records' decoders (the header declares them extern).
template struct json::Codec<orvexfe::api::MetricsTable>;
template struct json::Codec<orvexfe::api::MetricsEnvelope>;
template struct json::Codec<orvexfe::api::SavedQuery>;
