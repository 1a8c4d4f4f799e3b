// Connectivity targets, alerts, alert topics and traffic addresses.
#include <gtest/gtest.h>

#include <string>

#include "orvexfe/api/envelope.hpp"
#include "orvexfe/api/records_codec.hpp"
#include "records_support.hpp"

namespace {

using namespace orvexfe::api;
using records_test::Case;
using records_test::outcome;
using records_test::read;

// A record decodes from an object, by field name, or from an array, by position. An object here
// needs only name and uptime_pct. In the array form uptime_pct is the fifth of six elements, so
// the three readings before it must be given, as null if unknown, and only outages can be left
// off.
TEST(ConnectivityRecords, Targets) {
  const ConnectivityTarget t = read<ConnectivityTarget>(R"({"name":"db","uptime_pct":99})").value();
  // The JSON integer 99 is accepted for a floating point field, although the text "99" would not
  // be.
  EXPECT_EQ(t.uptime_pct, 99.0);
  // Absent readings stay empty instead of becoming false or zero, so "not measured" can be told
  // apart from "down".
  EXPECT_FALSE(t.current_up);
  EXPECT_FALSE(t.last_latency_ms);
  EXPECT_FALSE(t.avg_latency_ms);
  EXPECT_TRUE(t.outages.empty());

  const ConnectivityTarget a = read<ConnectivityTarget>(R"(["db",true,1.5,2.5,99.9])").value();
  EXPECT_EQ(a.current_up, true);
  EXPECT_EQ(a.last_latency_ms, 1.5);
  EXPECT_EQ(a.avg_latency_ms, 2.5);
  EXPECT_TRUE(a.outages.empty());
  // Null in the array form holds the place of an unknown reading and decodes like an absent one.
  // The outage length is signed, and -3 passes through unchanged.
  const ConnectivityTarget n =
      read<ConnectivityTarget>(R"(["db",null,null,null,100,[{"duration_secs":-3}]])").value();
  EXPECT_FALSE(n.current_up);
  ASSERT_EQ(n.outages.size(), 1u);
  EXPECT_EQ(n.outages[0].duration_secs, -3);

  // The column in each message is part of the contract. A missing field is reported at the closing
  // brace, column 13 for {"name":"db"}, and a wrong type at the last character of the value,
  // column 42 for the null given as outages. That null is refused because outages may be absent
  // but, when present, must be a sequence. 1e400 is valid JSON but does not fit a double, so it
  // fails as out of range.
  const Case cases[] = {
      {R"({"name":"db"})", "missing field `uptime_pct` at line 1 column 13"},
      {R"(["db",true,1.5,2.5])",
       "invalid length 4, expected struct ConnectivityTarget with 6 elements at line 1 column 19"},
      {R"({"name":"db","uptime_pct":1,"outages":null})",
       "invalid type: null, expected a sequence at line 1 column 42"},
      {R"({"name":"db","uptime_pct":"1"})", "invalid type: string \"1\", expected f64 at line 1 column 29"},
      {R"({"name":"db","uptime_pct":1e400})", "number out of range at line 1 column 31"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<ConnectivityTarget>(c.json), c.outcome) << c.json;

  // Integer fields refuse any number written with a fraction, even a whole one such as 90.0,
  // whereas uptime_pct above takes an integer.
  EXPECT_EQ(outcome<Outage>(R"({"duration_secs":90.0})"),
            "invalid type: floating point `90.0`, expected i64 at line 1 column 21");
  EXPECT_EQ(outcome<Outage>("[]"),
            "invalid length 0, expected struct Outage with 1 element at line 1 column 2");
}

TEST(ConnectivityRecords, Response) {
  // An empty list is a valid reply, but the targets key itself has to be there.
  EXPECT_TRUE(read<ConnectivityResponse>(R"({"targets":[]})").value().targets.empty());
  EXPECT_EQ(outcome<ConnectivityResponse>("{}"), "missing field `targets` at line 1 column 2");
  // One bad outage deep inside fails the whole reply, with the position where it failed.
  EXPECT_EQ(
      outcome<ConnectivityResponse>(R"({"targets":[{"name":"a","uptime_pct":1},)"
                                    R"({"name":"b","uptime_pct":1,"outages":[{"duration_secs":1},{}]}]})"),
      "missing field `duration_secs` at line 1 column 100");
  // Through the envelope, as the client reads it.
  auto r = decode_envelope_data<ConnectivityResponse>(
      R"({"success":true,"data":{"targets":[{"name":"db","uptime_pct":50.5,"current_up":false}]}})");
  ASSERT_TRUE(r);
  // Comparing with false, not using EXPECT_FALSE, shows that the value was present: an empty
  // reading would pass EXPECT_FALSE too.
  EXPECT_EQ(r->targets.at(0).current_up, false);
}

// The first four fields are required and the last four have defaults, so a four-element array and
// an object with those four names must give equal records.
TEST(AlertRecords, Alert) {
  const Alert a = read<Alert>(R"({"id":"a","timestamp":1700000000000,"topic":"t","message":"m"})").value();
  // The timestamp needs 64 bits: 1700000000000 is far beyond the 32-bit range.
  EXPECT_EQ(a.timestamp, 1700000000000);
  EXPECT_EQ(a.payload, "");
  EXPECT_EQ(a.priority, "");
  EXPECT_EQ(a.acknowledged, 0);
  EXPECT_FALSE(a.source);
  EXPECT_EQ(read<Alert>(R"(["a",1700000000000,"t","m"])").value(), a);

  const Alert full = read<Alert>(R"(["a",1,"t","m","p","high",2,"ci"])").value();
  EXPECT_EQ(full.priority, "high");
  EXPECT_EQ(full.acknowledged, 2);
  EXPECT_EQ(full.source, "ci");
  // An explicit null for source ends up the same as leaving it out.
  EXPECT_EQ(read<Alert>(R"(["a",1,"t","m","p","high",2,null])").value().source, std::nullopt);

  // Null is accepted for source but not for priority, which has an empty-string default only when
  // it is absent. If several required fields are missing, the first in field order is named:
  // without timestamp and message, the error is about timestamp. A ninth array element fails at
  // its own position, column 34, not at the closing bracket.
  const Case cases[] = {
      {R"({"id":"a","timestamp":1,"topic":"t","message":"m","acknowledged":true})",
       "invalid type: boolean `true`, expected i64 at line 1 column 69"},
      {R"({"id":"a","timestamp":1,"topic":"t","message":"m","priority":null})",
       "invalid type: null, expected a string at line 1 column 65"},
      {R"({"id":"a","timestamp":1,"topic":"t","message":"m","source":null})", "ok"},
      {R"({"id":"a","topic":"t"})", "missing field `timestamp` at line 1 column 22"},
      {R"(["a",1,"t"])", "invalid length 3, expected struct Alert with 8 elements at line 1 column 11"},
      {R"(["a",1,"t","m","p","high",2,"ci",0])", "trailing characters at line 1 column 34"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<Alert>(c.json), c.outcome) << c.json;

  // The index is the field's position in the array form. An unknown name gives 8, one past the
  // last index, and matching is case-sensitive, so "Source" counts as unknown.
  EXPECT_EQ(Alert::field_index("id"), 0u);
  EXPECT_EQ(Alert::field_index("source"), 7u);
  EXPECT_EQ(Alert::field_index("Source"), 8u);
}

TEST(AlertRecords, PageAndTopics) {
  EXPECT_TRUE(read<PaginatedAlerts>(R"({"data":[],"total":0})").value().data.empty());
  EXPECT_EQ(outcome<PaginatedAlerts>(R"({"data":[]})"), "missing field `total` at line 1 column 11");
  // Two nested data keys: the outer one belongs to the envelope, the inner one is the page's list.
  // The alert inside uses the array form although the page is an object, since each record may
  // choose its form separately.
  auto page = decode_envelope_data<PaginatedAlerts>(
      R"({"success":true,"data":{"data":[["a",5,"t","m"]],"total":-1}})");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->total, -1);
  EXPECT_EQ(page->data.at(0).timestamp, 5);

  EXPECT_EQ(read<AlertTopic>(R"({"topic":"deploy"})").value().count, 0);
  EXPECT_EQ(read<AlertTopic>(R"({"topic":"a","extra":{"x":[1,2]}})").value().topic, "a");
  EXPECT_EQ(read<AlertTopic>(R"(["a"])").value().count, 0);
  const Case cases[] = {
      {R"({"count":1})", "missing field `topic` at line 1 column 11"},
      {R"({})", "missing field `topic` at line 1 column 2"},
      {R"({"topic":"a","topic":"b"})", "duplicate field `topic` at line 1 column 20"},
      {R"({"extra":1,"topic":"a","extra":2})", "ok"},
      {R"({"topic":"a","extra":[1,})", "expected value at line 1 column 25"},
      {R"([])", "invalid length 0, expected struct AlertTopic with 2 elements at line 1 column 2"},
      {R"(["a",1,2])", "trailing characters at line 1 column 8"},
      {R"({"topic":"a","count":1.5})",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 24"},
      {R"({"topic":"a","count":null})", "invalid type: null, expected i64 at line 1 column 25"},
      {R"("x")", "invalid type: string \"x\", expected struct AlertTopic at line 1 column 3"},
      {R"({"Topic":"a","t\u006fpic":"b"})", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<AlertTopic>(c.json), c.outcome) << c.json;
  EXPECT_EQ(read<AlertTopic>(R"({"t\u006fpic":"b"})").value().topic, "b");
}

// Only ip is required. The four counters fall back to 0 and top_service to an empty string, which
// is why a one-element array is enough. Negative counts are kept, not clamped or refused.
TEST(TrafficRecords, CountersAreSigned) {
  const TrafficIp t = read<TrafficIp>(R"({"ip":"192.0.2.7"})").value();
  EXPECT_EQ(t, (TrafficIp{"192.0.2.7", 0, 0, 0, 0, ""}));
  EXPECT_EQ(read<TrafficIp>(R"({"ip":"x","requests":-1,"top_service":"web"})").value().requests, -1);
  EXPECT_EQ(read<TrafficIp>(R"(["x",1,2,3,4,"web"])").value(), (TrafficIp{"x", 1, 2, 3, 4, "web"}));
  // A default applies to an absent counter only; an explicit null is a type error.
  const Case cases[] = {
      {R"(["x"])", "ok"},
      {R"([])", "invalid length 0, expected struct TrafficIp with 6 elements at line 1 column 2"},
      {R"({"ip":"x","rx_bytes":null})", "invalid type: null, expected i64 at line 1 column 25"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<TrafficIp>(c.json), c.outcome) << c.json;
}

}  // namespace
