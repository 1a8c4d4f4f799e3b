#include "unicode.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

#include "text/case.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace command::unicode {

std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(text::next_per_byte(s, i));
  return out;
}

std::string_view first_word(std::string_view s) {
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    bool space = text::is_white_space(text::next_per_byte(s, i));
    if (start == std::string_view::npos) {
      if (!space) start = at;
    } else if (space) {
      return s.substr(start, at - start);
    }
  }
  return start == std::string_view::npos ? std::string_view{} : s.substr(start);
}

// Lower-casing keeps ill-formed bytes where they were, so decoding the
// result per byte gives the same replacements as decoding the input.
std::u32string to_lower(std::string_view s) { return decode(text::lower(s)); }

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
