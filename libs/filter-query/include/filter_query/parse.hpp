#pragma once
// The filter-query language of table filter boxes: free words, comparisons of
// a field with a value (":", "=", "==", "!=", ">", "<", ">=", "<=", LIKE,
// NOT LIKE, IN (...), NOT IN (...)), and, or, not, "!", "&&", "||" and
// parentheses. A query parses into an expression tree, which flattens into a
// Filter: one list of comparisons and one of words that must all hold.
//
//   auto filter = filter_query::parse("status:running cpu > 50");
//   // comparisons {status : running}, {cpu > 50}; no words

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace filter_query {

// Nesting of "(", "not" and "!" deeper than this is a parse error, so that a
// pasted query cannot exhaust the stack.
inline constexpr std::size_t kMaxNesting = 256;

enum class CompareOp : std::uint8_t { Contains, Eq, Ne, Gt, Lt, Ge, Le, Like, NotLike, In, NotIn };

// ":", "=", "!=", ">", "<", ">=", "<=", "like", "not like", "in", "not in".
std::string_view op_text(CompareOp op) noexcept;

// The right-hand side of a comparison.
struct Value {
  struct Null {
    bool operator==(const Null&) const = default;
  };
  using List = std::vector<Value>;
  // Text, Number, Bool, Null, List (only from IN and NOT IN).
  std::variant<std::string, double, bool, Null, List> data;

  // The text, the number in plain positional form ("7", "1.5", "-0", "NaN",
  // "inf"), "true"/"false", "null", or the elements' texts joined by ",".
  std::string display() const;
  void append_display(std::string& out) const;
};

// The expression tree. Every node owns its children; releasing a tree of any
// depth takes no recursion.
struct Expr {
  struct Term {
    std::string text;
  };
  // A field and a symbol operator with nothing after it but the end.
  struct Partial {
    std::string field;
    CompareOp op;
  };
  struct Compare {
    std::string field;
    CompareOp op;
    Value value;
  };
  struct And {
    std::unique_ptr<Expr> left, right;
  };
  struct Or {
    std::unique_ptr<Expr> left, right;
  };
  struct Not {
    std::unique_ptr<Expr> operand;
  };
  using Node = std::variant<Term, Partial, Compare, And, Or, Not>;

  Node node;

  Expr(Node n) : node(std::move(n)) {}
  Expr(Expr&&) noexcept = default;
  Expr& operator=(Expr&& other) noexcept;
  ~Expr();
};

struct ParseError {
  std::string expected;  // what the parser wanted
  std::string found;     // "end of input", or the character there in single quotes
  std::size_t pos = 0;   // byte offset where the error was detected

  // "parse error at pos {pos}: expected {expected}, found {found}"
  std::string display() const;
};

struct Comparison {
  std::string field;  // lower-cased
  std::string op;     // operator text
  std::string value;  // display text of the value
  bool operator==(const Comparison&) const = default;
};

struct Filter {
  std::vector<Comparison> comparisons;
  std::vector<std::string> words;

  // The value of the last comparison whose field equals `field` byte for byte.
  std::optional<std::string_view> value_of(std::string_view field) const;
  bool operator==(const Filter&) const = default;
};

// Trims Unicode white space, then parses and flattens. A blank query gives the
// empty filter; a syntax error gives ParseError::display() of the first error
// (positions count from the first non-blank byte).
std::expected<Filter, std::string> parse(std::string_view query);

// Parses `text` as it stands (no trimming) into a tree.
std::expected<Expr, ParseError> parse_expr(std::string_view text);

// Appends the tree's comparisons and words to `out`, left to right.
// Connectives and negations leave nothing: every entry must hold.
void flatten(const Expr& expr, Filter& out);

}  // namespace filter_query
