#pragma once
// The math language of formulas in markdown: a linear text such as
// "sum(i^2, i:=1, n) = x_1 + alpha" parsed into a MathNode tree, written as
// MathML inside the HTML span that documents embed, or as one line of
// plain Unicode text ("∑_(i ≔ 1)^(n) i² = x_1 + α").
//
// The language (parse):
//  - A formula is an equation chain: expressions separated by "=". A single
//    "=" is recognised only there; inside brackets and arguments it ends the
//    expression and the bracket fails to close.
//  - An expression is a chain of operands and binary operators, all left-
//    associative, by precedence (higher binds tighter): 7 "_"; 6 "*" "/" "^"
//    "**"; 5 "+" "-" "pm" "mp"; 4 "<" ">" "<=" ">=" ":="; 3 "==" "!="; 2 "&&"
//    "and" "cap" "wedge"; 1 "||" "or" "cup" "vee"; 0 "->" ":" "in" "notin"
//    "equiv" "approx" "subseteq" "supseteq" "Leftarrow" "Rightarrow"
//    "Leftrightarrow". So "2*x^2" is (2*x)^2 and "a^b^c" is (a^b)^c.
//  - An operand takes one prefix operator ("-", "not", "!", "++") or one
//    postfix operator right after it ("!", "++", "--", "'").
//  - Primaries: "(…)" groups, "[a, b]" and "{a, b}" lists, calls "f(a, b; c)",
//    numbers "3", "3.14", "1." and identifiers of ASCII letters, digits and
//    apostrophes with "_" segments ("x_1", "f''"). There is no implicit
//    multiplication: "2x" and "sin x" fail.
//  - The source is trimmed and the characters → ⟺ ⇒ ⇔ ⇐ ≤ ≥ ≠ ≡ are replaced
//    by "->", "Leftrightarrow", "Rightarrow", "Leftrightarrow", "Leftarrow",
//    "<=", ">=", "!=", "equiv" first; positions in messages are byte offsets
//    of that prepared text. Ill-formed UTF-8 in a message reads as U+FFFD.
//  - The first error ends the parse with its message: "Unexpected trailing
//    token at position {}: {}", "Expected primary expression but found {}"
//    (U+0000 at the end of the text), "Expected ')'", "Expected ']'",
//    "Expected '}'".
//  - Nesting: a tree deeper than 256 levels fails with "Expression nested
//    too deeply". Every Unary, Binary, Group, List and Call on the way from
//    an equation member down to a leaf is one level, so 256 brackets around
//    "x" parse and 257 do not, and so does a chain of 257 "+" (it builds a
//    left-deep tree). The parser and the writers recurse once per level, so
//    any source is safe for the stack.
//
// Writers (never fail on a parsed tree): node_to_mathml gives MathML without
// the enclosing math element, with every text escaped by
// encoding::escape_html; render_html and to_unicode parse a source and
// return the parse message unchanged on failure.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace md_parser::math {

// A node of a formula. Each node owns its children; the tree is not changed
// after parsing.
struct MathNode {
  // "a = b = c"; a single expression is an Equation of one member.
  struct Equation {
    std::vector<MathNode> members;
  };
  // "-x", "not p" (prefix), "n!", "f(x)'" (postfix).
  struct Unary {
    std::string op;
    std::unique_ptr<MathNode> operand;
    bool prefix = true;
  };
  // "a + b", "x ^ 2": op as written in the prepared source ("->", "Rightarrow").
  struct Binary {
    std::string op;
    std::unique_ptr<MathNode> left;
    std::unique_ptr<MathNode> right;
  };
  // "(a + b)".
  struct Group {
    std::unique_ptr<MathNode> inner;
  };
  // "{a, b}" (braces) or "[1, 2]".
  struct List {
    std::vector<MathNode> items;
    bool braces = false;
  };
  // "f(x, y)", "sqrt(2)", "f()".
  struct Call {
    std::string name;
    std::vector<MathNode> args;
  };
  // "3", "3.14", "1.".
  struct Number {
    std::string text;
  };
  // "x", "alpha", "x_1", "f''".
  struct Identifier {
    std::string text;
  };

  // The kinds in their declared order: index() is the kind number.
  using Kind = std::variant<Equation, Unary, Binary, Group, List, Call, Number, Identifier>;
  Kind kind;

  template <class T>
  const T* as() const noexcept {
    return std::get_if<T>(&kind);
  }
};

// Parses a formula; the result is always an Equation with at least one member.
std::expected<MathNode, std::string> parse(std::string_view source);

// The Unicode text of a word of the language ("alpha" -> "α", "infty" ->
// "∞", "->" -> "→"; 150 names, case-sensitive), else `name` itself.
std::string_view symbol(std::string_view name) noexcept;

// A name ending in apostrophes after a base of an ASCII letter followed by
// letters, digits and "_": the base and the number of apostrophes.
struct Primes {
  std::string_view base;
  std::size_t count = 0;
};
std::optional<Primes> split_primes(std::string_view name) noexcept;

// The formula as an HTML span holding its MathML: the escaped trimmed source
// as data-expression, and with `display` a block style on the span and
// display="block" on the math element.
std::expected<std::string, std::string> render_html(std::string_view source, bool display);
std::string node_to_mathml(const MathNode& node);
// The MathML of a call (name and arguments); surplus arguments are not
// written, and too few fall back to the generic form f(a, b).
std::string function_mathml(std::string_view name, const std::vector<MathNode>& args);

// The formula as one line of text: "x^2 + y_(1)" -> "x² + y₁".
std::expected<std::string, std::string> to_unicode(std::string_view source);
std::string node_to_unicode(const MathNode& node);
// The superscript (or subscript) form of one character: digits, + - = ( )
// and most lower-case ASCII letters; none for all others.
std::optional<char32_t> script_char(char32_t c, bool subscript) noexcept;

}  // namespace md_parser::math
