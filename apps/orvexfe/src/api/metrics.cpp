// Metrics: the query and summary calls with their disabled case, the saved
// queries, the fixed SQL texts of the built-in views, and the row readers.

#include "orvexfe/api/metrics.hpp"

#include <json/writer.hpp>

#include <limits>

#include "orvexfe/api/client.hpp"
#include "orvexfe/api/encode.hpp"
#include "orvexfe/api/reply.hpp"

namespace orvexfe::api {

namespace {

// Fetches metrics over HTTP and reduces the replies to plain series and rows. Each built-in view
// computes the start of its one-hour window, fills in a SQL text, sends it through metrics_query
// and picks columns out of the returned rows by name, so the column aliases in the SQL and the
// names the readers ask for must change together. Metrics results have three states: an error, an
// empty optional when the server answers 503 because metrics are off, or data. Saved queries use
// the shared envelope helpers instead and have no disabled state.
constexpr std::string_view kQueryPath = "/api/metrics/query";
constexpr std::string_view kSummaryPath = "/api/metrics/summary";
constexpr std::string_view kSavedPath = "/api/metrics/queries";

// The metric names of the built-in views. Only these are written into the
// SQL bare; everything that comes from outside goes through sql_quote.
constexpr std::string_view kCpu = "orvex_service_cpu_percent";
constexpr std::string_view kMemory = "orvex_service_memory_bytes";
constexpr std::string_view kNetRx = "orvex_service_net_rx_bytes";
constexpr std::string_view kNetTx = "orvex_service_net_tx_bytes";
constexpr std::string_view kRequests = "orvex_service_requests";
constexpr std::string_view kErrors = "orvex_service_errors";

// Dividing by 60000 groups samples by minute. A minute without samples yields no row at all, not a
// zero.
std::string activity_sql(int64_t since) {
  return fmt::format(
      "SELECT (ts_ms / 60000) AS bucket, COUNT(*) AS n FROM samples WHERE ts_ms >= {} GROUP BY bucket "
      "ORDER BY bucket",
      since);
}

// The quoted argument must already be a complete SQL literal from sql_quote, which is why its
// placeholder has no quote marks around it.
std::string service_activity_sql(int64_t since, const std::string& quoted) {
  return fmt::format(
      "SELECT (ts_ms / 60000) AS bucket, COUNT(*) AS n FROM samples WHERE ts_ms >= {} AND service = {} "
      "GROUP BY bucket ORDER BY bucket",
      since, quoted);
}

// The arguments follow the placeholders, so the service literal comes first, for the subquery, and
// again last. The subquery needs no time bound: a metric is listed only if it has a sample since
// the start, so its newest sample lies in the window too.
std::string top_metrics_sql(int64_t since, const std::string& quoted) {
  return fmt::format(
      "SELECT metric, COUNT(*) AS samples, (SELECT value FROM samples s2 WHERE s2.metric = s.metric AND "
      "s2.service = {} ORDER BY ts_ms DESC LIMIT 1) AS last_value FROM samples s WHERE ts_ms >= {} AND "
      "service = {} GROUP BY metric ORDER BY samples DESC LIMIT 20",
      quoted, since, quoted);
}

// With sum set, the values of a minute are added up, otherwise averaged. The metric is put between
// plain quote marks unescaped, so pass only the constants above.
std::string service_series_sql(int64_t since, const std::string& quoted, std::string_view metric, bool sum) {
  return fmt::format(
      "SELECT (ts_ms / 60000) AS bucket, {}(value) AS v FROM samples WHERE ts_ms >= {} AND service = {} AND "
      "metric = '{}' GROUP BY bucket ORDER BY bucket",
      sum ? "SUM" : "AVG", since, quoted, metric);
}

// There is no time bound here, so the value can be older than the hour the series cover.
std::string latest_value_sql(const std::string& quoted, std::string_view metric) {
  return fmt::format(
      "SELECT value FROM samples WHERE service = {} AND metric = '{}' ORDER BY ts_ms DESC LIMIT 1", quoted,
      metric);
}

// No service filter: each minute's sum runs over all services.
std::string traffic_sql(int64_t since, std::string_view metric) {
  return fmt::format(
      "SELECT (ts_ms / 60000) AS bucket, SUM(value) AS v FROM samples WHERE ts_ms >= {} AND metric = '{}' "
      "GROUP BY bucket ORDER BY bucket",
      since, metric);
}

// A cell of a row by its column name; null when the row lacks it.
const json::Value* cell(const MetricsRow& row, std::string_view column) {
  // The pointer refers into the row and is valid only while that row lives unchanged.
  const auto it = row.find(column);
  return it == row.end() ? nullptr : &it->second;
}

// A number beyond float's range becomes an infinity of its sign (a plain
// conversion of such a double is undefined).
float to_f32(double v) {
  // For example, 1e39 becomes infinity. NaN fails both comparisons and reaches the cast, which
  // keeps it NaN.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// A missing cell and one that as_f64 can't read both come out as nullopt, so callers need a single
// check.
std::optional<double> number_in(const json::Value* value) {
  return value != nullptr ? value->as_f64() : std::nullopt;
}

}  // namespace

// Returns the start of the last hour in Unix milliseconds. A clock at 7200.5 s gives 7,200,000 +
// 500 - 3,600,000 = 3,600,500. A time before the epoch gives 0, while one within the first hour
// after it gives a negative start, which still matches every later sample.
int64_t metrics_since(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(now.time_since_epoch());
  if (since_epoch.count() < 0) return 0;
  const auto secs = duration_cast<seconds>(since_epoch);
  const int64_t ms = static_cast<int64_t>(secs.count()) * 1000 + (since_epoch - secs).count() / 1'000'000;
  return ms - 3'600'000;
}

// An empty clock falls back to the system clock; a set one lets the caller fix the time.
int64_t metrics_since(const WallClock& clock) {
  return metrics_since(clock ? clock() : std::chrono::system_clock::now());
}

// Rows whose cell is missing or not a number are skipped, and the bucket is not kept. The result
// can therefore be shorter than the rows, and an index in it does not identify a minute.
Series collect_series(const std::vector<MetricsRow>& rows, std::string_view column) {
  Series out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    if (const auto v = number_in(cell(row, column))) out.push_back(to_f32(*v));
  }
  return out;
}

// Relies on the query returning the wanted row first. No rows and an unreadable value both give
// nullopt.
std::optional<double> first_value(const MetricsTable& table) {
  if (table.rows.empty()) return std::nullopt;
  return number_in(cell(table.rows.front(), "value"));
}

std::vector<MetricRow> collect_metric_rows(const std::vector<MetricsRow>& rows) {
  std::vector<MetricRow> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    const json::Value* metric = cell(row, "metric");
    const json::Value* samples = cell(row, "samples");
    const std::string* name = metric != nullptr ? metric->as_string() : nullptr;
    const auto count = samples != nullptr ? samples->as_u64() : std::nullopt;
    // A row needs a name and an unsigned count to be kept; last_value may be missing and is then
    // stored as nullopt.
    if (name == nullptr || !count) continue;
    out.push_back({*name, *count, number_in(cell(row, "last_value"))});
  }
  return out;
}

MetricsResult<MetricsTable> parse_metrics_envelope(bool has_credentials, http::Outcome outcome,
                                                   std::string_view label) {
  // This test has to come before the outcome is moved into read_reply_text. The empty optional is
  // a success value meaning metrics are off, distinct from a table with no rows.
  if (outcome && outcome->status() == 503) return std::optional<MetricsTable>();
  auto text = read_reply_text(has_credentials, std::move(outcome), label);
  if (!text) return std::unexpected(std::move(text.error()));
  auto envelope = decode_reply<MetricsEnvelope>(*text);
  if (!envelope) return std::unexpected(std::move(envelope.error()));
  // A reply that decodes well can still carry an error, which into_result brings out.
  auto table = std::move(*envelope).into_result();
  if (!table) return std::unexpected(std::move(table.error()));
  return std::optional<MetricsTable>(std::move(*table));
}

// ---- Client ------------------------------------------------------------------

MetricsResult<MetricsTable> Client::metrics_query(std::string_view sql) const {
  // The SQL is sent exactly as given, with the writer handling only the JSON string. Quoting
  // values inside the SQL is the caller's job.
  json::Writer w;
  w.begin_object();
  w.key("sql");
  w.string(sql);
  w.end_object();
  return parse_metrics_envelope(has_credentials(), send(http::Method::Post, kQueryPath, w.str()), kQueryPath);
}

MetricsResult<std::vector<MetricsSummaryRow>> Client::metrics_summary() const {
  auto table = parse_metrics_envelope(has_credentials(), send(http::Method::Get, kSummaryPath), kSummaryPath);
  if (!table) return std::unexpected(std::move(table.error()));
  // The first dereference opens the expected, the second the optional, so both must be checked in
  // this order before the table is used.
  if (!*table) return std::nullopt;
  return summary_rows(**table);
}

MetricsResult<Series> Client::activity_last_hour(const WallClock& clock) const {
  auto table = metrics_query(activity_sql(metrics_since(clock)));
  if (!table) return std::unexpected(std::move(table.error()));
  if (!*table) return std::nullopt;
  return collect_series((*table)->rows, "n");
}

MetricsResult<ServiceActivity> Client::service_activity(std::string_view service_id,
                                                        const WallClock& clock) const {
  // Read once and shared, so that both queries start at the same moment.
  const int64_t since = metrics_since(clock);
  const std::string quoted = sql_quote(service_id);
  auto counts = metrics_query(service_activity_sql(since, quoted));
  if (!counts) return std::unexpected(std::move(counts.error()));
  if (!*counts) return std::nullopt;
  auto top = metrics_query(top_metrics_sql(since, quoted));
  if (!top) return std::unexpected(std::move(top.error()));
  // A 503 on either query empties the whole result, even if the counts have already arrived.
  if (!*top) return std::nullopt;
  return ServiceActivity{collect_series((*counts)->rows, "n"), collect_metric_rows((*top)->rows)};
}

MetricsResult<ServiceResources> Client::service_metrics(std::string_view service_id,
                                                        const WallClock& clock) const {
  const int64_t since = metrics_since(clock);
  const std::string quoted = sql_quote(service_id);
  // The CPU query runs first and alone decides whether the view counts as disabled. The queries
  // run one after another, and the first error drops whatever was collected before it.
  auto cpu = metrics_query(service_series_sql(since, quoted, kCpu, false));
  if (!cpu) return std::unexpected(std::move(cpu.error()));
  if (!*cpu) return std::nullopt;

  // Metrics were on for the first query: a later 503 means they went off
  // halfway, an error rather than a quiet empty view.
  const auto next = [this](const std::string& sql) -> std::expected<MetricsTable, ApiError> {
    auto table = metrics_query(sql);
    if (!table) return std::unexpected(std::move(table.error()));
    if (!*table) return std::unexpected(ApiError::api("metrics disabled"));
    return std::move(**table);
  };
  ServiceResources out;
  out.cpu = collect_series((*cpu)->rows, "v");
  auto memory = next(service_series_sql(since, quoted, kMemory, false));
  if (!memory) return std::unexpected(std::move(memory.error()));
  out.memory = collect_series(memory->rows, "v");
  // Network bytes are summed per minute, where CPU and memory are averaged.
  auto rx = next(service_series_sql(since, quoted, kNetRx, true));
  if (!rx) return std::unexpected(std::move(rx.error()));
  out.net_rx = collect_series(rx->rows, "v");
  auto tx = next(service_series_sql(since, quoted, kNetTx, true));
  if (!tx) return std::unexpected(std::move(tx.error()));
  out.net_tx = collect_series(tx->rows, "v");
  // Asked separately because the series holds minute averages of the last hour only. A service
  // silent for that hour has an empty series but can still show a latest value.
  auto latest_cpu = next(latest_value_sql(quoted, kCpu));
  if (!latest_cpu) return std::unexpected(std::move(latest_cpu.error()));
  out.latest_cpu = first_value(*latest_cpu);
  auto latest_memory = next(latest_value_sql(quoted, kMemory));
  if (!latest_memory) return std::unexpected(std::move(latest_memory.error()));
  out.latest_memory = first_value(*latest_memory);
  return out;
}

MetricsResult<TrafficSeries> Client::traffic_series(const WallClock& clock) const {
  const int64_t since = metrics_since(clock);
  auto requests = metrics_query(traffic_sql(since, kRequests));
  if (!requests) return std::unexpected(std::move(requests.error()));
  if (!*requests) return std::nullopt;
  auto errors = metrics_query(traffic_sql(since, kErrors));
  if (!errors) return std::unexpected(std::move(errors.error()));
  if (!*errors) return std::nullopt;
  // The two series can differ in length, since a minute with requests but no error samples has a
  // row in only one of them. Don't pair them by index.
  return TrafficSeries{collect_series((*requests)->rows, "v"), collect_series((*errors)->rows, "v")};
}

std::expected<std::vector<SavedQuery>, ApiError> Client::saved_queries() const {
  auto envelope = get_json<std::vector<SavedQuery>>(kSavedPath);
  // Two layers can fail: getting the envelope, then the result inside it.
  if (!envelope) return std::unexpected(std::move(envelope.error()));
  return std::move(*envelope).into_result();
}

std::expected<std::string, ApiError> Client::save_query(std::string_view name, std::string_view sql) const {
  json::Writer w;
  w.begin_object();
  w.key("name");
  w.string(name);
  w.key("sql");
  w.string(sql);
  w.end_object();
  return post_json<std::string>(kSavedPath, w.str());
}

std::expected<std::string, ApiError> Client::delete_query(std::string_view name) const {
  // The name becomes part of the path, so it is encoded as a single segment first. The finished
  // path also serves as the label for parse_envelope.
  const std::string path = fmt::format("{}/{}", kSavedPath, url_encode_segment(name));
  auto envelope = parse_envelope<std::string>(has_credentials(), send(http::Method::Delete, path), path);
  if (!envelope) return std::unexpected(std::move(envelope.error()));
  return std::move(*envelope).into_result();
}

}  // namespace orvexfe::api
