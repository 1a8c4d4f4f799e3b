// The reply envelope: decoding in both forms, its error texts, and the turn
// into data or ApiError.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvexfe/api/envelope.hpp"

namespace {

using orvexfe::api::ApiEnvelope;
using orvexfe::api::ApiError;
using orvexfe::api::decode_envelope;
using orvexfe::api::decode_envelope_data;
using Strings = std::vector<std::string>;

struct Message {
  std::string message;
  static constexpr auto json_record() {
    return json::record("ActivationMessage", json::required("message", &Message::message));
  }
};

// The display text of whatever came out: data shown as "ok", else the error.
template <class T>
std::string envelope_outcome(std::string_view body) {
  auto r = decode_envelope_data<T>(body);
  return r ? std::string("ok") : r.error().display();
}

TEST(ApiEnvelope, IntoResult) {
  const struct {
    std::string_view body;
    const char* shown;
  } cases[] = {
      {R"({"success":true,"data":["a","b"]})", "ok"},
      {R"({"success":true,"data":[],"error":"ignored"})", "ok"},
      {R"({"success":true})", "request failed"},
      {R"({"success":true,"data":null})", "request failed"},
      {R"({"success":false,"error":"service web not found"})", "service web not found"},
      {R"({"success":false,"error":""})", ""},
      {R"({"success":false})", "request failed"},
      {R"({"success":false,"data":["x"]})", "request failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(envelope_outcome<Strings>(c.body), c.shown) << c.body;

  auto list = decode_envelope_data<Strings>(R"({"success":true,"data":["a","b"]})");
  EXPECT_EQ(list.value(), (Strings{"a", "b"}));
  EXPECT_EQ(decode_envelope_data<Strings>(R"({"data":[],"success":true})").value(), Strings{});
  auto api = decode_envelope_data<Strings>(R"({"success":false,"error":"nope"})");
  ASSERT_FALSE(api);
  EXPECT_TRUE(api.error().is<ApiError::Api>());
  EXPECT_EQ(
      decode_envelope_data<Message>(R"({"success":true,"data":{"message":"activated"}})").value().message,
      "activated");
}

TEST(ApiEnvelope, DecodingErrorsAreBadResponses) {
  const struct {
    std::string_view body;
    const char* shown;
  } cases[] = {
      {"", "bad response: EOF while parsing a value at line 1 column 0"},
      {"<html></html>", "bad response: expected value at line 1 column 1"},
      {R"({"data":[]})", "bad response: missing field `success` at line 1 column 11"},
      {R"({"Success":true})", "bad response: missing field `success` at line 1 column 16"},
      {R"({"success":true,"success":true})", "bad response: duplicate field `success` at line 1 column 25"},
      {R"({"success":"true"})",
       "bad response: invalid type: string \"true\", expected a boolean at line 1 column 17"},
      {R"(null)", "bad response: invalid type: null, expected struct ApiEnvelope at line 1 column 4"},
      {R"([true])",
       "bad response: invalid length 1, expected struct ApiEnvelope with 3 elements at line 1 column 6"},
      {R"([true,["a"],null,1])", "bad response: trailing characters at line 1 column 18"},
      {R"([true,["a"],null,])", "bad response: trailing comma at line 1 column 18"},
      {R"({"success":true,"data":["a",1]})",
       "bad response: invalid type: integer `1`, expected a string at line 1 column 29"},
      {R"({"success":true} {})", "bad response: trailing characters at line 1 column 18"},
      {"{\"success\":true,\"data\":[\"a\"", "bad response: EOF while parsing a list at line 1 column 27"},
  };
  for (const auto& c : cases) EXPECT_EQ(envelope_outcome<Strings>(c.body), c.shown) << c.body;

  // Text data must be a JSON string; an empty string is data like any other.
  EXPECT_EQ(envelope_outcome<std::string>(R"({"success":true,"data":{"a":1}})"),
            "bad response: invalid type: map, expected a string at line 1 column 30");
  EXPECT_EQ(decode_envelope_data<std::string>(R"({"success":true,"data":""})").value(), "");
  EXPECT_EQ(envelope_outcome<Message>(R"({"success":true,"data":{}})"),
            "bad response: missing field `message` at line 1 column 25");
}

TEST(ApiEnvelope, FormsAndSkippedKeys) {
  auto array = decode_envelope<Strings>(R"([true, ["a"], null])");
  ASSERT_TRUE(array);
  EXPECT_TRUE(array->success);
  EXPECT_EQ(array->data, Strings{"a"});
  EXPECT_FALSE(array->error);

  auto skipped = decode_envelope<Strings>(
      " \n{\"meta\":{\"page\":[1,{\"x\":null}]},\"success\":false,\"meta\":[],\"error\":\"e\"}\r\n\t ");
  ASSERT_TRUE(skipped);
  EXPECT_FALSE(skipped->success);
  EXPECT_EQ(skipped->error, "e");
  EXPECT_FALSE(skipped->data);
}

TEST(ApiEnvelope, FieldIndexStepsOverKeys) {
  json::Reader r(R"({"success":true, "da\u0074a":null,"Error":1, "error":"x"})");
  ASSERT_TRUE(r.begin_object());
  using F = orvexfe::api::EnvelopeField;
  const F expected[] = {F::Success, F::Data, F::Other, F::Error};
  for (size_t i = 0; i < std::size(expected); ++i) {
    auto f = ApiEnvelope<Strings>::field_index(r, i == 0);
    ASSERT_TRUE(f) << f.error().text();
    EXPECT_EQ(*f, expected[i]);
    ASSERT_TRUE(r.colon() && r.skip_value());
  }
  EXPECT_EQ(ApiEnvelope<Strings>::field_index(r, false).value(), F::End);

  json::Reader broken(R"({"success":true 1})");
  ASSERT_TRUE(broken.begin_object());
  ASSERT_TRUE(ApiEnvelope<Strings>::field_index(broken, true));
  ASSERT_TRUE(broken.colon() && broken.skip_value());
  EXPECT_EQ(ApiEnvelope<Strings>::field_index(broken, false).error().text(),
            "expected `,` or `}` at line 1 column 17");
}

TEST(ApiDecode, HelpersOfTheRecordDecoders) {
  json::Reader r(R"(["a", null, 7])");
  ASSERT_TRUE(r.begin_array());
  EXPECT_EQ(orvexfe::api::next_element<std::string>(r, true).value(), "a");
  EXPECT_EQ(orvexfe::api::next_element<std::optional<std::string>>(r, false).value(),
            std::optional<std::optional<std::string>>(std::in_place));
  EXPECT_EQ(orvexfe::api::next_element<uint64_t>(r, false).value(), 7u);
  EXPECT_EQ(orvexfe::api::next_element<uint64_t>(r, false).value(), std::nullopt);
  EXPECT_EQ(orvexfe::api::decode_error_at(r, json::Code::TrailingCharacters).text(),
            "trailing characters at line 1 column 13");
  ASSERT_TRUE(r.end_array());
  r.fail_with(orvexfe::api::invalid_length(2, "struct Release with 5 elements"));
  EXPECT_EQ(r.error().text(),
            "invalid length 2, expected struct Release with 5 elements at line 1 column 14");

  json::Reader opt(" nul");
  EXPECT_EQ(orvexfe::api::deserialize_option<bool>(opt).error().text(),
            "EOF while parsing a value at line 1 column 4");
  json::Reader vec("[[\"a\"],[1]]");
  EXPECT_EQ(orvexfe::api::deserialize_vec<Strings>(vec).error().text(),
            "invalid type: integer `1`, expected a string at line 1 column 9");
  EXPECT_EQ(orvexfe::api::decode_reply<uint64_t>("12 ").value(), 12u);
}

}  // namespace
