#pragma once
// Which rows of a data table a filter query keeps. The query is read with the
// filter-query language; every comparison (tied to a column by its title)
// and every free word must hold, case-insensitively. A query that does not
// parse is searched for as plain text in the cells instead.

#include "filter_query/parse.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ui_components::table::filter {

using Cells = std::span<const std::string>;

// One comparison tied to a column.
struct Term {
  std::string op;          // ":", "=", "!=", ">", "<", ">=", "<=", "like", "not like", "in", "not in"
  std::size_t column = 0;  // index in the table's column list
  std::string value;       // the value's display text, lower-cased
  bool operator==(const Term&) const = default;
};

// How a comparison's operator tests a lower-cased cell against its value:
// "!=", "=", an order ("<", ">", "<=", ">=") or, for every other operator,
// containment.
struct TermTest {
  enum class Kind : std::uint8_t { Ne, Eq, Order, Contains };
  Kind kind = Kind::Contains;
  std::uint8_t order = 0;  // for Order: bit 0 "less" holds, bit 1 "equal", bit 2 "greater"

  static TermTest of(std::string_view op) noexcept;

  // For Order: numbers compare as numbers when both sides are numbers (and
  // nothing holds against not-a-number), else `text_compare()` (negative,
  // zero or positive) compares the texts.
  template <class F>
  bool order_holds(std::optional<double> cell, std::optional<double> value, F text_compare) const {
    int sign;
    if (cell && value) {
      if (*cell < *value) {
        sign = -1;
      } else if (*cell > *value) {
        sign = 1;
      } else if (*cell == *value) {
        sign = 0;
      } else {
        return false;
      }
    } else {
      const int cmp = text_compare();
      sign = cmp < 0 ? -1 : cmp > 0 ? 1 : 0;
    }
    return (order >> (sign + 1)) & 1;
  }
};

// Decides for one row whether the query keeps it: either every term and
// every word holds, or (for a query that did not parse) some cell contains
// the whole query. Keeps scratch space between rows, so it is cheap to call
// once per row but not to share between threads.
class RowMatcher {
 public:
  static RowMatcher terms(std::vector<Term> terms, std::vector<std::string> lowered_words);
  static RowMatcher text(std::string lowered_query);

  bool operator()(Cells row);

 private:
  // A lower-cased text to look for; `ascii` when it has only ASCII bytes.
  struct Needle {
    std::string text;
    bool ascii;
  };
  struct Compiled {
    TermTest test;
    std::size_t column;
    Needle value;
    std::optional<double> number;
  };
  std::vector<Compiled> terms_;
  std::vector<Needle> words_;
  std::optional<Needle> text_;

  // What is known of each cell of the current row (bits below). Most cells
  // are ASCII: they are compared in place under ASCII case folding, which
  // gives the answers their lower-cased copies would. Other cells are
  // lower-cased in full, at most once per row, and only when needed.
  enum : std::uint8_t { kSeen = 1, kAscii = 2, kFoldSearch = 4, kLowered = 8 };
  std::vector<std::uint8_t> state_;
  std::vector<std::string> lowered_;

  static Needle needle(std::string lowered);
  std::uint8_t look(Cells row, std::size_t i);
  std::string_view lowered(Cells row, std::size_t i);
  bool contains(Cells row, std::size_t i, const Needle& n);
  bool term_holds(const Compiled& t, Cells row);
};

// Indices of the rows the query keeps, ascending. A blank query keeps all.
std::vector<std::size_t> filter_rows(std::string_view query, std::span<const std::string_view> titles,
                                     std::span<const std::vector<std::string>> rows);

// Ties comparisons to the first column whose title equals the field under
// ASCII case folding; comparisons on unknown fields are dropped.
std::vector<Term> resolve_terms(std::vector<filter_query::Comparison> comparisons,
                                std::span<const std::string_view> titles);

std::vector<std::string> lowercase_all(std::vector<std::string> words);

// The term matcher for one row (filter_rows keeps one RowMatcher for all rows).
bool row_matches(std::span<const Term> terms, std::span<const std::string> lowered_words, Cells row);

// True when some cell, lower-cased, contains `lowered_query`.
bool text_matches(std::string_view lowered_query, Cells row);

}  // namespace ui_components::table::filter
