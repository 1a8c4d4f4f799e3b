#include "fuzzy/fuzzy.hpp"

#include "text/case.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>
#include <string>
#include <vector>

namespace fuzzy {

namespace {

// The characters of a text lower-cased one by one, without context rules; a
// character whose lower case is two code points yields both.
class LowerChars {
 public:
  explicit LowerChars(std::string_view s) noexcept : s_(s) {}

  // Moves over ASCII characters whose lower case is not `lower` (an ASCII
  // lower-case letter or other ASCII character); stops before anything else.
  void skip_ascii_except(char lower) noexcept {
    if (pending_) return;
    const char upper = (lower >= 'a' && lower <= 'z') ? static_cast<char>(lower - 32) : lower;
#if defined(__SSE2__)
    // Sixteen bytes at a time: stop at either case of the letter or at any
    // byte with the high bit set.
    const __m128i lo = _mm_set1_epi8(lower), up = _mm_set1_epi8(upper);
    while (s_.size() - i_ >= 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_.data() + i_));
      const int hit = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, lo), _mm_cmpeq_epi8(x, up))) |
                      _mm_movemask_epi8(x);
      if (hit) {
        i_ += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hit)));
        return;
      }
      i_ += 16;
    }
#endif
    while (i_ < s_.size()) {
      const char b = s_[i_];
      if (b == lower || b == upper || static_cast<unsigned char>(b) >= 0x80) return;
      ++i_;
    }
  }

  bool next(char32_t& out) noexcept {
    if (pending_) {
      out = pending_;
      pending_ = 0;
      return true;
    }
    if (i_ >= s_.size()) return false;
    const auto b = static_cast<unsigned char>(s_[i_]);
    if (b < 0x80) {
      out = (b >= 'A' && b <= 'Z') ? b + 32 : b;
      ++i_;
      return true;
    }
    const auto d = text::decode_per_byte(s_, i_);
    i_ += d.len;
    char32_t low[2];
    if (text::lower_char(d.cp, low) == 2) pending_ = low[1];
    out = low[0];
    return true;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  char32_t pending_ = 0;  // never a lower-case second half of 0
};

void split_words(std::string_view s, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t i = 0;
  while (i < s.size()) {
    i += text::white_space_prefix(s.substr(i));
    const std::size_t start = i;
    while (i < s.size()) {
      const auto d = text::decode_per_byte(s, i);
      if (text::is_white_space(d.cp)) break;
      i += d.len;
    }
    if (i > start) out.push_back(s.substr(start, i - start));
  }
}

}  // namespace

bool matches(std::string_view query, std::string_view text) noexcept {
  LowerChars q(query), t(text);
  char32_t want;
  if (!q.next(want)) return true;
  char32_t c;
  for (;;) {
    if (want < 0x80) t.skip_ascii_except(static_cast<char>(want));
    if (!t.next(c)) return false;
    if (c == want && !q.next(want)) return true;
  }
}

std::optional<std::uint32_t> score(std::string_view text, std::string_view query) {
  if (query.empty()) return 0;
  const std::string t = text::lower(text);
  const std::string q = text::lower(query);
  if (const std::size_t at = t.find(q); at != std::string::npos)
    return at >= 10000 ? 0u : static_cast<std::uint32_t>(10000 - at);

  std::uint32_t total = 0;
  std::size_t cur = 0;
  for (std::size_t i = 0; i < q.size();) {
    const std::size_t len = text::decode_per_byte(q, i).len;
    const std::size_t at = t.find(std::string_view(q).substr(i, len), cur);
    if (at == std::string::npos) return std::nullopt;
    const auto add = static_cast<std::uint32_t>(100 - std::min<std::size_t>(at - cur, 100));
    total = total > std::numeric_limits<std::uint32_t>::max() - add
                ? std::numeric_limits<std::uint32_t>::max()
                : total + add;
    cur = at + len;
    i += len;
  }
  return total;
}

std::optional<std::pair<std::string_view, std::size_t>> closest(
    std::string_view query, std::span<const std::string_view> candidates) {
  std::vector<std::string_view> q, c;
  split_words(query, q);
  std::vector<std::size_t> row, prev;
  std::optional<std::pair<std::string_view, std::size_t>> best;
  for (const std::string_view candidate : candidates) {
    split_words(candidate, c);
    // Edit distance of word sequences, one table row at a time: row j holds
    // the distance between the first i query words and the first j words here.
    prev.resize(c.size() + 1);
    row.resize(c.size() + 1);
    for (std::size_t j = 0; j <= c.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= q.size(); ++i) {
      row[0] = i;
      for (std::size_t j = 1; j <= c.size(); ++j)
        row[j] = q[i - 1] == c[j - 1] ? prev[j - 1] : 1 + std::min({prev[j], row[j - 1], prev[j - 1]});
      std::swap(row, prev);
    }
    const std::size_t distance = prev[c.size()];
    if (!best || distance < best->second) best.emplace(candidate, distance);
  }
  return best;
}

}  // namespace fuzzy
