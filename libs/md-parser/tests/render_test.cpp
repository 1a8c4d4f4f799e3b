/*
 * Checks the HTML written for blocks and inlines, mostly by comparing whole strings, so tag order,
 * attribute spelling and entities all count. Input takes one of two routes: small builders make
 * nodes by hand, which allows values and depths chosen freely, or Markdown text runs through the
 * inline parser first. Where a formula is embedded, the expected markup comes from the math
 * library itself, so those cases test the embedding and not the formula's own markup. The tests
 * share no state; the last two build very deep trees to check closing order and stack use.
 */
#include <gtest/gtest.h>

#include <string>

#include "encoding/url.hpp"
#include "md_parser/inline.hpp"
#include "md_parser/math.hpp"
#include "md_parser/render.hpp"

namespace {

using md_parser::Block;
using md_parser::Inline;
using md_parser::Inlines;
using md_parser::ListItem;
using md_parser::render::RenderContext;
using Kind = Inline::Kind;

// Expected text for escaped input comes from the encoding library, so its users test whether
// something is escaped. The exact entities are spelled out in the text cases below.
std::string encoding_escape(std::string_view s) { return encoding::escape_html(s); }

Inline text(std::string s) { return Inline::make(Kind::Text, std::move(s)); }

Block paragraph(Inlines content) {
  Block b;
  b.kind = Block::Kind::Paragraph;
  b.content = std::move(content);
  return b;
}

// The language decides the route: "math" and "diag" are rendered as formulas and diagrams,
// anything else as plain code, and nullopt leaves the class as "language-".
Block code_block(std::string code, std::optional<std::string> lang) {
  Block b;
  b.kind = Block::Kind::CodeBlock;
  b.text = std::move(code);
  b.language = std::move(lang);
  return b;
}

// The default context has no base address, so image sources come out without a prefix.
std::string inline_html(const Inline& n, RenderContext context = {}) {
  return md_parser::render::render_inline(context, n);
}

// Markdown through the parser and the renderer, as one paragraph's content.
std::string markdown(std::string_view md) {
  // Only inline parsing takes place, so the result has no paragraph tags around it.
  return md_parser::render::render_inlines({}, md_parser::inline_::parse_inlines_without_spans(md));
}

// Building the link by hand brings targets such as an empty string to the renderer exactly as
// given, with no parser in between.
Inline link(std::string url, Inlines children = {}) {
  return Inline::link(Kind::Link, std::move(children), std::move(url), std::nullopt);
}

// Images use the same factory as links: the source takes the place of the target, and the children
// become the alt text.
Inline image(std::string src, Inlines alt = {}) {
  return Inline::link(Kind::Image, std::move(alt), std::move(src), std::nullopt);
}

TEST(Render, Blocks) {
  EXPECT_EQ(md_parser::render::render_blocks({}), "");
  Block h;
  h.kind = Block::Kind::Heading;
  h.level = 2;
  h.content = {text("A")};
  EXPECT_EQ(md_parser::render::render_block({}, h), "<h2>A</h2>");
  // The level goes into the tag as it is, with no upper bound applied: 9 gives "h9".
  h.level = 9;
  EXPECT_EQ(md_parser::render::render_block({}, h), "<h9>A</h9>");

  Block hr;
  hr.kind = Block::Kind::ThematicBreak;
  Block quote;
  quote.kind = Block::Kind::Blockquote;
  // A paragraph keeps its tags inside a quote, unlike the first paragraph of a list item.
  quote.blocks = {paragraph({text("q")}), hr};
  EXPECT_EQ(md_parser::render::render_blocks(std::vector<Block>{quote, paragraph({})}),
            "<blockquote><p>q</p><hr></blockquote><p></p>");

  Block table;
  table.kind = Block::Kind::Table;
  table.header = {{text("H")}};
  EXPECT_EQ(md_parser::render::render_block({}, table),
            "<table><thead><tr><th>H</th></tr></thead><tbody></tbody></table>");
  // Rows are neither padded nor cut to the header's width: under one header cell, the first row
  // keeps its two cells and the second stays empty.
  table.rows = {{{text("a")}, {text("b")}}, {}};
  EXPECT_EQ(md_parser::render::render_block({}, table),
            "<table><thead><tr><th>H</th></tr></thead><tbody><tr><td>a</td><td>b</td></tr><tr></tr></tbody></"
            "table>");

  EXPECT_EQ(md_parser::render::render_block({}, code_block("<x>", std::nullopt)),
            "<pre><code class=\"language-\">&lt;x&gt;</code></pre>");
  // The language is matched with its case, so "Math" is shown as code and not as a formula.
  EXPECT_EQ(md_parser::render::render_block({}, code_block("a", "Math")),
            "<pre><code class=\"language-Math\">a</code></pre>");
}

TEST(Render, Lists) {
  Block list;
  list.kind = Block::Kind::BulletList;
  // The second field is the checkbox state: nullopt for an ordinary item, false for an open box,
  // true for a ticked one.
  list.items = {ListItem{{paragraph({text("a")})}, std::nullopt}};
  EXPECT_EQ(md_parser::render::render_block({}, list), "<ul><li>a</li></ul>");

  const std::string unchecked =
      "<svg class=\"icon-checkbox\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" "
      "stroke-width=\"2\" "
      "aria-hidden=\"true\"><rect x=\"3\" y=\"3\" width=\"18\" height=\"18\" rx=\"3\"></rect></svg>";
  const std::string checked =
      "<svg class=\"icon-checkbox\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" "
      "stroke-width=\"2\" "
      "aria-hidden=\"true\"><rect x=\"3\" y=\"3\" width=\"18\" height=\"18\" rx=\"3\"></rect><path d=\"M8 "
      "12l3 3 "
      "5-6\"></path></svg>";
  // The sizes guard the literals above, which are joined from several pieces: a character lost at
  // a seam fails here and not in the long comparison below. The tick's path element accounts for
  // the 31 characters between them.
  ASSERT_EQ(unchecked.size(), 178u);
  ASSERT_EQ(checked.size(), 209u);
  // One item with a checkbox is enough to mark the whole list as a task list, while the plain item
  // "a" keeps a bare tag.
  list.items.push_back(ListItem{{paragraph({text("b")})}, false});
  list.items.push_back(ListItem{{paragraph({text("c")})}, true});
  EXPECT_EQ(md_parser::render::render_block({}, list),
            "<ul class=\"task-list\"><li>a</li><li class=\"task-list-item\">" + unchecked +
                " b</li><li class=\"task-list-item\">" + checked + " c</li></ul>");

  // Only the first paragraph stands bare in the item; nested lists render
  // inside it.
  Block inner;
  inner.kind = Block::Kind::BulletList;
  // An item without blocks still gives an empty pair of tags.
  inner.items = {ListItem{{}, std::nullopt}};
  Block ordered;
  ordered.kind = Block::Kind::OrderedList;
  ordered.items = {ListItem{{paragraph({text("a")}), paragraph({text("b")}), inner}, std::nullopt}};
  EXPECT_EQ(md_parser::render::render_block({}, ordered), "<ol><li>a<p>b</p><ul><li></li></ul></li></ol>");
}

TEST(Render, TextEscapesAndLinksAddresses) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"a<b & \"c\" 'd'\ne", "a&lt;b &amp; &quot;c&quot; &#039;d&#039;<br>e"},
      {"see http://a/b.", "see <a href=\"http://a/b\">http://a/b</a>."},
      {"(http://a/b)", "(<a href=\"http://a/b\">http://a/b</a>)"},
      {"xhttp://a", "x<a href=\"http://a\">http://a</a>"},
      {"HTTP://a", "HTTP://a"},
      {"http://a/?x=1&y=2", "<a href=\"http://a/?x=1&amp;y=2\">http://a/?x=1&amp;y=2</a>"},
      {"https://a\u00a0b", "<a href=\"https://a\">https://a</a>\u00a0b"},
      {"http://a\"onclick=x", "<a href=\"http://a\">http://a</a>&quot;onclick=x"},
      {"http://", "<a href=\"http://\">http://</a>"},
      {"hhttps://a", "h<a href=\"https://a\">https://a</a>"},
      {"&https://a", "&amp;<a href=\"https://a\">https://a</a>"},
      {"http:/a https:a: x", "http:/a https:a: x"},
      {"http://a:1 https://b", "<a href=\"http://a:1\">http://a:1</a> <a href=\"https://b\">https://b</a>"},
  };
  for (const auto& c : cases) EXPECT_EQ(inline_html(text(c.in)), c.out) << c.in;
}

// A refused target is replaced by "#" and the link text stays. Relative targets, "http" and
// "mailto" pass; "ftp" and the unknown scheme "wiki" are refused just as "javascript" is, so the
// check lists what may pass.
TEST(Render, LinkTargetsAreScreened) {
  const struct {
    // Written as it appears in the attribute, already escaped: the quote in the last address
    // becomes an entity.
    std::string url, href;
  } cases[] = {
      {"/docs", "/docs"},       {" #top", " #top"},    {"ftp://a", "#"},
      {"wiki:Page", "#"},       {"javascript:x", "#"}, {"", "#"},
      {"mailto:a", "mailto:a"}, {"JAVASCRIPT:x", "#"}, {"http://a?\"b", "http://a?&quot;b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inline_html(link(c.url, {text("t")})), "<a href=\"" + c.href + "\">t</a>") << c.url;
  }
  EXPECT_EQ(markdown("<a@b>"), "<a href=\"#\">a@b</a>");
  // A link without children stays empty; the target is not used as its text.
  EXPECT_EQ(inline_html(link("/x", {})), "<a href=\"/x\"></a>");
}

// Anchors cannot nest in HTML, so an address within link text stays plain, even inside emphasis.
// That state has to end with the link, or later addresses in the same paragraph would no longer be
// linked.
TEST(Render, LinkChildrenMakeNoAnchors) {
  EXPECT_EQ(markdown("<http://a>"), "<a href=\"http://a\">http://a</a>");
  EXPECT_EQ(markdown("[go *to http://b*](http://a)"), "<a href=\"http://a\">go <em>to http://b</em></a>");
  // Outside the link the address links again.
  EXPECT_EQ(markdown("[x](/y) http://b"), "<a href=\"/y\">x</a> <a href=\"http://b\">http://b</a>");
}

TEST(Render, ImageSources) {
  RenderContext base{"/assets/"};
  // The alt attribute holds plain text, so markup is flattened: a strong "x" followed by " y"
  // gives "x y".
  const Inlines alt = {Inline::container(Kind::Strong, {text("x")}), text(" y")};
  EXPECT_EQ(inline_html(image("a.png", alt)), "<img src=\"a.png\" alt=\"x y\" />");
  EXPECT_EQ(inline_html(image("a.png"), base), "<img src=\"/assets/a.png\" alt=\"\" />");
  // Data addresses, paths from the root and absolute addresses ignore the base, so the same output
  // is expected with and without it.
  for (const std::string src : {"data:image/png;base64,AAAA", "/a.png", "http://h/a\"b"}) {
    const std::string want = "<img src=\"" + encoding_escape(src) + "\" alt=\"\" />";
    EXPECT_EQ(inline_html(image(src)), want);
    EXPECT_EQ(inline_html(image(src), base), want);
  }
  // Browsers ignore case, leading spaces and control characters, and tabs inside a scheme, so the
  // comparison has to see through all of these.
  for (const std::string src : {"javascript:alert(1)", "JaVaScRiPt:x", " \x01javascript:x", "java\tscript:x",
                                "vbscript:msgbox", "VBSCRIPT:x"}) {
    EXPECT_EQ(inline_html(image(src)), "<img src=\"#\" alt=\"\" />") << src;
  }
  // With a base the address is relative and harmless.
  EXPECT_EQ(inline_html(image("javascript:x"), base), "<img src=\"/assets/javascript:x\" alt=\"\" />");
}

// The outcome is all or nothing: the input is returned unchanged or escaped as a whole. Names are
// compared in full, so "scripts" passes where "script" does not. Attribute values are checked
// after entities are decoded, since "&#106;" is a "j" and completes "javascript:". Quoted text
// does not count as markup, so a ">" or a script tag inside a title passes, while unfinished tags,
// comments and "on" attributes do not.
TEST(Render, RawHtml) {
  const struct {
    std::string in;
    bool passes;
  } cases[] = {
      {"<script>", false},
      {"</SCRIPT >", false},
      {"<b>", true},
      {"<br/>", true},
      {" <style>", false},
      {"<scripts>", true},
      {"plain", true},
      {"<span class=\"x\" title='a > b'>", true},
      {"<a href=\"https://x\">", true},
      {"<a href=/x>", true},
      // attacks
      {"<b>x</b><script>", false},
      {"<img src=x onerror=alert(1)>", false},
      {"<img src=\"http://a\" ONERROR=\"x\">", false},
      {"<a href=\"javascript:alert(1)\">", false},
      {"<a href=\" javascript:x\">", false},
      {"<a href='&#106;avascript:x'>", false},
      {"<a href>", false},
      {"<div style=\"background:url(x)\">", false},
      {"<iframe srcdoc=\"x\">", false},
      {"<IFRAME>", false},
      {"<svg/onload=alert(1)>", false},
      {"<math>", false},
      {"<form action=\"http://a\">", false},
      {"<button formaction=\"/x\">", false},
      {"<object data=\"x\">", false},
      {"<embed>", false},
      {"<template>", false},
      {"<noscript>", false},
      {"<title>", false},
      {"<video poster=\"javascript:x\">", false},
      {"<blockquote cite=\"vbscript:x\">", false},
      {"<use xlink:href=\"data:x\">", false},
      {"<!-- x -->", false},
      {"<![CDATA[x]]>", false},
      {"<?php x ?>", false},
      {"<b title=\"x>", false},
      {"<b", false},
      {"a < b", false},
      {"</ x>", false},
      {"<b =x>", false},
      {"<p\nonclick=x>", false},
      {"<p/onclick=x>", false},
      {"</b<script>", false},
      {"<b x<script>", false},
      {"<span title=\"<script>\">", true},
  };
  for (const auto& c : cases) {
    const std::string got = md_parser::render::render_raw_html(c.in);
    if (c.passes) {
      EXPECT_EQ(got, c.in) << c.in;
    } else {
      // One refused tag escapes everything around it: in "<b>x</b><script>" the harmless bold tags
      // are escaped too.
      EXPECT_EQ(got, encoding_escape(c.in)) << c.in;
    }
  }
  // An HTML block goes through the same check as the direct calls above.
  Block html;
  html.kind = Block::Kind::Html;
  html.text = "<script>x</script>";
  EXPECT_EQ(md_parser::render::render_block({}, html), "&lt;script&gt;x&lt;/script&gt;");
  EXPECT_EQ(markdown("a<b>c</b>"), "a<b>c</b>");
}

TEST(Render, Formulas) {
  // The flag selects display form: single dollars correspond to false, double dollars to true.
  const auto ok = md_parser::math::render_html("x", false);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(markdown("$x$"), *ok);
  EXPECT_EQ(markdown("$$x$$"), *md_parser::math::render_html("x", true));

  // The spaces around the source are deliberate: the error markup below must carry the expression
  // trimmed, as "x+".
  const auto bad = md_parser::math::render_html(" x+ ", true);
  ASSERT_FALSE(bad.has_value());
  Block math;
  math.kind = Block::Kind::Math;
  math.text = " x+ ";
  // The message is escaped as well, because parser messages can quote characters of the source.
  EXPECT_EQ(
      md_parser::render::render_block({}, math),
      "<span class=\"math-error\" data-expression=\"x+\">Error: " + encoding_escape(bad.error()) + "</span>");

  const std::string a = *md_parser::math::render_html("a", true);
  const std::string b = *md_parser::math::render_html("b", true);
  // Blank lines split a math block into separate display formulas, and a run of them counts as one
  // split: three blank lines between a and b give two formulas with nothing in between.
  EXPECT_EQ(md_parser::render::render_block({}, code_block("a\n\n\n\nb", "math")), a + b);
  // With nothing but blank lines there is no formula, so the output is empty and not an error.
  EXPECT_EQ(md_parser::render::render_block({}, code_block("  \n\n  ", "math")), "");
}

TEST(Render, Diagrams) {
  EXPECT_EQ(md_parser::render::render_block({}, code_block("  ", "diag")),
            "<pre class=\"diag-error\">Diagram rendered empty</pre>");
  const std::string svg =
      md_parser::render::render_block({}, code_block("a -> b: <script>x</script>", "diag"));
  // Substring checks leave the drawing's layout open. What matters is that the label's markup
  // arrives as escaped text, since the SVG becomes part of the page.
  EXPECT_NE(svg.find("<svg"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  EXPECT_NE(svg.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);

  const std::string error = md_parser::render::render_block({}, code_block("a -> 123", "diag"));
  // Just the start of the message is compared, which shows that the diagram parser's error ends up
  // in the error element without fixing its full wording.
  EXPECT_TRUE(error.starts_with("<pre class=\"diag-error\">expected ")) << error;
}

TEST(Render, DeepInlinesCloseInOrder) {
  // Deeper than the walk keeps in place: the frames past it close as well.
  Inline node = text("x");
  // Wraps from the inside out: i = 0 is the innermost, an emphasis, and i = 39 the outermost, a
  // strong. Alternating the kinds makes a wrong closing order visible.
  for (int i = 0; i < 40; ++i) {
    Inlines children;
    // Moved in with push_back because an initializer list would copy the whole subtree at each
    // level.
    children.push_back(std::move(node));
    node = Inline::container(i % 2 ? Inline::Kind::Strong : Inline::Kind::Emphasis, std::move(children));
  }
  std::string want = "x";
  // Uses the same order and parity as the loop above, so both sides grow outwards together.
  for (int i = 0; i < 40; ++i) want = (i % 2 ? "<strong>" : "<em>") + want + (i % 2 ? "</strong>" : "</em>");
  EXPECT_EQ(md_parser::render::render_inline({}, node), want);
}

TEST(Render, DeepNestingRendersWithoutRecursion) {
  // A hand-built document far deeper than any parse gives.
  Block doc = paragraph({text("x")});
  // Each pass moves the document so far into a new quote and then makes that quote the document,
  // so no level is copied.
  for (int i = 0; i < 100000; ++i) {
    Block quote;
    quote.kind = Block::Kind::Blockquote;
    quote.blocks.push_back(std::move(doc));
    doc = std::move(quote);
  }
  const std::string html = md_parser::render::render_block({}, doc);
  // Comparing the length avoids building a second huge string: each quote adds 25 characters, and
  // the last 8 are "<p>x</p>".
  EXPECT_EQ(html.size(), 100000 * std::string("<blockquote></blockquote>").size() + 8);
  // Tear the chain down iteratively as well.
  while (!doc.blocks.empty()) {
    // The child is moved out to a local first, because assigning to doc releases the vector the
    // child lives in. Leaving the chain to its destructor would recurse once per level.
    Block inner = std::move(doc.blocks[0]);
    doc = std::move(inner);
  }
}

}  // namespace
