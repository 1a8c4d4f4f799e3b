/*
 * Checks log text for well-formed UTF-8 and repairs it. Both public functions skip ASCII with
 * ascii_run and pass the next byte to sequence_at. A positive result is stepped over; a negative
 * one fails valid_utf8, while utf8_lossy writes one U+FFFD and resumes after the bad bytes.
 */
#include "orvexfe/logs/utf8.hpp"

#include <cstddef>

namespace orvexfe::logs {

namespace {

// Length of the well-formed sequence at s[i], or of the maximal ill-formed
// subsequence there as a negative number.
long sequence_at(std::string_view s, size_t i) noexcept {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = b(i);
  if (b0 < 0x80) return 1;
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // After E0 a second byte below A0 would be an overlong form, and after ED one above 9F a
    // surrogate; F0 and F4 below likewise bar overlong forms and values past U+10FFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return -static_cast<long>(k);
    const unsigned char c = b(i + k);
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return -static_cast<long>(k);
  }
  return static_cast<long>(need + 1);
}

size_t ascii_run(std::string_view s, size_t i) noexcept {
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

bool valid_utf8(std::string_view s) noexcept {
  for (size_t i = ascii_run(s, 0); i < s.size(); i = ascii_run(s, i)) {
    const long n = sequence_at(s, i);
    if (n < 0) return false;
    i += static_cast<size_t>(n);
  }
  return true;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  size_t copied = 0;
  for (size_t i = ascii_run(s, 0); i < s.size(); i = ascii_run(s, i)) {
    const long n = sequence_at(s, i);
    if (n > 0) {
      i += static_cast<size_t>(n);
      continue;
    }
    if (out.empty()) out.reserve(s.size() + 8);
    out.append(s.substr(copied, i - copied));
    out += "\xEF\xBF\xBD";
    i += static_cast<size_t>(-n);
    copied = i;
  }
  // Each replacement moves copied to at least 1, so 0 means the input was intact.
  if (copied == 0) return std::string(s);
  out.append(s.substr(copied));
  return out;
}

}  // namespace orvexfe::logs
