// The reader's syntax: accepted forms, numbers, strings, and the text and
// position of every syntax error.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json/reader.hpp"
#include "json/value.hpp"

namespace {

// Parses the whole text as one value. Success gives "ok", so one string comparison covers both
// outcomes.
std::string error_of(std::string_view text) {
  auto v = json::Value::parse(text);
  return v ? std::string("ok") : v.error().text();
}

TEST(JsonReader, SyntaxErrors) {
  const struct {
    std::string_view text;
    const char* error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"<html>", "expected value at line 1 column 1"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"[trux]", "expected ident at line 1 column 5"},
      {"fals", "EOF while parsing a value at line 1 column 4"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"[1e400]", "number out of range at line 1 column 6"},
      {"-1.5e309", "number out of range at line 1 column 8"},
      {"\"\\uD800\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uDC00\"", "invalid unicode code point at line 1 column 7"},
      {"\"\\u12x4\"", "unexpected end of hex escape at line 1 column 6"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},  // encoded surrogate
      {"\"\xc3", "EOF while parsing a string at line 1 column 2"},
      {"\"\xe2\x82", "EOF while parsing a string at line 1 column 3"},  // cut off by the end
      {"\"\xf0\x9f\x98", "EOF while parsing a string at line 1 column 4"},
      {"\"\xe2\x82x\"", "invalid unicode code point at line 1 column 2"},  // cut off by a byte
      {"\"\xf0\x9f\xc3\xa9\"", "invalid unicode code point at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}\r\n\t x", "trailing characters at line 2 column 3"},
      {"[]]", "trailing characters at line 1 column 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

// The limit applies on opening a container, so the 128th bracket fails at its own column, before
// any closing bracket is read.
TEST(JsonReader, NestingAllows127Levels) {
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_EQ(error_of(ok), "ok");
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(error_of(deep), "recursion limit exceeded at line 1 column 128");
  // Objects count the same, and so do values that are only skipped.
  std::string objects;
  // Each round adds 5 bytes, so 127 levels fill columns 1 to 635 and the failing brace stands at
  // 636. The objects are never closed, yet the depth error comes first because the end of the text
  // is not reached.
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  EXPECT_EQ(error_of(objects), "recursion limit exceeded at line 1 column 636");
  // Skipping builds no value but must still count depth, or deep input in an ignored member would
  // get past the limit.
  json::Reader r(deep);
  EXPECT_FALSE(r.skip_value());
  EXPECT_EQ(r.error().message, "recursion limit exceeded");
}

// The kind follows from the text and its range. A non-negative integer up to 18446744073709551615
// is Unsigned, a negative one down to -9223372036854775808 is Signed, and one step beyond either
// becomes Float with rounding. A fraction or an exponent gives Float even for a whole result, as
// 2E3 shows. Underflow is accepted as zero (1e-400), unlike overflow, which is a syntax error in
// the table further up.
TEST(JsonReader, NumberForms) {
  const struct {
    std::string_view text;
    json::Number::Kind kind;
    double value;
  } cases[] = {
      {"0", json::Number::Kind::Unsigned, 0},
      {"18446744073709551615", json::Number::Kind::Unsigned, 18446744073709551615.0},
      {"18446744073709551616", json::Number::Kind::Float, 18446744073709551616.0},
      {"-9223372036854775808", json::Number::Kind::Signed, -9223372036854775808.0},
      {"-9223372036854775809", json::Number::Kind::Float, -9223372036854775809.0},
      {"-0", json::Number::Kind::Float, -0.0},
      {"-12", json::Number::Kind::Signed, -12},
      {"1.5", json::Number::Kind::Float, 1.5},
      {"2E3", json::Number::Kind::Float, 2000},
      {"2e-3", json::Number::Kind::Float, 0.002},
      {"0.1e+1", json::Number::Kind::Float, 1},
      {"1e-400", json::Number::Kind::Float, 0},
      {"0e999999999999999999999", json::Number::Kind::Float, 0},
      {"123456789012345678901234567890", json::Number::Kind::Float, 1.2345678901234568e29},
  };
  for (const auto& c : cases) {
    json::Reader r(c.text);
    json::Number n;
    // read_number() may stop before the end of the text, so finish() is needed to show that the
    // whole form was taken.
    ASSERT_TRUE(r.read_number(n) && r.finish()) << c.text << ": " << r.error().text();
    EXPECT_EQ(n.kind, c.kind) << c.text;
    EXPECT_EQ(n.to_double(), c.value) << c.text;
  }
  // The table cannot notice a lost sign, because -0.0 == 0.0 holds for doubles. The sign bit is
  // checked separately, and it is the reason -0 is not kept as an integer.
  json::Reader r("-0");
  json::Number n;
  ASSERT_TRUE(r.read_number(n));
  EXPECT_TRUE(std::signbit(n.f));
}

// The second and third elements spell the same text, once with escapes and once as raw UTF-8, and
// must decode to equal bytes. The emoji lies outside the 16-bit range, so its escaped form takes a
// surrogate pair that joins into one character.
TEST(JsonReader, StringsDecodeEscapesAndKeepUtf8) {
  json::Reader r(R"(["a\"b\\c\/d\b\f\n\r\t", "\u00e9\u20AC\ud83d\ude00", "é€😀", "", "\u0000"])");
  ASSERT_TRUE(r.begin_array());
  // The last entry is built by length, since a literal holding just a zero byte would make an
  // empty string.
  const std::string expected[] = {"a\"b\\c/d\b\f\n\r\t", "é€😀", "é€😀", "", std::string(1, '\0')};
  for (size_t i = 0; i < std::size(expected); ++i) {
    // The flag is true before the first element alone, where no comma may stand; later calls
    // expect a comma or the closing bracket.
    ASSERT_EQ(r.next_element(i == 0), json::Next::Item);
    std::string s;
    ASSERT_TRUE(r.read_string(s)) << r.error().text();
    EXPECT_EQ(s, expected[i]);
  }
  EXPECT_EQ(r.next_element(false), json::Next::End);
  EXPECT_TRUE(r.end_array());
  EXPECT_TRUE(r.finish());
}

// Each round is 21 bytes of text: 17 letters, a two-byte escape and a two-byte character. As 21
// shares no factor with 16 or 32, over 40 rounds the escape lands on every offset within blocks of
// those sizes, so a slip at a block edge would show.
TEST(JsonReader, LongStringsCrossTheWideScan) {
  std::string text = "\"";
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    text += "abcdefghijklmnopq\\n\xc3\xa9";
    expected += "abcdefghijklmnopq\n\xc3\xa9";
  }
  text += "\"";
  json::Reader r(text);
  std::string s;
  ASSERT_TRUE(r.read_string(s));
  EXPECT_EQ(s, expected);
  // A control character deep inside a long run is still found.
  std::string bad = "\"" + std::string(70, 'x') + "\x01" + "\"";
  // The quote is column 1 and the 70 letters fill columns 2 to 71, which puts the control
  // character at 72.
  EXPECT_EQ(error_of(bad),
            "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 72");
}

// Shows the order a caller must keep: begin_object(), then next_key(), colon() and one value per
// member, until next_key() gives End, then end_object(). finish() comes last and accepts the
// trailing space.
TEST(JsonReader, PullStepsOverAnObject) {
  json::Reader r(" { \"a\" : [1, {\"x\": null}], \"b\\u0031\": true } ");
  ASSERT_TRUE(r.begin_object());
  std::string_view key;
  ASSERT_EQ(r.next_key(true, key), json::Next::Item);
  EXPECT_EQ(key, "a");
  ASSERT_TRUE(r.colon());
  // Peeking consumes nothing, so skip_value() still finds the opening bracket and steps over the
  // nested object as well.
  EXPECT_EQ(r.peek_kind(), json::Kind::Array);
  ASSERT_TRUE(r.skip_value());
  ASSERT_EQ(r.next_key(false, key), json::Next::Item);
  EXPECT_EQ(key, "b1");
  ASSERT_TRUE(r.colon());
  bool b = false;
  ASSERT_TRUE(r.read_bool(b));
  EXPECT_TRUE(b);
  EXPECT_EQ(r.next_key(false, key), json::Next::End);
  ASSERT_TRUE(r.end_object());
  EXPECT_TRUE(r.finish());
}

// Skipping checks syntax as strictly as reading does: mismatched brackets, a bad escape, a raw
// control character, a missing colon and a leading zero each make it fail.
TEST(JsonReader, SkippedValuesMustBeWellFormed) {
  for (std::string_view text : {"[1,}", "{\"a\":[1,2}", "\"\\q\"", "[\"a\x01\"]", "{\"a\" 1}", "[01]"}) {
    json::Reader r(text);
    EXPECT_FALSE(r.skip_value()) << text;
  }
}

}  // namespace
