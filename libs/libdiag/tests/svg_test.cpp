// Graph SVG documents: the whole document for one node, then the elements
// after the fixed header for edges, markers, groups, shapes and escaped
// text. Every document must be well-formed XML, checked by xmllint.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "libdiag/graph/svg.hpp"
#include "libdiag/parse.hpp"
#include "libdiag/render.hpp"
#include "well_formed.hpp"

namespace {

using namespace libdiag;

using diag_test::xml_errors;

std::string svg_of(std::string_view source) {
  const auto r = render_svg(source);
  EXPECT_TRUE(r) << source;
  if (!r) return "";
  EXPECT_EQ(xml_errors(*r), "") << source;
  return *r;
}

// The elements after the background, without the closing tag.
std::string body(const std::string& svg) {
  constexpr std::string_view background = "  <rect width=\"100%\" height=\"100%\" fill=\"#fafafa\"/>\n";
  const std::size_t at = svg.find(background);
  if (at == std::string::npos || !svg.ends_with("</svg>\n")) return "not a document: " + svg;
  const std::size_t from = at + background.size();
  return svg.substr(from, svg.size() - 7 - from);
}

// The lines of the document that start with `prefix`, each with its line feed.
std::string lines_with(const std::string& svg, std::string_view prefix) {
  std::string out;
  for (std::size_t at = 0; at < svg.size();) {
    const std::size_t end = svg.find('\n', at);
    const std::string_view line = std::string_view(svg).substr(at, end - at + 1);
    if (line.starts_with(prefix)) out += line;
    at = end + 1;
  }
  return out;
}

TEST(Svg, OneNodeDocument) {
  EXPECT_EQ(svg_of("a"), R"~(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="103.0" height="130.0">
  <defs>
    <marker id="arr" markerWidth="10" markerHeight="7" refX="9" refY="3.5" orient="auto">
      <polygon points="0 0, 10 3.5, 0 7" fill="#555"/>
    </marker>
    <marker id="arr-rev" markerWidth="10" markerHeight="7" refX="1" refY="3.5" orient="auto-start-reverse">
      <polygon points="0 0, 10 3.5, 0 7" fill="#555"/>
    </marker>
  </defs>
  <style>rect.node { fill: #fff; stroke: #333; stroke-width: 1.5; } ellipse.node { fill: #fff; stroke: #333; stroke-width: 1.5; } polygon.node { fill: #fff; stroke: #333; stroke-width: 1.5; } rect.group { fill: none; stroke: #aaa; stroke-width: 1; stroke-dasharray: 6,3; } text.node-label { font: 13px monospace; fill: #111; dominant-baseline: central; } path.edge { fill: none; stroke: #555; stroke-width: 1.5; } text.edge-label { font: 11px sans-serif; fill: #777; }</style>
  <rect width="100%" height="100%" fill="#fafafa"/>
  <rect class="node" x="20.0" y="20.0" width="45.0" height="54.0" rx="3"/>
  <text class="node-label" x="42.5" y="47.0" text-anchor="middle">a</text>
</svg>
)~");
}

TEST(Svg, TwoNodesAndALabelledEdge) {
  const std::string svg = svg_of("a -> b: go");
  EXPECT_TRUE(svg.find(R"~(<svg xmlns="http://www.w3.org/2000/svg" width="103.0" height="238.0">)~") !=
              std::string::npos);
  EXPECT_EQ(body(svg), R"~(  <path class="edge" d="M 42.5,74.0 V 128.0" marker-end="url(#arr)"/>
  <text class="edge-label" x="46.5" y="83.0">go</text>
  <rect class="node" x="20.0" y="20.0" width="45.0" height="54.0" rx="3"/>
  <text class="node-label" x="42.5" y="47.0" text-anchor="middle">a</text>
  <rect class="node" x="20.0" y="128.0" width="45.0" height="54.0" rx="3"/>
  <text class="node-label" x="42.5" y="155.0" text-anchor="middle">b</text>
)~");
}

TEST(Svg, SixEdgePathsInEveryDirection) {
  const struct {
    std::string_view source;
    std::string paths;  // every path's data, one per line
    std::string label;  // the position of the label "l"
  } cases[] = {
      // Vertical, the same centre x: a move and one V.
      {"a -> b: l", "M 42.5,74.0 V 128.0\n", "46.5,83.0"},
      // Vertical otherwise: a turn 9 px below the source.
      {"a -> x\na -> y: l", "M 42.5,74.0 V 128.0\nM 42.5,74.0 V 83.0 H 141.5 V 128.0\n", "46.5,79.0"},
      // Vertical backward: out of the right sides, 18 px beyond them.
      {"a -> b\nb -> a: l", "M 42.5,74.0 V 128.0\nM 65.0,155.0 H 83.0 V 47.0 H 65.0\n", "79.0,177.5"},
      {"dir: right\na -> b: l", "M 65.0,47.0 H 119.0\n", "69.5,43.0"},
      {"dir: right\na -> x\na -> y: l", "M 65.0,47.0 H 119.0\nM 65.0,47.0 H 69.5 V 155.0 H 119.0\n",
       "69.5,43.0"},
      // Horizontal backward: out of the bottoms, 18 px below them.
      {"dir: right\na -> b\nb -> a: l", "M 65.0,47.0 H 119.0\nM 141.5,74.0 V 92.0 H 42.5 V 74.0\n",
       "168.5,88.0"},
      // Left: from the source's left side, the turn 4.5 px left of it, the label 9 px left.
      {"dir: left\na -> x\na -> y: l", "M 119.0,47.0 H 65.0\nM 119.0,47.0 H 114.5 V 155.0 H 65.0\n",
       "110.0,43.0"},
      {"dir: left\na -> b\nb -> a: l", "M 119.0,47.0 H 65.0\nM 42.5,74.0 V 92.0 H 141.5 V 74.0\n",
       "24.5,88.0"},
      // Up: from the source's top, the turn 9 px above it.
      {"dir: up\na -> x\na -> y: l", "M 42.5,128.0 V 74.0\nM 42.5,128.0 V 119.0 H 141.5 V 74.0\n",
       "46.5,115.0"},
      {"dir: up\na -> b\nb -> a: l", "M 42.5,128.0 V 74.0\nM 65.0,47.0 H 83.0 V 155.0 H 65.0\n", "79.0,15.5"},
  };
  for (const auto& c : cases) {
    const std::string svg = svg_of(c.source);
    std::string paths;
    for (std::size_t at = svg.find(" d=\""); at != std::string::npos; at = svg.find(" d=\"", at + 1))
      paths += svg.substr(at + 4, svg.find('"', at + 4) - at - 4) + "\n";
    EXPECT_EQ(paths, c.paths) << c.source;
    const std::size_t comma = c.label.find(',');
    EXPECT_EQ(lines_with(svg, "  <text class=\"edge-label\""),
              "  <text class=\"edge-label\" x=\"" + c.label.substr(0, comma) + "\" y=\"" +
                  c.label.substr(comma + 1) + "\">l</text>\n")
        << c.source;
  }
}

TEST(Svg, MarkersFollowTheArrow) {
  const struct {
    std::string_view source;
    std::string path;
  } cases[] = {
      {"a -> b", R"~(  <path class="edge" d="M 42.5,74.0 V 128.0" marker-end="url(#arr)"/>)~"},
      // b ranks above a, so the path runs backward; the head sits at its start, on a.
      {"a <- b",
       R"~(  <path class="edge" d="M 65.0,155.0 H 83.0 V 47.0 H 65.0" marker-start="url(#arr-rev)"/>)~"},
      {"a <-> b",
       R"~(  <path class="edge" d="M 42.5,74.0 V 128.0" marker-start="url(#arr-rev)" marker-end="url(#arr)"/>)~"},
      {"a -- b", R"~(  <path class="edge" d="M 42.5,74.0 V 128.0"/>)~"},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_with(svg_of(c.source), "  <path"), c.path + "\n") << c.source;
}

TEST(Svg, GroupFramesStandTenPixelsOutside) {
  EXPECT_EQ(body(svg_of("g: \"G & co\" {\na\n}")),
            R"~(  <rect class="group" x="10.0" y="10.0" width="65.0" height="74.0"/>
  <text class="edge-label" x="18.0" y="24.0">G &amp; co</text>
  <rect class="node" x="20.0" y="20.0" width="45.0" height="54.0" rx="3"/>
  <text class="node-label" x="42.5" y="47.0" text-anchor="middle">a</text>
)~");
  // Two members, no label: the frame only. Inner groups come first.
  EXPECT_EQ(lines_with(svg_of("g {\nh {\na -> b\n}\nc\n}"), "  <rect class=\"group\""),
            R"~(  <rect class="group" x="109.0" y="10.0" width="65.0" height="182.0"/>
  <rect class="group" x="10.0" y="10.0" width="164.0" height="182.0"/>
)~");
  // No members: nothing.
  EXPECT_EQ(lines_with(svg_of("e: empty {\n}\na"), "  <rect class=\"group\""), "");
  EXPECT_EQ(lines_with(svg_of("e: empty {\n}\na"), "  <text class=\"edge-label\""), "");
}

TEST(Svg, EveryShape) {
  const struct {
    std::string_view source;
    std::string elements;
  } cases[] = {
      {"a[box]", R"~(  <rect class="node" x="20.0" y="20.0" width="45.0" height="54.0" rx="3"/>
  <text class="node-label" x="42.5" y="47.0" text-anchor="middle">a</text>
)~"},
      {"a[dia]", R"~(  <polygon class="node" points="60.5,20.0 101.0,47.0 60.5,74.0 20.0,47.0"/>
  <text class="node-label" x="60.5" y="47.0" text-anchor="middle">&lt; a &gt;</text>
)~"},
      {"a[circle]", R"~(  <ellipse class="node" cx="60.5" cy="47.0" rx="40.5" ry="27.0"/>
  <text class="node-label" x="60.5" y="47.0" text-anchor="middle">( a )</text>
)~"},
      {"a[dot]", R"~(  <rect class="node" x="20.0" y="20.0" width="63.0" height="54.0" rx="0"/>
  <text class="node-label" x="51.5" y="47.0" text-anchor="middle">* a</text>
)~"},
      {"a[cyl]", R"~(  <rect class="node" x="20.0" y="20.0" width="81.0" height="54.0" rx="0"/>
  <text class="node-label" x="60.5" y="47.0" text-anchor="middle">= a =</text>
)~"},
      {"a[cloud]", R"~(  <rect class="node" x="20.0" y="20.0" width="81.0" height="54.0" rx="0"/>
  <text class="node-label" x="60.5" y="47.0" text-anchor="middle">~ a ~</text>
)~"},
      {"a[person]", R"~(  <rect class="node" x="20.0" y="20.0" width="63.0" height="54.0" rx="0"/>
  <text class="node-label" x="51.5" y="47.0" text-anchor="middle">@ a</text>
)~"},
      // Several lines: left-aligned two cells in, one text row each, no anchor.
      {"a[circle]: \"one\\ntwo\\nthree\"",
       R"~(  <ellipse class="node" cx="60.5" cy="65.0" rx="40.5" ry="45.0"/>
  <text class="node-label" x="38.0" y="47.0">one</text>
  <text class="node-label" x="38.0" y="65.0">two</text>
  <text class="node-label" x="38.0" y="83.0">three</text>
)~"},
  };
  for (const auto& c : cases) EXPECT_EQ(body(svg_of(c.source)), c.elements) << c.source;
}

TEST(Svg, TextIsEscapedOnce) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"", ""},
      {"plain \xC3\xA9 text", "plain \xC3\xA9 text"},
      {"&<>\"'", "&amp;&lt;&gt;&quot;&apos;"},
      {"&amp; &lt;", "&amp;amp; &amp;lt;"},
  };
  for (const auto& c : cases) EXPECT_EQ(graph::xml_escape(c.in), c.out) << c.in;

  const std::string svg = svg_of("a: <&>\na -> b: &amp; <i> \"q\" 'a'");
  EXPECT_EQ(
      lines_with(svg, "  <text"),
      R"~(  <text class="edge-label" x="55.5" y="83.0">&amp;amp; &lt;i&gt; &quot;q&quot; &apos;a&apos;</text>
  <text class="node-label" x="51.5" y="47.0" text-anchor="middle">&lt;&amp;&gt;</text>
  <text class="node-label" x="51.5" y="155.0" text-anchor="middle">b</text>
)~");
}

TEST(Svg, MissingNamesWriteNothing) {
  // A layout built by hand: an edge and a group naming a node it does not
  // place, a node listed without a box. Coordinates too large for counting
  // halves still come out in plain notation.
  graph::GraphLayout l;
  l.node_order = {"a", "ghost"};
  l.node_info = {{"a", {"a", Shape::Box}}, {"ghost", {"ghost", Shape::Box}}};
  l.positions = {{"a", {std::uint64_t{1} << 60, 0}}, {"ghost", {0, 0}}};
  l.boxes = {{"a", {{"a"}, 1, 5, 3}}};
  l.edges = {{"a", "nowhere", "lost", Arrow::Forward}, {"nowhere", "a", std::nullopt, Arrow::Both}};
  l.groups = {{{7}, "lost"}, {{1}, std::nullopt}};  // past node_order; ghost without a box
  l.col_x = {0};
  l.row_y = {0};
  l.width = (std::uint64_t{1} << 60) + 7;
  l.height = 5;
  const std::string svg = graph::to_svg(l);
  EXPECT_EQ(xml_errors(svg), "");
  EXPECT_EQ(body(svg),
            R"~(  <rect class="node" x="10376293541461622784.0" y="20.0" width="45.0" height="54.0" rx="3"/>
  <text class="node-label" x="10376293541461622784.0" y="47.0" text-anchor="middle">a</text>
)~");
  EXPECT_EQ(svg.find("e+"), std::string::npos);
}

TEST(Svg, EntryPoint) {
  // Only graphs have an SVG form; a graph without nodes draws nothing.
  for (std::string_view s :
       {"seq\nA -> B: hi", "tree\na\n  b", "erd\ntable t {\n  id: int PK\n}", "", "g {\n}"}) {
    const auto r = render_svg(s);
    ASSERT_TRUE(r) << s;
    EXPECT_EQ(*r, "") << s;
  }
  EXPECT_EQ(render_svg("a[hexagon]"),
            std::unexpected(std::string("expected graph shape, found hexagon at byte 2")));
  EXPECT_EQ(render_svg("a -> 123").error(), parse("a -> 123").error());
  const auto parsed = parse("a -> b");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(to_svg(*parsed), *render_svg("a -> b"));
  EXPECT_EQ(to_svg(Diagram{TreeDiagram{}}), "");
}

// Group names nested 256 deep repeat in every node's name: 260 KB of source
// would make some 30 MB of names (and gigabytes of work), and is refused up
// front; the same nesting with short names draws.
TEST(Svg, NamesThatNestingMakesHugeAreRefused) {
  const auto nested = [](std::size_t name_bytes, int nodes) {
    std::string s = "graph\n";
    for (int i = 0; i < 256; ++i) s += std::string(name_bytes, 'g') + " {\n";
    for (int i = 0; i < nodes; ++i) s += "n" + std::to_string(i) + (i ? " -> n0\n" : "\n");
    for (int i = 0; i < 256; ++i) s += "}\n";
    return s;
  };
  const auto huge = render_svg(nested(1000, 60));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(),
            "expected names and labels of at most 16777216 bytes, found 30494752 bytes at byte 0");
  const auto fine = render_svg(nested(4, 60));
  ASSERT_TRUE(fine) << fine.error();
  EXPECT_NE(fine->find("<svg"), std::string::npos) << fine->substr(0, 80);
}

}  // namespace
