#include "text/case.hpp"

#include <unicode/uchar.h>

#include "text/utf8.hpp"

namespace text {
namespace {

constexpr char32_t kCapitalSigma = 0x3A3;

// How a character counts for the final-sigma rule. A character that is both
// case-ignorable and cased is skipped, as the rule's reference implementation
// does; ill-formed bytes end the search.
enum class Context { Ignorable, Cased, Other };

Context context_of(const Decoded& d) {
  if (!d.ok) return Context::Other;
  if (d.cp < 0x80) {
    const char32_t c = d.cp;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return Context::Cased;
    const bool ignorable = c == '\'' || c == '.' || c == ':' || c == '^' || c == '`';
    return ignorable ? Context::Ignorable : Context::Other;
  }
  const auto c = static_cast<UChar32>(d.cp);
  if (u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE)) return Context::Ignorable;
  return u_hasBinaryProperty(c, UCHAR_CASED) ? Context::Cased : Context::Other;
}

// The step that ends at s[end) when walking forward from the start.
Decoded step_before(std::string_view s, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  const Decoded d = decode(s, start);
  if (d.ok && start + d.len == end) return d;
  return {replacement, 1, false};
}

// Whether the capital sigma at s[at, at + 2) ends a word.
bool final_sigma(std::string_view s, std::size_t at) {
  Context before = Context::Other;
  for (std::size_t i = at; i > 0;) {
    const Decoded d = step_before(s, i);
    before = context_of(d);
    if (before != Context::Ignorable) break;
    i -= d.len;
  }
  if (before != Context::Cased) return false;
  for (std::size_t i = at + 2; i < s.size();) {
    const Decoded d = decode(s, i);
    const Context after = context_of(d);
    if (after != Context::Ignorable) return after != Context::Cased;
    i += d.len;
  }
  return true;
}

}  // namespace

std::size_t lower_char(char32_t c, char32_t out[2]) noexcept {
  if (c < 0x80) {
    out[0] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return 1;
  }
  // U+0130 is the one character whose full lower case differs from the
  // simple one outside context and language rules.
  if (c == 0x130) {
    out[0] = 'i';
    out[1] = 0x307;
    return 2;
  }
  out[0] = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  return 1;
}

void append_lower(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    // ASCII runs are lower-cased byte by byte straight into the output.
    const std::size_t n = ascii_prefix(s, i) - i;
    const std::size_t at = out.size();
    out.resize(at + n);
    char* to = out.data() + at;
    const char* from = s.data() + i;
    for (std::size_t k = 0; k < n; ++k) to[k] = ascii_lower(from[k]);
    i += n;
    if (i == s.size()) break;
    const Decoded d = decode(s, i);
    if (!d.ok) {
      out.append(s.substr(i, d.len));
    } else if (d.cp == kCapitalSigma) {
      append_utf8(out, final_sigma(s, i) ? 0x3C2 : 0x3C3);
    } else {
      char32_t low[2];
      const std::size_t n = lower_char(d.cp, low);
      for (std::size_t k = 0; k < n; ++k) append_utf8(out, low[k]);
    }
    i += d.len;
  }
}

}  // namespace text
