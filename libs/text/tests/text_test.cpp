/*
 * Checks the text library against tables of expected results, from decoding UTF-8 to formatting
 * numbers. A typical test lists inputs beside their outputs and runs the same rows through related
 * functions, so that variants of one operation are held to one answer. Ill-formed UTF-8 recurs
 * because the functions treat it differently: repair replaces it, while trim and lower keep its
 * bytes. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "text/case.hpp"
#include "text/number.hpp"
#include "text/props.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace {

using namespace std::string_view_literals;

// The decoders run at compile time too.
static_assert(text::decode("\xC3\xA9"sv).cp == 0xE9);
// E2 announces three bytes and 82 is a legal second one, so the cut-off pair forms a single
// ill-formed step.
static_assert(text::decode("\xE2\x82"sv).len == 2);
static_assert(text::valid("a\xF0\x9F\x98\x80"sv) && !text::valid("\xED\xA0\x80"sv));
static_assert(text::trim(" \u3000x\u2029 "sv) == "x"sv);

// Both decoders yield the same code point in each row and part only over how far to move past a
// fault: after E2 82 the maximal policy moves two bytes, the per-byte policy one. E0 80 80 moves
// one byte under both, since the byte after E0 must be A0 to BF.
TEST(Decode, EachPolicyReadsEveryKindOfSequence) {
  const struct {
    std::string_view bytes;
    char32_t cp;
    std::size_t len;           // maximal subsequence
    std::size_t per_byte_len;  // one byte per ill-formed step
  } cases[] = {
      {"a", 'a', 1, 1},
      {"\x7F", 0x7F, 1, 1},
      {"\xC2\x80", 0x80, 2, 2},
      {"\xDF\xBF", 0x7FF, 2, 2},
      {"\xE0\xA0\x80", 0x800, 3, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3, 3},
      {"\xEE\x80\x80", 0xE000, 3, 3},
      {"\xEF\xBF\xBD", 0xFFFD, 3, 3},  // a real U+FFFD is well-formed
      {"\xF0\x90\x80\x80", 0x10000, 4, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, 4},
      // Ill-formed: bytes that start nothing, overlong forms, surrogates,
      // values above U+10FFFF, cut-off and interrupted sequences.
      {"\x80", 0xFFFD, 1, 1},
      {"\xBF\x80", 0xFFFD, 1, 1},
      {"\xC0\x80", 0xFFFD, 1, 1},
      {"\xC1\xBF", 0xFFFD, 1, 1},
      {"\xF5\x80\x80\x80", 0xFFFD, 1, 1},
      {"\xFF", 0xFFFD, 1, 1},
      {"\xE0\x80\x80", 0xFFFD, 1, 1},
      {"\xED\xA0\x80", 0xFFFD, 1, 1},
      {"\xF0\x80\x80\x80", 0xFFFD, 1, 1},
      {"\xF4\x90\x80\x80", 0xFFFD, 1, 1},
      {"\xC3", 0xFFFD, 1, 1},
      {"\xE2\x82", 0xFFFD, 2, 1},
      {"\xF0\x9F\x98", 0xFFFD, 3, 1},
      {"\xE2\x82x", 0xFFFD, 2, 1},
      {"\xF0\x9F\xC3\xA9", 0xFFFD, 2, 1},
      {"\xC3\xC3\xA9", 0xFFFD, 1, 1},
  };
  for (const auto& c : cases) {
    const auto d = text::decode(c.bytes);
    EXPECT_EQ(d.cp, c.cp) << testing::PrintToString(c.bytes);
    EXPECT_EQ(d.len, c.len) << testing::PrintToString(c.bytes);
    // U+FFFD alone does not tell a fault from a real replacement character, so ok must be true for
    // EF BF BD and false for the other rows that yield U+FFFD.
    EXPECT_EQ(d.ok, c.cp != 0xFFFD || c.bytes == "\xEF\xBF\xBD") << testing::PrintToString(c.bytes);
    const auto p = text::decode_per_byte(c.bytes);
    EXPECT_EQ(p.cp, c.cp) << testing::PrintToString(c.bytes);
    EXPECT_EQ(p.len, c.per_byte_len) << testing::PrintToString(c.bytes);
  }
}

TEST(Decode, WalksCountOneReplacementPerPolicyStep) {
  // "a", cut-off 3-byte sequence, "é", a lone continuation, a cut-off 4-byte one.
  const std::string_view s = "a\xE2\x82\xC3\xA9\x80\xF0\x9F\x98";
  // The maximal walk replaces E2 82, 80 and F0 9F 98 once each, three in all; the per-byte walk
  // replaces their six bytes one by one.
  std::u32string maximal, per_byte;
  for (std::size_t i = 0; i < s.size();) maximal += text::next(s, i);
  for (std::size_t i = 0; i < s.size();) per_byte += text::next_per_byte(s, i);
  EXPECT_EQ(maximal, U"a\uFFFD\u00E9\uFFFD\uFFFD");
  EXPECT_EQ(per_byte, U"a\uFFFD\uFFFD\u00E9\uFFFD\uFFFD\uFFFD\uFFFD");
  std::u32string each;
  text::for_each(s, [&](char32_t c) { each += c; });
  EXPECT_EQ(each, maximal);
}

TEST(Validate, FindsTheFirstIllFormedByteAtAnyOffset) {
  // The ASCII scan reads words: put the fault at every offset around them.
  for (std::size_t at = 0; at < 40; ++at) {
    std::string s(at, 'x');
    EXPECT_EQ(text::ascii_prefix(s), at);
    EXPECT_TRUE(text::valid(s));
    s += "\xC3\xA9";
    EXPECT_EQ(text::ascii_prefix(s), at);
    // The result is an offset into the whole string, not the length of a run: with at = 5 the
    // search starts at 7, the end, and returns 7.
    EXPECT_EQ(text::ascii_prefix(s, at + 2), s.size());
    EXPECT_TRUE(text::valid(s));
    // The lone C3 lands 0 to 10 bytes after the two-byte character, and a lead byte cut off by the
    // end of the text is already a fault.
    s += std::string(at % 11, 'y') + "\xC3";
    EXPECT_EQ(text::valid_prefix(s), s.size() - 1);
    s += std::string(17, 'z');
    // The added letters turn the cut-off sequence into an interrupted one; the fault keeps its
    // offset, now 1 + 17 bytes from the end.
    EXPECT_EQ(text::valid_prefix(s), s.size() - 18);
    EXPECT_FALSE(text::valid(s));
  }
  EXPECT_TRUE(text::valid(""));
  EXPECT_EQ(text::ascii_prefix("abc", 3), 3u);
}

// Faults count as steps of the maximal policy: E2 82 z FF is three, and its first two steps take 2
// + 1 = 3 bytes.
TEST(Count, CountsAndCutsByScalarValue) {
  const struct {
    std::string_view s;
    std::size_t count;
    std::size_t prefix2;  // bytes of the first two scalar values
  } cases[] = {
      {"", 0, 0},
      {"a", 1, 1},
      {"abcdefghijk", 11, 2},                   // past the eight-byte ASCII scan
      {"\xC3\xA9t\xC3\xA9", 3, 3},              // é t é
      {"\xE2\x80\xA6\xF0\x9F\x98\x80x", 3, 7},  // … 😀 x
      {"\xE2\x82z\xFF", 3, 3},                  // one step for the cut sequence, one per stray byte
      {"abcdefgh\xE2\x80\xA6"
       "abcdefgh\xC3\xA9",
       18, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::scalar_count(c.s), c.count) << c.s;
    EXPECT_EQ(text::scalar_prefix(c.s, 2), c.prefix2) << c.s;
    EXPECT_EQ(text::scalar_prefix(c.s, 0), 0u);
    // A limit beyond the end gives the whole text.
    EXPECT_EQ(text::scalar_prefix(c.s, 100), c.s.size());
  }
}

// The number of replacements follows the decoder's steps. E2 82 before a new lead byte becomes one
// U+FFFD, and the character after it survives; ED A0 80 becomes three, because A0 cannot follow ED
// and then A0 and 80 each stand alone.
TEST(Repair, ReplacesEachMaximalSubsequenceOnce) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"caf\xC3\xA9 \xEF\xBF\xBD", "caf\xC3\xA9 \xEF\xBF\xBD"},
      {"a\x80z", "a\xEF\xBF\xBDz"},
      {"\xE2\x82", "\xEF\xBF\xBD"},
      {"\xE2\x82\xE2\x82\xAC", "\xEF\xBF\xBD\xE2\x82\xAC"},
      {"\xF0\x9F\x98\xF0\x9F\x98\x80!", "\xEF\xBF\xBD\xF0\x9F\x98\x80!"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"long ascii run before the fault \xFF and after it",
       "long ascii run before the fault \xEF\xBF\xBD and after it"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::repair(c.in), c.out) << testing::PrintToString(c.in);
    std::string out = "<";
    text::append_repaired(out, c.in);
    EXPECT_EQ(out, "<" + std::string(c.out));
    // Decoding to scalar values and encoding them again repairs the same way.
    EXPECT_EQ(text::encode_all(text::decode_all(c.in)), c.out) << testing::PrintToString(c.in);
  }
}

// The rows sit on both sides of each change in length, such as 7FF and 800. The last one fixes
// that append_utf8 writes a surrogate without replacing it, bytes that valid rejects, so callers
// that need well-formed output must keep surrogates out.
TEST(Encode, WritesEachLengthAtItsBounds) {
  const struct {
    char32_t c;
    std::string_view bytes;
  } cases[] = {
      {0, {"\0", 1}},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xED\xA0\x80"},  // a surrogate in the usual layout
  };
  // The row for U+0000 passes its length, because a string_view made from the bare literal would
  // end at the NUL and be empty.
  for (const auto& c : cases) {
    std::string out;
    text::append_utf8(out, c.c);
    EXPECT_EQ(out, c.bytes) << static_cast<unsigned>(c.c);
  }
}

// White space counts only as a complete encoded character: a raw A0 byte is not U+00A0, and E3 80,
// the start of U+3000, is kept. After x and four stray 80 bytes only the final space goes.
TEST(WhiteSpace, TrimsWellFormedWhiteSpaceOnly) {
  const struct {
    std::string_view in, trimmed, start, end;
  } cases[] = {
      {"", "", "", ""},
      {" \t\n\v\f\r", "", "", ""},
      {"\u3000\t a b\u00a0\u2029", "a b", "a b\u00a0\u2029", "\u3000\t a b"},
      {"\u0085x\u1680", "x", "x\u1680", "\u0085x"},
      {"\u200ba\u200b", "\u200ba\u200b", "\u200ba\u200b",
       "\u200ba\u200b"},                                             // zero width space is not white space
      {" \xe3\x80", "\xe3\x80", "\xe3\x80", " \xe3\x80"},            // a cut-off sequence stays
      {"\x80 x \xA0", "\x80 x \xA0", "\x80 x \xA0", "\x80 x \xA0"},  // so do stray bytes
      {"x\x80\x80\x80\x80 ", "x\x80\x80\x80\x80", "x\x80\x80\x80\x80 ", "x\x80\x80\x80\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::trim(c.in), c.trimmed) << testing::PrintToString(c.in);
    EXPECT_EQ(text::trim_start(c.in), c.start) << testing::PrintToString(c.in);
    EXPECT_EQ(text::trim_end(c.in), c.end) << testing::PrintToString(c.in);
  }
}

// U+2167, U+00B2 and U+0663 stand for the three number categories: letter number, other number and
// decimal digit.
TEST(Alphanumeric, AlphabeticOrNumeric) {
  for (char32_t c : {U'a', U'Z', U'0', U'\u00e9', U'\u65e5', U'\u2167', U'\u00b2', U'\u0663'}) {
    EXPECT_TRUE(text::is_alphanumeric(c)) << std::hex << static_cast<unsigned>(c);
  }
  // The last value lies just past U+10FFFF; it is written as a number because no character literal
  // can name it.
  for (char32_t c : {U'_', U'-', U' ', U'\u3000', U'\u2026', U'\U0001F600', U'\u0301', char32_t{0x110000}}) {
    EXPECT_FALSE(text::is_alphanumeric(c)) << std::hex << static_cast<unsigned>(c);
  }
}

// Combining marks such as U+0301 and U+20DD pass by category, while U+200B, U+2060 and U+FEFF,
// which are no marks, pass as default-ignorable.
TEST(JoinsPrevious, MarksAndZeroWidthCharacters) {
  for (char32_t c : {U'\u0301', U'\u0323', U'\u20DD', U'\u200B', U'\u200C', U'\u200D', U'\u2060', U'\uFEFF',
                     U'\uFE0F', U'\U000E0100', U'\U000E0067'}) {
    EXPECT_TRUE(text::joins_previous(c)) << std::hex << static_cast<unsigned>(c);
  }
  // Spacing marks, the soft hyphen (below U+0300), controls and non-characters stand alone.
  for (char32_t c :
       {U'e', U'\u0903', U'\u00AD', U'\u4e2d', char32_t{0x1b}, char32_t{0x9b}, char32_t{0x110000}}) {
    EXPECT_FALSE(text::joins_previous(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(FormatOrSeparator, BidiControlsInvisiblesAndSeparatorsButTheSpace) {
  // Bidirectional controls, invisible formatting, the separators other than
  // the ASCII space, and the letters and marks that draw nothing.
  for (char32_t c :
       {U'\u202E',     U'\u202A',     U'\u2066', U'\u2069', U'\u200E',     U'\u200B', U'\u00AD', U'\uFEFF',
        U'\u2028',     U'\u2029',     U'\u00A0', U'\u3000', U'\U000E0001', U'\u034F', U'\uFE00', U'\uFE0F',
        U'\U000E0100', U'\U000E01EF', U'\u115F', U'\u1160', U'\u3164',     U'\uFFA0', U'\u2800', U'\u180B'}) {
    EXPECT_TRUE(text::is_format_or_separator(c)) << std::hex << static_cast<unsigned>(c);
  }
  // Visible neighbours of those: a combining accent, a Hangul letter, a braille dot.
  for (char32_t c : {U' ', U'a', char32_t{0x1b}, char32_t{0x9b}, U'\u0301', U'\u2026', U'\u00E9',
                     U'\U0001F600', char32_t{0x110000}, U'\u3163', U'\u1161', U'\u2801', U'\uFE10'}) {
    // U+3163 and U+FE10 sit one code point from accepted ones, U+3164 and U+FE0F. Escape and the
    // C1 control are refused too, so a caller that filters controls has to test for them
    // separately.
    EXPECT_FALSE(text::is_format_or_separator(c)) << std::hex << static_cast<unsigned>(c);
  }
}

// Every character that could lay out or reorder text unseen, the
// unassigned ones kept for that use included; not the spaces, marks or
// variation selectors, which show or shape what they follow.
TEST(FormatControl, BidiControlsInvisiblesSeparatorsAndTags) {
  // Both ends are included. U+2065 and U+E0002 are unassigned, so these ranges also exercise the
  // branch that asks for the ignorable property.
  const struct {
    char32_t first, last;
  } ranges[] = {{0x061C, 0x061C}, {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0xFEFF, 0xFEFF},
                {0x2028, 0x2029}, {0xE0000, 0xE007F}, {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0xFFF9, 0xFFFB}};
  for (const auto& r : ranges) {
    for (char32_t c = r.first; c <= r.last; ++c) {
      EXPECT_TRUE(text::is_format_control(c)) << std::hex << static_cast<unsigned>(c);
      EXPECT_TRUE(text::is_format_or_separator(c)) << std::hex << static_cast<unsigned>(c);
    }
  }
  for (char32_t c : {U' ', U'a', U'\u00A0', U'\u3000', char32_t{0x1b}, char32_t{0x9b}, U'\u0301', U'\uFE0F',
                     U'\U000E0100', U'\u034F', U'\U0001F600', char32_t{0x110000}}) {
    // U+00A0, U+3000, U+034F and the variation selectors mark the difference between the two
    // predicates: is_format_or_separator accepts them, this one does not.
    EXPECT_FALSE(text::is_format_control(c)) << std::hex << static_cast<unsigned>(c);
  }
}

// Capital sigma becomes final when, ignorable characters skipped, a cased letter stands before it
// and none after. In A, sigma, apostrophe, b the apostrophe is skipped and b found, so the sigma
// is not final. U+02B0 before a sigma is skipped itself, so nothing cased is found.
TEST(Lower, MapsFullyWithTheContextRules) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"Hello WORLD 42", "hello world 42"},
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},  // final sigma
      {"\u03a3 A", "\u03c3 a"},                                  // alone: not final
      {"A\u03a3", "a\u03c2"},                                    // after an ASCII letter
      {"A\u03a3B", "a\u03c3b"},                                  // inside a word
      {"A\u03a3'.", "a\u03c2'."},                                // ignorable after
      {"A'\u03a3", "a'\u03c2"},                                  // ignorable before
      {"A\u03a3'b", "a\u03c3'b"},                                // ignorable, then a letter
      {"\u2160\u03a3", "\u2170\u03c2"},                          // a cased number
      {"\u02b0\u03a3", "\u02b0\u03c3"},                          // cased and ignorable: skipped
      {"A\xff\u03a3", "a\xff\u03c3"},                            // ill-formed bytes break words
      {"A\u03a3\xff", "a\u03c2\xff"},
      {"\u0130stanbul", "i\u0307stanbul"},
      {"STRASSE Stra\u00dfe \u0410\u0411 \U00010400", "strasse stra\u00dfe \u0430\u0431 \U00010428"},
      {"A\xff\xc3Z\xe2\x80", "a\xff\xc3z\xe2\x80"},  // ill-formed bytes kept
  };
  // The output can be longer than the input: U+0130 takes two bytes and its mapping, i with
  // U+0307, three.
  for (const auto& c : cases) EXPECT_EQ(text::lower(c.in), c.out) << testing::PrintToString(c.in);
  std::string out = "X";
  text::append_lower(out, "\u00c9");
  EXPECT_EQ(out, "X\u00e9");
}

// Json keeps a fraction on whole numbers, uses an exponent from 1e16 upwards and for non-zero
// magnitudes below 1e-5, and writes null for non-finite values, for which JSON has no number.
TEST(Double, ShortestDigitsInEachStyle) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    double v;
    std::string_view json;
    std::string positional;
  } cases[] = {
      {0.0, "0.0", "0"},
      {-0.0, "-0.0", "-0"},
      {7.0, "7.0", "7"},
      {-2.25, "-2.25", "-2.25"},
      {0.1, "0.1", "0.1"},
      {1e-5, "0.00001", "0.00001"},
      {1e-6, "1e-6", "0.000001"},
      {1.5e-7, "1.5e-7", "0.00000015"},
      {1e15, "1000000000000000.0", "1000000000000000"},
      {1e16, "1e16", "10000000000000000"},
      {1e17, "1e17", "100000000000000000"},
      {1234567890123456.7, "1234567890123456.8", "1234567890123456.8"},
      {12345678901234567.0, "1.2345678901234568e16", "12345678901234568"},
      {5e-324, "5e-324", "0." + std::string(323, '0') + "5"},
      {1.7976931348623157e308, "1.7976931348623157e308", "17976931348623157" + std::string(292, '0')},
      {inf, "null", "inf"},
      {-inf, "null", "-inf"},
      {std::nan(""), "null", "NaN"},
  };
  // 1234567890123456.7 has 17 digits and point 16, so one digit follows the point. For 5e-324 the
  // point is -323, hence 323 zeros; the largest double has 17 digits and point 309, hence 292
  // zeros.
  for (const auto& c : cases) {
    EXPECT_EQ(text::format_double(c.v, text::DoubleStyle::Json), c.json) << c.json;
    EXPECT_EQ(text::format_double(c.v, text::DoubleStyle::Positional), c.positional) << c.positional;
  }
}

}  // namespace
