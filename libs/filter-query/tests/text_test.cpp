/*
 * Checks number reading and printing against fixed tables, and the Unicode helpers against both
 * fixed cases and ICU. Where the input range is finite, as for white space and single-character
 * lower case, the tests walk through the code points one by one; whole texts are sampled at random
 * instead. ICU acts as the reference, so the library's own shortcuts must give the same result as
 * its general functions.
 */
#include "filter_query/number.hpp"
#include "filter_query/unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

using filter_query::format_number;
using filter_query::parse_number;
namespace unicode = filter_query::unicode;

// Values out of range are still numbers: too large gives an infinity, too small gives zero, and
// both keep their sign.
TEST(Number, ReadsTheDecimalForms) {
  const struct {
    const char* text;
    double value;
  } ok[] = {
      {"0", 0.0},
      {"7", 7.0},
      {"+7", 7.0},
      {"-2.5", -2.5},
      {"1.", 1.0},
      {".5", 0.5},
      {"007", 7.0},
      {"5e1", 50.0},
      {"5E+1", 50.0},
      {"5e-1", 0.5},
      {"1e400", HUGE_VAL},
      {"-1e400", -HUGE_VAL},
      {"1e99999999999999999999", HUGE_VAL},
      {"1e-400", 0.0},
      {"0.000e999999", 0.0},
      {"4.9e-324", 4.9e-324},
      {"inf", HUGE_VAL},
      {"-INF", -HUGE_VAL},
      {"+Infinity", HUGE_VAL},
      {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const auto& c : ok) {
    const auto v = parse_number(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
  }
  // -0.0 equals 0.0 and NaN equals nothing, itself included, so the table's comparison could not
  // check these; signbit and isnan can.
  EXPECT_TRUE(std::signbit(*parse_number("-0")));
  EXPECT_TRUE(std::signbit(*parse_number("-1e-400")));
  EXPECT_TRUE(std::isnan(*parse_number("nan")));
  EXPECT_TRUE(std::isnan(*parse_number("NaN")));
  EXPECT_TRUE(std::signbit(*parse_number("-nan")));

  // The whole text has to be a number: blanks around it, a second sign, an exponent without digits
  // or trailing characters make it fail.
  for (const char* text :
       {"",    "+",    "-",   ".",      "+.",    "e5",        "1e",  "1e+", "1.2.3", " 1", "1 ",
        "1,5", "0x10", "1_0", "nan(1)", "infin", "infinityy", "--1", "+-1", "1e5.0", "١"})
    EXPECT_FALSE(parse_number(text)) << text;
}

// No exponent is ever expected, and digits beyond the shortest form that identifies the double
// become zeros: 1234567890123456789.0 prints as 1234567890123456800.
TEST(Number, ShowsShortestDigitsPositionally) {
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {7.0, "7"},
      {1.5, "1.5"},
      {-0.0, "-0"},
      {0.0, "0"},
      {0.1, "0.1"},
      {-2.25, "-2.25"},
      {1e23, "100000000000000000000000"},
      {1e-7, "0.0000001"},
      {123456.789, "123456.789"},
      {1234567890123456789.0, "1234567890123456800"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_number(c.v), c.text) << c.text;

  // The extremes give the longest outputs. 5e-324 needs 323 zeros after the point, and the largest
  // double has 17 digits followed by 292 zeros, 309 in all.
  const std::string tiny = format_number(5e-324);
  EXPECT_EQ(tiny, "0." + std::string(323, '0') + "5");
  const std::string huge = format_number(1.7976931348623157e308);
  EXPECT_EQ(huge, "17976931348623157" + std::string(292, '0'));
  EXPECT_EQ(parse_number(huge), 1.7976931348623157e308);
}

TEST(Unicode, WhiteSpaceIsTheUnicodeProperty) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    ASSERT_EQ(unicode::is_white_space(c), static_cast<bool>(u_isUWhiteSpace(static_cast<UChar32>(c))))
        << static_cast<unsigned>(c);
  EXPECT_EQ(unicode::trim("\u3000\t a b\u00a0\u2029"), "a b");
  // U+200B lacks the White_Space property, so it stays at both ends.
  EXPECT_EQ(unicode::trim("\u200ba\u200b"), "\u200ba\u200b");
  EXPECT_EQ(unicode::trim(" \xe3\x80"), "\xe3\x80");  // a cut-off sequence stays
  EXPECT_EQ(unicode::trim("\u2003"), "");
}

// Anything ill-formed yields U+FFFD with length 1, so a caller moves on by one byte and tries
// again. This covers overlong forms (C0 80, E0 80 80), a surrogate (ED A0 80), a value above
// U+10FFFF (F4 90 80 80) and cut-off sequences. No row is empty, because decode reads the first
// byte unconditionally.
TEST(Unicode, DecodesOrReplacesEveryByteSequence) {
  const struct {
    const char* bytes;
    char32_t cp;
    std::size_t len;
  } cases[] = {
      {"a", 'a', 1},
      {"\xc3\xa9", 0xE9, 2},
      {"\xe2\x80\x80", 0x2000, 3},
      {"\xf0\x9f\x98\x80", 0x1F600, 4},
      {"\xc0\x80", 0xFFFD, 1},
      {"\xe0\x80\x80", 0xFFFD, 1},
      {"\xed\xa0\x80", 0xFFFD, 1},
      {"\xf4\x90\x80\x80", 0xFFFD, 1},
      {"\xe2\x80", 0xFFFD, 1},
      {"\x80", 0xFFFD, 1},
      {"\xff", 0xFFFD, 1},
  };
  for (const auto& c : cases) {
    const auto d = unicode::decode(c.bytes);
    EXPECT_EQ(d.cp, c.cp) << c.bytes;
    EXPECT_EQ(d.len, c.len) << c.bytes;
  }
}

// The inputs take different routes through append_lower: pure ASCII goes byte by byte, text with a
// capital sigma goes to ICU as a whole, and the rest goes character by character.
TEST(Unicode, LowerCasesFully) {
  EXPECT_EQ(unicode::lower("Hello WORLD 42"), "hello world 42");
  EXPECT_EQ(unicode::lower("\u039f\u0394\u039f\u03a3"), "\u03bf\u03b4\u03bf\u03c2");  // final sigma
  EXPECT_EQ(unicode::lower("\u03a3 A"), "\u03c3 a");
  EXPECT_EQ(unicode::lower("\u0130stanbul"), "i\u0307stanbul");
  EXPECT_EQ(unicode::lower("STRASSE Stra\u00dfe \u0410\u0411"), "strasse stra\u00dfe \u0430\u0431");
  EXPECT_EQ(unicode::lower("A\xff\xc3Z\xe2\x80"), "a\xff\xc3z\xe2\x80");  // ill-formed bytes kept
  // Existing content of the output must survive, since append_lower only adds to it.
  std::string out = "x";
  unicode::append_lower(out, "\u00c9");
  EXPECT_EQ(out, "x\u00e9");
}

// The reference result: ICU handles the whole text here, whereas append_lower calls it only when a
// capital sigma is present.
std::string icu_lower(std::string_view s) {
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), sink, nullptr,
                            status);
  return out;
}

// Whole texts lower-case exactly as ICU's full mapping does them, whichever
// path they take: mixed scripts, capital sigma in every context.
TEST(Unicode, LowerCasesTextsAsIcuDoes) {
  // Capital sigma is listed twice to be drawn more often, next to letters, blanks, punctuation and
  // a combining accent that decide whether it is final.
  const char* pool[] = {"A",      "z",      " ",      ".",      "-",      "1",      "\u03a3",
                        "\u03a3", "\u0391", "\u03c3", "\u0301", "\u0130", "I",      "\u0131",
                        "\u01c5", "\u2126", "\u212a", "\u1e9e", "\u00c5", "\u0416", "\U00010400",
                        "\u13a0", "\u2160", "\u00df", "\u3000", "\u0345", "'",      "\u00ad"};
  // The fixed seed makes a failing text come up again on the next run.
  std::mt19937 rng(11);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    // Lengths run from 0 to 8 pieces, so the empty text is covered too.
    const int n = static_cast<int>(rng() % 9);
    for (int i = 0; i < n; ++i) text += pool[rng() % std::size(pool)];
    ASSERT_EQ(unicode::lower(text), icu_lower(text)) << text;
  }
}

// Lower-casing one character by itself agrees with ICU's full mapping of the
// character alone, for every code point.
TEST(Unicode, LowerCharMatchesTheFullMappingOfEachCharacter) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    UChar src[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(src, n, static_cast<UChar32>(c));
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    // The result is in UTF-16 units, while lower_char gives code points, so it is decoded below
    // before comparing. For U+0130 both sides hold two: i and U+0307.
    const int32_t len = u_strToLower(dst, 8, src, n, "", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    std::u32string want;
    for (int32_t i = 0; i < len;) {
      UChar32 cp;
      U16_NEXT(dst, i, len, cp);
      want.push_back(static_cast<char32_t>(cp));
    }
    char32_t got[2];
    const std::size_t k = unicode::lower_char(c, got);
    // Only the first k entries of `got` have been written, so the comparison must not look past
    // them.
    ASSERT_EQ(std::u32string(got, k), want) << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
