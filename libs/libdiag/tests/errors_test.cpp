// Every failure of the diagram language, as the text users see.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "libdiag/parse.hpp"

namespace {

// Pins down the wording and the byte offset of parse failures, so a change to either shows up
// here. The first test formats hand-made error records with display. The second feeds broken
// sources to parse, which returns the finished text as its error, and compares the whole string.
// The table is grouped by diagram kind, after a few sources whose bytes are not valid UTF-8 and
// fail whatever the kind.
TEST(DiagramError, DisplaysWithoutQuotes) {
  EXPECT_EQ(libdiag::display({0, "node name", "123"}), "expected node name, found 123 at byte 0");
  EXPECT_EQ(libdiag::display({14, "graph shape", "hexagon"}),
            "expected graph shape, found hexagon at byte 14");
  // An empty found part is not replaced by a placeholder, so two spaces stand before "at". Many
  // expected texts in the table below contain this pair of spaces, and they must be kept.
  EXPECT_EQ(libdiag::display({3, "graph shape", ""}), "expected graph shape, found  at byte 3");
}

// Offsets count bytes from the start of the whole source, header line and indentation included. In
// "a -> b c" the stray c is at byte 7. Invalid UTF-8 is reported at the start of its line: in the
// first case the bad byte is at 4, but the text says 2. A missing closing brace is reported at the
// source's length: "g {", a line feed, "  a" and another line feed make 4 + 4 = 8.
TEST(Parse, FailsWithTheErrorText) {
  const struct {
    // Spacing inside these strings is part of the case. A name may contain hyphens, so in "a->b"
    // the name takes "a-" and the parser stops at ">b", two bytes into the line; with spaces
    // around the arrow the same line would be an edge.
    std::string_view source;
    // Holds the complete message, including leading spaces of the found part where the parser
    // keeps them: a badly indented tree line is quoted with its indentation but without its
    // trailing comment.
    std::string_view error;
  } cases[] = {
      // Any kind: a line that is not UTF-8, even a comment or a blank one.
      {"a\n# \xff\n", "expected utf-8 text, found invalid bytes at byte 2"},
      {"seq\nA -> B: x\n  \xc0\x80  \n", "expected utf-8 text, found invalid bytes at byte 14"},
      {"a\n  \xff\n", "expected utf-8 text, found invalid bytes at byte 2"},  // a continuation line
      {"\xff", "expected utf-8 text, found invalid bytes at byte 0"},

      // Graphs.
      {"graph\ndir:sideways\n", "expected graph direction, found dir:sideways at byte 6"},
      {"dir: Down", "expected graph direction, found dir: Down at byte 0"},
      {"a\n}\n", "expected graph statement, found } at byte 2"},
      {"g {\n  a\n", "expected }, found end of input at byte 8"},
      {"g {\n  a\n  }\n", "expected }, found end of input at byte 12"},  // the indented } is a label line
      {"x\n9g {\n}", "expected group name, found 9g { at byte 2"},
      {"  g h: \"label\" {\n}", "expected end of group header, found h at byte 4"},
      {"x\n-> b\n", "expected edge source, found -> b at byte 2"},
      {"x\na -> \n", "expected edge target, found  at byte 6"},
      {"a --> b", "expected edge target, found > b at byte 4"},
      {"x\na->b", "expected edge statement, found >b at byte 4"},
      {"a -> b c", "expected edge statement, found c at byte 7"},
      {"a: \"x -> y\"", "expected edge statement, found  at byte 1"},
      {"x\n1a\n", "expected node name, found 1a at byte 2"},
      {"x\na[hexagon]", "expected graph shape, found hexagon at byte 4"},
      {"a[]", "expected graph shape, found  at byte 2"},
      {"a[box", "expected ], found  at byte 5"},
      {"a[box] b", "expected end of node declaration, found b at byte 7"},
      {"a b: label", "expected end of node declaration, found b at byte 2"},

      // Sequence diagrams.
      {"seq\n}\n", "expected sequence statement, found } at byte 4"},
      {"seq\nloop {\n  A -> B: x\n", "expected }, found end of input at byte 23"},
      {"seq\nalt ok\n", "expected {, found alt ok at byte 4"},
      {"seq\nloop {\n}\nelse\n", "expected {, found else at byte 13"},
      {"seq\nloop {\n}\nelse x\n", "expected {, found else x at byte 13"},
      {"seq\nnote A\n", "expected note text, found note A at byte 4"},
      {"seq\nnote : hi\n", "expected one or two actors, found  at byte 4"},
      {"seq\nnote A, B, C: hi\n", "expected one or two actors, found A, B, C at byte 4"},
      {"seq\nA -> B\n", "expected message label, found A -> B at byte 4"},
      {"seq\nloop {\n} else {\n", "expected message label, found } else { at byte 11"},
      {"seq\n1 -> B: x\n", "expected actor name, found 1 -> B: x at byte 4"},
      {"seq\nA-->B: x\n", "expected -> or -->, found >B at byte 7"},
      {"seq\nA => B: x\n", "expected -> or -->, found => B at byte 6"},
      {"seq\nA -> 2: x\n", "expected actor name, found 2 at byte 9"},
      {"seq\nA -> B C: x\n", "expected end of message, found C at byte 11"},
      {"seq\nloop {\n  actors: A\n}\n", "expected -> or -->, found  at byte 17"},

      // Trees.
      {"tree\na\n  b\n   c\n", "expected consistent indentation, found    c at byte 11"},
      {"tree\na\n   b\n  c # note\n", "expected consistent indentation, found   c at byte 12"},

      // Entity-relation diagrams.
      {"erd\ntable{\n", "expected table, found table{ at byte 4"},
      {"erd\ntable:x\n", "expected table, found table:x at byte 4"},
      {"erd\ntable 9 {\n", "expected table name, found table 9 { at byte 4"},
      {"erd\n  table users {x\n", "expected {, found {x at byte 18"},
      {"erd\ntable users\n", "expected {, found  at byte 15"},
      {"erd\ntable t {\n  id: int\n", "expected }, found end of input at byte 24"},
      {"erd\ntable t {\n  9: int\n}", "expected field name, found 9: int at byte 14"},
      {"erd\ntable t {\n  id int\n}", "expected :, found int at byte 17"},
      {"erd\ntable t {\n  id:   \n}", "expected field type, found  at byte 17"},
      {"erd\ntable t {\n  id: int PK pk\n}", "expected constraint, found pk at byte 27"},
      {"erd\n9.a -- b.c\n", "expected table.field, found 9.a -- b.c at byte 4"},
      {"erd\n}\n", "expected table.field, found } at byte 4"},
      {"erd\na.b => c.d\n", "expected relationship operator, found => c.d at byte 8"},
      {"erd\nusers.id->orders.user_id\n", "expected relationship operator, found >orders.user_id at byte 13"},
      {"erd\na.b--c.d\n", "expected relationship operator, found  at byte 12"},  // one reference a.b--c.d
      {"erd\na.b -- 1\n", "expected table.field, found 1 at byte 11"},
      {"erd\na.b -- c.d e\n", "expected end of relation, found e at byte 15"},
      {"erd\nusers -> orders\n", "expected table.field, found users at byte 4"},
      {"erd\na.b.c -- d.e\n", "expected table.field, found a.b.c at byte 4"},
      {"erd\na.b -- d\n", "expected table.field, found d at byte 4"},
  };
  for (const auto& k : cases) {
    const auto r = libdiag::parse(k.source);
    // Reading error() below needs a failed result, so a source that parses after all ends the
    // whole test here, and the cases after it do not run.
    ASSERT_FALSE(r.has_value()) << k.source;
    // A wrong text, unlike an unexpected success, is only recorded, and the loop goes on. The
    // source is printed because the cases carry no titles.
    EXPECT_EQ(r.error(), k.error) << k.source;
  }
}

}  // namespace
