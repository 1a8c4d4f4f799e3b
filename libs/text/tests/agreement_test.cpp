// The library against the behaviours it replaced, kept here as references:
// the per-byte decoder of the filter language and of command names (utf8proc),
// the maximal-subsequence decoder of text drawing, the checks and repair of
// the log readers, and the two lower-casings (ICU's full mapping, and the
// command suggestions' own on utf8proc). Every scalar value, then random
// byte strings.
#include <gtest/gtest.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <utf8proc.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

#include "text/case.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace {

// ---- references

struct Step {
  char32_t cp;
  std::size_t len;
};

// Per byte: a byte where no well-formed sequence starts reads as one U+FFFD.
Step per_byte_reference(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len;
  char32_t cp, min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (s.size() < len) return {0xFFFD, 1};
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, len};
}

// The command names' reading through utf8proc, also per byte.
Step utf8proc_reference(std::string_view s) {
  utf8proc_int32_t cp = 0;
  const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                                  static_cast<utf8proc_ssize_t>(s.size()), &cp);
  if (n <= 0) return {0xFFFD, 1};
  return {static_cast<char32_t>(cp), static_cast<std::size_t>(n)};
}

// Maximal subsequence, as text drawing read it.
Step maximal_reference(std::string_view s) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1};
  std::size_t need;
  char32_t c;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {0xFFFD, 1};
  }
  std::size_t k = 1;
  for (std::size_t n = 0; n < need; ++n, ++k) {
    if (k >= s.size()) return {0xFFFD, k};
    const unsigned char b = byte(k);
    if (b < lo || b > hi) return {0xFFFD, k};
    lo = 0x80, hi = 0xBF;
    c = (c << 6) | (b & 0x3F);
  }
  return {c, k};
}

// The log readers' repair: the well-formed text as it is, else each maximal
// ill-formed subsequence as one U+FFFD.
std::string repair_reference(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const Step st = maximal_reference(s.substr(i));
    if (st.cp == 0xFFFD && s.substr(i, st.len) != "\xEF\xBF\xBD")
      out += "\xEF\xBF\xBD";
    else
      out.append(s.substr(i, st.len));
    i += st.len;
  }
  return out;
}

std::string icu_lower_reference(std::string_view s) {
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), sink, nullptr,
                            status);
  return out;
}

// The command suggestions' lower-casing: per-byte decoding, utf8proc's simple
// mapping, U+0130, and final sigma with cased = Lu, Ll, Lt.
bool utf8proc_cased(char32_t c) {
  const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LL || cat == UTF8PROC_CATEGORY_LT;
}
constexpr char32_t kMidWord[] = {U'\'',     U'.',      U':',      U'\u00B7', U'\u0387', U'\u055F',
                                 U'\u05F4', U'\u2018', U'\u2019', U'\u2024', U'\u2027', U'\uFE13',
                                 U'\uFE52', U'\uFE55', U'\uFF07', U'\uFF0E', U'\uFF1A'};
bool utf8proc_case_ignorable(char32_t c) {
  if (std::ranges::find(kMidWord, c) != std::end(kMidWord)) return true;
  const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_ME || cat == UTF8PROC_CATEGORY_CF ||
         cat == UTF8PROC_CATEGORY_LM || cat == UTF8PROC_CATEGORY_SK;
}
template <class It>
bool cased_after_ignorable(It it, It end) {
  while (it != end && utf8proc_case_ignorable(*it)) ++it;
  return it != end && utf8proc_cased(*it);
}
std::u32string utf8proc_lower_reference(std::string_view s) {
  std::u32string in;
  for (std::size_t i = 0; i < s.size();) {
    const Step st = utf8proc_reference(s.substr(i));
    in += st.cp;
    i += st.len;
  }
  std::u32string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char32_t c = in[i];
    if (c < 0x80) {
      out.push_back(c >= U'A' && c <= U'Z' ? c + 32 : c);
    } else if (c == U'\u0130') {
      out += U"i\u0307";
    } else if (c == U'\u03A3') {
      const bool final =
          cased_after_ignorable(in.rbegin() + static_cast<std::ptrdiff_t>(in.size() - i), in.rend()) &&
          !cased_after_ignorable(in.begin() + static_cast<std::ptrdiff_t>(i + 1), in.end());
      out.push_back(final ? U'\u03C2' : U'\u03C3');
    } else {
      out.push_back(static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
    }
  }
  return out;
}

std::u32string decode_per_byte(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) out += text::next_per_byte(s, i);
  return out;
}

// ---- inputs

std::string utf8_of(char32_t c) {
  std::string s;
  text::append_utf8(s, c);
  return s;
}

// Random bytes biased towards UTF-8's structure: lead bytes, continuation
// bytes, whole characters and ASCII.
std::string random_bytes(std::mt19937& rng) {
  std::string s;
  const int n = static_cast<int>(rng() % 24);
  for (int i = 0; i < n; ++i) {
    switch (rng() % 4) {
      case 0:
        s.push_back(static_cast<char>(rng() % 256));
        break;
      case 1:
        s.push_back(static_cast<char>(0x80 + rng() % 64));
        break;
      case 2:
        s.push_back(static_cast<char>(0xC0 + rng() % 64));
        break;
      default:
        s += utf8_of(static_cast<char32_t>(rng() % 0x110000));
        break;
    }
  }
  return s;
}

void expect_decoders_agree(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto rest = s.substr(i);
    const auto d = text::decode(s, i);
    const auto m = maximal_reference(rest);
    ASSERT_EQ(d.cp, m.cp) << testing::PrintToString(s) << " at " << i;
    ASSERT_EQ(d.len, m.len) << testing::PrintToString(s) << " at " << i;
    const auto p = text::decode_per_byte(s, i);
    const auto r = per_byte_reference(rest);
    const auto u = utf8proc_reference(rest);
    ASSERT_EQ(p.cp, r.cp) << testing::PrintToString(s) << " at " << i;
    ASSERT_EQ(p.len, r.len) << testing::PrintToString(s) << " at " << i;
    ASSERT_EQ(p.cp, u.cp) << testing::PrintToString(s) << " at " << i;
    ASSERT_EQ(p.len, u.len) << testing::PrintToString(s) << " at " << i;
    i += 1;  // every offset, not only the steps of one walk
  }
  ASSERT_EQ(text::repair(s), repair_reference(s)) << testing::PrintToString(s);
  ASSERT_EQ(text::valid(s), repair_reference(s) == s) << testing::PrintToString(s);
}

TEST(Agreement, EveryScalarValue) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string s = utf8_of(c);
    const auto d = text::decode(s);
    ASSERT_TRUE(d.ok && d.cp == c && d.len == s.size()) << static_cast<unsigned>(c);
    ASSERT_EQ(utf8proc_reference(s).cp, c);
    ASSERT_EQ(per_byte_reference(s).cp, c);
    ASSERT_EQ(text::is_white_space(c), static_cast<bool>(u_isUWhiteSpace(static_cast<UChar32>(c))))
        << static_cast<unsigned>(c);
    const std::string low = text::lower(s);
    ASSERT_EQ(low, icu_lower_reference(s)) << static_cast<unsigned>(c);
    ASSERT_EQ(decode_per_byte(low), utf8proc_lower_reference(s)) << static_cast<unsigned>(c);
  }
}

TEST(Agreement, RandomByteStrings) {
  std::mt19937 rng(26);
  for (int round = 0; round < 200000; ++round) {
    const std::string s = random_bytes(rng);
    ASSERT_NO_FATAL_FAILURE(expect_decoders_agree(s));
    ASSERT_EQ(text::lower(s), icu_lower_reference(s)) << testing::PrintToString(s);
  }
}

// Texts of letters, marks and word punctuation around capital sigma, the
// one context rule; cut-off sequences and stray bytes among them.
TEST(Agreement, LowerCasingAroundCapitalSigma) {
  const char* pool[] = {"A",      "z",      " ",      ".",      "'",      ":",      "-",          "1",
                        "\u03a3", "\u03a3", "\u0391", "\u03c3", "\u0301", "\u0130", "I",          "\u0131",
                        "\u01c5", "\u2126", "\u212a", "\u1e9e", "\u00c5", "\u0416", "\U00010400", "\u13a0",
                        "\u00df", "\u3000", "\u00ad", "\u2019", "\u00b7", "\u02c2", "^",          "\xff",
                        "\xce",   "\x80",   "\u0345", "\u2160", "\u02b0", "\u00aa"};
  // Characters whose Cased property comes from Other_Lowercase or
  // Other_Uppercase: the command suggestions counted them as uncased.
  const std::string_view other_cased[] = {"\u0345", "\u2160", "\u02b0", "\u00aa"};
  std::mt19937 rng(11);
  for (int round = 0; round < 50000; ++round) {
    std::string s;
    bool plain_cased = true;
    const int n = static_cast<int>(rng() % 9);
    for (int i = 0; i < n; ++i) {
      const std::string_view piece = pool[rng() % std::size(pool)];
      if (std::ranges::find(other_cased, piece) != std::end(other_cased)) plain_cased = false;
      s += piece;
    }
    const std::string low = text::lower(s);
    ASSERT_EQ(low, icu_lower_reference(s)) << testing::PrintToString(s);
    if (plain_cased) {
      ASSERT_EQ(decode_per_byte(low), utf8proc_lower_reference(s)) << testing::PrintToString(s);
    }
  }
  // Every ASCII character on either side of the sigma.
  for (char c = 1; c > 0; ++c) {
    for (const std::string& s : {"A" + std::string(1, c) + "\u03a3", "A\u03a3" + std::string(1, c) + "a"})
      ASSERT_EQ(text::lower(s), icu_lower_reference(s)) << testing::PrintToString(s);
  }
  // Where the two old mappings differed, the Unicode rule holds: a cased
  // letter number before capital sigma makes it final.
  EXPECT_EQ(text::lower("\u2160\u03a3"), "\u2170\u03c2");
  EXPECT_EQ(utf8proc_lower_reference("\u2160\u03a3"), U"\u2170\u03c3");
}

}  // namespace
