// Package list entries, package detail and published files.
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

// Only name and versions are required in an object. versions is a number, not a list of version
// strings, so an array there is an error.
TEST(PackageRecords, Summary) {
  const PackageSummary s = read<PackageSummary>(R"({"name":"tool","versions":3})").value();
  EXPECT_EQ(s, (PackageSummary{"tool", "", 3, std::nullopt, {}}));
  EXPECT_EQ(read<PackageSummary>(R"(["tool","d",2,"1.0",["android-arm64","linux"]])").value(),
            (PackageSummary{"tool", "d", 2, "1.0", {"android-arm64", "linux"}}));
  // One element gives "invalid length 2", not 1: description at index 1 has a default, and
  // versions at index 2 is the first that cannot be filled. Three elements still fail because the
  // latest version needs a place, while a null there is enough, as the targets after it default to
  // empty.
  const Case cases[] = {
      {R"({"name":"tool","versions":["1.0","1.1"]})",
       "invalid type: sequence, expected u64 at line 1 column 39"},
      {R"({"name":"tool","versions":3,"description":null})",
       "invalid type: null, expected a string at line 1 column 46"},
      {R"({"name":"tool","versions":"3"})", "invalid type: string \"3\", expected u64 at line 1 column 29"},
      {R"({"versions":1})", "missing field `name` at line 1 column 14"},
      {R"({"name":"tool"})", "missing field `versions` at line 1 column 15"},
      {R"(["tool"])", "invalid length 2, expected struct PackageSummary with 5 elements at line 1 column 8"},
      {R"(["tool","",3])",
       "invalid length 3, expected struct PackageSummary with 5 elements at line 1 column 13"},
      {R"(["tool","",3,null])", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<PackageSummary>(c.json), c.outcome) << c.json;
}

// The default kind applies only when the field is absent. An empty string is kept as given, and
// null is an error.
TEST(PackageRecords, ArtifactKindDefaultsToBin) {
  // The braces are left out so that a test can append fields before the closing one. The columns
  // expected below depend on this text: it is 105 characters long, so with the opening brace and
  // ,"kind": before it, a null value ends at column 118. Changing the text shifts those numbers.
  constexpr std::string_view base =
      R"("version":"1.0","target":"linux","sha256":"abc","size":2048,"executable_name":"tool","uploaded_at":"2024")";
  const auto with = [&](std::string_view extra) {
    return "{" + std::string(base) + std::string(extra) + "}";
  };
  EXPECT_EQ(read<PackageArtifact>(with("")).value().kind, "bin");
  EXPECT_EQ(read<PackageArtifact>(with(R"(,"kind":"")")).value().kind, "");
  EXPECT_EQ(read<PackageArtifact>(with(R"(,"kind":"apk")")).value().kind, "apk");
  EXPECT_EQ(read<PackageArtifact>(R"(["1","t","s",1,"e","u"])").value().kind, "bin");
  EXPECT_EQ(read<PackageArtifact>(R"(["1","t","s",1,"e","u","lib"])").value().kind, "lib");
  EXPECT_EQ(outcome<PackageArtifact>(with(R"(,"kind":null)")),
            "invalid type: null, expected a string at line 1 column 118");
  EXPECT_EQ(outcome<PackageArtifact>(with(R"(,"kind":"a","kind":"b")")),
            "duplicate field `kind` at line 1 column 124");
  // Five elements end before uploaded_at, which is required; six are enough, since kind comes last
  // and has a default.
  EXPECT_EQ(outcome<PackageArtifact>(R"(["1","t","s",1,"e"])"),
            "invalid length 5, expected struct PackageArtifact with 7 elements at line 1 column 19");
}

TEST(PackageRecords, Detail) {
  const PackageDetail d = read<PackageDetail>(R"({"name":"tool"})").value();
  EXPECT_FALSE(d.latest_version);
  EXPECT_TRUE(d.targets.empty());
  EXPECT_TRUE(d.artifacts.empty());

  // One list mixes both artifact forms. The array entry omits its seventh element and gets the
  // kind "bin", while the object entry keeps its own.
  auto r = decode_envelope_data<PackageDetail>(
      R"({"success":true,"data":{"name":"tool","latest_version":"2","targets":["linux"],"artifacts":[)"
      R"(["2","linux","s",10,"tool","2024-05-01T10:00"],)"
      R"({"version":"1","target":"linux","sha256":"t","size":5,"executable_name":"tool","uploaded_at":"u","kind":"x"}]}})");
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->artifacts.size(), 2u);
  EXPECT_EQ(r->artifacts[0].kind, "bin");
  EXPECT_EQ(r->artifacts[1].kind, "x");
  EXPECT_EQ(r->latest_version, "2");

  // latest_version may be absent from an object but needs a place in the array, so ["tool",null]
  // is the shortest array accepted. A field missing from a nested artifact is reported at that
  // artifact's closing brace, column 109, and fails the whole detail.
  const Case cases[] = {
      {R"(["tool"])", "invalid length 1, expected struct PackageDetail with 4 elements at line 1 column 8"},
      {R"(["tool",null])", "ok"},
      {R"({"name":"tool","artifacts":[{"version":"1","target":"t","sha256":"s","executable_name":"e","uploaded_at":"u"}]})",
       "missing field `size` at line 1 column 109"},
      {R"({"latest_version":"1"})", "missing field `name` at line 1 column 22"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<PackageDetail>(c.json), c.outcome) << c.json;
  // The envelope puts "bad response: " before decoding errors, and the column counts from the
  // start of the whole reply, not from the start of data.
  EXPECT_EQ(decode_envelope_data<PackageDetail>(R"({"success":true,"data":{"name":1}})").error().display(),
            "bad response: invalid type: integer `1`, expected a string at line 1 column 32");
}

}  // namespace
