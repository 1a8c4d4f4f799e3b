#pragma once
// Metrics read with SQL over the server's `samples` table (ts_ms, service,
// metric, value): the result records of the built-in views, the readers that
// turn result rows into them, and the window start of the last hour.
//
// Every metrics operation of Client has three outcomes: a value, disabled
// (the server answered 503: an empty optional), or an ApiError.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orvexfe/api/error.hpp"
#include "orvexfe/api/http.hpp"
#include "orvexfe/api/records/metrics.hpp"

namespace orvexfe::api {

// A value, none when metrics are switched off on the server, or the error.
template <class T>
using MetricsResult = std::expected<std::optional<T>, ApiError>;

// One number per result row that has one in the series column, oldest
// minute first; minutes without samples have no entry.
using Series = std::vector<float>;

// One metric of a service's top list.
struct MetricRow {
  std::string metric;
  uint64_t samples = 0;
  std::optional<double> last_value;

  bool operator==(const MetricRow&) const = default;
};

// Samples per minute of one service and its (at most 20) busiest metrics.
struct ServiceActivity {
  Series activity;
  std::vector<MetricRow> top_metrics;

  bool operator==(const ServiceActivity&) const = default;
};

// Resource use of one service over the last hour, and its newest readings.
struct ServiceResources {
  Series cpu;
  Series memory;
  Series net_rx;
  Series net_tx;
  std::optional<double> latest_cpu;
  std::optional<double> latest_memory;

  bool operator==(const ServiceResources&) const = default;
};

// Requests and errors per minute over all services.
struct TrafficSeries {
  Series requests;
  Series errors;

  bool operator==(const TrafficSeries&) const = default;
};

// The wall clock (UTC) the metrics windows are measured from; an empty one
// reads the system clock.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Milliseconds since the Unix epoch one hour before `now`; 0 for a clock
// before the epoch. Negative within the first hour after it.
int64_t metrics_since(std::chrono::system_clock::time_point now);
// The same on `clock` (the system clock when empty).
int64_t metrics_since(const WallClock& clock = {});

// ---- Row readers: cells are found by name; rows that do not fit are skipped.

// The numbers of `column` ("n" for counts, "v" for values), as 32-bit floats.
Series collect_series(const std::vector<MetricsRow>& rows, std::string_view column);
// The first row's "value" when it is a number; later rows are not looked at.
std::optional<double> first_value(const MetricsTable& table);
// Rows with a text "metric" and an integer "samples" that fits u64; "last_value"
// when it is a number.
std::vector<MetricRow> collect_metric_rows(const std::vector<MetricsRow>& rows);

// The outcome of a metrics reply: 503 is disabled (the body unread), other
// failures as check_reply, then the body read as a MetricsEnvelope.
MetricsResult<MetricsTable> parse_metrics_envelope(bool has_credentials, http::Outcome outcome,
                                                   std::string_view label);

}  // namespace orvexfe::api
