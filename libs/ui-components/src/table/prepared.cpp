#include "ui_components/table/prepared.hpp"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "filter_query/number.hpp"
#include "filter_query/parse.hpp"
#include "text/case.hpp"
#include "text/space.hpp"
#include "ui_components/table/filter.hpp"

namespace ui_components::table {

std::weak_ordering compare_cell_values(std::string_view a, std::optional<double> na, std::string_view b,
                                       std::optional<double> nb) noexcept {
  if (na && nb) return std::strong_order(*na, *nb);
  return a.compare(b) <=> 0;
}

PreparedRows::PreparedRows(std::span<const Row> rows) : rows_(rows.size()), has_cells_(rows.size()) {
  std::size_t width = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    width = std::max(width, rows[r].size());
    has_cells_[r] = !rows[r].empty();
  }
  columns_.resize(width);
  std::unordered_map<std::string_view, std::uint32_t> seen;
  for (std::size_t j = 0; j < width; ++j) {
    Column& c = columns_[j];
    c.code.resize(rows.size());
    c.offset.push_back(0);
    seen.clear();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::string_view cell = j < rows[r].size() ? std::string_view(rows[r][j]) : std::string_view();
      const auto [at, fresh] = seen.try_emplace(cell, static_cast<std::uint32_t>(c.offset.size() - 1));
      if (fresh) {
        text::append_lower(c.text, cell);
        c.offset.push_back(static_cast<std::uint32_t>(c.text.size()));
        const auto n = filter_query::parse_number(cell);
        c.number.push_back(n.value_or(0));
        c.is_number.push_back(n.has_value());
      }
      c.code[r] = at->second;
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
void PreparedRows::narrow(std::vector<std::size_t>& alive, const Column& column, Test test) const {
  // Per distinct cell: 0 not yet tested, 1 fails, 2 passes.
  std::vector<std::uint8_t> memo(column.values(), 0);
  std::size_t kept = 0;
  for (std::size_t r : alive) {
    std::uint8_t& m = memo[column.code[r]];
    if (m == 0) m = test(column.value(column.code[r]), column.code[r]) ? 2 : 1;
    if (m == 2) alive[kept++] = r;
  }
  alive.resize(kept);
}

std::vector<std::size_t> PreparedRows::filter(std::string_view query,
                                              std::span<const std::string_view> titles) const {
  std::vector<std::size_t> alive(rows_);
  std::iota(alive.begin(), alive.end(), std::size_t{0});
  const std::string_view q = text::trim(query);
  if (q.empty()) return alive;

  // Keeps the rows with some cell that contains `needle`; an empty needle
  // is found in every row that has a cell.
  const auto any_cell_contains = [&](std::string_view needle) {
    if (needle.empty()) {
      std::erase_if(alive, [this](std::size_t r) { return !has_cells_[r]; });
      return;
    }
    // Each column tests only the rows no earlier column matched.
    std::vector<std::uint8_t> hit(rows_, 0);
    std::vector<std::size_t> pending = alive, rest;
    for (const Column& c : columns_) {
      std::vector<std::uint8_t> memo(c.values(), 0);
      rest.clear();
      for (std::size_t r : pending) {
        const std::uint32_t code = c.code[r];
        if (memo[code] == 0) memo[code] = c.value(code).find(needle) != std::string_view::npos ? 2 : 1;
        if (memo[code] == 2) {
          hit[r] = 1;
        } else {
          rest.push_back(r);
        }
      }
      std::swap(pending, rest);
    }
    std::erase_if(alive, [&hit](std::size_t r) { return !hit[r]; });
  };

  auto parsed = filter_query::parse(q);
  if (!parsed) {
    any_cell_contains(text::lower(q));
    return alive;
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
          return cell.find(v) != cell.npos;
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
  return alive;
}

}  // namespace ui_components::table
