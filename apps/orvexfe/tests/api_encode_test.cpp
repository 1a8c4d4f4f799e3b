#include "orvexfe/api/encode.hpp"

#include <gtest/gtest.h>

namespace api = orvexfe::api;

TEST(UrlEncode, EscapesAllButUnreservedBytes) {
  struct Case {
    std::string_view in, out;
  };
  for (const Case& c : {
           Case{"", ""},
           Case{"web-1.api_v2~x", "web-1.api_v2~x"},
           Case{"AZaz09", "AZaz09"},
           Case{"a b", "a%20b"},
           Case{"a/b", "a%2Fb"},
           Case{"é", "%C3%A9"},
           Case{"+&=?#%", "%2B%26%3D%3F%23%25"},
           Case{std::string_view("\0\x7f\xff", 3), "%00%7F%FF"},
       }) {
    EXPECT_EQ(api::url_encode(c.in), c.out) << c.in;
  }
}

TEST(UrlEncode, PathSegmentsAreNeverDotSegments) {
  struct Case {
    std::string_view in, out;
  };
  for (const Case& c : {
           Case{".", "%2E"},
           Case{"..", "%2E%2E"},
           // Everything else exactly as url_encode gives it.
           Case{"", ""},
           Case{"...", "..."},
           Case{".a", ".a"},
           Case{"1.0..", "1.0.."},
           Case{"a/../b", "a%2F..%2Fb"},
           Case{"%2e%2e", "%252e%252e"},
           Case{"..%2F", "..%252F"},
           Case{" ..", "%20.."},
       }) {
    EXPECT_EQ(api::url_encode_segment(c.in), c.out) << c.in;
  }
}

TEST(SqlQuote, DoublesSingleQuotes) {
  EXPECT_EQ(api::sql_quote(""), "''");
  EXPECT_EQ(api::sql_quote("'"), "''''");
  EXPECT_EQ(api::sql_quote("it's"), "'it''s'");
  EXPECT_EQ(api::sql_quote("a\\b\"c;--"), "'a\\b\"c;--'");
}

TEST(Utf8, AcceptsWellFormedTextOnly) {
  for (std::string_view ok : {"", "plain ascii text, long enough for the fast path", "é", "\u20ac",
                              "\U0001F600", "\xed\x9f\xbf", "\xf4\x8f\xbf\xbf"}) {
    EXPECT_TRUE(api::is_valid_utf8(ok)) << ok;
  }
  for (std::string_view bad : {"\xe9", "caf\xe9 au lait", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80",
                               "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xc3", "abcdefgh\xe2\x82", "\x80"}) {
    EXPECT_FALSE(api::is_valid_utf8(bad)) << bad;
  }
}
