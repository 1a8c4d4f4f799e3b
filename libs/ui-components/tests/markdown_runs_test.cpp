/*
 * Checks how Markdown inlines become flat styled runs and then coloured spans, and how table cells
 * are wrapped, sized and padded. Small builders assemble each inline tree by hand, so no Markdown
 * source is parsed here. flatten_inlines turns a tree into runs, which are compared whole: text,
 * destination and style together. span_from_run then takes one run plus a theme, while the image
 * helpers select or drop nodes of the tree itself. The block tests need no tree, only strings and
 * widths counted in characters.
 */
#include "ui_components/markdown/runs.hpp"

#include <gtest/gtest.h>

#include "ui_components/markdown/blocks.hpp"

namespace {

namespace md = ui_components::markdown;
namespace blocks = ui_components::markdown::blocks;
using md::Inline;
using md::RunStyle;
using md::StyledRun;
using Kind = Inline::Kind;

Inline text(std::string t) { return Inline::make(Kind::Text, std::move(t)); }
Inline wrap(Kind k, md_parser::inline_::Inlines children) {
  return Inline::container(k, std::move(children));
}
Inline link(md_parser::inline_::Inlines children, std::string url) {
  return Inline::link(Kind::Link, std::move(children), std::move(url), std::nullopt);
}
Inline image(md_parser::inline_::Inlines alt, std::string src) {
  return Inline::link(Kind::Image, std::move(alt), std::move(src), std::nullopt);
}

// Takes the style before the destination, although StyledRun stores the destination second, so an
// expected run outside a link can leave it out.
StyledRun run(std::string t, RunStyle s = {}, std::optional<std::string> url = {}) {
  return StyledRun{std::move(t), std::move(url), s};
}

// The callback wraps the alt text in a visible marker, so a test can tell an image's label from
// ordinary text.
const md::FlattenOptions kOptions{[](std::string_view alt) { return "[img " + std::string(alt) + "]"; },
                                  false, false};

TEST(MarkdownRuns, Flattening) {
  const RunStyle italic{.italic = true}, code{.code = true}, link_italic{.italic = true, .link = true};
  struct Case {
    const char* what;
    std::vector<Inline> inlines;
    std::vector<StyledRun> runs;
  };
  // Styles add up on the way down the tree, so link around emphasis and emphasis around link give
  // the same run. An image collapses to one run: its alt children join into "alt b", the callback
  // labels it, the inner bold is lost, and the destination is the link's "u", not the image's
  // "src". A soft break becomes a space, a hard break a newline, and an empty text node still
  // yields a run.
  const Case cases[] = {
      {"text, emphasis, text, code",
       {text("a"), wrap(Kind::Emphasis, {text("b")}), text("c"), Inline::make(Kind::Code, "d")},
       {run("a"), run("b", italic), run("c"), run("d", code)}},
      {"link around emphasis",
       {link({wrap(Kind::Emphasis, {text("x")})}, "u")},
       {run("x", link_italic, "u")}},
      {"emphasis around link",
       {wrap(Kind::Emphasis, {link({text("x")}, "u")})},
       {run("x", link_italic, "u")}},
      {"the outer link's destination wins",
       {link({link({text("x")}, "inner")}, "outer")},
       {run("x", {.link = true}, "outer")}},
      {"image in a link",
       {link({image({text("alt "), wrap(Kind::Strong, {text("b")})}, "src")}, "u")},
       {run("[img alt b]", {.link = true, .image = true}, "u")}},
      {"breaks and strong emphasis",
       {Inline::make(Kind::SoftBreak), Inline::make(Kind::HardBreak), wrap(Kind::StrongEmphasis, {text("")}),
        wrap(Kind::Strikethrough, {text("s")})},
       {run(" "), run("\n"), run("", {.bold = true, .italic = true}), run("s", {.strike = true})}},
      {"raw html", {Inline::make(Kind::Html, "<b>")}, {run("<b>")}},
      {"formula source", {Inline::make(Kind::Math, "x^2")}, {run("x^2", {.math = true})}},
  };
  for (const Case& c : cases) EXPECT_EQ(md::flatten_inlines(c.inlines, {}, kOptions), c.runs) << c.what;

  md::FlattenOptions opts = kOptions;
  opts.math = true;
  opts.strip_html = true;
  // With both options on, x^2 is rendered with a superscript two, while "((" keeps its source text
  // but still gets the math style. The first HTML node is empty once stripped and gives no run at
  // all; the second leaves "k". The bold base style reaches every run.
  const std::vector<Inline> in = {Inline::make(Kind::Math, "x^2"), Inline::make(Kind::DisplayMath, "(("),
                                  Inline::make(Kind::Html, "  <br/> "), Inline::make(Kind::Html, "<i>k</i>")};
  EXPECT_EQ(md::flatten_inlines(in, {.bold = true}, opts),
            (std::vector<StyledRun>{run("x\u00b2", {.bold = true, .math = true}),
                                    run("((", {.bold = true, .math = true}), run("k", {.bold = true})}));
}

TEST(MarkdownRuns, PlainTextAndStripping) {
  const std::vector<Inline> in = {text("a "), link({wrap(Kind::Strong, {text("b")})}, "u"),
                                  image({text("pic")}, "p.png")};
  EXPECT_EQ(md::plain_text(in, kOptions), "a b[img pic]");
  EXPECT_EQ(md::runs_to_string({}), "");
  // A stray > is dropped as well, which leaves the two spaces around it; only the ends are
  // trimmed.
  EXPECT_EQ(md::strip_html_tags("  <b>bold</b> x > y  "), "bold x  y");
  // An unclosed < swallows the rest of the text, and the space before it is then trimmed.
  EXPECT_EQ(md::strip_html_tags("a <unclosed b"), "a");
  // U+3000 is the ideographic space, so trimming has to know more than ASCII blanks.
  EXPECT_EQ(md::strip_html_tags("\u3000<p></p>\u3000"), "");
}

TEST(MarkdownRuns, SpansInThemeColours) {
  ui::FrameArena arena;
  const ui::Theme theme;
  const gfx::Color grey = gfx::Color::rgb(0.5f, 0.5f, 0.5f);
  // The run is a temporary that dies at the end of this statement, so the span's text, read on the
  // next line, must not point into it.
  auto code = md::span_from_run(arena, run("c", {.bold = true, .code = true}), theme, grey);
  EXPECT_EQ(code.text, "c");
  EXPECT_EQ(code.bg, theme.inactive());
  EXPECT_EQ(code.fg, theme.warning());
  EXPECT_TRUE(code.bold);
  // Math takes precedence over link: the warning colour is used and the underline is left off.
  auto formula = md::span_from_run(arena, run("m", {.link = true, .math = true}), theme, grey);
  EXPECT_EQ(formula.fg, theme.warning());
  EXPECT_FALSE(formula.underline);
  // An image run is drawn like a link even though its link flag is unset.
  auto linked = md::span_from_run(arena, run("l", {.italic = true, .image = true}), theme, grey);
  EXPECT_EQ(linked.fg, theme.accent());
  EXPECT_EQ(linked.bg, std::nullopt);
  EXPECT_TRUE(linked.underline);
  EXPECT_TRUE(linked.italic);
  // Without code, math, link or image the caller's colour is used, and passing none leaves the
  // foreground unset.
  auto plain = md::span_from_run(arena, run("p", {.strike = true}), theme, grey);
  EXPECT_EQ(plain.fg, grey);
  EXPECT_TRUE(plain.strikethrough);
  EXPECT_EQ(md::span_from_run(arena, run("p"), theme, std::nullopt).fg, std::nullopt);
}

TEST(MarkdownRuns, Images) {
  const std::vector<Inline> in = {
      image({text("top")}, "a.png"),
      link({image({text("in link")}, "b.png"), text("t")}, "u1"),
      link({image({}, "c.png")}, "u2"),
      wrap(Kind::Emphasis, {image({}, "deep.png")}),
  };
  // The top-level image goes, the first link keeps only its text, and the second link is dropped
  // because nothing remains in it. The emphasis survives unchanged, since images nested in other
  // containers are not removed.
  const auto kept = md::without_images(in);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], link({text("t")}, "u1"));
  EXPECT_EQ(kept[1], in[3]);

  // Only direct children count here, not images inside links or emphasis; an image node keeps its
  // source in text.
  const auto top = md::images(in);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0]->text, "a.png");

  // Looks one level further, into links, and pairs each image with the link's destination, or with
  // nothing at top level. The results point into the input, so it must outlive them.
  const auto linked = md::linked_images(in);
  ASSERT_EQ(linked.size(), 3u);
  EXPECT_EQ(linked[0].first, &in[0]);
  EXPECT_EQ(linked[0].second, std::nullopt);
  EXPECT_EQ(linked[1].first->text, "b.png");
  EXPECT_EQ(linked[1].second, "u1");
  EXPECT_EQ(linked[2].second, "u2");
}

TEST(MarkdownBlocks, WrapWords) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string text;
    std::size_t width;
    Lines lines;
  };
  // Only spaces separate words: the tab and newline count as ordinary characters, so "a\tb\nc" is
  // one word of five. Empty or blank text still gives one empty line, and width 0 behaves like
  // width 1. A word longer than the width is cut into pieces, and its last piece can share a line:
  // "abcdefg" at width 3 leaves "g", which is joined by "y".
  const Case cases[] = {
      {"", 4, {""}},
      {"    ", 4, {""}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"abcdefgh", 4, {"abcd", "efgh"}},
      {"a bb ccc", 0, {"a", "b", "b", "c", "c", "c"}},
      {"ab cd", 5, {"ab cd"}},
      {"ab cde", 5, {"ab", "cde"}},
      {"x  abcdefg y", 3, {"x", "abc", "def", "g y"}},
      {"\u00e9\u00e9\u00e9 \u00e9", 5, {"\u00e9\u00e9\u00e9 \u00e9"}},  // characters, not bytes
      {"\u00e9\u00e9\u00e9", 2, {"\u00e9\u00e9", "\u00e9"}},
      {"a\tb\nc d", 5, {"a\tb\nc", "d"}},
  };
  for (const Case& c : cases) EXPECT_EQ(blocks::wrap_words(c.text, c.width), c.lines) << c.text;

  const std::vector<std::string> cells = {"one two", "three"};
  const std::vector<std::size_t> widths = {3, 5, 4};
  const auto wrapped = blocks::wrap_cells(cells, widths);
  // The result has one entry per width, not per cell: the missing third cell becomes a single
  // empty line, and with one width the second cell is ignored.
  EXPECT_EQ(wrapped, (std::vector<Lines>{{"one", "two"}, {"three"}, {""}}));
  EXPECT_EQ(blocks::row_height(wrapped, 1), 2u);
  // The second argument is a minimum, so the tallest cell's two lines are raised to three.
  EXPECT_EQ(blocks::row_height(wrapped, 3), 3u);
  EXPECT_EQ(blocks::wrap_cells(cells, std::vector<std::size_t>{4}), (std::vector<Lines>{{"one", "two"}}));
}

TEST(MarkdownBlocks, ColumnWidthsAndPadding) {
  using Rows = std::vector<std::vector<std::string>>;
  const std::vector<std::string> header = {"abcd", "abcdefghijk"};
  // The natural widths 4 and 40 exceed 20 by 24, and the wide column alone gives that up, ending
  // at 16.
  EXPECT_EQ(blocks::column_widths(header, Rows{{"x", std::string(40, 'y')}}, 2, 20),
            (std::vector<std::size_t>{4, 16}));
  EXPECT_EQ(blocks::column_widths(header, Rows{}, 2, 100), (std::vector<std::size_t>{4, 11}));
  // Only row cells within the column count widen a column.
  EXPECT_EQ(blocks::column_widths(header, Rows{{std::string(9, 'z'), "q"}}, 1, 100),
            (std::vector<std::size_t>{9, 11}));
  // Narrowest first at the right on a tie, never below 6.
  EXPECT_EQ(blocks::column_widths(std::vector<std::string>{"aaaaaaaa", "bbbbbbbb"}, Rows{}, 0, 14),
            (std::vector<std::size_t>{7, 7}));
  EXPECT_EQ(blocks::column_widths(std::vector<std::string>{"aaaaaaaa", "bbbbbbbb"}, Rows{}, 0, 15),
            (std::vector<std::size_t>{8, 7}));
  // The widths total 18 against a limit of 10, but shrinking stops once the 8 reaches 6. Columns
  // already below 6 are left alone, so the result of 16 may exceed the limit.
  EXPECT_EQ(blocks::column_widths(std::vector<std::string>{"aaaaa", "bbbbb", "cccccccc"}, Rows{}, 0, 10),
            (std::vector<std::size_t>{5, 5, 6}));

  struct Pad {
    std::string text;
    std::size_t width;
    std::uint8_t align;
    std::string padded;
  };
  // Alignment 2 centres and puts the odd space on the right, 3 aligns right, and 0 and 1 both
  // align left. Text wider than the cell is returned uncut.
  const Pad pads[] = {
      {"ab", 5, 2, " ab  "}, {"ab", 5, 3, "   ab"},      {"ab", 5, 1, "ab   "},
      {"ab", 5, 0, "ab   "}, {"abcdef", 3, 2, "abcdef"}, {"\u00e9", 3, 2, " \u00e9 "},
  };
  for (const Pad& p : pads) EXPECT_EQ(blocks::pad_cell(p.text, p.width, p.align), p.padded) << p.text;

  // Byte 2 is the second byte of the two-byte é, so the index moves forward to 3; an index past
  // the end is clamped to the length.
  EXPECT_EQ(blocks::char_boundary("a\u00e9b", 2), 3u);
  EXPECT_EQ(blocks::char_boundary("ab", 5), 2u);
}

}  // namespace
