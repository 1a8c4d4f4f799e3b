// Service detail, resource limits, artifacts and log pages.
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

// The four fields given here are the required ones for an object. Absent pid and uptime_secs stay
// empty, and absent lists and maps become empty containers.
TEST(ServiceDetailRecord, Defaults) {
  const ServiceDetail d =
      read<ServiceDetail>(R"({"id":"a","name":"A","enabled":true,"running":false})").value();
  EXPECT_EQ(d.id, "a");
  EXPECT_FALSE(d.pid);
  EXPECT_FALSE(d.uptime_secs);
  EXPECT_TRUE(d.assigned_ports.empty());
  EXPECT_TRUE(d.domains.empty());
  EXPECT_TRUE(d.args.empty());
  EXPECT_TRUE(d.env_vars.empty());
  EXPECT_TRUE(d.service_env.empty());
  EXPECT_TRUE(d.env_secret_vars.empty());
}

TEST(ServiceDetailRecord, MapsAndFullArray) {
  // Repeated names are treated differently by level: inside a map such as env_vars the last value
  // wins, so A ends as "2", while a repeated field of the record itself is an error. The unknown
  // limits and managed fields are ignored, and 65535 is the largest port that fits.
  const ServiceDetail d =
      read<ServiceDetail>(
          R"({"id":"a","name":"A","enabled":true,"running":true,"pid":null,)"
          R"("assigned_ports":[80,65535],"env_vars":{"A":"1","B":"x","A":"2"},)"
          R"("service_env":{"PORT":"80"},"env_secret_vars":{},"limits":{"x":1},"managed":true})")
          .value();
  EXPECT_FALSE(d.pid);
  EXPECT_EQ(d.assigned_ports, (std::vector<uint16_t>{80, 65535}));
  EXPECT_EQ(d.env_vars, (EnvMap{{"A", "2"}, {"B", "x"}}));
  EXPECT_EQ(d.service_env, (EnvMap{{"PORT", "80"}}));

  // All twelve elements in field order. The three maps at the end have the same type, so swapping
  // them would still decode; only distinct keys such as Z show that each value reached its own
  // field.
  const ServiceDetail a =
      read<ServiceDetail>(R"(["a","A",true,true,7,[1],9,["d"],["--x"],{"K":"V"},{"S":"E"},{"Z":"secret"}])")
          .value();
  EXPECT_EQ(a.pid, 7u);
  EXPECT_EQ(a.uptime_secs, 9u);
  EXPECT_EQ(a.args, std::vector<std::string>{"--x"});
  EXPECT_EQ(a.env_secret_vars.at("Z"), "secret");

  // Through the envelope: data null gives "request failed".
  EXPECT_EQ(decode_envelope_data<ServiceDetail>(R"({"success":true,"data":null})").error().display(),
            "request failed");
}

TEST(ServiceDetailRecord, Errors) {
  // The array cases show which elements may be left off. pid and uptime_secs can be absent from an
  // object but need a place in the array, while lists and maps can be dropped from the end. The
  // length in the message is the index of the first element that could not be filled, not the
  // number received: five elements give "invalid length 6", because assigned_ports at index 5
  // takes its default and uptime_secs at index 6 cannot. Seven elements are therefore enough. A
  // second pid is a duplicate even when the first was null, so having seen a field is tracked
  // apart from its value.
  const Case cases[] = {
      {R"({"id":"a","name":"A","enabled":true,"running":true,"pid":-1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 59"},
      {R"({"id":"a","name":"A","enabled":true,"running":true,"pid":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 67"},
      {R"({"id":"a","name":"A","enabled":true,"running":true,"pid":1.0})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 60"},
      {R"({"id":"a","name":"A","enabled":true,"running":true,"assigned_ports":[65536]})",
       "invalid value: integer `65536`, expected u16 at line 1 column 74"},
      {R"({"id":"a","name":"A","enabled":true,"running":true,"assigned_ports":null})",
       "invalid type: null, expected a sequence at line 1 column 72"},
      {R"({"id":"a","name":"A","enabled":true,"running":true,"env_vars":{"A":1}})",
       "invalid type: integer `1`, expected a string at line 1 column 68"},
      {R"({"id":"a","name":"A","enabled":true,"running":true,"env_vars":[]})",
       "invalid type: sequence, expected a map at line 1 column 64"},
      {R"({"ID":"a","name":"A","enabled":true,"running":true})", "missing field `id` at line 1 column 51"},
      {R"({"enabled":true})", "missing field `id` at line 1 column 16"},
      {R"({"id":"a","name":"A","enabled":true,"running":true,"pid":null,"pid":1})",
       "duplicate field `pid` at line 1 column 67"},
      {R"(["a","A",true,true])",
       "invalid length 4, expected struct ServiceDetail with 12 elements at line 1 column 19"},
      {R"(["a","A",true,true,null])",
       "invalid length 6, expected struct ServiceDetail with 12 elements at line 1 column 24"},
      {R"(["a","A",true,true,null,[],null])", "ok"},
      {R"(["a","A",true,true,null,[],null,[],[],{},{},{},1])", "trailing characters at line 1 column 48"},
      {R"(true)", "invalid type: boolean `true`, expected struct ServiceDetail at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<ServiceDetail>(c.json), c.outcome) << c.json;
}

// Both limits can be left out in either form, so an empty object and an empty array equal a
// default record. This differs from pid in the service detail, which an array has to spell out as
// null.
TEST(ServiceLimitsRecord, AllOptional) {
  EXPECT_EQ(read<ServiceLimits>("{}").value(), ServiceLimits{});
  EXPECT_EQ(read<ServiceLimits>("[]").value(), ServiceLimits{});
  const ServiceLimits m = read<ServiceLimits>("[512]").value();
  EXPECT_EQ(m.memory_mb, 512u);
  EXPECT_FALSE(m.cpu_percent);
  // A whole number is fine for cpu_percent, a floating point field, while memory_mb below refuses
  // 1.5.
  EXPECT_EQ(read<ServiceLimits>(R"({"cpu_percent":50})").value().cpu_percent, 50.0);
  EXPECT_EQ(read<ServiceLimits>(R"([null,12.5])").value().cpu_percent, 12.5);
  // The duplicate is reported at the end of the second key, column 29, although the first value
  // was null.
  const Case cases[] = {
      {R"({"memory_mb":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 16"},
      {R"({"memory_mb":null,"memory_mb":1})", "duplicate field `memory_mb` at line 1 column 29"},
      {R"([1,2,3])", "trailing characters at line 1 column 6"},
      {R"("none")", "invalid type: string \"none\", expected struct ServiceLimits at line 1 column 6"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<ServiceLimits>(c.json), c.outcome) << c.json;
}

// release_id may be missing from an object, but in the array it is the third element and must be
// there, as null if need be.
TEST(ArtifactRecord, Forms) {
  const Artifact a = read<Artifact>(R"({"id":"x","sha256":"ab","target":"linux","size":0,)"
                                    R"("executable_name":"web","uploaded_at":"2024"})")
                         .value();
  EXPECT_FALSE(a.release_id);
  EXPECT_EQ(a.size, 0u);
  // Size covers the full unsigned 64-bit range: 18446744073709551615, the largest value, is
  // accepted and -1 is not. With two elements the array stops at index 2, the place of release_id,
  // hence "invalid length 2".
  const Case cases[] = {
      {R"(["x","ab"])", "invalid length 2, expected struct Artifact with 7 elements at line 1 column 10"},
      {R"(["x","ab",null,"t",18446744073709551615,"e","u"])", "ok"},
      {R"({"id":"x","target":"t"})", "missing field `sha256` at line 1 column 23"},
      {R"({"id":"x","sha256":"s","target":"t","size":-1,"executable_name":"e","uploaded_at":"u"})",
       "invalid value: integer `-1`, expected u64 at line 1 column 45"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<Artifact>(c.json), c.outcome) << c.json;
  // An empty list is a successful result, unlike a null data value, which the envelope turns into
  // an error.
  EXPECT_EQ(decode_envelope_data<std::vector<Artifact>>(R"({"success":true,"data":[]})").value().size(), 0u);
}

// Log items are kept as plain JSON values of any kind, so a page can mix strings, objects and
// numbers, and each reader has to check the kind before using an item.
TEST(LogResponseRecord, ItemsKeepTheirForm) {
  const LogResponse empty = read<LogResponse>(R"({"items":[],"total":0})").value();
  EXPECT_TRUE(empty.items.empty());
  EXPECT_EQ(empty.total, 0u);

  const LogResponse page =
      read<LogResponse>(R"({"items":["plain",{"msg":"hi","level":"info","msg":"again"},3],)"
                        R"("total":1234})")
          .value();
  // The size is asserted, not just expected, because the lines below index into the list and would
  // run past its end if items were lost.
  ASSERT_EQ(page.items.size(), 3u);
  EXPECT_EQ(*page.items[0].as_string(), "plain");
  ASSERT_TRUE(page.items[1].as_object());
  // A name repeated inside an item keeps its last value. dump therefore writes msg once, and after
  // level, so its output is not the text that was received.
  EXPECT_EQ(*page.items[1].find("msg")->as_string(), "again");
  EXPECT_EQ(page.items[1].dump(), R"({"level":"info","msg":"again"})");
  EXPECT_EQ(page.items[2].as_u64(), 3u);
  EXPECT_EQ(page.total, 1234u);

  // total is required even when items is empty. Its messages say usize where other unsigned fields
  // say u64, so the two wordings must not be merged.
  const Case cases[] = {
      {R"({"items":[]})", "missing field `total` at line 1 column 12"},
      {R"({"items":[],"total":-1})", "invalid value: integer `-1`, expected usize at line 1 column 22"},
      {R"({"items":null,"total":1})", "invalid type: null, expected a sequence at line 1 column 13"},
      {R"([[]])", "invalid length 1, expected struct LogResponse with 2 elements at line 1 column 4"},
      {R"([[1],1])", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<LogResponse>(c.json), c.outcome) << c.json;
}

}  // namespace
