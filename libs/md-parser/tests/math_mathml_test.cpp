// MathML of formulas, the HTML span around it, and the symbol table. Every
// fragment written here is checked to be well-formed XML by xmllint.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "md_parser/math.hpp"
#include "test_support/tmux.hpp"

namespace {

using namespace std::literals;

struct Case {
  std::string_view source, mathml;
};

// Read by two tests: one compares the MathML, the other writes each source to a file for xmllint.
// Parentheses that only group leave no mark, as in "(a+b)/c". "a >= b > c" nests to the left, but
// "<=" binds tighter than "!=", so "a != b <= c" keeps b and c together. With too few arguments
// some forms fall back to their name or symbol ("binom(n)", "sum(k)"); with too many some drop the
// rest ("iiint(f, a, b, c)" loses c). In "f'(x)" the prime becomes ′, while a bare x' keeps its
// apostrophe.
const Case kMathml[] = {
    {"x^2", "<msup><mi>x</mi><mn>2</mn></msup>"},
    {"x ** 2", "<msup><mi>x</mi><mn>2</mn></msup>"},
    {"a = b", "<mrow><mi>a</mi><mo>=</mo><mi>b</mi></mrow>"},
    {"1 = 2 = 3", "<mrow><mn>1</mn><mo>=</mo><mn>2</mn><mo>=</mo><mn>3</mn></mrow>"},
    {"a == b", "<mrow><mi>a</mi><mo>≡</mo><mi>b</mi></mrow>"},
    {"a < b", "<mrow><mi>a</mi><mo>&lt;</mo><mi>b</mi></mrow>"},
    {"a >= b > c", "<mrow><mrow><mi>a</mi><mo>≥</mo><mi>b</mi></mrow><mo>&gt;</mo><mi>c</mi></mrow>"},
    {"a := b : c", "<mrow><mrow><mi>a</mi><mo>:=</mo><mi>b</mi></mrow><mo>:</mo><mi>c</mi></mrow>"},
    {"a != b <= c", "<mrow><mi>a</mi><mo>≠</mo><mrow><mi>b</mi><mo>≤</mo><mi>c</mi></mrow></mrow>"},
    {"a && b or c", "<mrow><mrow><mi>a</mi><mo>∧</mo><mi>b</mi></mrow><mo>∨</mo><mi>c</mi></mrow>"},
    {"a and b || c", "<mrow><mrow><mi>a</mi><mo>∧</mo><mi>b</mi></mrow><mo>∨</mo><mi>c</mi></mrow>"},
    {"x -> y", "<mrow><mi>x</mi><mo>→</mo><mi>y</mi></mrow>"},
    {"p Rightarrow q", "<mrow><mi>p</mi><mo>⇒</mo><mi>q</mi></mrow>"},
    {"x in A cup B", "<mrow><mi>x</mi><mo>∈</mo><mrow><mi>A</mi><mo>∪</mo><mi>B</mi></mrow></mrow>"},
    {"a pm b", "<mrow><mi>a</mi><mo>±</mo><mi>b</mi></mrow>"},
    {"(a+b)/c", "<mfrac><mrow><mi>a</mi><mo>+</mo><mi>b</mi></mrow><mi>c</mi></mfrac>"},
    {"(a+b)*c", "<mrow><mrow><mi>a</mi><mo>+</mo><mi>b</mi></mrow><mo>*</mo><mi>c</mi></mrow>"},
    {"x_(i+1)", "<msub><mi>x</mi><mrow><mi>i</mi><mo>+</mo><mn>1</mn></mrow></msub>"},
    {"x_1", "<mi>x_1</mi>"},
    {"x'", "<mi>x&#039;</mi>"},
    {"f(x)'", "<msup><mrow><mi>f</mi><mo>(</mo><mi>x</mi><mo>)</mo></mrow><mo>′</mo></msup>"},
    {"f'(x)", "<mrow><msup><mi>f</mi><mo>′</mo></msup><mo>(</mo><mi>x</mi><mo>)</mo></mrow>"},
    {"alpha''()", "<mrow><msup><mi>α</mi><mo>′′</mo></msup></mrow>"},
    {"f'g'(x)", "<mrow><mi>f&#039;g&#039;</mi><mo>(</mo><mi>x</mi><mo>)</mo></mrow>"},
    {"not p", "<mrow><mo>¬</mo><mi>p</mi></mrow>"},
    {"-x", "<mrow><mo>-</mo><mi>x</mi></mrow>"},
    {"n!", "<mrow><mi>n</mi><mo>!</mo></mrow>"},
    {"i--", "<mrow><mi>i</mi><mo>--</mo></mrow>"},
    {"[[1,2],[3,4]]",
     "<mfenced open=\"[\" close=\"]\"><mtable><mtr><mtd><mn>1</mn></mtd><mtd><mn>2</mn></mtd></mtr>"
     "<mtr><mtd><mn>3</mn></mtd><mtd><mn>4</mn></mtd></mtr></mtable></mfenced>"},
    {"[[], [1]]",
     "<mfenced open=\"[\" "
     "close=\"]\"><mtable><mtr></mtr><mtr><mtd><mn>1</mn></mtd></mtr></mtable></mfenced>"},
    {"[[1,2],{3}]",
     "<mfenced open=\"[\" close=\"]\"><mfenced open=\"[\" close=\"]\"><mn>1</mn><mn>2</mn></mfenced>"
     "<mfenced open=\"{\" close=\"}\"><mn>3</mn></mfenced></mfenced>"},
    {"[]", "<mfenced open=\"[\" close=\"]\"></mfenced>"},
    {"{a, b}", "<mfenced open=\"{\" close=\"}\"><mi>a</mi><mi>b</mi></mfenced>"},
    {"binom(n, k)",
     "<mfenced open=\"(\" close=\")\"><mfrac linethickness=\"0\"><mi>n</mi><mi>k</mi></mfrac></mfenced>"},
    {"binom(n)", "<mi>binom</mi>"},
    {"sum(i^2, i:=1, n)",
     "<mrow><munderover><mo>∑</mo><mrow><mi>i</mi><mo>:=</mo><mn>1</mn></mrow><mi>n</mi></munderover>"
     "<msup><mi>i</mi><mn>2</mn></msup></mrow>"},
    {"sum(k)", "<mo>∑</mo>"},
    {"coprod(a, b)", "<mo>∐</mo>"},
    {"int()", "<mo>∫</mo>"},
    {"oint(f)", "<mrow><mo>∮</mo><mi>f</mi></mrow>"},
    {"int(f(x), a)",
     "<mrow><msub><mo>∫</mo><mi>a</mi></msub><mrow><mi>f</mi><mo>(</mo><mi>x</mi><mo>)</mo></mrow></mrow>"},
    {"iiint(f, a, b, c)", "<mrow><msubsup><mo>∭</mo><mi>a</mi><mi>b</mi></msubsup><mi>f</mi></mrow>"},
    {"lim(x->0, f)",
     "<mrow><munder><mo>lim</mo><mrow><mi>x</mi><mo>→</mo><mn>0</mn></mrow></munder><mi>f</mi></mrow>"},
    {"lim(x)", "<mi>lim</mi>"},
    {"log(2, x)", "<mrow><msub><mi>log</mi><mn>2</mn></msub><mo>(</mo><mi>x</mi><mo>)</mo></mrow>"},
    {"log(x)", "<mrow><mi>log</mi><mo>(</mo><mi>x</mi><mo>)</mo></mrow>"},
    {"abs(x, y)", "<mrow><mo>|</mo><mi>x</mi><mo>,</mo><mi>y</mi><mo>|</mo></mrow>"},
    {"norm(v)", "<mrow><mo>‖</mo><mi>v</mi><mo>‖</mo></mrow>"},
    {"ceil(x)", "<mrow><mo>⌈</mo><mi>x</mi><mo>⌉</mo></mrow>"},
    {"floor()", "<mrow><mo>⌊</mo><mo>⌋</mo></mrow>"},
    {"fact(n)", "<mrow><mi>n</mi><mo>!</mo></mrow>"},
    {"fact()", "<mrow></mrow>"},
    {"sqrt(x, y)", "<msqrt><mi>x</mi><mi>y</mi></msqrt>"},
    {"root(3, x)", "<mroot><mi>x</mi><mn>3</mn></mroot>"},
    {"root(x)", "<mroot></mroot>"},
    {"vec(v)", "<mover><mi>v</mi><mo>→</mo></mover>"},
    {"hat(x)", "<mover><mi>x</mi><mo>^</mo></mover>"},
    {"bar(x, y)", "<mover><mi>x</mi><mo>¯</mo></mover>"},
    {"vec()", "<mrow><mi>vec</mi></mrow>"},
    {"sub(x, i)", "<msub><mi>x</mi><mi>i</mi></msub>"},
    {"sup(x)", "<mrow><mi>sup</mi><mo>(</mo><mi>x</mi><mo>)</mo></mrow>"},
    {"subsup(x, i, 2)", "<msubsup><mi>x</mi><mi>i</mi><mn>2</mn></msubsup>"},
    {"matrix(a, b; c)",
     "<mtable><mtr><mtd><mi>a</mi></mtd><mtd><mi>b</mi></mtd><mtd><mi>c</mi></mtd></mtr></mtable>"},
    {"vmatrix(a)",
     "<mfenced open=\"|\" close=\"|\"><mtable><mtr><mtd><mi>a</mi></mtd></mtr></mtable></mfenced>"},
    {"Vmatrix()", "<mfenced open=\"‖\" close=\"‖\"><mtable><mtr></mtr></mtable></mfenced>"},
    {"alpha + Omega", "<mrow><mi>α</mi><mo>+</mo><mi>Ω</mi></mrow>"},
    {"e", "<mi>e</mi>"},
    {"alpha1", "<mi>alpha1</mi>"},
    {"sin(x)", "<mrow><mi>sin</mi><mo>(</mo><mi>x</mi><mo>)</mo></mrow>"},
    {"alpha(x, y)", "<mrow><mi>α</mi><mo>(</mo><mi>x</mi><mo>,</mo><mi>y</mi><mo>)</mo></mrow>"},
    {"f()", "<mrow><mi>f</mi></mrow>"},
};

TEST(MathMl, WritesEachNodeKindAndFunctionForm) {
  for (const Case& c : kMathml) {
    const auto tree = md_parser::math::parse(c.source);
    // The streamed message is evaluated only when the assertion fails, so error() is read only for
    // a source that did not parse.
    ASSERT_TRUE(tree) << c.source << ": " << tree.error();
    EXPECT_EQ(md_parser::math::node_to_mathml(*tree), c.mathml) << c.source;
  }
}

TEST(MathMl, FunctionFormsTakeTheirArgumentsDirectly) {
  const auto tree = md_parser::math::parse("f(a, b, c)");
  ASSERT_TRUE(tree);
  // A lone call still comes wrapped in an Equation, as its first member. args refers into tree,
  // which has to stay alive while args is used.
  const auto& args =
      tree->as<md_parser::math::MathNode::Equation>()->members[0].as<md_parser::math::MathNode::Call>()->args;
  // The form follows the name passed here, not the f that was parsed: a is the integrand, b the
  // lower bound and c the upper.
  EXPECT_EQ(md_parser::math::function_mathml("int", args),
            "<mrow><msubsup><mo>∫</mo><mi>b</mi><mi>c</mi></msubsup><mi>a</mi></mrow>");
  // A name with no form of its own is escaped and written alone, with no parentheses for an empty
  // argument list.
  EXPECT_EQ(md_parser::math::function_mathml("a<b", {}), "<mrow><mi>a&lt;b</mi></mrow>");
}

// Ends each of the spans compared in full below. U+FE0F asks for the emoji shape of the character
// before it.
constexpr std::string_view kIcon =
    "<span class=\"math-edit-icon\" style=\"display: none;\">\u270F\uFE0F</span>";

TEST(RenderHtml, FillsTheSpanTemplate) {
  // false leaves out both display settings that true adds below, one on the span and one on the
  // math element. kIcon is wrapped in std::string because + cannot join a literal and a
  // string_view.
  EXPECT_EQ(md_parser::math::render_html("x^2", false),
            "<span class=\"math-equation\" data-expression=\"x^2\" data-editable=\"true\" "
            "contenteditable=\"false\"><math><msup><mi>x</mi><mn>2</mn></msup></math>" +
                std::string(kIcon) + "</span>");
  // The em space in front and the newline behind are trimmed before the source goes into
  // data-expression, where "<" is escaped just as it is in the operator.
  EXPECT_EQ(md_parser::math::render_html(" \u2003a<b\n", true),
            "<span class=\"math-equation\" data-expression=\"a&lt;b\" data-editable=\"true\" "
            "contenteditable=\"false\" style=\"display: block;\"><math display=\"block\">"
            "<mrow><mi>a</mi><mo>&lt;</mo><mi>b</mi></mrow></math>" +
                std::string(kIcon) + "</span>");
  // The expression is the source as given, before ≤ became "<=".
  const auto le = md_parser::math::render_html("x \u2264 y'", false);
  ASSERT_TRUE(le);
  EXPECT_NE(le->find("data-expression=\"x \u2264 y&#039;\""), std::string::npos) << *le;
  EXPECT_NE(le->find("<mo>\u2264</mo>"), std::string::npos) << *le;
}

TEST(RenderHtml, ReturnsTheParseMessage) {
  EXPECT_EQ(md_parser::math::render_html("f(x", false).error(), "Expected ')'");
  // Positions count from 0 and include white space: s, i, n and the space take 0 to 3, so x is at
  // 4.
  EXPECT_EQ(md_parser::math::render_html("sin x", true).error(),
            "Unexpected trailing token at position 4: x");
  // The message ends in a zero byte. The sv suffix takes its length from the literal, so that byte
  // is compared too; a plain C string would stop before it.
  EXPECT_EQ(md_parser::math::to_unicode("  ").error(), "Expected primary expression but found \0"sv);
}

TEST(MathSymbols, TableAndPrimes) {
  using md_parser::math::symbol;
  EXPECT_EQ(symbol("alpha"), "\u03B1");
  EXPECT_EQ(symbol("omega"), "\u03C9");
  EXPECT_EQ(symbol("sigma"), "\u03C3");
  EXPECT_EQ(symbol("varsigma"), "\u03C2");
  EXPECT_EQ(symbol("Alpha"), "\u0391");  // Greek, not Latin A
  EXPECT_EQ(symbol("Sigma"), "\u03A3");
  EXPECT_EQ(symbol("Omega"), "\u03A9");
  EXPECT_EQ(symbol("varepsilon"), symbol("epsilon"));
  EXPECT_EQ(symbol("->"), "\u2192");
  EXPECT_EQ(symbol("longmapsto"), "\u27FC");
  EXPECT_EQ(symbol("amalg"), "\u2A3F");
  EXPECT_EQ(symbol("empty"), "\u2205");
  // Names without an entry come back as they were given. The lookup takes the name whole, so
  // another case, a letter missing or added, or a trailing space makes it miss.
  EXPECT_EQ(symbol("i"), "i");
  for (const std::string_view as_written : {"le", "ALPHA", "alph", "alphaa", "sin", "", "Alpha "})
    EXPECT_EQ(symbol(as_written), as_written);

  using md_parser::math::split_primes;
  // The base starts with a letter and may go on with digits and underscores; count is the number
  // of primes cut off its end.
  const struct {
    std::string_view name, base;
    std::size_t count;
  } primed[] = {{"f'", "f", 1}, {"x_1''", "x_1", 2}, {"F2'''", "F2", 3}};
  for (const auto& p : primed) {
    const auto got = split_primes(p.name);
    ASSERT_TRUE(got) << p.name;
    EXPECT_EQ(got->base, p.base);
    EXPECT_EQ(got->count, p.count);
  }
  // In turn: no prime, no base (twice), a base that starts with a digit or an underscore, a prime
  // or a hyphen inside the base, and the empty name.
  for (const std::string_view none : {"f", "'", "''", "1f'", "_a'", "f'g'", "f-'", ""})
    EXPECT_FALSE(split_primes(none)) << none;
}

// Every MathML fragment of these tables parses as XML.
TEST(RenderHtml, WritesWellFormedXml) {
  namespace fs = std::filesystem;
  // The process id keeps runs going on at the same time out of each other's files.
  const fs::path dir = fs::path(testing::TempDir()) / ("orvex-mathml-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string files;
  const std::string_view extra[] = {"a<b && c>d'", "x \u2264 y' > z''", "f(x)' = [[a<b]]", "binom(x&&y, z)"};
  std::size_t i = 0;
  // The counter i both names the file and picks the mode: even numbers are rendered inline and odd
  // ones as display formulas, so both templates reach xmllint.
  auto write = [&](std::string_view source) {
    const auto html = md_parser::math::render_html(source, i % 2 == 1);
    // An ASSERT inside a lambda returns from the lambda alone, so the other sources are still
    // written after a failure.
    ASSERT_TRUE(html) << source;
    const fs::path file = dir / (std::to_string(i++) + ".xml");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint reads it.
    std::ofstream(file, std::ios::binary) << *html;
    files += " '" + file.string() + "'";
  };
  for (const Case& c : kMathml) write(c.source);
  for (const std::string_view s : extra) write(s);

  // xmllint comes with Debian's libxml2-utils.
  const std::string out = tmux_test::run_command("xmllint --noout" + files + " 2>&1; echo \"exit $?\"");
  fs::remove_all(dir);
  // xmllint with --noout prints nothing for well-formed input, so the echoed exit status is the
  // only line expected. Its complaints, joined in by 2>&1, would show up in the comparison.
  EXPECT_EQ(out, "exit 0\n");
}

}  // namespace
