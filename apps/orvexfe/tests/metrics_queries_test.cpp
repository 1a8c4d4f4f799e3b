// Metrics against a recording server: the SQL texts as sent, the disabled
// case of every view, composite views stopping at their first failure, the
// saved queries, and the row readers.

#include <gtest/gtest.h>

#include <limits>

#include "json/value.hpp"
#include "orvexfe/api/client.hpp"
#include "orvexfe/api/records/metrics_codec.hpp"
#include "support/admin_client.hpp"
#include "support/recording_server.hpp"

namespace api = orvexfe::api;
using orvexfe::testkit::client_of;
using orvexfe::testkit::RecordingServer;
using orvexfe::testkit::Reply;
using orvexfe::testkit::reply;

namespace {

using namespace std::chrono;

// 1,700,000,000.5 seconds after the epoch.
const api::WallClock kClock = [] { return system_clock::time_point(milliseconds(1'700'000'000'500)); };
// The clock's 1700000000500 ms less one hour of 3600000 ms, as the decimal text the expected SQL
// holds.
const std::string kSince = "1699996400500";

// Both arguments are pasted in as raw JSON, so each must be a valid array. The doubled braces are
// fmt's way of writing a single literal one.
std::string table_reply(std::string_view columns, std::string_view rows) {
  return fmt::format(R"({{"status":"success","data":{{"columns":{},"rows":{}}}}})", columns, rows);
}
// A success without rows. The views turn it into an empty value, which is not the same as the
// disabled outcome.
const Reply kEmpty = reply(200, table_reply("[]", "[]"));
// The status 503 alone makes a metrics query count as disabled. The error text in the body is
// there to show that it is not reported.
const Reply kDisabled = reply(503, R"({"status":"error","error":"metrics are disabled"})");

// The SQL texts the server was sent, in order.
std::vector<std::string> sent_sql(const RecordingServer& server) {
  // A request that is malformed still adds one entry, so the positions in the list keep matching
  // the order of the requests. The checks on method and path are non-fatal for the same reason.
  std::vector<std::string> out;
  for (const auto& r : server.requests()) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/metrics/query");
    auto body = json::Value::parse(r.body);
    const json::Value* sql = body ? body->find("sql") : nullptr;
    out.push_back(sql && sql->as_string() ? *sql->as_string() : "<bad body: " + r.body + ">");
  }
  return out;
}

// Folds the two levels of a result into one text that the case tables can compare: a failure gives
// its message, a success that holds nothing gives "disabled", and a success with content gives
// "value", even when that content is empty.
template <class T>
std::string shown(const api::MetricsResult<T>& result) {
  if (!result) return result.error().display();
  return *result ? "value" : "disabled";
}

// Parses rows through the real table decoder, so the row readers see cells just as they come from
// a reply. The column list stays empty because only the rows are handed on.
std::vector<api::MetricsRow> rows(std::string_view rows_json) {
  auto table = json::from_text<api::MetricsTable>(fmt::format(R"({{"columns":[],"rows":{}}})", rows_json));
  EXPECT_TRUE(table) << rows_json;
  // EXPECT_TRUE does not end the function, so a failed parse must not be dereferenced here; it
  // yields no rows instead.
  return table ? table->rows : std::vector<api::MetricsRow>{};
}

TEST(MetricsQuery, SendsTheTextAndReadsTheOutcome) {
  RecordingServer server;
  server.on("POST", "/api/metrics/query", reply(200, table_reply(R"(["n"])", R"([{"n":1},{"n":2.5}])")));
  auto table = client_of(server).metrics_query("SELECT \"x\"\n FROM samples WHERE s = 'a\\b'");
  // The first test is for a request that succeeded, the second for a table being there, since
  // disabled metrics are a success without one.
  ASSERT_TRUE(table && *table) << shown(table);
  EXPECT_EQ((*table)->columns, std::vector<std::string>{"n"});
  EXPECT_EQ(api::collect_series((*table)->rows, "n"), (api::Series{1.0f, 2.5f}));

  const auto sent = server.requests().at(0);
  // The quote, the line feed and the single backslash of the SQL each arrive JSON-escaped, while
  // the single quotes go through unchanged.
  EXPECT_EQ(sent.body, R"({"sql":"SELECT \"x\"\n FROM samples WHERE s = 'a\\b'"})");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.header("Authorization"), "Basic YWRtaW46c2VjcmV0");

  // The status word is compared with its case: "Success" fails even with a valid table, and so
  // does "success" without data. An error reply gives its own text where it has one and the
  // general text where it has none. Statuses other than 200 and 503 are reported without using the
  // body.
  struct Case {
    Reply reply;
    std::string outcome;
  } cases[] = {
      {kDisabled, "disabled"},  // even though the body holds an error
      {reply(503, "not json at all"), "disabled"},
      {reply(200, R"({"status":"Success","data":{"columns":[],"rows":[]}})"), "metrics query failed"},
      {reply(200, R"({"status":"success"})"), "metrics query failed"},
      {reply(200, R"({"status":"error","error":"no such column: x"})"), "no such column: x"},
      {reply(200, R"({"status":"error"})"), "metrics query failed"},
      {reply(200, "[1]"), "bad response: invalid type: integer `1`, expected a string at line 1 column 2"},
      {reply(500, "{}"), "/api/metrics/query: HTTP 500"},
      {reply(401, "{}"), "401: credentials rejected — wrong user or password"},
  };
  for (const auto& c : cases) {
    // Setting the route again replaces the reply of the case before.
    server.on("POST", "/api/metrics/query", c.reply);
    EXPECT_EQ(shown(client_of(server).metrics_query("SELECT 1")), c.outcome) << c.reply.body;
  }
}

TEST(MetricsQuery, WindowStartsOneHourBeforeTheClock) {
  // metrics_since takes a point in time as well as a clock, which lets the edge values be passed
  // in directly.
  const auto at = [](auto d) { return api::metrics_since(system_clock::time_point(d)); };
  EXPECT_EQ(api::metrics_since(kClock), 1'699'996'400'500);
  // 999.999999 ms past the second counts as 999 ms. Rounding would have given 1699996401000.
  EXPECT_EQ(at(nanoseconds(1'700'000'000'999'999'999)), 1'699'996'400'999);  // truncated, not rounded
  EXPECT_EQ(at(seconds(0)), -3'600'000);
  // One hour earlier would be -3600001, but a clock before the epoch gives 0. The epoch itself,
  // one line up, still has the hour taken off.
  EXPECT_EQ(at(milliseconds(-1)), 0);  // before the epoch

  // Within the first hour the start is negative and written with its sign.
  RecordingServer server;
  server.on("POST", "/api/metrics/query", kEmpty);
  // 1000 s are 1000000 ms, and less 3600000 ms that leaves the -2600000 expected in the SQL.
  auto series = client_of(server).activity_last_hour([] { return system_clock::time_point(seconds(1000)); });
  ASSERT_TRUE(series && *series);
  EXPECT_TRUE((*series)->empty());
  EXPECT_EQ(sent_sql(server).at(0),
            "SELECT (ts_ms / 60000) AS bucket, COUNT(*) AS n FROM samples WHERE ts_ms >= -2600000 GROUP BY "
            "bucket ORDER BY bucket");
}

TEST(MetricsQuery, ViewsSendTheirSqlWithTheServiceQuoted) {
  RecordingServer server;
  server.on("POST", "/api/metrics/query", kEmpty);
  const api::Client client = client_of(server);
  // Each single quote inside the id is doubled and the whole is put in quotes, so the OR and the
  // comment dashes stay part of the string and never act as SQL.
  const std::string q = "'a''b'' OR 1=1 --'";  // the id a'b' OR 1=1 --, as one literal
  const std::string id = "a'b' OR 1=1 --";

  // The order of these calls fixes the order of the expected texts below. They send one, two, six
  // and two requests, eleven in all.
  ASSERT_TRUE(client.activity_last_hour(kClock));
  ASSERT_TRUE(client.service_activity(id, kClock));
  ASSERT_TRUE(client.service_metrics(id, kClock));
  ASSERT_TRUE(client.traffic_series(kClock));

  // Per-minute values of one metric for one service: averaged for CPU and memory, summed for the
  // network byte counts.
  const auto series = [&](std::string_view fn, std::string_view metric) {
    return fmt::format(
        "SELECT (ts_ms / 60000) AS bucket, {}(value) AS v FROM samples WHERE ts_ms >= {} AND service = {} "
        "AND "
        "metric = '{}' GROUP BY bucket ORDER BY bucket",
        fn, kSince, q, metric);
  };
  // There is no time limit here, so the newest sample counts even when it is older than the hour
  // the series cover.
  const auto latest = [&](std::string_view metric) {
    return fmt::format(
        "SELECT value FROM samples WHERE service = {} AND metric = '{}' ORDER BY ts_ms DESC LIMIT 1", q,
        metric);
  };
  // There is no service condition, so each minute's sum runs over all services.
  const auto traffic = [&](std::string_view metric) {
    return fmt::format(
        "SELECT (ts_ms / 60000) AS bucket, SUM(value) AS v FROM samples WHERE ts_ms >= {} AND metric = '{}' "
        "GROUP BY bucket ORDER BY bucket",
        kSince, metric);
  };
  // In the third text the inner select has no time limit and needs none: a metric is listed only
  // if it has a sample within the hour, so its newest sample lies within the hour too.
  const std::vector<std::string> expected = {
      "SELECT (ts_ms / 60000) AS bucket, COUNT(*) AS n FROM samples WHERE ts_ms >= " + kSince +
          " GROUP BY bucket ORDER BY bucket",
      "SELECT (ts_ms / 60000) AS bucket, COUNT(*) AS n FROM samples WHERE ts_ms >= " + kSince +
          " AND service = " + q + " GROUP BY bucket ORDER BY bucket",
      "SELECT metric, COUNT(*) AS samples, (SELECT value FROM samples s2 WHERE s2.metric = s.metric AND "
      "s2.service = " +
          q + " ORDER BY ts_ms DESC LIMIT 1) AS last_value FROM samples s WHERE ts_ms >= " + kSince +
          " AND service = " + q + " GROUP BY metric ORDER BY samples DESC LIMIT 20",
      series("AVG", "orvex_service_cpu_percent"),
      series("AVG", "orvex_service_memory_bytes"),
      series("SUM", "orvex_service_net_rx_bytes"),
      series("SUM", "orvex_service_net_tx_bytes"),
      latest("orvex_service_cpu_percent"),
      latest("orvex_service_memory_bytes"),
      traffic("orvex_service_requests"),
      traffic("orvex_service_errors"),
  };
  EXPECT_EQ(sent_sql(server), expected);
}

TEST(MetricsQuery, ViewsReadTheirTables) {
  RecordingServer server;
  const api::Client client = client_of(server);
  // The middle row has a string for its value and is skipped. The missing buckets 102 to 104 are
  // not filled in either, so the series is just 1 and 2.5.
  const std::string series = table_reply(R"(["bucket","v"])", R"([{"bucket":100,"v":1},{"bucket":101,"v":"x"},
      {"bucket":105,"v":2.5}])");

  // Replies are given out in the order of the queries: CPU, memory, received and sent bytes, then
  // the latest CPU and the latest memory value.
  server.on_sequence("POST", "/api/metrics/query",
                     {reply(200, series), reply(200, series), reply(200, series), reply(200, series),
                      reply(200, table_reply(R"(["value"])", R"([{"value":12.5}])")),
                      reply(200, table_reply(R"(["value"])", "[]"))});
  auto resources = client.service_metrics("web", kClock);
  ASSERT_TRUE(resources && *resources) << shown(resources);
  const api::Series two = {1.0f, 2.5f};
  // The last table had no rows, so the latest memory value is absent rather than zero.
  EXPECT_EQ(**resources, (api::ServiceResources{two, two, two, two, 12.5, std::nullopt}));

  server.on_sequence(
      "POST", "/api/metrics/query",
      {reply(200, table_reply(R"(["bucket","n"])", R"([{"bucket":1,"n":7},{"bucket":3,"n":2}])")),
       reply(200, table_reply(R"(["metric","samples","last_value"])",
                              R"([{"metric":"a","samples":9,"last_value":0.5},
                                                 {"metric":"b","samples":3.0,"last_value":1},
                                                 {"metric":"c","samples":2,"last_value":null}])"))});
  auto activity = client.service_activity("web", kClock);
  ASSERT_TRUE(activity && *activity) << shown(activity);
  // Metric b is dropped because its sample count 3.0 is not written as an integer. Metric c stays,
  // since a null last value only leaves that field empty.
  EXPECT_EQ(**activity, (api::ServiceActivity{{7.0f, 2.0f}, {{"a", 9, 0.5}, {"c", 2, std::nullopt}}}));

  // The first reply is for requests, the second for errors. The null in the second is skipped, so
  // the two series may differ in length.
  server.on_sequence("POST", "/api/metrics/query",
                     {reply(200, table_reply(R"(["v"])", R"([{"v":3}])")),
                      reply(200, table_reply(R"(["v"])", R"([{"v":1},{"v":null}])"))});
  auto traffic = client.traffic_series(kClock);
  ASSERT_TRUE(traffic && *traffic) << shown(traffic);
  EXPECT_EQ(**traffic, (api::TrafficSeries{{3.0f}, {1.0f}}));
}

// When metrics turn out to be off, service_metrics says "disabled" only if its first query finds
// it; from a later query it becomes the error "metrics disabled". The activity and traffic views
// say "disabled" at either of their two queries.
TEST(MetricsQuery, CompositeViewsStopAtTheFirstFailure) {
  const Reply ok = kEmpty;
  const Reply failed = reply(200, R"({"status":"error","error":"boom"})");
  struct Case {
    std::string name;
    // Each call returns its outcome through shown, so views with different result types fit one
    // signature.
    std::function<std::string(const api::Client&)> call;
    std::vector<Reply> replies;
    std::string outcome;
    // The number of requests sent up to and including the failing one. A view that went on after a
    // failure would exceed it.
    size_t requests;
  } cases[] = {
      {"resources: off at cpu",
       [](auto& c) { return shown(c.service_metrics("w", kClock)); },
       {kDisabled},
       "disabled",
       1},
      {"resources: off at memory",
       [](auto& c) { return shown(c.service_metrics("w", kClock)); },
       {ok, kDisabled},
       "metrics disabled",
       2},
      {"resources: off at latest memory",
       [](auto& c) { return shown(c.service_metrics("w", kClock)); },
       {ok, ok, ok, ok, ok, kDisabled},
       "metrics disabled",
       6},
      {"resources: error at rx",
       [](auto& c) { return shown(c.service_metrics("w", kClock)); },
       {ok, ok, failed},
       "boom",
       3},
      {"resources: error at cpu",
       [](auto& c) { return shown(c.service_metrics("w", kClock)); },
       {reply(404, "")},
       "/api/metrics/query: HTTP 404",
       1},
      {"activity: off at top metrics",
       [](auto& c) { return shown(c.service_activity("w", kClock)); },
       {ok, kDisabled},
       "disabled",
       2},
      {"activity: error at counts",
       [](auto& c) { return shown(c.service_activity("w", kClock)); },
       {failed},
       "boom",
       1},
      {"traffic: off at errors",
       [](auto& c) { return shown(c.traffic_series(kClock)); },
       {ok, kDisabled},
       "disabled",
       2},
      {"traffic: error at requests",
       [](auto& c) { return shown(c.traffic_series(kClock)); },
       {failed},
       "boom",
       1},
      {"activity last hour: off",
       [](auto& c) { return shown(c.activity_last_hour(kClock)); },
       {kDisabled},
       "disabled",
       1},
  };
  for (const auto& c : cases) {
    // A new server for each case, so that the request count starts at zero.
    RecordingServer server;
    server.on_sequence("POST", "/api/metrics/query", c.replies);
    EXPECT_EQ(c.call(client_of(server)), c.outcome) << c.name;
    EXPECT_EQ(server.request_count(), c.requests) << c.name;
  }
}

TEST(MetricsQuery, Summary) {
  RecordingServer server;
  const api::Client client = client_of(server);
  const std::string all = R"(["service","samples","metrics","last_ts"])";
  // A negative last_ts is accepted, as in the web row, but a negative sample count makes the db
  // row drop out.
  const std::string cells = R"([{"service":"web","samples":10,"metrics":2,"last_ts":-5},
                               {"service":"db","samples":-1,"metrics":2,"last_ts":1}])";

  server.on("GET", "/api/metrics/summary", reply(200, table_reply(all, cells)));
  auto summary = client.metrics_summary();
  ASSERT_TRUE(summary && *summary) << shown(summary);
  EXPECT_EQ(**summary, (std::vector<api::MetricsSummaryRow>{{"web", 10, 2, -5}}));
  EXPECT_EQ(server.requests().at(0).body, "");

  // Rows are read only from a table with all four columns.
  server.on("GET", "/api/metrics/summary",
            reply(200, table_reply(R"(["service","samples","metrics"])", cells)));
  // The cells still hold last_ts, so it is the table's column list that decides. The outcome is an
  // empty list, not a failure.
  summary = client.metrics_summary();
  ASSERT_TRUE(summary && *summary);
  EXPECT_TRUE((*summary)->empty());

  server.on("GET", "/api/metrics/summary", kDisabled);
  EXPECT_EQ(shown(client.metrics_summary()), "disabled");
  server.on("GET", "/api/metrics/summary", reply(502, ""));
  EXPECT_EQ(shown(client.metrics_summary()), "/api/metrics/summary: HTTP 502");
}

TEST(MetricsQuery, SavedQueries) {
  RecordingServer server;
  const api::Client client = client_of(server);
  server.on("GET", "/api/metrics/queries",
            reply(200, R"({"success":true,"data":[{"name":"cpu","sql":"SELECT 1"}]})"));
  server.on("POST", "/api/metrics/queries", reply(200, R"({"success":true,"data":"saved"})"));
  // The name goes into the path as one segment, so its slash, space and quote are percent-encoded
  // as %2F, %20 and %27.
  server.on("DELETE", "/api/metrics/queries/a%2Fb%20c%27",
            reply(200, R"({"success":true,"data":"deleted"})"));

  EXPECT_EQ(client.saved_queries().value(), (std::vector<api::SavedQuery>{{"cpu", "SELECT 1"}}));
  EXPECT_EQ(client.save_query("top \"x\"", "SELECT 'a'\n").value(), "saved");
  EXPECT_EQ(client.delete_query("a/b c'").value(), "deleted");
  const auto sent = server.requests();
  // Fatal, because the indexes below need all three requests to be there.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].body, R"({"name":"top \"x\"","sql":"SELECT 'a'\n"})");
  EXPECT_EQ(sent[1].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[2].method, "DELETE");

  // No disabled case here: 503 is an ordinary failure with the path.
  server.on("GET", "/api/metrics/queries", kDisabled);
  server.on("POST", "/api/metrics/queries", kDisabled);
  server.on("DELETE", "/api/metrics/queries/a%2Fb%20c%27", kDisabled);
  EXPECT_EQ(client.saved_queries().error().display(), "/api/metrics/queries: HTTP 503");
  EXPECT_EQ(client.save_query("q", "x").error().display(), "/api/metrics/queries: HTTP 503");
  EXPECT_EQ(client.delete_query("a/b c'").error().display(), "/api/metrics/queries/a%2Fb%20c%27: HTTP 503");
}

// Cells that are missing, null or not numbers are left out and do not become zeros, so a series
// can be shorter than its rows.
TEST(MetricsRows, Series) {
  struct Case {
    std::string rows;
    api::Series series;
  } cases[] = {
      {R"([{"bucket":1},{"v":null},{}])", {}},
      {R"([{"v":1},{"v":"2"},{"v":3}])", {1.0f, 3.0f}},
      {R"([{"v":0.1},{"v":-7},{"v":1e40},{"v":-1e300},{"v":18446744073709551615}])",
       {0.1f, -7.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        18446744073709551615.0f}},
      {R"([{"v":[1]},{"v":{"x":1}},{"v":true}])", {}},
  };
  // Values are narrowed to float: 1e40 and -1e300 lie outside its range and become infinities,
  // while 18446744073709551615 becomes the nearest float.
  for (const auto& c : cases) EXPECT_EQ(api::collect_series(rows(c.rows), "v"), c.series) << c.rows;
  // The key alone picks the cell, so the 5 under "v" is ignored.
  EXPECT_EQ(api::collect_series(rows(R"([{"n":4,"v":5}])"), "n"), api::Series{4.0f});
}

TEST(MetricsRows, FirstValueAndMetricRows) {
  const auto first = [](std::string_view r) {
    return api::first_value(api::MetricsTable{{"value"}, rows(r)});
  };
  // No rows, a first value that is not a number, and a first row without the cell all give an
  // empty result.
  EXPECT_EQ(first("[]"), std::nullopt);
  EXPECT_EQ(first(R"([{"value":-2.5},{"value":3}])"), -2.5);
  EXPECT_EQ(first(R"([{"value":"3"},{"value":3}])"), std::nullopt);  // later rows are not looked at
  EXPECT_EQ(first(R"([{"v":3}])"), std::nullopt);

  // Of these seven rows three remain. The name must be a string and the count an unsigned 64-bit
  // integer, which allows 0 and 18446744073709551615 but neither 3.0 nor -1. A last value that is
  // missing or a string leaves the row in place with that field empty.
  const auto metric_rows = api::collect_metric_rows(rows(R"([
      {"metric":"a","samples":18446744073709551615,"last_value":1},
      {"metric":"b","samples":3.0},
      {"metric":"c","samples":-1},
      {"metric":1,"samples":1},
      {"samples":1},
      {"metric":"d","samples":0,"last_value":"9"},
      {"metric":"e","samples":4}])"));
  EXPECT_EQ(metric_rows,
            (std::vector<api::MetricRow>{
                {"a", 18446744073709551615u, 1.0}, {"d", 0, std::nullopt}, {"e", 4, std::nullopt}}));
}

}  // namespace
