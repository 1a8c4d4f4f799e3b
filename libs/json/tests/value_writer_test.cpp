// The generic value and the compact and pretty writers.
#include <gtest/gtest.h>

#include <string>

#include "json/decode.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace {

TEST(JsonValue, KeepsNumberFormsAndSortsObjects) {
  auto v = json::Value::parse(R"({"b":[1,-2,2.5,1e400e],"a":null})");
  // One unreadable number deep inside fails the whole parse; no partial value comes back.
  EXPECT_FALSE(v);
  v = json::Value::parse(
      R"({"b":[1,-2,2.5,18446744073709551616,-0],"a":null,"c":{"z":1,"y":2,"z":3},"A":"é\n"})");
  ASSERT_TRUE(v) << v.error().text();
  const auto& b = *v->find("b")->as_array();
  EXPECT_EQ(b[0].kind(), json::Value::Kind::Unsigned);
  EXPECT_EQ(b[1].kind(), json::Value::Kind::Signed);
  EXPECT_EQ(b[1].as_i64(), -2);
  // The accessors do not convert a value that does not fit: -2 has no unsigned form and 2.5 no
  // integer form, so both give nullopt.
  EXPECT_EQ(b[1].as_u64(), std::nullopt);
  EXPECT_EQ(b[2].kind(), json::Value::Kind::Float);
  EXPECT_EQ(b[2].as_i64(), std::nullopt);
  EXPECT_EQ(b[3].kind(), json::Value::Kind::Float);
  EXPECT_EQ(b[4].kind(), json::Value::Kind::Float);
  EXPECT_TRUE(v->find("a")->is_null());
  // A null member gives a pointer to a null value, while an absent one gives a null pointer, so
  // callers can tell them apart.
  EXPECT_EQ(v->find("missing"), nullptr);
  // Keys in ascending byte order; a repeated key keeps its last value.
  EXPECT_EQ(v->dump(), R"({"A":"é\n","a":null,"b":[1,-2,2.5,1.8446744073709552e19,-0.0],"c":{"y":2,"z":3}})");
  EXPECT_EQ(json::Value::parse("[1 , 2]")->dump(), "[1,2]");
  EXPECT_EQ(json::Value(json::Value::Array{}).dump(), "[]");
  // Building from a list follows the same rules as parsing: sorted keys, and the second "k" wins.
  EXPECT_EQ(json::Value::object({{"k", 1}, {"a", true}, {"k", "v"}}).dump(), R"({"a":true,"k":"v"})");
}

TEST(JsonValue, InsertKeepsKeysSortedAndReplaces) {
  json::Value v;  // null becomes an object
  v.insert("m", 1);
  v.insert("b", "x");
  v.insert("z", json::Value::Array{true});
  json::Value& replaced = v.insert("m", 2.5);
  EXPECT_EQ(replaced, json::Value(2.5));
  // insert() returns the stored value, so the chained call adds "k" inside the new object, not
  // beside it.
  v.insert("a", json::Value::object({})).insert("k", nullptr);
  EXPECT_EQ(v.dump(), R"({"a":{"k":null},"b":"x","m":2.5,"z":[true]})");
  EXPECT_EQ(v, *json::Value::parse(v.dump()));  // the order parsing gives
  // Only null turns into an object. Inserting into a number ends the process, which the death test
  // observes in a child process.
  EXPECT_DEATH(json::Value(1).insert("k", 1), "no object");
}

// The members come out sorted, password before url, because the parsed value sorts them, not the
// writer.
TEST(JsonWriter, PrettyLayout) {
  auto v = json::Value::parse(
      R"({"accounts":[{"url":"https://h","username":"u","password":"p\"w"}],"active":"u@h","empty":[],"none":{}})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->dump(true),
            "{\n"
            "  \"accounts\": [\n"
            "    {\n"
            "      \"password\": \"p\\\"w\",\n"
            "      \"url\": \"https://h\",\n"
            "      \"username\": \"u\"\n"
            "    }\n"
            "  ],\n"
            "  \"active\": \"u@h\",\n"
            "  \"empty\": [],\n"
            "  \"none\": {}\n"
            "}");
  EXPECT_EQ(json::Value(3).dump(true), "3");
}

// Driven directly, the writer keeps call order: "id" stays ahead of "domains".
TEST(JsonWriter, StreamingAndEscapes) {
  json::Writer w;
  w.begin_object();
  w.key("id");
  w.string("web");
  w.key("domains");
  w.begin_array();
  w.string("a");
  w.string("t\tb\x01/é");
  w.end_array();
  w.key("n");
  // The explicit type picks the overload; a plain int would be ambiguous between the integer and
  // double forms.
  w.number(int64_t{-5});
  w.key("f");
  w.number(0.25);
  w.key("ok");
  w.boolean(false);
  w.key("x");
  w.null();
  w.end_object();
  EXPECT_EQ(w.str(), R"({"id":"web","domains":["a","t\tb\u0001/é"],"n":-5,"f":0.25,"ok":false,"x":null})");
}

}  // namespace
