// Service status lines, releases, processes, upstreams, secrets and the
// activation message: absence rules, ranges, both forms and the upstream body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvexfe/api/records.hpp"
#include "records_support.hpp"

namespace {

using namespace orvexfe::api;
using records_test::Case;
using records_test::outcome;
using records_test::read;

// Decodes literal JSON samples into the service records and compares the fields or the exact error
// text. A sample goes through read<T>, which runs T::deserialize and then finish(), so text left
// after the record is an error too; outcome<T> reduces that to "ok" or the message for the Case
// tables. Messages end with a column, so adding or removing a character ahead of the fault in a
// sample changes the expected text. The tests share constants but no mutable state, so their order
// is free. The object below is left open for its users to close.
constexpr std::string_view kService = R"({"id":"web","name":"Web","enabled":true,"running":false)";

// Adds the comma and the closing brace itself, so `members` must be non-empty and have no comma at
// either end. `"limits":{}` gives the four required members, a comma, that member and the brace.
std::string service_with(std::string_view members) {
  return std::string(kService) + "," + std::string(members) + "}";
}

// The sample is the bare prefix plus its brace. Members left out become false, an empty list or
// none depending on their type, and value() throws if decoding fails, which fails the test.
TEST(ServiceStatusRecord, OnlyRequiredMembersTakeDefaults) {
  const ServiceStatus s = read<ServiceStatus>(std::string(kService) + "}").value();
  EXPECT_EQ(s.id, "web");
  EXPECT_EQ(s.name, "Web");
  EXPECT_TRUE(s.enabled);
  EXPECT_FALSE(s.running);
  EXPECT_FALSE(s.managed);
  EXPECT_FALSE(s.limit_breached);
  EXPECT_TRUE(s.assigned_ports.empty());
  EXPECT_TRUE(s.configured_ports.empty());
  EXPECT_TRUE(s.domains.empty());
  EXPECT_FALSE(s.pid);
  EXPECT_FALSE(s.uptime_secs);
  EXPECT_FALSE(s.upstream_target);
  EXPECT_FALSE(s.limits);
}

// Numbers sit at the top of their ranges: 4294967295 for u32, 65535 for u16 and
// 18446744073709551615 for u64. The last would round if it passed through a double, so the
// equality also shows that integers are read exactly. `extra` is no member of the record and must
// be skipped whole, nested values included.
TEST(ServiceStatusRecord, EveryMember) {
  const ServiceStatus s =
      read<ServiceStatus>(
          service_with(R"("managed":true,"pid":4294967295,"assigned_ports":[80,65535],)"
                       R"("configured_ports":[8080],"uptime_secs":18446744073709551615,"domains":["a.test"],)"
                       R"("upstream_target":"10.0.0.1:80","limits":{"memory_mb":512,"cpu_percent":50},)"
                       R"("limit_breached":true,"extra":{"nested":[1,{"x":null}]})"))
          .value();
  EXPECT_TRUE(s.managed);
  EXPECT_EQ(s.pid, 4294967295u);
  EXPECT_EQ(s.assigned_ports, (std::vector<uint16_t>{80, 65535}));
  EXPECT_EQ(s.configured_ports, (std::vector<uint16_t>{8080}));
  EXPECT_EQ(s.uptime_secs, UINT64_MAX);
  EXPECT_EQ(s.domains, std::vector<std::string>{"a.test"});
  EXPECT_EQ(s.upstream_target, "10.0.0.1:80");
  // Stops the test here when limits are absent, since the next lines dereference them.
  ASSERT_TRUE(s.limits);
  EXPECT_EQ(s.limits->memory_mb, 512u);
  // The sample holds the integer 50, so a floating-point member accepts a number written without a
  // fraction.
  EXPECT_EQ(s.limits->cpu_percent, 50.0);
  EXPECT_TRUE(s.limit_breached);
}

TEST(ServiceStatusRecord, NullsAndLimits) {
  // null is none for the optional members and for "limits"; a wrong kind for the defaulted ones.
  const ServiceStatus s =
      read<ServiceStatus>(
          service_with(R"("pid":null,"upstream_target":null,"uptime_secs":null,"limits":null)"))
          .value();
  EXPECT_FALSE(s.pid);
  EXPECT_FALSE(s.upstream_target);
  EXPECT_FALSE(s.uptime_secs);
  EXPECT_FALSE(s.limits);
  const ServiceStatus empty_limits = read<ServiceStatus>(service_with(R"("limits":{})")).value();
  // An empty optional never equals a value, so this also proves that `{}` yields limits that are
  // present with default contents, unlike null above.
  EXPECT_EQ(empty_limits.limits, ServiceLimits{});
}

// The column is that of the last character read when the fault is known. For a bad value that is
// its end: the prefix up to `"managed":` takes 61 characters and null ends at 65. For a missing
// field it is the closing brace, and the first one missing is named: `id` although `running` is
// absent too. A duplicate is caught at the end of its key, column 14, before the missing members
// are noticed. In array form the length reported is the position of the first element that may not
// be absent: two elements give 3, because position 2 has a default.
TEST(ServiceStatusRecord, Errors) {
  const Case cases[] = {
      {R"({"id":"a","name":"A","enabled":true,"running":true,"managed":null})",
       "invalid type: null, expected a boolean at line 1 column 65"},
      {R"({"id":"a","name":"A","enabled":true,"running":true,"domains":null})",
       "invalid type: null, expected a sequence at line 1 column 65"},
      {R"({"name":"A","enabled":true})", "missing field `id` at line 1 column 27"},
      {R"({"id":"a","name":"A","enabled":true})", "missing field `running` at line 1 column 36"},
      {R"({"Id":"a","name":"A","enabled":true,"running":true})", "missing field `id` at line 1 column 51"},
      {R"({"id":"a","name":"A","enabled":true,"running":true,"assigned_ports":[80,70000]})",
       "invalid value: integer `70000`, expected u16 at line 1 column 77"},
      {R"({"id":"a","name":"A","enabled":true,"running":true,"pid":-1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 59"},
      {R"({"id":"a","name":"A","enabled":true,"running":true,"pid":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 67"},
      {R"({"id":"a","name":"A","enabled":true,"running":true,"pid":1.0})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 60"},
      {R"({"id":"a","name":"A","enabled":true,"running":true,"limits":{"memory_mb":1.5}})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 76"},
      {R"({"id":"a","name":"A","enabled":true,"running":true,"limits":true})",
       "invalid type: boolean `true`, expected struct ServiceLimits at line 1 column 64"},
      {R"({"id":"a","id":"a","name":"A"})", "duplicate field `id` at line 1 column 14"},
      {R"(["a","A"])", "invalid length 3, expected struct ServiceStatus with 13 elements at line 1 column 9"},
      {R"(["a","A",false,true,false,null,[],[],null,[]])",
       "invalid length 10, expected struct ServiceStatus with 13 elements at line 1 column 45"},
      {R"(["a","A",false,true,false,null,[],[],null,[],null])", "ok"},
      {R"(["a","A",false,true,false,null,[],[],null,[],null,null,true,1])",
       "trailing characters at line 1 column 61"},
      {R"("web")", "invalid type: string \"web\", expected struct ServiceStatus at line 1 column 5"},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed JSON tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(outcome<ServiceStatus>(c.json), c.outcome) << c.json;
}

// Positions count from 0 in the order of the array form. A key that matches no member gives the
// number of members, 13 or 9 here; matching is exact, so a different case or a trailing space
// counts as unknown.
TEST(ServiceStatusRecord, KeyPositions) {
  EXPECT_EQ(ServiceStatus::field_index("id"), 0u);
  EXPECT_EQ(ServiceStatus::field_index("limit_breached"), 12u);
  EXPECT_EQ(ServiceStatus::field_index("Id"), 13u);
  EXPECT_EQ(Process::field_index("instance_id"), 0u);
  EXPECT_EQ(Process::field_index("stopped_at"), 8u);
  EXPECT_EQ(Process::field_index("pid "), 9u);
}

// Both forms may be mixed within one list: the first service is an object, the second an array
// whose sixth element, 7, is the pid.
TEST(StatusResponseRecord, ListOfServices) {
  const StatusResponse st =
      read<StatusResponse>(R"({"services":[{"id":"a","name":"A","enabled":true,"running":true},)"
                           R"(["b","B",true,true,false,7,[],[],null,[],null]],"total":2,"running":2})")
          .value();
  ASSERT_EQ(st.services.size(), 2u);
  EXPECT_EQ(st.services[1].id, "b");
  EXPECT_EQ(st.services[1].pid, 7u);
  EXPECT_EQ(st.total, 2u);
  EXPECT_EQ(st.running, 2u);

  // An error inside a nested record keeps its place in the whole document: the inner object's
  // brace is at column 23. The last row decodes fully and fails in finish(), at the `x` in column
  // 39.
  const Case cases[] = {
      {R"({"services":[],"total":0})", "missing field `running` at line 1 column 25"},
      {R"({"services":[{"id":"a"}],"total":0,"running":0})", "missing field `name` at line 1 column 23"},
      {R"({"services":[],"total":-1,"running":0})",
       "invalid value: integer `-1`, expected u64 at line 1 column 25"},
      {R"([[],0])", "invalid length 2, expected struct StatusResponse with 3 elements at line 1 column 6"},
      {R"({"services":[],"total":0,"running":0} x)", "trailing characters at line 1 column 39"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<StatusResponse>(c.json), c.outcome) << c.json;
}

// An absent `created_by` is none in object form, but the array form needs its slot filled, with
// null if there is no value. Three elements therefore fail at position 3, even before `status` is
// looked for.
TEST(ReleaseRecord, Forms) {
  const Release r =
      read<Release>(R"({"id":"r1","version":"1.2","created_at":"2024-01-01T00:00:00Z","status":"active"})")
          .value();
  EXPECT_EQ(r.version, "1.2");
  EXPECT_FALSE(r.created_by);
  EXPECT_EQ(read<Release>(R"(["r1","1.2","t","ann","active"])").value().created_by, "ann");
  const Case cases[] = {
      {R"(["r1","1.2","t",null,"active"])", "ok"},
      {R"(["r1","1.2","t"])",
       "invalid length 3, expected struct Release with 5 elements at line 1 column 16"},
      {R"({"id":"r1","version":"1","created_at":"t"})", "missing field `status` at line 1 column 42"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<Release>(c.json), c.outcome) << c.json;
}

// Unlike in ServiceStatus, an absent pid is an error here, while 0 is accepted as a value. The
// array rows show the same rule for the trailing optional: nine elements with a final null decode,
// eight do not.
TEST(ProcessRecord, PidIsRequired) {
  const Process p =
      read<Process>(R"({"instance_id":"i","pid":0,"state":"running","restart_count":4294967295,)"
                    R"("started_at":1700000000,"stopped_at":null,"assigned_ports":[1]})")
          .value();
  EXPECT_EQ(p.restart_count, 4294967295u);
  EXPECT_EQ(p.assigned_ports, std::vector<uint16_t>{1});
  EXPECT_FALSE(p.stopped_at);
  EXPECT_FALSE(p.release_id);
  const Case cases[] = {
      {R"({"instance_id":"i","state":"s","restart_count":0,"started_at":0})",
       "missing field `pid` at line 1 column 64"},
      {R"(["i",1,null,"s",[],0,null,5,null])", "ok"},
      {R"(["i",1,null,"s",[],0,null,5])",
       "invalid length 8, expected struct Process with 9 elements at line 1 column 28"},
      {R"({"instance_id":"i","pid":1,"state":"s","restart_count":0,"started_at":-5})",
       "invalid value: integer `-5`, expected u64 at line 1 column 72"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<Process>(c.json), c.outcome) << c.json;
}

// Covers both directions. serialize() writes all five members in a fixed order, also those holding
// defaults, so a short input comes back longer than it was.
TEST(ExternalUpstreamRecord, DefaultsAndBody) {
  const ExternalUpstream u = read<ExternalUpstream>(R"({"id":"web","target":"t"})").value();
  EXPECT_TRUE(u.domains.empty());
  EXPECT_EQ(u.protocol, "");
  EXPECT_FALSE(u.enabled);
  EXPECT_EQ(u.serialize(), R"({"id":"web","domains":[],"target":"t","protocol":"","enabled":false})");

  // Aggregate initialisation goes by declaration order, so reordering the record's fields would
  // break or silently change these initialisers.
  const ExternalUpstream full{"web", {"a", "b"}, "t", "", false};
  EXPECT_EQ(full.serialize(),
            R"({"id":"web","domains":["a","b"],"target":"t","protocol":"","enabled":false})");

  // Escapes: quotation mark, backslash, the five short controls, other controls as \u00xx; '/' and UTF-8 as
  // they are.
  const ExternalUpstream odd{"a\"b\\c", {"x/y", "é"}, "\b\t\n\f\r\x01\x1f", "h2", true};
  const std::string body = odd.serialize();
  EXPECT_EQ(body,
            "{\"id\":\"a\\\"b\\\\c\",\"domains\":[\"x/y\",\"é\"],"
            "\"target\":\"\\b\\t\\n\\f\\r\\u0001\\u001f\",\"protocol\":\"h2\",\"enabled\":true}");
  // Reading the body back gives the same record.
  EXPECT_EQ(read<ExternalUpstream>(body).value(), odd);
  EXPECT_EQ(read<ExternalUpstream>(full.serialize()).value(), full);

  // The array form may stop after `target`, as the two members behind it have defaults. A default
  // covers absence and not null, hence the last row.
  const Case cases[] = {
      {R"(["web",["a"],"t"])", "ok"},
      {R"(["web",["a"]])",
       "invalid length 2, expected struct ExternalUpstream with 5 elements at line 1 column 13"},
      {R"({"id":"web","target":"t","enabled":null})",
       "invalid type: null, expected a boolean at line 1 column 39"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<ExternalUpstream>(c.json), c.outcome) << c.json;
}

// latest_version is signed, so -1 is valid, but 1.0 is refused although it is whole, and
// 9223372036854775808 is one above the i64 maximum. It is also the last array element and
// required, so the defaults of the members before it cannot shorten the array.
TEST(SecretRecords, MetaBindingAndActivation) {
  const SecretMeta m = read<SecretMeta>(R"({"id":"db","latest_version":-1})").value();
  EXPECT_EQ(m.latest_version, -1);
  EXPECT_EQ(m.group, "");
  EXPECT_FALSE(m.auto_inject);
  EXPECT_TRUE(m.tags.empty());
  const SecretBinding b = read<SecretBinding>(R"(["web","db","DB_URL"])").value();
  EXPECT_EQ(b.inject_as, "DB_URL");
  EXPECT_EQ(read<ActivationMessage>(R"({"message":"activated"})").value().message, "activated");

  const Case meta[] = {
      {R"({"id":"db","latest_version":1.0})",
       "invalid type: floating point `1.0`, expected i64 at line 1 column 31"},
      {R"({"id":"db","latest_version":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 47"},
      {R"(["db","g",true,["t"]])",
       "invalid length 4, expected struct SecretMeta with 5 elements at line 1 column 21"},
      {R"(["db","g",true,["t"],3])", "ok"},
  };
  for (const auto& c : meta) EXPECT_EQ(outcome<SecretMeta>(c.json), c.outcome) << c.json;
  EXPECT_EQ(outcome<SecretBinding>(R"({"service_id":"web","secret_id":"db"})"),
            "missing field `inject_as` at line 1 column 37");
  EXPECT_EQ(outcome<ActivationMessage>("[]"),
            "invalid length 0, expected struct ActivationMessage with 1 element at line 1 column 2");
  EXPECT_EQ(outcome<ActivationMessage>("1"),
            "invalid type: integer `1`, expected struct ActivationMessage at line 1 column 1");
}

// These calls use the reader directly, without finish(), so they check the list or option itself
// and not what follows it. The bad list fails as a whole although its first element is good, and
// column 35 counts from the start of the list, not of the element.
TEST(RecordLists, FirstBadElementFailsTheList) {
  json::Reader ok(R"([{"service_id":"a","secret_id":"b","inject_as":"C"},["d","e","F"]])");
  EXPECT_EQ(SecretBinding::deserialize_vec(ok).value().size(), 2u);
  json::Reader empty("[]");
  EXPECT_TRUE(Release::deserialize_vec(empty).value().empty());
  json::Reader bad(R"([{"id":"a","target":"t"},{"id":"b"}])");
  EXPECT_EQ(ExternalUpstream::deserialize_vec(bad).error().text(),
            "missing field `target` at line 1 column 35");
  json::Reader none("null");
  // Two layers are told apart: null is a successful read holding none, while the cut-off `nul`
  // below is a failed read.
  EXPECT_EQ(ActivationMessage::deserialize_option(none).value(), std::nullopt);
  json::Reader nul("nul");
  EXPECT_FALSE(ActivationMessage::deserialize_option(nul));
}

}  // namespace
