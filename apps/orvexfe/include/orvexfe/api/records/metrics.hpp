#pragma once
// Metrics replies: the envelope of their own, the result table, saved
// queries, and the per-service lines of the metrics summary.
// How they are read from JSON (member lists, decoders): metrics_codec.hpp.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "orvexfe/api/error.hpp"
#include "orvexfe/api/records/record.hpp"

namespace orvexfe::api {

// One result row: column name to the cell's value, ordered by name; a name
// repeated in the row keeps its last value.
using MetricsRow = std::map<std::string, json::Value, std::less<>>;

// The result of one metrics SQL query.
struct MetricsTable {
  std::vector<std::string> columns;  // in the query's column order
  std::vector<MetricsRow> rows;      // in the server's order; each row must be an object

  ORVEXFE_API_RECORD(MetricsTable);
};

// The reply of the metrics query and summary endpoints, in place of ApiEnvelope.
struct MetricsEnvelope {
  std::string status;  // exactly "success" when the query succeeded
  std::optional<MetricsTable> data;
  std::optional<std::string> error;

  ORVEXFE_API_RECORD(MetricsEnvelope);

  // The table when the status is exactly "success" and a table came; else
  // `ApiError::Api` with the envelope's error text, or "metrics query failed".
  std::expected<MetricsTable, ApiError> into_result() &&;
};

// A metrics query the user stored on the server under a name.
struct SavedQuery {
  std::string name;  // also what deleting it puts in the path
  std::string sql;

  ORVEXFE_API_RECORD(SavedQuery);
};

// One service's line of the metrics summary; made from a table, never decoded.
struct MetricsSummaryRow {
  std::string service;
  uint64_t samples = 0;
  uint64_t metrics = 0;
  int64_t last_ts = 0;  // milliseconds since the Unix epoch

  bool operator==(const MetricsSummaryRow&) const = default;
};

// A summary line for every row whose "service" is a string, "samples" and
// "metrics" are integers that fit u64 and "last_ts" an integer that fits i64,
// in row order; other rows are left out. Cells are found by name.
std::vector<MetricsSummaryRow> collect_summary_rows(const std::vector<MetricsRow>& rows);

// The summary lines of a table whose columns include "service", "samples",
// "metrics" and "last_ts" (in any order); no lines for any other table.
std::vector<MetricsSummaryRow> summary_rows(const MetricsTable& table);

}  // namespace orvexfe::api
