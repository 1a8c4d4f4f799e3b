// The record decoder: object and array forms, the four member kinds, the
// value types and the exact error texts with their positions.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/decode.hpp"

namespace {

// How a record is declared: plain members with their defaults, then one
// table of keys in declaration order. This is the whole of it.
struct Limits {
  std::optional<uint64_t> memory_mb;
  std::optional<double> cpu_percent;

  static constexpr auto json_record() {
    return json::record("Limits",  //
                        json::optional_defaulted("memory_mb", &Limits::memory_mb),
                        json::optional_defaulted("cpu_percent", &Limits::cpu_percent));
  }
  bool operator==(const Limits&) const = default;
};

struct Service {
  std::string id;                          // required: must be there
  bool managed = false;                    // defaulted: absent gives false, null is an error
  std::optional<uint32_t> pid;             // optional: absent or null gives none
  std::vector<uint16_t> ports;             // defaulted: absent gives []
  std::string protocol = "tcp";            // defaulted with a default of its own
  std::optional<Limits> limits;            // optional and defaulted: may also be left off an array
  std::map<std::string, std::string> env;  // defaulted map
  json::Count total;                       // a count, named "usize" in errors

  static constexpr auto json_record() {
    return json::record("Service",  //
                        json::required("id", &Service::id), json::defaulted("managed", &Service::managed),
                        json::optional("pid", &Service::pid), json::defaulted("ports", &Service::ports),
                        json::defaulted("protocol", &Service::protocol),
                        json::optional_defaulted("limits", &Service::limits),
                        json::defaulted("env", &Service::env), json::defaulted("total", &Service::total));
  }
  bool operator==(const Service&) const = default;
};

// The small record the error examples below use.
struct AlertTopic {
  std::string topic;
  int64_t count = 0;
  static constexpr auto json_record() {
    return json::record("AlertTopic", json::required("topic", &AlertTopic::topic),
                        json::defaulted("count", &AlertTopic::count));
  }
};

using StrMap = std::map<std::string, std::string>;

Service service(std::string id, bool managed = false) {
  Service s;
  s.id = std::move(id);
  s.managed = managed;
  return s;
}

template <class T>
std::string error_of(std::string_view text) {
  auto v = json::from_text<T>(text);
  return v ? std::string("ok") : v.error().text();
}

TEST(JsonDecode, ObjectFormWithEveryKind) {
  auto s = json::from_text<Service>(
      R"({"pid": 42, "id": "web", "unknown": {"deep": [1, {"x": null}]}, "ports": [80, 443],
          "limits": {"memory_mb": 512, "cpu_percent": 3}, "env": {"A": "1", "A": "2"}, "total": 7})");
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(s->id, "web");
  EXPECT_FALSE(s->managed);
  EXPECT_EQ(s->pid, 42u);
  EXPECT_EQ(s->ports, (std::vector<uint16_t>{80, 443}));
  EXPECT_EQ(s->protocol, "tcp");
  EXPECT_EQ(s->limits, (Limits{512, 3.0}));
  EXPECT_EQ(s->env, (std::map<std::string, std::string>{{"A", "2"}}));  // last value wins in maps
  EXPECT_EQ(s->total, 7u);

  auto minimal = json::from_text<Service>(R"({"id":"x","pid":null,"limits":null})");
  ASSERT_TRUE(minimal);
  EXPECT_EQ(*minimal, service("x"));
  auto empty_limits = json::from_text<Service>(R"({"id":"x","limits":{}})");
  ASSERT_TRUE(empty_limits);
  EXPECT_EQ(empty_limits->limits, Limits{});
}

TEST(JsonDecode, ArrayFormTakesDefaultsAtTheEnd) {
  auto s = json::from_text<Service>(R"(["web", true, null])");
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(*s, service("web", true));
  auto full = json::from_text<Service>(R"(["web", true, 1, [1], "udp", [5, null], {"k": "v"}, 3])");
  ASSERT_TRUE(full) << full.error().text();
  EXPECT_EQ(full->limits, (Limits{5, std::nullopt}));
  EXPECT_EQ(full->protocol, "udp");
  // "managed" takes its default first; "pid" is optional and must be there.
  EXPECT_EQ(error_of<Service>(R"(["web"])"),
            "invalid length 2, expected struct Service with 8 elements at line 1 column 7");
  EXPECT_EQ(error_of<Service>(R"(["web",true,null,[],"",null,{},0,1])"),
            "trailing characters at line 1 column 34");
  EXPECT_EQ(error_of<Service>(R"(["web",true,null,[],"",null,{},0,])"), "trailing comma at line 1 column 34");
}

TEST(JsonDecode, RecordErrors) {
  const struct {
    std::string_view text;
    const char* error;
  } cases[] = {
      {R"({"count":1})", "missing field `topic` at line 1 column 11"},
      {R"({})", "missing field `topic` at line 1 column 2"},
      {R"({"topic":"a","topic":"b"})", "duplicate field `topic` at line 1 column 20"},
      {R"({"topic":"a","topic" :"a"})", "duplicate field `topic` at line 1 column 21"},
      {R"({"topic":"a","extra":{"x":[1,2]}})", "ok"},
      {R"({"topic":"a","extra":1,"extra":2})", "ok"},
      {R"({"topic":"a","extra":[1,}})", "expected value at line 1 column 25"},
      {R"(["a"])", "ok"},
      {R"([])", "invalid length 0, expected struct AlertTopic with 2 elements at line 1 column 2"},
      {R"(["a",1,2])", "trailing characters at line 1 column 8"},
      {R"({"topic":"a","count":1.5})",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 24"},
      {R"({"topic":"a","count":null})", "invalid type: null, expected i64 at line 1 column 25"},
      {R"({"topic":"a","count":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 40"},
      {R"({"topic":"a","count":-9223372036854775808})", "ok"},
      {R"({"topic":"a","count":1e21})",
       "invalid type: floating point `1e21`, expected i64 at line 1 column 25"},
      {R"({"topic":"a","count":"5"})", "invalid type: string \"5\", expected i64 at line 1 column 24"},
      {R"("x")", "invalid type: string \"x\", expected struct AlertTopic at line 1 column 3"},
      {R"("a\"b\\c\td\u0001e\u007f")",
       "invalid type: string \"a\\\"b\\\\c\\td\\u{1}e\\u{7f}\", expected struct AlertTopic at line 1 column "
       "25"},
      {R"(null)", "invalid type: null, expected struct AlertTopic at line 1 column 4"},
      {R"(true)", "invalid type: boolean `true`, expected struct AlertTopic at line 1 column 4"},
      {R"(-5)", "invalid type: integer `-5`, expected struct AlertTopic at line 1 column 2"},
      {R"({"Topic":"a"})", "missing field `topic` at line 1 column 13"},
      {R"({"t\u006fpic":"a"})", "ok"},
      {R"({"topic":["a"]})", "invalid type: sequence, expected a string at line 1 column 14"},
      {R"({"topic":{"a":1}})", "invalid type: map, expected a string at line 1 column 16"},
      {R"({"topic":"a"} x)", "trailing characters at line 1 column 15"},
      {"{\"topic\":\"a\",\n\"count\":nope}", "expected ident at line 2 column 10"},
      {R"({"topic":"a",})", "trailing comma at line 1 column 14"},
      {R"({"topic":"a" "count":1})", "expected `,` or `}` at line 1 column 14"},
      {R"({"topic":"a",1:2})", "key must be a string at line 1 column 14"},
      {R"(<)", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<AlertTopic>(c.text), c.error) << c.text;
}

// The key a record expects next is matched in the text itself when it is
// written plainly: every other way of writing the members reads the same.
TEST(JsonDecode, ExpectedKeysMatchedInPlaceReadLikeAnyOther) {
  Service want = service("web", true);
  want.pid = 7;
  want.ports = {1};
  for (std::string_view text : {
           R"({"id":"web","managed":true,"pid":7,"ports":[1]})",
           R"({ "id" : "web" , "managed" : true ,"pid":7,	"ports":[1]})",
           R"({"id":"web","ma\u006eaged":true,"pid":7,"ports":[1]})",
           R"({"id":"web","manage":1,"managedx":2,"":3,"managed":true,"pid":7,"ports":[1]})",
           R"({"ports":[1],"pid":7,"managed":true,"id":"web"})",
       }) {
    auto s = json::from_text<Service>(text);
    ASSERT_TRUE(s) << text << ": " << s.error().text();
    EXPECT_EQ(*s, want) << text;
  }
  EXPECT_EQ(error_of<AlertTopic>(R"({"count":1,"topic":"a","count":2})"),
            "duplicate field `count` at line 1 column 30");
  EXPECT_EQ(error_of<AlertTopic>(R"({"topic":"a","cou)"), "EOF while parsing a string at line 1 column 17");
  EXPECT_EQ(error_of<AlertTopic>(R"({"topic":"a","count")"),
            "EOF while parsing an object at line 1 column 20");
}

TEST(JsonDecode, ValueTypesAndRanges) {
  EXPECT_EQ(error_of<uint64_t>("-1"), "invalid value: integer `-1`, expected u64 at line 1 column 2");
  EXPECT_EQ(error_of<uint64_t>("-0"), "invalid type: floating point `-0.0`, expected u64 at line 1 column 2");
  EXPECT_EQ(error_of<uint64_t>("18446744073709551615"), "ok");
  EXPECT_EQ(error_of<uint64_t>("18446744073709551616"),
            "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 20");
  EXPECT_EQ(error_of<uint32_t>("4294967295"), "ok");
  EXPECT_EQ(error_of<uint32_t>("4294967296"),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
  EXPECT_EQ(error_of<std::vector<uint16_t>>("[65535, 70000]"),
            "invalid value: integer `70000`, expected u16 at line 1 column 13");
  EXPECT_EQ(error_of<json::Count>("-3"), "invalid value: integer `-3`, expected usize at line 1 column 2");
  EXPECT_EQ(error_of<bool>("\"true\""),
            "invalid type: string \"true\", expected a boolean at line 1 column 6");
  EXPECT_EQ(error_of<bool>("tru"), "EOF while parsing a value at line 1 column 3");
  EXPECT_EQ(error_of<std::string>("5"), "invalid type: integer `5`, expected a string at line 1 column 1");
  EXPECT_EQ(error_of<std::optional<std::string>>("5"),
            "invalid type: integer `5`, expected a string at line 1 column 1");
  EXPECT_EQ(error_of<std::optional<std::string>>("nil"), "expected ident at line 1 column 2");
  EXPECT_EQ(error_of<std::vector<std::string>>("{}"),
            "invalid type: map, expected a sequence at line 1 column 2");
  EXPECT_EQ(error_of<StrMap>("[]"), "invalid type: sequence, expected a map at line 1 column 2");
  EXPECT_EQ(error_of<StrMap>(R"({"a":1})"),
            "invalid type: integer `1`, expected a string at line 1 column 6");
  EXPECT_EQ(error_of<double>("true"), "invalid type: boolean `true`, expected f64 at line 1 column 4");
  EXPECT_EQ(json::from_text<double>("3").value(), 3.0);
  EXPECT_EQ(json::from_text<int64_t>(" -1 ").value(), -1);
  EXPECT_EQ(json::from_text<std::vector<std::string>>("[]").value(), std::vector<std::string>{});
}

TEST(JsonDecode, ErrorsInsideListsKeepTheirPlace) {
  // The first failing element ends the read; its own position is reported.
  EXPECT_EQ(error_of<std::vector<AlertTopic>>("[{\"topic\":\"a\"},\n {\"count\":2}]"),
            "missing field `topic` at line 2 column 12");
  EXPECT_EQ(error_of<std::vector<Service>>(R"([{"id":"a","managed":null}])"),
            "invalid type: null, expected a boolean at line 1 column 25");
  EXPECT_EQ(error_of<std::vector<Service>>(R"([{"id":"a","limits":{"memory_mb":-1}}])"),
            "invalid value: integer `-1`, expected u64 at line 1 column 35");
  EXPECT_EQ(error_of<std::vector<Service>>(R"([{"id":"a","limits":"big"}])"),
            "invalid type: string \"big\", expected struct Limits at line 1 column 25");
}

// Lists are given room for as many elements as the last list of their type:
// long, short and long again decode the same, and a short list after a long
// one does not keep the long one's room.
TEST(JsonDecode, ListsOfChangingLengthsKeepTheirValuesAndNoSpareRoom) {
  const auto list = [](size_t n) {
    std::string text = "[";
    for (size_t i = 0; i < n; ++i) text += (i ? "," : "") + std::to_string(i * 7 % 65536);
    return text + "]";
  };
  for (const size_t n : {5000u, 2u, 0u, 3000u, 1u}) {
    const auto v = json::from_text<std::vector<uint16_t>>(list(n));
    ASSERT_TRUE(v) << n;
    ASSERT_EQ(v->size(), n);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ((*v)[i], i * 7 % 65536) << n << " at " << i;
    EXPECT_LE(v->capacity(), 2 * n + 8) << n;
  }
  // An error half way leaves the next list as it would have been.
  EXPECT_FALSE(json::from_text<std::vector<uint16_t>>("[1, 2, \"x\"]"));
  EXPECT_EQ(json::from_text<std::vector<uint16_t>>("[4, 5]"), (std::vector<uint16_t>{4, 5}));
}

// Reading over an earlier value (a client decoding each poll's reply over
// the last one) ends equal to a fresh read of the same text: elements past
// the new length dropped, members left out back at their defaults, null
// clearing optional values, maps and values replaced whole.
template <class T>
void expect_read_over_equals_fresh(const std::vector<std::string>& texts) {
  for (size_t i = 0; i < texts.size(); ++i) {
    for (size_t j = 0; j < texts.size(); ++j) {
      auto kept = json::from_text<T>(texts[i]);
      ASSERT_TRUE(kept) << i << ": " << kept.error().text();
      const auto fresh = json::from_text<T>(texts[j]);
      ASSERT_TRUE(fresh) << j;
      const auto over = json::from_text_into(texts[j], *kept);
      ASSERT_TRUE(over) << i << " -> " << j << ": " << over.error().text();
      EXPECT_EQ(*kept, *fresh) << texts[i] << " -> " << texts[j];
    }
  }
}

TEST(JsonDecode, ReadingOverAnEarlierValueEqualsAFreshRead) {
  expect_read_over_equals_fresh<std::vector<Service>>({
      R"([{"id":"an-identifier-longer-than-fifteen","managed":true,"pid":7,"ports":[1,2,3],"protocol":"udp",
           "limits":{"memory_mb":5,"cpu_percent":1.5},"env":{"K":"V"},"total":4},{"id":"b"}])",
      R"([{"id":"c"}])",
      R"([{"id":"d","pid":null,"limits":null,"ports":[]},{"id":"e","limits":{"cpu_percent":2}},
          ["f",true,3,[9],"sctp"]])",
      R"([["g",false,null],{"id":"h","limits":{}},["i",true,null,[1],"udp",[1,2],{"A":"B"},9]])",
      R"([])",
      R"([{"id":"j","limits":{"memory_mb":1},"env":{"X":"1","Y":"2"}},
          {"id":"k","ports":[4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20]}])",
  });
  expect_read_over_equals_fresh<std::vector<std::optional<std::string>>>(
      {R"(["x",null,"a string longer than the inline room"])", R"([null,"y"])", R"([])"});
  expect_read_over_equals_fresh<std::vector<json::Value>>(
      {R"([1,{"a":[1,"s"]},null])", R"([{"b":2},"text",[true]])", R"([-1.5])"});
}

TEST(JsonDecode, ReadingOverAnEarlierValueKeepsItsStorage) {
  std::vector<Service> kept = *json::from_text<std::vector<Service>>(
      R"([{"id":"an-identifier-longer-than-fifteen","ports":[1,2,3]}])");
  const char* id = kept[0].id.data();
  const uint16_t* ports = kept[0].ports.data();
  ASSERT_TRUE(json::from_text_into(R"([{"id":"another-identifier-of-its-size","ports":[4,5]}])", kept));
  EXPECT_EQ(kept[0].id, "another-identifier-of-its-size");
  EXPECT_EQ(kept[0].id.data(), id);
  EXPECT_EQ(kept[0].ports, (std::vector<uint16_t>{4, 5}));
  EXPECT_EQ(kept[0].ports.data(), ports);

  // An error is the one a fresh read reports.
  const std::string bad = R"([{"id":"x","ports":[1,"two"]}])";
  const auto over = json::from_text_into(bad, kept);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(), error_of<std::vector<Service>>(bad));
}

TEST(JsonDecode, LongFoundStringsAreCut) {
  // A found string shows at most 100 characters, then "…" inside the quotes;
  // the position still lies after the whole value.
  const auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
  const auto times = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    std::string value;  // the JSON string's content as written
    std::string shown;  // between the quotation marks of the description
  };
  const Case cases[] = {
      {"abcdefghij", "abcdefghij"},        // short: as ever
      {times("a", 100), times("a", 100)},  // exactly 100: as ever
      {times("a", 101), times("a", 100) + "\u2026"},
      {times("a", 5000), times("a", 100) + "\u2026"},
      {times("\u00e9", 5000), times("\u00e9", 100) + "\u2026"},  // cut between characters, not bytes
      {times("\U0001F600", 150), times("\U0001F600", 100) + "\u2026"},
      {times("a", 99) + "\\n" + times("b", 50), times("a", 99) + "\\n\u2026"},  // an escape counts one
      {times("a", 99) + "\u0085" + "bb", times("a", 99) + "\\u{85}\u2026"},     // so does a control
      {times("\\\"", 120), times("\\\"", 100) + "\u2026"},
  };
  for (const auto& c : cases) {
    const std::string json_text = quoted(c.value);  // escapes stay written out
    const std::string want = "invalid type: string " + quoted(c.shown) + ", expected i64 at line 1 column " +
                             std::to_string(json_text.size());
    EXPECT_EQ(error_of<int64_t>(json_text), want) << c.value.substr(0, 20);
  }
  // Inside a record the whole description stays short.
  const std::string reply = R"({"topic":"a","count":")" + times("x", 5000) + "\"}";
  const std::string error = error_of<AlertTopic>(reply);
  EXPECT_EQ(error, "invalid type: string \"" + times("x", 100) + "\u2026\", expected i64 at line 1 column " +
                       std::to_string(reply.size() - 1));
}

TEST(JsonDecode, RecordsWriteBackInDeclarationOrder) {
  Service s = service("w\"b");
  s.pid = 7;
  s.ports = {1, 2};
  s.env = {{"K", "v"}};
  EXPECT_EQ(
      json::to_text(s),
      R"({"id":"w\"b","managed":false,"pid":7,"ports":[1,2],"protocol":"tcp","limits":null,"env":{"K":"v"},"total":0})");
  auto back = json::from_text<Service>(json::to_text(s, true));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
}

}  // namespace
