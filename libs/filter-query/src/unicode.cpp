#include "filter_query/unicode.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include <algorithm>

namespace filter_query::unicode {

Decoded decode(std::string_view s) noexcept {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len;
  char32_t cp;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  if (s.size() < len) return {kReplacement, 1};
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {kReplacement, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kReplacement, 1};
  return {cp, len};
}

std::size_t white_space_prefix(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto d = decode(s.substr(i));
    if (!is_white_space(d.cp)) break;
    i += d.len;
  }
  return i;
}

std::string_view trim(std::string_view s) noexcept {
  s.remove_prefix(white_space_prefix(s));
  // Walk back over whole characters: find the start of each last character.
  while (!s.empty()) {
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const auto d = decode(s.substr(start));
    if (start + d.len != s.size() || !is_white_space(d.cp)) break;
    s.remove_suffix(d.len);
  }
  return s;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace {

constexpr char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Lower-cases `s` one character at a time, keeping ill-formed bytes.
void append_lower_by_char(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto d = decode(s.substr(i));
    if (d.cp == kReplacement && d.len == 1 && static_cast<unsigned char>(s[i]) >= 0x80) {
      out.push_back(s[i]);
    } else {
      char32_t low[2];
      const std::size_t n = lower_char(d.cp, low);
      for (std::size_t k = 0; k < n; ++k) append_utf8(out, low[k]);
    }
    i += d.len;
  }
}

}  // namespace

void append_lower(std::string& out, std::string_view s) {
  // ASCII text lower-cases byte by byte.
  const bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    const std::size_t at = out.size();
    out.append(s);
    std::transform(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), out.begin() + static_cast<std::ptrdiff_t>(at),
                   ascii_lower);
    return;
  }
  // Outside language rules, the only context-dependent lower-case mapping is
  // that of capital sigma (final or not). Without one, character by
  // character gives the full mapping, and much faster.
  if (s.find("\xce\xa3") == std::string_view::npos) {
    append_lower_by_char(out, s);
    return;
  }
  const std::size_t at = out.size();
  UErrorCode status = U_ZERO_ERROR;
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(s.size()));
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), sink, nullptr,
                            status);
  if (U_FAILURE(status)) {
    out.resize(at);
    append_lower_by_char(out, s);
  }
}

std::size_t lower_char(char32_t c, char32_t out[2]) noexcept {
  if (c < 0x80) {
    out[0] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return 1;
  }
  // U+0130 is the one character whose full lower case differs from the
  // simple one outside context and language rules: i followed by a dot above.
  if (c == 0x130) {
    out[0] = 'i';
    out[1] = 0x307;
    return 2;
  }
  out[0] = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  return 1;
}

}  // namespace filter_query::unicode
