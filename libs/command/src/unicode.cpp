#include "unicode.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace command::unicode {

char32_t next(std::string_view s, size_t& i) {
  utf8proc_int32_t cp = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                            static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  if (n <= 0) {
    i += 1;
    return U'\uFFFD';
  }
  i += static_cast<size_t>(n);
  return static_cast<char32_t>(cp);
}

std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(next(s, i));
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view first_word(std::string_view s) {
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    bool space = is_white_space(next(s, i));
    if (start == std::string_view::npos) {
      if (!space) start = at;
    } else if (space) {
      return s.substr(start, at - start);
    }
  }
  return start == std::string_view::npos ? std::string_view{} : s.substr(start);
}

namespace {

bool is_cased(char32_t c) {
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LL || cat == UTF8PROC_CATEGORY_LT;
}

// The Word_Break MidLetter, MidNumLet and Single_Quote characters.
constexpr char32_t kMidWord[] = {U'\'',     U'.',      U':',      U'\u00B7', U'\u0387', U'\u055F',
                                 U'\u05F4', U'\u2018', U'\u2019', U'\u2024', U'\u2027', U'\uFE13',
                                 U'\uFE52', U'\uFE55', U'\uFF07', U'\uFF0E', U'\uFF1A'};

bool is_case_ignorable(char32_t c) {
  if (std::ranges::find(kMidWord, c) != std::end(kMidWord)) return true;
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_ME || cat == UTF8PROC_CATEGORY_CF ||
         cat == UTF8PROC_CATEGORY_LM || cat == UTF8PROC_CATEGORY_SK;
}

// Whether, skipping case-ignorable characters from `it` towards `end`, a cased one comes first.
template <class It>
bool cased_after_ignorable(It it, It end) {
  while (it != end && is_case_ignorable(*it)) ++it;
  return it != end && is_cased(*it);
}

}  // namespace

std::u32string to_lower(std::string_view s) {
  std::u32string in = decode(s);
  std::u32string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (c < 0x80) {
      out.push_back(c >= U'A' && c <= U'Z' ? c + 32 : c);
    } else if (c == U'\u0130') {  // İ lowers to i + combining dot above
      out += U"i\u0307";
    } else if (c == U'\u03A3') {  // Σ lowers to ς at the end of a word
      bool final =
          cased_after_ignorable(in.rbegin() + static_cast<std::ptrdiff_t>(in.size() - i), in.rend()) &&
          !cased_after_ignorable(in.begin() + static_cast<std::ptrdiff_t>(i + 1), in.end());
      out.push_back(final ? U'\u03C2' : U'\u03C3');
    } else {
      out.push_back(static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
    }
  }
  return out;
}

size_t edit_distance(std::u32string_view a, std::u32string_view b) {
  // One row of the (|a|+1) x (|b|+1) table at a time.
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({diagonal + (a[i - 1] == b[j - 1] ? 0 : 1), above + 1, row[j - 1] + 1});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace command::unicode
