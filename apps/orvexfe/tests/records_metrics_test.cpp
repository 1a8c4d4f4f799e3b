// Metrics envelope and table, saved queries, and the summary lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvexfe/api/envelope.hpp"
#include "orvexfe/api/records_codec.hpp"
#include "records_support.hpp"

namespace {

using namespace orvexfe::api;
using records_test::Case;
using records_test::outcome;
using records_test::read;

// The operation's outcome for a reply body: "ok" with a table, else the error's display text.
std::string metrics_outcome(std::string_view body) {
  // A reply can fail in two stages: the body may not decode, or it may decode and report a failed
  // query. The "bad response: " prefix is added here for the first stage only, which lets the
  // cases tell the two apart.
  auto env = read<MetricsEnvelope>(body);
  if (!env) return "bad response: " + env.error();
  // into_result is called on an rvalue and consumes the envelope, so env must not be used after
  // this line.
  auto table = std::move(*env).into_result();
  return table ? std::string("ok") : table.error().display();
}

// This envelope carries a status text instead of a success flag, so it is read as a record of its
// own and not through decode_envelope_data.
TEST(MetricsRecords, Envelope) {
  const MetricsEnvelope e =
      read<MetricsEnvelope>(R"({"status":"success","data":{"columns":["n"],"rows":[{"n":1}]}})").value();
  ASSERT_TRUE(e.data);
  EXPECT_EQ(e.data->columns, std::vector<std::string>{"n"});
  ASSERT_EQ(e.data->rows.size(), 1u);
  EXPECT_EQ(e.data->rows[0].at("n").as_u64(), 1u);
  EXPECT_FALSE(e.error);

  // A table comes out only when status is exactly "success" and data is present; "Success" is a
  // failure even with a table. On failure the reply's error text is used if there is one, even an
  // empty one, and "metrics query failed" otherwise. The array form needs all three elements, so a
  // successful reply has to end in an explicit null for error.
  const Case cases[] = {
      {R"({"status":"success","data":{"columns":[],"rows":[]}})", "ok"},
      {R"({"status":"error","error":"no such table"})", "no such table"},
      {R"({"status":"Success","data":{"columns":[],"rows":[]}})", "metrics query failed"},
      {R"({"status":"success"})", "metrics query failed"},
      {R"({"status":"success","data":null,"error":"x"})", "x"},
      {R"({"status":"failed","data":{"columns":[],"rows":[]},"error":""})", ""},
      {R"(["success",null])",
       "bad response: invalid length 2, expected struct MetricsEnvelope with 3 elements at line 1 column 16"},
      {R"(["success",null,null])", "metrics query failed"},
      {R"(["success",[["n"],[]],null])", "ok"},
      {R"({"data":null})", "bad response: missing field `status` at line 1 column 13"},
      {R"({"status":1})", "bad response: invalid type: integer `1`, expected a string at line 1 column 11"},
  };
  for (const auto& c : cases) EXPECT_EQ(metrics_outcome(c.json), c.outcome) << c.json;
}

// Rows are maps from column name to JSON value and are not checked against columns: an empty row
// and a row with the unlisted name z both decode.
TEST(MetricsRecords, Table) {
  const MetricsTable t =
      read<MetricsTable>(R"({"columns":["n","s"],"rows":[{"n":1,"n":2,"s":"x"},{},{"z":[1.5,-2]}]})").value();
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0].at("n").as_u64(), 2u);  // a repeated name keeps its last value
  EXPECT_TRUE(t.rows[1].empty());
  EXPECT_EQ(t.rows[2].at("z").dump(), "[1.5,-2]");
  // A row must be an object. The positional form that records accept is refused here, and the
  // error points at the row's closing bracket, column 30.
  const Case cases[] = {
      {R"({"columns":["n"],"rows":[[1,2]]})", "invalid type: sequence, expected a map at line 1 column 30"},
      {R"({"columns":["n"],"rows":[null]})", "invalid type: null, expected a map at line 1 column 29"},
      {R"({"columns":["n"]})", "missing field `rows` at line 1 column 17"},
      {R"([["n"]])", "invalid length 1, expected struct MetricsTable with 2 elements at line 1 column 7"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<MetricsTable>(c.json), c.outcome) << c.json;
}

TEST(MetricsRecords, SavedQueries) {
  EXPECT_EQ(read<SavedQuery>(R"({"name":"","sql":"select 1"})").value(), (SavedQuery{"", "select 1"}));
  EXPECT_EQ(outcome<SavedQuery>(R"({"name":"q"})"), "missing field `sql` at line 1 column 12");
  EXPECT_EQ(outcome<SavedQuery>(R"(["q"])"),
            "invalid length 1, expected struct SavedQuery with 2 elements at line 1 column 5");
  auto list = decode_envelope_data<std::vector<SavedQuery>>(
      R"({"success":true,"data":[["a","x"],{"sql":"y","name":"b"}]})");
  ASSERT_TRUE(list);
  // The second query lists sql before name, which shows that object fields are matched by name and
  // not by order.
  EXPECT_EQ(*list, (std::vector<SavedQuery>{{"a", "x"}, {"b", "y"}}));
}

// Takes the value without checking for failure, so pass only text that is meant to decode.
MetricsTable table(std::string_view text) { return read<MetricsTable>(text).value(); }

TEST(MetricsSummary, RowsOfTheFourColumns) {
  // Columns in any order, with others beside them; rows are read by name.
  const MetricsTable t =
      table(R"({"columns":["last_ts","extra","metrics","samples","service"],"rows":[)"
            R"({"service":"web","samples":10,"metrics":3,"last_ts":1700000000000},)"
            R"({"service":"db","samples":-1,"metrics":3,"last_ts":1},)"
            R"({"service":"db","samples":1.5,"metrics":3,"last_ts":1},)"
            R"({"service":"db","samples":"3","metrics":3,"last_ts":1},)"
            R"({"service":"db","samples":1,"metrics":3,"last_ts":1.7e12},)"
            R"({"service":"db","samples":1,"metrics":3,"last_ts":9223372036854775808},)"
            R"({"service":7,"samples":1,"metrics":3,"last_ts":1},)"
            R"({"service":"db","samples":1,"last_ts":1},)"
            R"({"service":"api","samples":18446744073709551615,"metrics":0,"last_ts":-5,"other":null}]})");
  // Of nine rows two survive, in their original order. A row is dropped whole, without an error,
  // when a column is missing or has the wrong kind: samples of -1, 1.5 or "3", a last_ts written
  // as 1.7e12 or one above the signed 64-bit maximum, a numeric service, or no metrics. The last
  // row stays because its samples value is exactly the unsigned maximum, a negative last_ts is
  // allowed, and extra names are ignored.
  const std::vector<MetricsSummaryRow> want = {
      {"web", 10, 3, 1700000000000},
      {"api", UINT64_MAX, 0, -5},
  };
  EXPECT_EQ(summary_rows(t), want);
  // collect_summary_rows applies the same row rules but does not look at columns, so the results
  // agree once all four columns are listed.
  EXPECT_EQ(collect_summary_rows(t.rows), want);
}

// The column list is a gate in front of the rows. One name missing, in another case or with a
// trailing space gives no rows at all, even though the row itself holds all four values.
TEST(MetricsSummary, WithoutAllFourColumnsNoRows) {
  const char* row = R"({"service":"web","samples":1,"metrics":1,"last_ts":1})";
  for (const char* columns :
       {R"([])", R"(["service","samples","metrics"])", R"(["service","samples","metrics","Last_ts"])",
        R"(["service","samples","metrics","last_ts "])"}) {
    const MetricsTable t = table(std::string(R"({"columns":)") + columns + R"(,"rows":[)" + row + "]}");
    EXPECT_TRUE(summary_rows(t).empty()) << columns;
    EXPECT_EQ(collect_summary_rows(t.rows).size(), 1u);  // the rows themselves would do
  }
  EXPECT_TRUE(summary_rows(MetricsTable{}).empty());
}

}  // namespace
