/*
 * Checks SipHasher13 in two ways: against fixed results, and against the one-shot siphash13 over
 * the same bytes. The second kind only shows that both agree, so the fixed ids are what ties the
 * hash to absolute values that element keys depend on.
 */
#include "ui/hash.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using ui::hash::siphash13;
using ui::hash::SipHasher13;

TEST(SipHash13, KnownIds) {
  SipHasher13 abc;
  abc.write_str("abc");
  EXPECT_EQ(abc.finish(), 0xef09e0f4895a251dULL);

  SipHasher13 row;
  row.write_str("row");
  row.write_u64(5);
  EXPECT_EQ(row.finish(), 0x9def02c237221499ULL);
}

TEST(SipHash13, StreamingMatchesOneShotForEverySplit) {
  std::string bytes;
  // 40 bytes make five full 8-byte words, so the lengths 0 to 40 cover each possible tail several
  // times.
  for (int i = 0; i < 40; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
  for (std::size_t len = 0; len <= bytes.size(); ++len) {
    const std::string_view msg(bytes.data(), len);
    const auto whole = siphash13(msg);
    for (std::size_t a = 0; a <= len; ++a) {
      // Both cuts may fall inside a word, and pieces may be empty, so bytes left over from one
      // write must carry into the next.
      for (std::size_t b = a; b <= len; b += 3) {
        SipHasher13 h;
        h.write(msg.substr(0, a));
        h.write(msg.substr(a, b - a));
        h.write(msg.substr(b));
        ASSERT_EQ(h.finish(), whole) << "len " << len << " split " << a << "," << b;
      }
    }
  }
}

TEST(SipHash13, ClosingByteSeparatesParts) {
  auto key = [](std::initializer_list<std::string_view> parts) {
    SipHasher13 h;
    for (auto p : parts) h.write_str(p);
    return h.finish();
  };
  EXPECT_NE(key({"ab", "c"}), key({"a", "bc"}));
  EXPECT_NE(key({"ab"}), key({"a", "b"}));
  // write_str adds the byte 0xff after the text, which is what keeps "ab", "c" apart from "a",
  // "bc".
  EXPECT_EQ(key({"abc"}), siphash13("abc\xff"));
}

TEST(SipHash13, FixedWidthWritesAreLittleEndian) {
  SipHasher13 a;
  a.write_u32(0x00000041);
  a.write_u16(0x0102);
  a.write_f32(1.0f);
  // The length 10 (4 + 2 + 4 bytes) is given because the literal contains zero bytes that would
  // otherwise end it. 1.0f is 0x3f800000, stored lowest byte first.
  EXPECT_EQ(a.finish(), siphash13(std::string_view("\x41\0\0\0\x02\x01\0\0\x80\x3f", 10)));
}

TEST(SipHash13, WordWritesMatchBytesAtEveryOffset) {
  const std::string prefix = "\x01\x02\x03\x04\x05\x06\x07\x08\x09";
  const std::uint64_t word = 0x8877665544332211ULL;
  const std::string le = "\x11\x22\x33\x44\x55\x66\x77\x88";
  // A head of 0 to 9 bytes makes the words start at every position within an 8-byte block,
  // including past its end.
  for (std::size_t offset = 0; offset <= prefix.size(); ++offset) {
    const std::string_view head(prefix.data(), offset);
    SipHasher13 h;
    h.write(head);
    h.write_u64(word);
    h.write_u32(0x44332211);
    h.write_u16(0x2211);
    h.write_u8(0x11);
    h.write_u64(word);
    const std::string bytes =
        std::string(head) + le + le.substr(0, 4) + le.substr(0, 2) + le.substr(0, 1) + le;
    EXPECT_EQ(h.finish(), siphash13(bytes)) << "offset " << offset;
  }
}

}  // namespace
