#include "ui_components/table/prepared.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <cstring>
#include <limits>
#include <numeric>

#include "filter_query/number.hpp"
#include "filter_query/parse.hpp"
#include "text/case.hpp"
#include "text/space.hpp"
#include "ui_components/table/filter.hpp"

namespace ui_components::table {

namespace {

// One bit per byte value modulo 64 of the bytes of `s`.
inline std::uint64_t byte_mask(std::string_view s) noexcept {
  std::uint64_t m = 0;
  for (const char ch : s) m |= std::uint64_t{1} << (static_cast<unsigned char>(ch) & 63);
  return m;
}

// `hay` contains `needle` (not empty). Cells are short: a plain loop over
// the first byte beats setting up a library search per cell. A long needle
// goes to the C library's search, linear in both lengths, so that a pasted
// query against a long cell never takes their product.
inline bool contains(std::string_view hay, std::string_view needle) noexcept {
  if (needle.size() > hay.size()) return false;
  if (needle.size() > 16) return ::memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
  const char first = needle[0];
  const std::size_t rest = needle.size() - 1;
  const char* h = hay.data();
  for (std::size_t i = 0, last = hay.size() - needle.size(); i <= last; ++i)
    if (h[i] == first && std::memcmp(h + i + 1, needle.data() + 1, rest) == 0) return true;
  return false;
}

}  // namespace

std::weak_ordering compare_cell_values(std::string_view a, std::optional<double> na, std::string_view b,
                                       std::optional<double> nb) noexcept {
  if (na && nb) return std::strong_order(*na, *nb);
  return a.compare(b) <=> 0;
}

PreparedRows::PreparedRows(std::span<const Row> rows) : rows_(rows.size()), has_cells_(rows.size()) {
  if (rows.size() > std::numeric_limits<std::uint32_t>::max()) {
    std::fputs("table: more than 2^32 rows\n", stderr);
    std::abort();
  }
  std::size_t width = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    width = std::max(width, rows[r].size());
    has_cells_[r] = !rows[r].empty();
  }
  columns_.resize(width);
  // Distinct cells by an open-addressed table of codes (0: empty slot),
  // compared with the first row's cell of each code.
  std::size_t slots = 16;
  while (slots < 2 * rows.size()) slots *= 2;
  std::vector<std::uint32_t> table;
  std::vector<std::string_view> first;
  const std::hash<std::string_view> hash;
  for (std::size_t j = 0; j < width; ++j) {
    Column& c = columns_[j];
    c.code.resize(rows.size());
    c.offset.push_back(0);
    table.assign(slots, 0);
    first.clear();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::string_view cell = j < rows[r].size() ? std::string_view(rows[r][j]) : std::string_view();
      std::size_t at = hash(cell) & (slots - 1);
      while (table[at] != 0 && first[table[at] - 1] != cell) at = (at + 1) & (slots - 1);
      if (table[at] == 0) {
        first.push_back(cell);
        table[at] = static_cast<std::uint32_t>(first.size());
        text::append_lower(c.text, cell);
        if (c.text.size() > std::numeric_limits<std::uint32_t>::max()) {
          std::fputs("table: more than 4 GiB of text in one column\n", stderr);
          std::abort();
        }
        c.offset.push_back(static_cast<std::uint32_t>(c.text.size()));
        const auto n = filter_query::parse_number(cell);
        c.number.push_back(n.value_or(0));
        c.is_number.push_back(n.has_value());
        c.mask.push_back(byte_mask(c.value(c.values() - 1)));
      }
      c.code[r] = table[at] - 1;
    }
    rank(c);
  }
}

std::weak_ordering PreparedRows::Column::compare_values(std::uint32_t a, std::uint32_t b) const {
  if (a == b) return std::weak_ordering::equivalent;
  return compare_cell_values(value(a), is_number[a] ? std::optional(number[a]) : std::nullopt, value(b),
                             is_number[b] ? std::optional(number[b]) : std::nullopt);
}

// The comparison orders numbers by value and the other cells by text, and
// a number against another cell by text: a total order only when that does
// not mix the two kinds, that is when all the texts sort before all the
// numbers' texts or after them. Otherwise the column stays unranked and
// sorting compares its cells pair by pair.
void PreparedRows::rank(Column& c) {
  const auto d = static_cast<std::uint32_t>(c.values());
  std::vector<std::uint32_t> texts, numbers;
  for (std::uint32_t i = 0; i < d; ++i) (c.is_number[i] ? numbers : texts).push_back(i);
  const auto by_text = [&c](std::uint32_t a, std::uint32_t b) { return c.value(a) < c.value(b); };
  std::sort(texts.begin(), texts.end(), by_text);
  const auto by_value = [&c](std::uint32_t a, std::uint32_t b) { return std::is_lt(c.compare_values(a, b)); };
  std::sort(numbers.begin(), numbers.end(), by_value);
  std::vector<std::uint32_t> order;
  order.reserve(d);
  bool numbers_first = false;
  if (!texts.empty() && !numbers.empty()) {
    const auto [lo, hi] = std::minmax_element(numbers.begin(), numbers.end(), by_text);
    numbers_first = c.value(*hi) < c.value(texts.front());
    if (!numbers_first && !(c.value(texts.back()) < c.value(*lo))) return;
  }
  const auto& first = numbers_first ? numbers : texts;
  const auto& second = numbers_first ? texts : numbers;
  order.insert(order.end(), first.begin(), first.end());
  order.insert(order.end(), second.begin(), second.end());
  c.rank.resize(d);
  std::uint32_t r = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && std::is_neq(c.compare_values(order[i - 1], order[i]))) ++r;
    c.rank[order[i]] = r;
  }
  c.ranks = d == 0 ? 0 : r + 1;
}

std::weak_ordering PreparedRows::compare(std::size_t column, std::size_t a, std::size_t b) const {
  if (column >= columns_.size()) return std::weak_ordering::equivalent;
  const Column& c = columns_[column];
  return c.compare_values(c.code[a], c.code[b]);
}

std::string_view PreparedRows::lowered(std::size_t column, std::size_t row) const {
  if (column >= columns_.size()) return {};
  return columns_[column].value(columns_[column].code[row]);
}

void PreparedRows::sort(std::vector<std::size_t>& rows, std::size_t column, bool ascending) const {
  if (column >= columns_.size() || rows.size() < 2) return;
  const Column& c = columns_[column];
  if (c.rank.empty()) {
    std::stable_sort(rows.begin(), rows.end(), [&c, ascending](std::size_t a, std::size_t b) {
      const auto o = c.compare_values(c.code[a], c.code[b]);
      return ascending ? std::is_lt(o) : std::is_gt(o);
    });
    return;
  }
  // A counting sort by rank: stable, linear in the rows and the ranks.
  std::vector<std::uint32_t> start(c.ranks + 1, 0);
  const auto key = [&](std::size_t r) {
    const std::uint32_t k = c.rank[c.code[r]];
    return ascending ? k : c.ranks - 1 - k;
  };
  for (std::size_t r : rows) ++start[key(r) + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<std::size_t> out(rows.size());
  for (std::size_t r : rows) out[start[key(r)]++] = r;
  rows = std::move(out);
}

template <class Test>
void PreparedRows::narrow(std::vector<std::uint32_t>& alive, const Column& column, Test test) const {
  // Per distinct cell: 0 not yet tested, 1 fails, 2 passes.
  std::vector<std::uint8_t> memo_store(column.values(), 0);
  std::uint8_t* const memo = memo_store.data();
  const std::uint32_t* const code = column.code.data();
  std::uint32_t* const rows = alive.data();
  const std::size_t n = alive.size();
  std::size_t kept = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t r = rows[k];
    const std::uint32_t c = code[r];
    std::uint8_t m = memo[c];
    if (m == 0) memo[c] = m = test(column.value(c), c) ? 2 : 1;
    rows[kept] = r;
    kept += m >> 1;
  }
  alive.resize(kept);
}

std::vector<std::size_t> PreparedRows::filter(std::string_view query,
                                              std::span<const std::string_view> titles) const {
  std::vector<std::uint32_t> alive(rows_);
  std::iota(alive.begin(), alive.end(), std::uint32_t{0});
  const auto result = [&alive] { return std::vector<std::size_t>(alive.begin(), alive.end()); };
  const std::string_view q = text::trim(query);
  if (q.empty()) return result();

  // Keeps the rows with some cell that contains `needle`; an empty needle
  // is found in every row that has a cell. A cell lacking one of the
  // needle's bytes (by its byte mask) is passed over without a search.
  const auto any_cell_contains = [&](std::string_view needle) {
    if (needle.empty()) {
      std::erase_if(alive, [this](std::uint32_t r) { return !has_cells_[r]; });
      return;
    }
    const std::uint64_t want = byte_mask(needle);
    std::vector<std::vector<std::uint8_t>> memos(columns_.size());
    for (std::size_t j = 0; j < columns_.size(); ++j) memos[j].assign(columns_[j].values(), 0);
    std::size_t kept = 0;
    for (const std::uint32_t r : alive) {
      bool found = false;
      for (std::size_t j = 0; j < columns_.size() && !found; ++j) {
        const Column& c = columns_[j];
        const std::uint32_t code = c.code[r];
        std::uint8_t& m = memos[j][code];
        if (m == 0) m = (c.mask[code] & want) == want && contains(c.value(code), needle) ? 2 : 1;
        found = m == 2;
      }
      alive[kept] = r;
      kept += found;
    }
    alive.resize(kept);
  };

  auto parsed = filter_query::parse(q);
  if (!parsed) {
    any_cell_contains(text::lower(q));
    return result();
  }
  const auto terms = filter::resolve_terms(std::move(parsed->comparisons), titles);
  const auto words = filter::lowercase_all(std::move(parsed->words));
  for (const filter::Term& t : terms) {
    const filter::TermTest test = filter::TermTest::of(t.op);
    const std::optional<double> value_number =
        test.kind == filter::TermTest::Kind::Order ? filter_query::parse_number(t.value) : std::nullopt;
    const std::string_view v = t.value;
    const auto holds = [&](std::string_view cell, std::optional<double> number) {
      switch (test.kind) {
        case filter::TermTest::Kind::Ne:
          return cell != v;
        case filter::TermTest::Kind::Eq:
          return cell == v;
        case filter::TermTest::Kind::Order:
          return test.order_holds(number, value_number, [&] { return cell.compare(v); });
        case filter::TermTest::Kind::Contains:
        default:
          return v.empty() || contains(cell, v);
      }
    };
    if (t.column >= columns_.size()) {
      // Every row lacks this cell: it reads as the empty text.
      if (!holds({}, std::nullopt)) alive.clear();
      continue;
    }
    const Column& c = columns_[t.column];
    narrow(alive, c, [&](std::string_view cell, std::uint32_t i) {
      return holds(cell, c.is_number[i] ? std::optional(c.number[i]) : std::nullopt);
    });
  }
  for (const std::string& w : words) any_cell_contains(w);
  return result();
}

}  // namespace ui_components::table
