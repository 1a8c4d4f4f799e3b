#include "ui_components/table/filter.hpp"

#include "filter_query/number.hpp"
#include "filter_query/unicode.hpp"

namespace ui_components::table::filter {

namespace unicode = filter_query::unicode;

namespace {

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

std::vector<Term> copy_terms(std::span<const Term> terms) { return {terms.begin(), terms.end()}; }

}  // namespace

RowMatcher RowMatcher::terms(std::vector<Term> terms, std::vector<std::string> lowered_words) {
  RowMatcher m;
  m.terms_.reserve(terms.size());
  for (Term& t : terms) {
    Compiled c{Test::Contains, 0, t.column, std::move(t.value), std::nullopt};
    const std::string_view op = t.op;
    if (op == "!=") {
      c.test = Test::Ne;
    } else if (op == "=") {
      c.test = Test::Eq;
    } else if (op == "<" || op == ">" || op == "<=" || op == ">=") {
      c.test = Test::Order;
      c.order = static_cast<std::uint8_t>((op[0] == '<' ? 1 : 4) | (op.size() == 2 ? 2 : 0));
      c.number = filter_query::parse_number(c.value);
    }
    m.terms_.push_back(std::move(c));
  }
  m.words_ = std::move(lowered_words);
  return m;
}

RowMatcher RowMatcher::text(std::string lowered_query) {
  RowMatcher m;
  m.text_ = std::move(lowered_query);
  return m;
}

std::string_view RowMatcher::cell(Cells row, std::size_t i) {
  if (i >= row.size()) return {};
  if (!ready_[i]) {
    lowered_[i].clear();
    unicode::append_lower(lowered_[i], row[i]);
    ready_[i] = 1;
  }
  return lowered_[i];
}

bool RowMatcher::term_holds(const Compiled& t, Cells row) {
  const std::string_view c = cell(row, t.column);
  const std::string_view v = t.value;
  switch (t.test) {
    case Test::Ne:
      return c != v;
    case Test::Eq:
      return c == v;
    case Test::Order: {
      int sign;  // -1 less, 0 equal, 1 greater
      if (t.number) {
        if (const auto n = filter_query::parse_number(c)) {
          // IEEE comparison: nothing holds against not-a-number.
          if (*n < *t.number) {
            sign = -1;
          } else if (*n > *t.number) {
            sign = 1;
          } else if (*n == *t.number) {
            sign = 0;
          } else {
            return false;
          }
          return (t.order >> (sign + 1)) & 1;
        }
      }
      const int cmp = c.compare(v);
      sign = cmp < 0 ? -1 : cmp > 0 ? 1 : 0;
      return (t.order >> (sign + 1)) & 1;
    }
    case Test::Contains:
      return c.find(v) != std::string_view::npos;
  }
  return false;
}

bool RowMatcher::operator()(Cells row) {
  if (lowered_.size() < row.size()) lowered_.resize(row.size());
  ready_.assign(row.size(), 0);
  if (text_) {
    for (std::size_t i = 0; i < row.size(); ++i)
      if (cell(row, i).find(*text_) != std::string_view::npos) return true;
    return false;
  }
  for (const Compiled& t : terms_)
    if (!term_holds(t, row)) return false;
  for (const std::string& w : words_) {
    bool found = false;
    for (std::size_t i = 0; i < row.size() && !found; ++i) found = cell(row, i).find(w) != std::string_view::npos;
    if (!found) return false;
  }
  return true;
}

std::vector<std::size_t> filter_rows(std::string_view query, std::span<const std::string_view> titles,
                                     std::span<const std::vector<std::string>> rows) {
  std::vector<std::size_t> kept;
  const std::string_view q = unicode::trim(query);
  if (q.empty()) {
    kept.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) kept[i] = i;
    return kept;
  }
  auto parsed = filter_query::parse(q);
  RowMatcher matcher = parsed ? RowMatcher::terms(resolve_terms(std::move(parsed->comparisons), titles),
                                                  lowercase_all(std::move(parsed->words)))
                              : RowMatcher::text(unicode::lower(q));
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (matcher(rows[i])) kept.push_back(i);
  return kept;
}

std::vector<Term> resolve_terms(std::vector<filter_query::Comparison> comparisons,
                                std::span<const std::string_view> titles) {
  std::vector<Term> terms;
  for (auto& c : comparisons) {
    for (std::size_t col = 0; col < titles.size(); ++col) {
      if (!equals_ascii_fold(titles[col], c.field)) continue;
      terms.push_back({std::move(c.op), col, unicode::lower(c.value)});
      break;
    }
  }
  return terms;
}

std::vector<std::string> lowercase_all(std::vector<std::string> words) {
  for (auto& w : words) w = unicode::lower(w);
  return words;
}

bool row_matches(std::span<const Term> terms, std::span<const std::string> lowered_words, Cells row) {
  return RowMatcher::terms(copy_terms(terms), {lowered_words.begin(), lowered_words.end()})(row);
}

bool text_matches(std::string_view lowered_query, Cells row) {
  return RowMatcher::text(std::string(lowered_query))(row);
}

}  // namespace ui_components::table::filter
