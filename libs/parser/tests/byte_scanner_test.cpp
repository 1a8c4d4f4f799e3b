/*
 * Pins the values, offsets and error records of ByteScanner on short literals. Most cases check
 * the position as well as the result, because later reads start where earlier ones stopped. Calls
 * on one scanner therefore depend on their order.
 */
#include "parser/byte_scanner.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

namespace {

using parser::ByteScanner;
using parser::DiagramError;

// The end offset 3 is that of the "x", which stays unread.
TEST(ByteScanner, IntegerReadsSignedValuesAndStopsAtTheFirstNonDigit) {
  ByteScanner s("-12x");
  const auto n = s.integer();
  ASSERT_TRUE(n);
  EXPECT_EQ(n->value, -12);
  EXPECT_EQ(n->start, 0u);
  EXPECT_EQ(n->end, 3u);
  EXPECT_EQ(s.pos(), 3u);
}

// Both limits of the 64-bit range are read exactly, and the numbers one beyond them fail. A sign
// on zero and leading zeros change nothing.
TEST(ByteScanner, IntegerChecksOverflowBothWays) {
  const struct {
    std::string_view input;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"0", 0},
      {"-0", 0},
      {"007", 7},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& k : cases) {
    ByteScanner s(k.input);
    const auto n = s.integer();
    if (k.value) {
      ASSERT_TRUE(n) << k.input;
      EXPECT_EQ(n->value, *k.value) << k.input;
    } else {
      ASSERT_FALSE(n) << k.input;
      // The text found is the entire input, which shows that digits after the overflow are still
      // consumed.
      EXPECT_EQ(n.error(), DiagramError(0, "valid integer", k.input));
    }
  }
}

// "-a" reports the offset of the sign but the byte after it, while "-" alone reports offset 1,
// where the input ends.
TEST(ByteScanner, IntegerFailures) {
  const struct {
    std::string_view input;
    DiagramError error;
  } cases[] = {
      {"-a", {0, "digit", "a"}},
      {"-", {1, "character", "end of input"}},
      {"", {0, "character", "end of input"}},
      {"x1", {0, "digit", "x"}},
  };
  for (const auto& k : cases) {
    ByteScanner s(k.input);
    const auto n = s.integer();
    ASSERT_FALSE(n) << k.input;
    EXPECT_EQ(n.error(), k.error) << k.input;
  }
}

// The empty range passes inside the text and fails at its end, because start must lie on an
// existing byte.
TEST(ByteScanner, SliceStrChecksTheRange) {
  const ByteScanner s("abc");
  EXPECT_EQ(s.slice_str(0, 3).value(), "abc");
  EXPECT_EQ(s.slice_str(1, 1).value(), "");
  EXPECT_EQ(s.slice_str(3, 3).error(), DiagramError(3, "valid range", "start=3, end=3"));
  EXPECT_EQ(s.slice_str(1, 4).error(), DiagramError(1, "valid range", "start=1, end=4"));
  EXPECT_EQ(s.slice_str(2, 1).error(), DiagramError(2, "valid range", "start=2, end=1"));
}

TEST(ByteScanner, ExpectReportsTheBytesThatStandThere) {
  ByteScanner s("ab\xe9\xff");
  EXPECT_EQ(s.expect("xy").error(), DiagramError(0, "xy", "ab"));
  // The mismatch before this left the position at 0, so "ab" can still be read.
  EXPECT_EQ(s.expect("ab").value(), "ab");
  EXPECT_EQ(s.pos(), 2u);
  // Fewer bytes at the end; empty text when they are not UTF-8.
  EXPECT_EQ(s.expect("\xe9\xff!").error(), DiagramError(2, "\xe9\xff!", ""));
  ByteScanner end("a");
  end.expect("a");
  EXPECT_EQ(end.expect("b").error(), DiagramError(1, "b", "end of input"));
  ByteScanner short_tail("xa");
  short_tail.expect("x");
  // Only "a" is left for the three bytes asked for, so the error shows that one byte.
  EXPECT_EQ(short_tail.expect("bcd").error(), DiagramError(1, "bcd", "a"));
}

// The dash ends the name here, whereas Cursor::eat_ident_rest takes it. An underscore may follow
// but not lead.
TEST(ByteScanner, IdentifierTakesLettersDigitsAndUnderscores) {
  ByteScanner s("ab_9-c");
  const auto id = s.identifier();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->text, "ab_9");
  EXPECT_EQ(id->start, 0u);
  EXPECT_EQ(id->end, 4u);
  // The second call starts at the dash, offset 4, and fails without moving.
  EXPECT_EQ(s.identifier().error(), DiagramError(4, "identifier", "-"));
  EXPECT_EQ(ByteScanner("_a").identifier().error(), DiagramError(0, "identifier", "_"));
  // The byte shows as the character with its code.
  EXPECT_EQ(ByteScanner("\xe9").identifier().error(), DiagramError(0, "identifier", "\u00e9"));
  EXPECT_EQ(ByteScanner("").identifier().error(), DiagramError(0, "character", "end of input"));
}

// One scanner walks through the whole input: "x" stands at 4, "y" at 8, "z" at 11 and the last
// carriage return at 12, with length 13. Each expect steps over a letter so that the next read
// meets its white space.
TEST(ByteScanner, WhiteSpaceSpacesAndNewlines) {
  ByteScanner s(" \t\r\nx \t\ny\r\nz\r");
  EXPECT_TRUE(s.at_whitespace().value());
  ASSERT_TRUE(s.whitespace());
  EXPECT_EQ(s.pos(), 4u);
  EXPECT_FALSE(s.at_whitespace().value());
  EXPECT_EQ(s.whitespace().error(), DiagramError(4, "whitespace", "x"));
  EXPECT_EQ(s.spaces().error(), DiagramError(4, "space or tab", "x"));
  // Three failures in a row report offset 4, so none of them moved the scanner.
  EXPECT_EQ(s.newline().error(), DiagramError(4, "newline", "x"));
  s.expect("x");
  ASSERT_TRUE(s.spaces());
  // The run covers offsets 5 and 6 and stops before the line feed at 7, which is left for newline.
  EXPECT_EQ(s.pos(), 7u);
  ASSERT_TRUE(s.newline());
  EXPECT_EQ(s.pos(), 8u);
  s.expect("y");
  ASSERT_TRUE(s.newline());
  EXPECT_EQ(s.pos(), 11u);
  s.expect("z");
  // A carriage return without a line feed is no newline, yet skip_whitespace below takes it and
  // reaches the end.
  EXPECT_EQ(s.newline().error(), DiagramError(12, "newline", "\r"));
  s.skip_whitespace();
  EXPECT_EQ(s.at_whitespace().error(), DiagramError(13, "character", "end of input"));
  EXPECT_EQ(s.whitespace().error(), DiagramError(13, "whitespace", "end of input"));
  EXPECT_EQ(s.spaces().error(), DiagramError(13, "space or tab", "end of input"));
  EXPECT_EQ(s.newline().error(), DiagramError(13, "newline", "end of input"));
  EXPECT_EQ(s.peek_byte().error(), DiagramError(13, "character", "end of input"));
}

// The empty literal matches while a byte is left and no longer once "ab" is consumed.
TEST(ByteScanner, StartsWithIsFalseAtTheEnd) {
  ByteScanner s("ab");
  EXPECT_TRUE(s.starts_with(""));
  EXPECT_TRUE(s.starts_with("ab"));
  EXPECT_FALSE(s.starts_with("abc"));
  s.expect("ab");
  EXPECT_FALSE(s.starts_with(""));
}

TEST(ByteScanner, RestOfLineTrimsAndMovesPastTheTerminator) {
  ByteScanner s("  one \u00a0\r\ntwo\rthree\nlast ");
  EXPECT_EQ(s.rest_of_line(), "one");
  // Two spaces, "one", a space, the two-byte no-break space and the two-byte terminator make 10.
  EXPECT_EQ(s.pos(), 10u);
  EXPECT_EQ(s.rest_of_line(), "two");
  EXPECT_EQ(s.peek_byte().value(), '\r');  // a lone carriage return stays unread
  s.expect("\r");
  EXPECT_EQ(s.rest_of_line(), "three");
  EXPECT_EQ(s.rest_of_line(), "last");
  EXPECT_EQ(s.pos(), 25u);  // the length
  // At the end the call gives empty text, not an error, so callers need another way to notice the
  // end.
  EXPECT_EQ(s.rest_of_line(), "");
}

// EXPECT_DEATH runs its statement in a child process, so the abort does not end the test run; the
// message is matched against stderr.
TEST(ByteScannerDeathTest, TextThatIsNotUtf8Stops) {
  EXPECT_DEATH(ByteScanner("a\xff").rest_of_line(), "Invalid utf8");
  EXPECT_DEATH((void)ByteScanner("\xff").slice_str(0, 1), "Invalid utf8");
}

}  // namespace
