/*
 * Filters table rows by a typed query, testing each row cell by cell. filter_rows trims and parses
 * the query, turns its comparisons into column terms and its words into lowered needles, and runs
 * one RowMatcher over the rows; a query that does not parse is searched for as plain text. The
 * matcher folds ASCII cells in place and lowers a cell in full only when folding cannot decide.
 * Its per-cell flags are reset for each row, while its buffers are reused. Values and words must
 * reach it already in lower case.
 */
#include "ui_components/table/filter.hpp"

#include "filter_query/number.hpp"
#include "text/case.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

#include <algorithm>

namespace ui_components::table::filter {

namespace {

// Folds only A to Z on both sides; other bytes, including those of non-ASCII letters, must match
// exactly.
bool equals_ascii_fold(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool is_ascii(std::string_view s) noexcept {
  // ORing the bytes keeps any high bit that was set, so one comparison at the end decides; empty
  // text counts as ASCII.
  unsigned char any = 0;
  for (char c : s) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

constexpr unsigned char fold(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  // The unsigned subtraction makes one range test do: 'A' gives 0 and becomes 'a', while '@' wraps
  // to a huge value and stays unchanged.
  return static_cast<unsigned>(u - 'A') < 26u ? static_cast<unsigned char>(u + 32) : u;
}

// `a` (ASCII) lower-cased equals `lowered`.
bool fold_equal(std::string_view a, std::string_view lowered) noexcept {
  if (a.size() != lowered.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != static_cast<unsigned char>(lowered[i])) return false;
  return true;
}

// `a` (ASCII) lower-cased compared with `lowered` byte by byte.
int fold_compare(std::string_view a, std::string_view lowered) noexcept {
  const std::size_t n = std::min(a.size(), lowered.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = fold(a[i]), y = static_cast<unsigned char>(lowered[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < lowered.size() ? -1 : a.size() > lowered.size() ? 1 : 0;
}

// `a` (ASCII) lower-cased contains `lowered`.
bool fold_find(std::string_view a, std::string_view lowered) noexcept {
  if (lowered.empty()) return true;
  // Without this check the subtraction that sets `last` would wrap. For "Table" and "bl", last is
  // 5 - 2 = 3 and the match is at i = 2.
  if (lowered.size() > a.size()) return false;
  const auto first = static_cast<unsigned char>(lowered[0]);
  const std::string_view rest = lowered.substr(1);
  for (std::size_t i = 0, last = a.size() - lowered.size(); i <= last; ++i)
    if (fold(a[i]) == first && fold_equal(a.substr(i + 1, rest.size()), rest)) return true;
  return false;
}

std::vector<Term> copy_terms(std::span<const Term> terms) { return {terms.begin(), terms.end()}; }

}  // namespace

TermTest TermTest::of(std::string_view op) noexcept {
  if (op == "!=") return {Kind::Ne, 0};
  if (op == "=") return {Kind::Eq, 0};
  // The mask has 1 for less, 2 for equal and 4 for greater, so "<=" gives 1 | 2 = 3 and ">=" gives
  // 4 | 2 = 6.
  if (op == "<" || op == ">" || op == "<=" || op == ">=")
    return {Kind::Order, static_cast<std::uint8_t>((op[0] == '<' ? 1 : 4) | (op.size() == 2 ? 2 : 0))};
  return {Kind::Contains, 0};
}

RowMatcher::Needle RowMatcher::needle(std::string lowered) {
  const bool ascii = is_ascii(lowered);
  return {std::move(lowered), ascii};
}

RowMatcher RowMatcher::terms(std::vector<Term> terms, std::vector<std::string> lowered_words) {
  RowMatcher m;
  m.terms_.reserve(terms.size());
  for (Term& t : terms) {
    Compiled c{TermTest::of(t.op), t.column, needle(std::move(t.value)), std::nullopt};
    // The term's number is parsed once here rather than per row; it stays empty for the other
    // kinds and for values that are not numbers.
    if (c.test.kind == TermTest::Kind::Order) c.number = filter_query::parse_number(c.value.text);
    m.terms_.push_back(std::move(c));
  }
  // A word given twice need only be looked for once.
  std::sort(lowered_words.begin(), lowered_words.end());
  // unique drops only neighbouring duplicates, so it relies on the sort just above.
  lowered_words.erase(std::unique(lowered_words.begin(), lowered_words.end()), lowered_words.end());
  for (auto& w : lowered_words) m.words_.push_back(needle(std::move(w)));
  return m;
}

RowMatcher RowMatcher::text(std::string lowered_query) {
  RowMatcher m;
  m.text_ = needle(std::move(lowered_query));
  return m;
}

// A cell with non-ASCII text still contains an ASCII needle exactly when its
// own bytes do under ASCII folding, unless it holds one of the two characters
// whose lower case has ASCII in it: KELVIN SIGN (k) and U+0130 (i and a dot).
std::uint8_t RowMatcher::look(Cells row, std::size_t i) {
  std::uint8_t& st = state_[i];
  if (!(st & kSeen)) {
    const std::string_view s = row[i];
    if (is_ascii(s))
      st = kSeen | kAscii | kFoldSearch;
    else if (s.find("\xe2\x84\xaa") == std::string_view::npos && s.find("\xc4\xb0") == std::string_view::npos)
      st = kSeen | kFoldSearch;
    else
      st = kSeen;
  }
  return st;
}

// Lowers a cell at most once per row, on first need. The view points into a buffer that the next
// row overwrites, so it must not be kept across rows.
std::string_view RowMatcher::lowered(Cells row, std::size_t i) {
  if (!(state_[i] & kLowered)) {
    lowered_[i].clear();
    text::append_lower(lowered_[i], row[i]);
    state_[i] |= kLowered;
  }
  return lowered_[i];
}

bool RowMatcher::contains(Cells row, std::size_t i, const Needle& n) {
  // A term may name a column this row is too short for; the missing cell reads as empty text,
  // which contains only the empty needle.
  if (i >= row.size()) return n.text.empty();
  const std::uint8_t st = look(row, i);
  if ((st & kAscii) || (n.ascii && (st & kFoldSearch))) return fold_find(row[i], n.text);
  return lowered(row, i).find(n.text) != std::string_view::npos;
}

bool RowMatcher::term_holds(const Compiled& t, Cells row) {
  const std::string_view v = t.value.text;
  if (t.test.kind == TermTest::Kind::Contains) return contains(row, t.column, t.value);
  std::string_view c;
  bool fold = false;
  // A missing cell leaves `c` empty and `fold` false, so "=" holds only for an empty value and
  // "!=" for any other.
  if (t.column < row.size()) {
    // Equality and order involve the whole cell, so kFoldSearch is not enough here: non-ASCII
    // letters in the cell must be lowered too.
    fold = look(row, t.column) & kAscii;
    c = fold ? std::string_view(row[t.column]) : lowered(row, t.column);
  }
  switch (t.test.kind) {
    case TermTest::Kind::Ne:
      return fold ? !fold_equal(c, v) : c != v;
    case TermTest::Kind::Eq:
      return fold ? fold_equal(c, v) : c == v;
    case TermTest::Kind::Order:
    default:
      // The cell is parsed as a number only when the term's value is one. The text comparison is
      // passed as a callable, not computed up front.
      return t.test.order_holds(t.number ? filter_query::parse_number(c) : std::nullopt, t.number,
                                [&] { return fold ? fold_compare(c, v) : c.compare(v); });
  }
}

// Flattened: the cell and term helpers are inlined into the per-row loop.
[[gnu::flatten]] bool RowMatcher::operator()(Cells row) {
  if (lowered_.size() < row.size()) lowered_.resize(row.size());
  // Must run for each row before any cell is looked at, or look and lowered would answer from the
  // previous row's flags.
  state_.assign(row.size(), 0);
  if (text_) {
    for (std::size_t i = 0; i < row.size(); ++i)
      if (contains(row, i, *text_)) return true;
    return false;
  }
  for (const Compiled& t : terms_)
    if (!term_holds(t, row)) return false;
  // Each word needs some cell, but different words may be found in different cells. A row without
  // cells fails as soon as there is a word.
  for (const Needle& w : words_) {
    bool found = false;
    for (std::size_t i = 0; i < row.size() && !found; ++i) found = contains(row, i, w);
    if (!found) return false;
  }
  return true;
}

std::vector<std::size_t> filter_rows(std::string_view query, std::span<const std::string_view> titles,
                                     std::span<const std::vector<std::string>> rows) {
  std::vector<std::size_t> kept;
  const std::string_view q = text::trim(query);
  // A blank query keeps all rows, even those without cells, in their given order.
  if (q.empty()) {
    kept.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) kept[i] = i;
    return kept;
  }
  auto parsed = filter_query::parse(q);
  RowMatcher matcher = parsed ? RowMatcher::terms(resolve_terms(std::move(parsed->comparisons), titles),
                                                  lowercase_all(std::move(parsed->words)))
                              : RowMatcher::text(text::lower(q));
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (matcher(rows[i])) kept.push_back(i);
  return kept;
}

std::vector<Term> resolve_terms(std::vector<filter_query::Comparison> comparisons,
                                std::span<const std::string_view> titles) {
  std::vector<Term> terms;
  for (auto& c : comparisons) {
    for (std::size_t col = 0; col < titles.size(); ++col) {
      // With equal titles the first column wins. A comparison whose field matches no title yields
      // no term, so it does not restrict the rows.
      if (!equals_ascii_fold(titles[col], c.field)) continue;
      terms.push_back({std::move(c.op), col, text::lower(c.value)});
      break;
    }
  }
  return terms;
}

std::vector<std::string> lowercase_all(std::vector<std::string> words) {
  for (auto& w : words) w = text::lower(w);
  return words;
}

// Builds a whole matcher for one row; for many rows, filter_rows shares one matcher instead.
bool row_matches(std::span<const Term> terms, std::span<const std::string> lowered_words, Cells row) {
  return RowMatcher::terms(copy_terms(terms), {lowered_words.begin(), lowered_words.end()})(row);
}

bool text_matches(std::string_view lowered_query, Cells row) {
  return RowMatcher::text(std::string(lowered_query))(row);
}

}  // namespace ui_components::table::filter
