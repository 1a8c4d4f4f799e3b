/*
 * Pins down how doubles and strings turn into JSON text. Whole doubles keep a ".0" so they read
 * back as floating point, and NaN and infinity, which JSON cannot express, become null.
 */
#include "json/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Plain notation runs from 0.00001 up to 1e15 in these cases; 1e-6 and 1e16 already take an
// exponent.
TEST(JsonText, DoubleForms) {
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {12.0, "12.0"},
      {2.0, "2.0"},
      {0.25, "0.25"},
      {1.5, "1.5"},
      {-3.75, "-3.75"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {1e21, "1e21"},
      {1e16, "1e16"},
      {1e15, "1000000000000000.0"},
      {123456789012345680.0, "1.2345678901234568e17"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {1234.5678, "1234.5678"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::format_double(c.v), c.text) << c.text;
  EXPECT_EQ(json::format_double(std::nan("")), "null");
  EXPECT_EQ(json::format_double(std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonText, Escapes) {
  std::string out;
  // The explicit length of 17 bytes, with é as two, keeps the final zero byte.
  json::append_quoted(out, std::string_view("a\"b\\c\b\t\n\f\r\x01\x1f\x7f é\0", 17));
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001\\u001f\x7f é\\u0000\"");
}

}  // namespace
