// The math language's trees and error messages.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "md_parser/math.hpp"

namespace {

using md_parser::math::MathNode;
using namespace std::literals;

// A compact form of a tree: (op a b) for a binary operation, pre(op x) and
// post(op x) for unary ones, group(x), [a, b] and {a, b}, call f(a, b),
// numbers and identifiers as written, eq(m1; m2) for the equation.
std::string dump(const MathNode& n);

// Joins the dumps of the nodes with the separator between them; an empty vector gives an empty
// string, so "f()" dumps as "call f()". It and dump call each other, which is why dump is declared
// ahead of both.
std::string dump_all(const std::vector<MathNode>& nodes, std::string_view sep) {
  std::string s;
  // The separator goes in front of each element but the first, so x and y with ", " give "x, y".
  for (std::size_t i = 0; i < nodes.size(); ++i) s += (i ? std::string(sep) : "") + dump(nodes[i]);
  return s;
}

// Tries one node kind after another and recurses into the operands, so the string shows exactly
// how the operators grouped. The recursion is as deep as the tree.
std::string dump(const MathNode& n) {
  // A formula without "=" is still an equation, of one member: "x" gives "eq(x)".
  if (const auto* e = n.as<MathNode::Equation>()) return "eq(" + dump_all(e->members, "; ") + ")";
  // The same operator can stand on either side, so the prefix flag has to show in the dump: "!q"
  // gives "pre(! q)" and "n!" gives "post(! n)".
  if (const auto* u = n.as<MathNode::Unary>())
    return (u->prefix ? "pre(" : "post(") + u->op + " " + dump(*u->operand) + ")";
  if (const auto* b = n.as<MathNode::Binary>())
    return "(" + b->op + " " + dump(*b->left) + " " + dump(*b->right) + ")";
  // Brackets stay in the tree as a node of their own, which keeps "x_(i)", a subscript with a
  // group, apart from the single identifier "x_i".
  if (const auto* g = n.as<MathNode::Group>()) return "group(" + dump(*g->inner) + ")";
  if (const auto* l = n.as<MathNode::List>())
    return (l->braces ? "{" : "[") + dump_all(l->items, ", ") + (l->braces ? "}" : "]");
  // The arguments form one flat list, whichever separator the source used: "f(x, y; z)" dumps as
  // "call f(x, y, z)".
  if (const auto* c = n.as<MathNode::Call>()) return "call " + c->name + "(" + dump_all(c->args, ", ") + ")";
  if (const auto* num = n.as<MathNode::Number>()) return num->text;
  // The last kind is dereferenced without a test, so a new node kind needs its own branch above
  // this line.
  return n.as<MathNode::Identifier>()->text;
}

// Folds both outcomes into one string, which lets a table mix trees and failures; the "error: "
// prefix tells them apart.
std::string tree(std::string_view source) {
  const auto parsed = md_parser::math::parse(source);
  return parsed ? dump(*parsed) : "error: " + parsed.error();
}

// Pins precedence and grouping. Unary operators bind tighter than "^", so "-x^2" squares the
// negated x; "^" shares a level with "*" and "/" and groups to the left, so "a/b^2" is (a/b)^2;
// "_" binds tighter than all of these.
TEST(MathParse, Trees) {
  const struct {
    std::string_view source, tree;
  } cases[] = {
      {"x", "eq(x)"},
      {"  x\u3000", "eq(x)"},
      {"a = b = c", "eq(a; b; c)"},
      {"a == b", "eq((== a b))"},
      {"a!=b", "eq(post(! a); b)"},  // the postfix "!" comes first
      {"a != b", "eq((!= a b))"},
      {"a + b * c", "eq((+ a (* b c)))"},
      {"a - b - c", "eq((- (- a b) c))"},
      {"-x^2", "eq((^ pre(- x) 2))"},
      {"2*x^2", "eq((^ (* 2 x) 2))"},
      {"a/b^2", "eq((^ (/ a b) 2))"},
      {"a^b^c", "eq((^ (^ a b) c))"},
      {"a ** b ** c", "eq((** (** a b) c))"},
      {"a + x_(i) ^ 2", "eq((+ a (^ (_ x group(i)) 2)))"},
      {"a || b && c == d < e + f * g _ h", "eq((|| a (&& b (== c (< d (+ e (* f (_ g h))))))))"},
      {"a -> b : c in d", "eq((in (: (-> a b) c) d))"},
      {"x_i + x_1 + x_1a_b2", "eq((+ (+ x_i x_1) x_1a_b2))"},
      {"x_(i)", "eq((_ x group(i)))"},
      {"x_{i}", "eq((_ x {i}))"},
      {"x _ i", "eq((_ x i))"},
      {"x_", "error: Expected primary expression but found \0"sv},
      {"x'", "eq(x')"},
      {"x_1'", "eq(post(' x_1))"},  // no apostrophes after a segment
      {"f(x)'", "eq(post(' call f(x)))"},
      {"n! + i++ + j--", "eq((+ (+ post(! n) post(++ i)) post(-- j)))"},
      {"not p and !q", "eq((and pre(not p) pre(! q)))"},
      {"++x", "eq(pre(++ x))"},
      {"- x", "eq(pre(- x))"},
      {"notx", "eq(notx)"},
      {"not(p)", "eq(pre(not group(p)))"},
      {"f(x, y; z)", "eq(call f(x, y, z))"},
      {"f()", "eq(call f())"},
      {"f( )", "eq(call f())"},
      {"f (x))", "eq(call f(group(x)))"},
      {"f''(x)", "eq(call f''(x))"},
      {"sum(i^2, i:=1, n)", "eq(call sum((^ i 2), (:= i 1), n))"},
      {"[]", "eq([])"},
      {"{ }", "eq({})"},
      {"[[1, 2], {a}]", "eq([[1, 2], {a}])"},
      {"1. + 3.14 + 10", "eq((+ (+ 1. 3.14) 10))"},
      {"a in x", "eq((in a x))"},
      {"a notin B", "eq((notin a B))"},
      {"p \u21D2 q", "eq((Rightarrow p q))"},
      {"p Rightarrow q", "eq((Rightarrow p q))"},
      {"x \u2264 y", "eq((<= x y))"},
      {"a \u2192 b \u27FA c \u21D4 d \u21D0 e",
       "eq((Leftarrow (Leftrightarrow (Leftrightarrow (-> a b) c) d) e))"},
      {"a \u2265 b \u2260 c \u2261 d", "eq((equiv (!= (>= a b) c) d))"},
      {"a\tpm\nb\r", "eq((pm a b))"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.source), c.tree) << c.source;
}

// Messages are compared in full, positions included. Positions count from 0: in "x y" the parser
// stops at the y, at 2. In "a--b" the postfix "--" is taken first, which leaves the b at 3 as the
// trailing token.
TEST(MathParse, ErrorMessages) {
  const struct {
    // A view with a length, because the message for input that runs out ends in a NUL byte. The sv
    // suffix keeps that byte; a plain literal would be cut off before it.
    std::string_view source, message;
  } cases[] = {
      {"", "Expected primary expression but found \0"sv},
      {" \u00A0 ", "Expected primary expression but found \0"sv},
      {"a =", "Expected primary expression but found \0"sv},
      {"a = = b", "Expected primary expression but found ="},
      {"2x", "Unexpected trailing token at position 1: x"},
      {"x y", "Unexpected trailing token at position 2: y"},
      {"sin x", "Unexpected trailing token at position 4: x"},
      // Positions count bytes of the text after → became "->" and ≡ "equiv".
      {"a \u2192 b c", "Unexpected trailing token at position 7: c"},
      {"a \u2261 b c", "Unexpected trailing token at position 10: c"},
      {"a--b", "Unexpected trailing token at position 3: b"},
      {"--x", "Expected primary expression but found -"},
      {"f (x)", "Expected ')'"},
      {"f(x", "Expected ')'"},
      {"(a = b)", "Expected ')'"},
      {"(a", "Expected ')'"},
      {"sum(i^2, i=1, n)", "Expected ')'"},
      {"h_a(x)", "Unexpected trailing token at position 3: ("},
      {"[1, 2, ]", "Expected primary expression but found ]"},
      {"{1; 2}", "Expected '}'"},
      {"[1 2]", "Expected ']'"},
      {"[1", "Expected ']'"},
      {"1.5.2", "Unexpected trailing token at position 3: ."},
      {".5", "Expected primary expression but found ."},
      {"\u03B1 + 1", "Expected primary expression but found \u03B1"},
      {"x + \U0001F600", "Expected primary expression but found \U0001F600"},
      {"a inx", "Unexpected trailing token at position 2: i"},
      {"x & y", "Unexpected trailing token at position 2: &"},
      {"x \xE2\x82", "Unexpected trailing token at position 2: \uFFFD"},
      {"x = )", "Expected primary expression but found )"},
  };
  for (const auto& c : cases) {
    const auto parsed = md_parser::math::parse(c.source);
    // Reading error() needs a failed parse, so an unexpected success ends the test here. The dump
    // in the message is evaluated only in that case, when there is a tree to show.
    ASSERT_FALSE(parsed) << c.source << " gave " << dump(*parsed);
    EXPECT_EQ(parsed.error(), c.message) << c.source;
  }
}

}  // namespace
