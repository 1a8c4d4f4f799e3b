// Base64 encoding.

#include "encoding/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(Base64, StandardAlphabetWithPadding) {
  struct Case {
    std::string_view in, out;
  };
  // The lengths cover every remainder modulo three, and the bytes FB FF reach both "+" and "/".
  for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                        Case{"foob", "Zm9vYg=="}, Case{"\xfb\xff", "+/8="}, Case{"admin:", "YWRtaW46"}}) {
    EXPECT_EQ(encoding::base64_encode(c.in), c.out);
  }
  // Long input: no line breaks.
  const std::string long_text(1000, 'x');
  const std::string encoded = encoding::base64_encode(long_text);
  // 1000 bytes make 334 started groups of three, so 4 * 334 = 1336 characters.
  EXPECT_EQ(encoded.size(), 1336u);
  EXPECT_EQ(encoded.find('\n'), std::string::npos);
}

}  // namespace
