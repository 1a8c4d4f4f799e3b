/*
 * Lays out short math sources and checks the resulting box trees: kinds, sizes, gaps and
 * baselines, in em. A source goes through lay to a MathBox, walk turns its nested offsets into
 * absolute corners, and runs or of_kind pick out the boxes to measure. What they return points
 * into the tree, so the root must stay in a named variable while the results are read. Many tests
 * run their body through math_fixture::with_and_without_font, whose flag tells whether the math
 * face is there, since glyphs and drawn shapes replace each other depending on it.
 */
#include "ui_components/math/layout.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "math_fixture.hpp"

namespace ml = ui_components::math::layout;
namespace mf = ui_components::math::font;
using ml::MathBox;

namespace {

// A source that does not parse aborts the whole test program, because gtest's ASSERT macros cannot
// be used in a function that returns a value.
MathBox lay(std::string_view source) {
  const auto tree = md_parser::math::parse(source);
  if (!tree) std::abort();
  return ml::layout_node_unit(*tree);
}

// A box and where its top-left corner lies.
struct Found {
  // Points into the walked tree and owns nothing, so it is valid only while the root box lives.
  const MathBox* box = nullptr;
  float x = 0, y = 0;
};

// Visits a box before its children and adds each child's dx and dy to the parent's corner. A child
// at (1, 0.5) in a parent at (2, 1) is reported at (3, 1.5).
void walk(const MathBox& b, float x, float y, const std::function<void(const Found&)>& f) {
  f({&b, x, y});
  for (const auto& c : b.children) walk(c.box, x + c.dx, y + c.dy, f);
}

// Glyph runs holding exactly `text`, in drawing order.
std::vector<Found> runs(const MathBox& root, std::u32string_view text) {
  std::vector<Found> out;
  walk(root, 0, 0, [&](const Found& f) {
    // The length test comes first: it keeps the index below in range and stops "x" from matching
    // the run "x_1".
    if (f.box->kind != MathBox::Glyphs || f.box->glyphs.size() != text.size()) return;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (f.box->glyphs[i].ch != text[i]) return;
    out.push_back(f);
  });
  return out;
}

// Makes runs(lay("x"), U"x") a compile error. The temporary tree would be gone after that
// statement and the returned pointers would dangle.
std::vector<Found> runs(MathBox&&, std::u32string_view) = delete;

std::vector<Found> of_kind(const MathBox& root, MathBox::Kind k) {
  std::vector<Found> out;
  walk(root, 0, 0, [&](const Found& f) {
    if (f.box->kind == k) out.push_back(f);
  });
  return out;
}

// Deleted for the same reason as the overload of runs for temporaries.
std::vector<Found> of_kind(MathBox&&, MathBox::Kind) = delete;

// A box's baseline is measured down from its own top, so adding the top gives an absolute
// position. y grows downward: a raised script has the smaller value.
float baseline_of(const Found& f) { return f.y + f.box->baseline; }

TEST(MathLayout, IdentifiersAndNumbers) {
  math_fixture::with_and_without_font([](bool font) {
    const MathBox x = lay("x");
    const auto xs = runs(x, U"x");
    // A failed ASSERT leaves only this lambda, which is enough to keep xs[0] from being read when
    // nothing was found.
    ASSERT_EQ(xs.size(), 1u);
    EXPECT_TRUE(xs[0].box->glyphs[0].italic);
    EXPECT_FLOAT_EQ(x.height, 1);
    EXPECT_FLOAT_EQ(x.baseline, 0.792f);
    const MathBox twelve_box = lay("12");
    const auto twelve = runs(twelve_box, U"12");
    ASSERT_EQ(twelve.size(), 1u);
    EXPECT_FALSE(twelve[0].box->glyphs[0].italic);
    // x_1 is one identifier: its own characters, upright (without the face
    // every identifier is its own text in italic).
    const MathBox x1_box = lay("x_1");
    const auto x1 = runs(x1_box, U"x_1");
    ASSERT_EQ(x1.size(), 1u);
    EXPECT_EQ(x1[0].box->glyphs[0].italic, !font);
  });
  // Without the face a Greek word falls back to itself in italic.
  math_fixture::on_thread_without_font([] {
    const MathBox word = lay("alpha");
    const auto alpha = runs(word, U"alpha");
    ASSERT_EQ(alpha.size(), 1u);
    EXPECT_TRUE(alpha[0].box->glyphs[0].italic);
    // Five letters at an advance of 0.6 em each, 3 em in all.
    EXPECT_FLOAT_EQ(alpha[0].box->width, 5 * 0.6f);
  });
  // Here the test's own thread is used, where the face is expected: the word becomes a single
  // Greek letter.
  const MathBox greek = lay("alpha");
  const auto alpha = runs(greek, U"α");
  ASSERT_EQ(alpha.size(), 1u);
  EXPECT_TRUE(alpha[0].box->glyphs[0].italic);
  const MathBox sin_box = lay("sin");
  const auto sin = runs(sin_box, U"sin");
  ASSERT_EQ(sin.size(), 1u);
  EXPECT_FALSE(sin[0].box->glyphs[0].italic);
}

TEST(MathLayout, Scripts) {
  math_fixture::with_and_without_font([](bool) {
    const MathBox sup = lay("x^2");
    const auto x = runs(sup, U"x"), two = runs(sup, U"2");
    ASSERT_EQ(x.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    // The base starts at x = 0, so its width is also its right edge; the script begins 0.09 em
    // after it.
    EXPECT_NEAR(two[0].x, x[0].box->width + 0.09f, 1e-5);
    EXPECT_FLOAT_EQ(two[0].box->glyphs[0].size, 0.7f);
    // Base minus script is positive because the superscript's baseline lies higher, by 0.432 em.
    EXPECT_NEAR(baseline_of(x[0]) - baseline_of(two[0]), 0.432f, 1e-5);

    const MathBox sub = lay("x_(2)");  // parentheses only group the operand
    const auto s2 = runs(sub, U"2");
    ASSERT_EQ(s2.size(), 1u);
    // The operands are swapped compared with the superscript check: a subscript's baseline lies
    // lower, by 0.2 em.
    EXPECT_NEAR(baseline_of(s2[0]) - baseline_of(runs(sub, U"x")[0]), 0.2f, 1e-5);
    // A parenthesis can come out as a glyph or as a drawn shape, so both forms have to be absent.
    EXPECT_TRUE(runs(sub, U"(").empty());
    EXPECT_TRUE(of_kind(sub, MathBox::Shape).empty());
  });
  // A prime superscript from the postfix apostrophe and from a call name.
  const MathBox prime = lay("(a+b)'");
  EXPECT_EQ(runs(prime, U"′").size(), 1u);
  const MathBox f = lay("f''(x)");
  // Two apostrophes give one run of two primes, not two runs of one.
  ASSERT_EQ(runs(f, U"′′").size(), 1u);
  EXPECT_FLOAT_EQ(runs(f, U"′′")[0].box->glyphs[0].size, 0.7f);
  EXPECT_TRUE(runs(f, U"f")[0].box->glyphs[0].italic);
}

TEST(MathLayout, Fraction) {
  math_fixture::with_and_without_font([](bool) {
    const MathBox half = lay("1/2");
    const auto bar = of_kind(half, MathBox::Rule);
    ASSERT_EQ(bar.size(), 1u);
    // The wider of the two digits sets the bar's length; the bar adds 0.2 em to it in total.
    const float digit = std::max(runs(half, U"1")[0].box->width, runs(half, U"2")[0].box->width);
    EXPECT_NEAR(bar[0].box->width, digit + 0.2f, 1e-5);
    EXPECT_NEAR(bar[0].box->height, 0.062f, 1e-6);
    // Measured to the middle of the bar, not to its top: the middle lies 0.25 em above the
    // fraction's baseline.
    EXPECT_NEAR(half.baseline - (bar[0].y + bar[0].box->height / 2), 0.25f, 1e-5);
    // 0.15 between the bar and each part.
    const auto one = runs(half, U"1")[0], two = runs(half, U"2")[0];
    EXPECT_NEAR(bar[0].y - (one.y + one.box->height), 0.15f, 1e-5);
    EXPECT_NEAR(two.y - (bar[0].y + bar[0].box->height), 0.15f, 1e-5);

    const MathBox wide = lay("(a+b)/(c+d)");
    const auto wbar = of_kind(wide, MathBox::Rule);
    ASSERT_EQ(wbar.size(), 1u);
    EXPECT_FLOAT_EQ(wbar[0].box->width, wide.width);  // wider than 1 em: no extra length
    EXPECT_TRUE(runs(wide, U"(").empty());
    EXPECT_TRUE(of_kind(wide, MathBox::Shape).empty());
  });
}

TEST(MathLayout, OperatorsAndSpacing) {
  // One source with the operator's text in both font modes and the gap expected on its left, in
  // em.
  struct Case {
    const char* source;
    std::u32string_view shown;  // with the face
    std::u32string_view plain;  // without it
    float space;
  };
  // The relations <= and in get 1/6 em, while +, -, * and the logical and get 2/9 em.
  const Case cases[] = {{"a <= b", U"≤", U"<=", 1.0f / 6},   {"a + b", U"+", U"+", 2.0f / 9},
                        {"a and b", U"∧", U"and", 2.0f / 9}, {"a - b", U"−", U"-", 2.0f / 9},
                        {"a in b", U"∈", U"in", 1.0f / 6},   {"a * b", U"·", U"*", 2.0f / 9}};
  math_fixture::with_and_without_font([&](bool font) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.source);
      const MathBox b = lay(c.source);
      const auto op = runs(b, font ? c.shown : c.plain);
      // A failure here ends the loop for this font mode, so later cases are not tried; the trace
      // above names the source that failed.
      ASSERT_EQ(op.size(), 1u);
      const auto a = runs(b, U"a")[0];
      // From the right edge of "a" to the left edge of the operator. The gap on the other side is
      // not measured.
      EXPECT_NEAR(op[0].x - (a.x + a.box->width), c.space, 1e-5);
      EXPECT_FALSE(op[0].box->glyphs[0].italic);
    }
  });
}

TEST(MathLayout, MatrixAndLists) {
  math_fixture::with_and_without_font([](bool) {
    const MathBox whole = lay("[[1, 2], [3, 4]]");
    ASSERT_EQ(whole.children.size(), 1u);  // an equation of one member
    const MathBox& m = whole.children[0].box;
    // Row of bracket, matrix, bracket.
    ASSERT_EQ(m.children.size(), 3u);
    const MathBox& matrix = m.children[1].box;
    // Two rows of height 1 with 0.35 between them make 2.35. The baseline is half of that, 1.175,
    // plus the same 0.25 by which a fraction bar sits above its baseline: 1.425.
    EXPECT_NEAR(matrix.height, 2.35f, 1e-5);
    EXPECT_NEAR(matrix.baseline, 1.425f, 1e-5);
    const float c1 = std::max(runs(m, U"1")[0].box->width, runs(m, U"3")[0].box->width);
    const float c2 = std::max(runs(m, U"2")[0].box->width, runs(m, U"4")[0].box->width);
    // A column is as wide as its widest cell, and 0.55 em separates the two columns.
    EXPECT_NEAR(matrix.width, c1 + c2 + 0.55f, 1e-5);
    // The cells are direct children of the matrix box, without boxes for the rows.
    EXPECT_EQ(matrix.children.size(), 4u);

    const MathBox ragged = lay("[[1, 2], [3]]");
    // Rows of unequal length still make a matrix; the missing fourth cell gets no box, which
    // leaves three.
    EXPECT_EQ(ragged.children[0].box.children[1].box.children.size(), 3u);
    const MathBox lists = lay("[[1, 2], {3}]");
    // One separator comes from inside [1, 2] and one from between the two items.
    EXPECT_EQ(runs(lists, U", ").size(), 2u);  // comma lists, not a matrix
    const MathBox empty = lay("[]");
    EXPECT_EQ(empty.children[0].box.children.size(), 3u);
    // An empty list keeps its bracket, body, bracket structure, with a body of zero width.
    EXPECT_EQ(empty.children[0].box.children[1].box.width, 0);
  });
}

TEST(MathLayout, BigOperatorsAndIntegrals) {
  math_fixture::with_and_without_font([](bool font) {
    const MathBox sum = lay("sum(k, 1, n)");
    // The sign is a variant glyph from the face, or a drawn shape without it, so the kind to look
    // for depends on the mode.
    const auto sign = of_kind(sum, font ? MathBox::Variant : MathBox::Shape);
    ASSERT_EQ(sign.size(), 1u);
    const auto n = runs(sum, U"n")[0], one = runs(sum, U"1")[0];
    // The third argument stands above the sign and the second below it, each 0.12 em away.
    EXPECT_NEAR(sign[0].y - (n.y + n.box->height), 0.12f, 1e-5);
    EXPECT_NEAR(one.y - (sign[0].y + sign[0].box->height), 0.12f, 1e-5);
    if (!font) {
      EXPECT_EQ(sign[0].box->shape, ml::ShapeKind::Sum);
    }

    const MathBox plain = lay("sum(k)");  // too few arguments: a function application
    EXPECT_TRUE(of_kind(plain, MathBox::Variant).empty());
    // Without the face even short parentheses are drawn as shapes, so only the run with the face
    // can rule shapes out.
    EXPECT_TRUE(of_kind(plain, MathBox::Shape).empty() || !font);

    // Collects the corner of each box in drawing order. Comparing two such lists checks the number
    // of boxes and their positions, but not which sign is drawn. Temporaries are fine here because
    // only numbers are kept.
    const auto shapes = [](const MathBox& b) {
      std::vector<std::pair<float, float>> out;
      walk(b, 0, 0, [&](const Found& f) { out.emplace_back(f.x, f.y); });
      return out;
    };
    EXPECT_EQ(shapes(lay("iint(f, a, b)")), shapes(lay("int(f, a, b)")));
    EXPECT_EQ(shapes(lay("iiint(f, a, b)")), shapes(lay("int(f, a, b)")));
    // With two arguments the second is the lower limit, set at script size.
    const MathBox lower = lay("int(f, a)");
    EXPECT_EQ(runs(lower, U"a").size(), 1u);
    EXPECT_FLOAT_EQ(runs(lower, U"a")[0].box->glyphs[0].size, 0.7f);
    // The shape kind can be checked only without the face, where the sign is drawn as a shape.
    if (!font) {
      const MathBox oint = lay("oint(f)");
      const auto integral = of_kind(oint, MathBox::Shape);
      ASSERT_EQ(integral.size(), 1u);
      EXPECT_EQ(integral[0].box->shape, ml::ShapeKind::ContourIntegral);
      EXPECT_FLOAT_EQ(integral[0].box->height, 2.1f);
    }
  });
}

TEST(MathLayout, Calls) {
  const MathBox log = lay("log(x)");
  EXPECT_FALSE(runs(log, U"log")[0].box->glyphs[0].italic);
  EXPECT_EQ(runs(log, U"(").size(), 1u);
  const MathBox log2 = lay("log(2, x)");
  // With two arguments the first becomes the base of the logarithm, at script size, and no longer
  // stands between the parentheses.
  ASSERT_EQ(runs(log2, U"2").size(), 1u);
  EXPECT_FLOAT_EQ(runs(log2, U"2")[0].box->glyphs[0].size, 0.7f);
  EXPECT_EQ(runs(log2, U"x").size(), 1u);
  const MathBox foo = lay("foo(x, y)");
  EXPECT_FALSE(runs(foo, U"foo")[0].box->glyphs[0].italic);
  EXPECT_EQ(runs(foo, U", ").size(), 1u);
  EXPECT_EQ(ml::pretty_operator("Rightarrow"), "⇒");
  EXPECT_EQ(ml::pretty_operator("||"), "∨");
  // Names and operators without a replacement come back unchanged.
  EXPECT_EQ(ml::pretty_operator("foo"), "foo");
  EXPECT_EQ(ml::pretty_operator("%"), "%");
}

TEST(MathLayout, RadicalsAndDelimiters) {
  math_fixture::with_and_without_font([](bool font) {
    // The radical's top is level with the overbar, 0.12 above the body.
    const MathBox r = lay("sqrt(x)");
    const auto rad = of_kind(r, font ? MathBox::Variant : MathBox::Shape);
    const auto bar = of_kind(r, MathBox::Rule);
    ASSERT_EQ(rad.size(), 1u);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_NEAR(rad[0].y, bar[0].y, 1e-5);
    const auto x = runs(r, U"x")[0];
    // The same 0.12 em as above, now measured from the lower edge of the bar to the top of the
    // body.
    EXPECT_NEAR(x.y - (bar[0].y + bar[0].box->height), 0.12f, 1e-5);
    // A short group uses the font's parentheses, a tall one a variant or shapes.
    const MathBox group = lay("(x)");
    EXPECT_EQ(runs(group, U"(").size(), font ? 1u : 0u);
    const MathBox tall = lay("(1/2)");
    if (font) {
      EXPECT_EQ(of_kind(tall, MathBox::Variant).size(), 2u);
    } else {
      const auto parens = of_kind(tall, MathBox::Shape);
      ASSERT_EQ(parens.size(), 2u);
      // Side 0 is the opening parenthesis and side 1 the closing one; drawing order puts the
      // opening one first.
      EXPECT_EQ(parens[0].box->side, 0);
      EXPECT_EQ(parens[1].box->side, 1);
      EXPECT_GE(parens[0].box->width, 0.3f);
      EXPECT_LE(parens[0].box->width, 0.65f);
    }
  });
  // Taller than every variant: drawn shapes even with the face.
  const MathBox huge = ml::stretchy_delimiter(1, U'(', 10, 5, 1);
  EXPECT_EQ(huge.kind, MathBox::Shape);
  // The shape is 0.1 em taller than the 10 asked for, and the baseline moves from 5 to 5.05, so
  // the extra is split evenly above and below.
  EXPECT_FLOAT_EQ(huge.height, 10.1f);
  EXPECT_FLOAT_EQ(huge.baseline, 5.05f);
  // The width stops at 0.65 em, the upper bound also used for the tall group.
  EXPECT_FLOAT_EQ(huge.width, 0.65f);
  // For '<', called with 0 as the last argument, the same height gives a glyph run and not a drawn
  // shape.
  EXPECT_EQ(ml::stretchy_delimiter(1, U'<', 10, 5, 0).kind, MathBox::Glyphs);
}

}  // namespace
