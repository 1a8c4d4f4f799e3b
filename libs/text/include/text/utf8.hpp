#pragma once
// UTF-8 for every part of the program: decoding one scalar value, checking,
// repairing and encoding. Nothing here fails or throws: ill-formed input
// reads as U+FFFD and the walk always moves forward.
//
// Two replacement policies, named in the function names:
//  - decode/next/repair (the default): each maximal ill-formed subsequence
//    (the longest prefix of a well-formed sequence that cannot be completed,
//    or a single byte that cannot start one) becomes one U+FFFD;
//  - decode_per_byte/next_per_byte: every byte where no well-formed sequence
//    starts becomes one U+FFFD, for code that counts positions per byte.
// Both read the same scalar values from well-formed text. Well-formed means
// shortest forms only, no surrogates, nothing above U+10FFFF.
//
// Plain ASCII is scanned eight bytes at a time (ascii_prefix), so validating
// and repairing mostly-ASCII text costs about a byte scan.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace text {

inline constexpr char32_t replacement = 0xFFFD;
inline constexpr std::string_view replacement_utf8 = "\xEF\xBF\xBD";

// One step of a walk: the scalar value read (U+FFFD when ill-formed), the
// bytes it took (at least 1) and whether they were a well-formed sequence.
struct Decoded {
  char32_t cp;
  std::size_t len;
  bool ok;
};

namespace detail {

// The bytes a well-formed sequence starting with `b0` takes (0: none does)
// and the allowed range of its second byte.
struct Lead {
  std::uint8_t len;
  std::uint8_t lo;
  std::uint8_t hi;
};

constexpr Lead lead(unsigned char b0) noexcept {
  if (b0 < 0x80) return {1, 0, 0};
  if (b0 >= 0xC2 && b0 <= 0xDF) return {2, 0x80, 0xBF};
  if (b0 == 0xE0) return {3, 0xA0, 0xBF};  // shortest form
  if (b0 == 0xED) return {3, 0x80, 0x9F};  // no surrogates
  if (b0 >= 0xE1 && b0 <= 0xEF) return {3, 0x80, 0xBF};
  if (b0 == 0xF0) return {4, 0x90, 0xBF};  // shortest form
  if (b0 == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  if (b0 >= 0xF1 && b0 <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

}  // namespace detail

// The bytes a well-formed sequence that starts with `lead` takes: 1 for
// ASCII, 2 to 4 for lead bytes, 0 for a byte that starts none.
constexpr std::size_t sequence_length(unsigned char lead) noexcept { return detail::lead(lead).len; }

// Decodes the sequence at s[i] (i < s.size()) with the maximal-subsequence
// policy.
constexpr Decoded decode(std::string_view s, std::size_t i = 0) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  const detail::Lead l = detail::lead(b0);
  if (l.len == 0) return {replacement, 1, false};
  char32_t c = b0 & (0x7F >> l.len);
  unsigned char lo = l.lo, hi = l.hi;
  for (std::size_t k = 1; k < l.len; ++k) {
    if (i + k >= s.size()) return {replacement, k, false};
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lo || b > hi) return {replacement, k, false};  // b starts the next step
    lo = 0x80;
    hi = 0xBF;
    c = (c << 6) | (b & 0x3F);
  }
  return {c, l.len, true};
}

// Decodes the sequence at s[i] (i < s.size()) with the per-byte policy: an
// ill-formed step is always one byte long.
constexpr Decoded decode_per_byte(std::string_view s, std::size_t i = 0) noexcept {
  const Decoded d = decode(s, i);
  return d.ok ? d : Decoded{replacement, 1, false};
}

// The scalar value at s[i] (i < s.size()); moves i past it.
constexpr char32_t next(std::string_view s, std::size_t& i) noexcept {
  const Decoded d = decode(s, i);
  i += d.len;
  return d.cp;
}

constexpr char32_t next_per_byte(std::string_view s, std::size_t& i) noexcept {
  const Decoded d = decode_per_byte(s, i);
  i += d.len;
  return d.cp;
}

// Calls f(c) for every scalar value of s, in order (maximal-subsequence policy).
template <class F>
constexpr void for_each(std::string_view s, F&& f) {
  for (std::size_t i = 0; i < s.size();) {
    // ASCII runs go byte by byte without the decoder.
    for (; i < s.size() && static_cast<unsigned char>(s[i]) < 0x80; ++i) f(static_cast<char32_t>(s[i]));
    if (i < s.size()) f(next(s, i));
  }
}

// The end of the run of ASCII bytes that starts at `from` (s.size() when
// the rest is ASCII).
constexpr std::size_t ascii_prefix(std::string_view s, std::size_t from = 0) noexcept {
  std::size_t i = from;
  if (!std::is_constant_evaluated()) {
    for (; s.size() - i >= 8; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if (word & 0x8080808080808080ull) {
        if constexpr (std::endian::native == std::endian::little)
          return i + static_cast<std::size_t>(std::countr_zero(word & 0x8080808080808080ull) / 8);
        break;
      }
    }
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// The length of the longest well-formed prefix of s.
constexpr std::size_t valid_prefix(std::string_view s) noexcept {
  std::size_t i = ascii_prefix(s);
  while (i < s.size()) {
    const Decoded d = decode(s, i);
    if (!d.ok) return i;
    i = ascii_prefix(s, i + d.len);
  }
  return i;
}

constexpr bool valid(std::string_view s) noexcept { return valid_prefix(s) == s.size(); }

// The number of scalar values in s, each ill-formed step counting as one
// (maximal-subsequence policy): the length of text laid out one character
// per cell.
constexpr std::size_t scalar_count(std::string_view s) noexcept {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t ascii_end = ascii_prefix(s, i);
    n += ascii_end - i;
    i = ascii_end;
    if (i < s.size()) {
      i += decode(s, i).len;
      ++n;
    }
  }
  return n;
}

// The bytes that the first n scalar values of s take (all of s when it has
// fewer), counted as scalar_count counts them.
constexpr std::size_t scalar_prefix(std::string_view s, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; n > 0 && i < s.size(); --n) i += decode(s, i).len;
  return i;
}

// Appends s with each maximal ill-formed subsequence replaced by U+FFFD.
inline void append_repaired(std::string& out, std::string_view s) {
  std::size_t copied = 0;
  for (std::size_t i = valid_prefix(s); i < s.size(); i = ascii_prefix(s, i)) {
    const Decoded d = decode(s, i);
    if (!d.ok) {
      out.append(s.substr(copied, i - copied));
      out.append(replacement_utf8);
      copied = i + d.len;
    }
    i += d.len;
  }
  out.append(s.substr(copied));
}

// s with each maximal ill-formed subsequence replaced by U+FFFD; well-formed
// text comes back unchanged.
inline std::string repair(std::string_view s) {
  const std::size_t ok = valid_prefix(s);
  if (ok == s.size()) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  out.append(s.substr(0, ok));
  append_repaired(out, s.substr(ok));
  return out;
}

// Writes the UTF-8 form of c to buf and returns its length (1 to 4). Any c
// below 0x200000 is written in the usual bit layout, surrogates included;
// callers that need well-formed output pass scalar values only.
constexpr std::size_t encode(char32_t c, char (&buf)[4]) noexcept {
  const auto b = [](char32_t v) { return static_cast<char>(v); };
  if (c < 0x80) {
    buf[0] = b(c);
    return 1;
  }
  if (c < 0x800) {
    buf[0] = b(0xC0 | (c >> 6));
    buf[1] = b(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    buf[0] = b(0xE0 | (c >> 12));
    buf[1] = b(0x80 | ((c >> 6) & 0x3F));
    buf[2] = b(0x80 | (c & 0x3F));
    return 3;
  }
  buf[0] = b(0xF0 | ((c >> 18) & 0x07));
  buf[1] = b(0x80 | ((c >> 12) & 0x3F));
  buf[2] = b(0x80 | ((c >> 6) & 0x3F));
  buf[3] = b(0x80 | (c & 0x3F));
  return 4;
}

inline void append_utf8(std::string& out, char32_t c) {
  char buf[4];
  out.append(buf, encode(c, buf));
}

}  // namespace text
