// Formulas as one line of Unicode text, and the script characters.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "md_parser/math.hpp"

namespace {

// Scripts turn into Unicode characters only when the whole script has such forms, otherwise they
// stay in brackets: "x^(-1)" gives x⁻¹, but "x^(n+1)" is written with spaces around the plus and
// falls back to "x^(n + 1)". Spacing comes from the tree and not from the source, so "{a,b}" gains
// a space after its comma.
TEST(MathUnicode, WritesEachNodeKindAndFunctionForm) {
  const struct {
    std::string_view source, text;
  } cases[] = {
      {"x^2 + y_(1)", "x² + y₁"},
      {"x_(q)", "x_(q)"},  // q has no subscript form
      {"e^x", "eˣ"},
      {"x^(n+1)", "x^(n + 1)"},  // nor has the space
      {"x^(-1)", "x⁻¹"},
      {"x^10", "x¹⁰"},
      {"x^alpha", "x^(α)"},
      {"x ** 2", "x²"},
      {"x^((1))", "x⁽¹⁾"},  // one group is unwrapped
      {"x_i^2", "x_i²"},
      {"2*x^2", "2 · x²"},  // the superscript applies to the product
      {"x_b", "x_b"},
      {"x_(b)", "x_(b)"},
      {"a*b", "a · b"},
      {"a := b", "a ≔ b"},
      {"x == y", "x ≡ y"},
      {"x != y", "x ≠ y"},
      {"a && b or c and d || e", "a ∧ b ∨ c ∧ d ∨ e"},
      {"p Rightarrow q", "p ⇒ q"},
      {"x -> y", "x → y"},
      {"a <= b >= c", "a ≤ b ≥ c"},
      {"a in B pm c", "a ∈ B ± c"},
      {"a + b - c : d < e > f", "a + b - c : d < e > f"},
      {"(a+b)/c", "(a + b)/c"},
      {"a/b", "a/b"},
      {"a/b/c", "a/b/c"},
      {"a/(b*c)", "a/(b · c)"},
      {"x_1/y^2", "x_1/y²"},
      {"a + b/c", "a + b/c"},
      {"sqrt(2)", "√2"},
      {"sqrt(x)", "√x"},
      {"sqrt(x+1)", "√(x + 1)"},
      {"sqrt((x))", "√((x))"},
      {"sqrt(a, b)", "sqrt(a, b)"},
      {"sum(i^2, i:=1, n)", "∑_(i ≔ 1)^(n) i²"},
      {"prod(a_k, (k), (n))", "∏_(k)^(n) a_k"},
      {"sum(k)", "∑(k)"},
      {"int(f(x), a, b)", "∫_(a)^(b) f(x)"},
      {"int(f(x), a)", "∫_(a) f(x)"},
      {"int(f)", "∫ f"},
      {"oint()", "∮"},
      {"lim(x->0, f(x))", "lim_(x → 0) f(x)"},
      {"lim(x)", "lim(x)"},
      {"log(2, x)", "log₂(x)"},
      {"log(b, x)", "log_(b)(x)"},
      {"log(x)", "log(x)"},
      {"binom(n, k)", "C(n, k)"},
      {"abs(x)", "|x|"},
      {"abs()", "abs"},
      {"norm(v, w)", "‖v, w‖"},
      {"ceil(x)", "⌈x⌉"},
      {"floor(x)", "⌊x⌋"},
      {"fact(n)", "n!"},
      {"n!", "n!"},
      {"i++", "i++"},
      {"f(x)'", "f(x)′"},
      {"not p", "¬p"},
      {"-x", "-x"},
      {"!x", "!x"},
      {"f'(x)", "f′(x)"},
      {"f''()", "f′′"},
      {"[1, 2]", "[1, 2]"},
      {"{a,b}", "{a, b}"},
      {"[]", "[]"},
      {"a = b = c", "a = b = c"},
      {"alpha + beta", "α + β"},
      {"alpha(t)", "α(t)"},
      {"sin(x)", "sin(x)"},
      {"f()", "f"},
      {"subsup(x, i, 2)", "xᵢ^(2)"},
      {"sub(x, (1))", "x₍₁₎"},  // sub does not unwrap its script
      {"sup(x, n)", "xⁿ"},
      {"sub(x)", "sub(x)"},
      {"root(3, x)", "root(3, x)"},
      {"vec(v)", "vec(v)"},
      {"pmatrix(a, b)", "pmatrix(a, b)"},
      {"(x)", "(x)"},
  };
  for (const auto& c : cases) {
    const auto got = md_parser::math::to_unicode(c.source);
    // Stops before the result is dereferenced; the parser's message is printed when a source
    // unexpectedly fails.
    ASSERT_TRUE(got) << c.source << ": " << got.error();
    EXPECT_EQ(*got, c.text) << c.source;
  }
  // A parse failure passes through the writer with its message unchanged.
  EXPECT_EQ(md_parser::math::to_unicode("f(x").error(), "Expected ')'");
}

// The lookup behind the fallback above: 'b' has no subscript form, which is why "x_(b)" keeps its
// brackets.
TEST(MathUnicode, ScriptCharacters) {
  using md_parser::math::script_char;
  const struct {
    char32_t c;
    // True asks for the subscript form, false for the superscript: '2' with false gives '²'.
    bool subscript;
    // Empty when the character has no such form. A character that is already a script, such as
    // '²', has none either and is not handed back as it is.
    std::optional<char32_t> form;
  } cases[] = {
      {'2', false, U'²'}, {'9', true, U'₉'}, {'4', false, U'⁴'},   {'(', true, U'₍'},  {'=', false, U'⁼'},
      {'i', true, U'ᵢ'},  {'j', true, U'ⱼ'}, {'z', false, U'ᶻ'},   {'n', false, U'ⁿ'}, {'b', true, {}},
      {'q', false, {}},   {'q', true, {}},   {'A', false, {}},     {' ', false, {}},   {',', true, {}},
      {U'α', false, {}},  {U'²', false, {}}, {0x10FFFF, true, {}},
  };
  // The cast prints the code point as a number, since a char32_t cannot be streamed to a narrow
  // stream.
  for (const auto& c : cases)
    EXPECT_EQ(script_char(c.c, c.subscript), c.form) << static_cast<std::uint32_t>(c.c) << " " << c.subscript;
}

}  // namespace
