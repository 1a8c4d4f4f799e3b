// Character drawings through the text entry point: graph goldens, the
// sequence, entity-relation and tree drawings, and where the size limits
// apply.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "libdiag/graph/layout.hpp"
#include "libdiag/parse.hpp"
#include "libdiag/render.hpp"
#include "text/utf8.hpp"

namespace {

using libdiag::graph::unlimited;

std::string text_of(std::string_view source, std::uint64_t w = 80, std::uint64_t h = 24) {
  const auto r = libdiag::render_text(source, w, h);
  EXPECT_TRUE(r) << source << ": " << r.error();
  return r ? *r : std::string();
}

// A drawing written as a raw string that starts on the line after its
// opening quote.
std::string drawing(std::string_view raw) { return std::string(raw.substr(1)); }

// Line `n` (from 0) of a drawing.
std::string line(const std::string& text, std::size_t n) {
  std::size_t at = 0;
  for (; n > 0 && at != std::string::npos; --n) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return "<no such line>";
  return text.substr(at, text.find('\n', at) - at);
}

// --- graphs ---

TEST(GraphText, DownwardFanOutMergesTheSecondEdgesCorner) {
  EXPECT_EQ(text_of("a -> b\na -> c"), drawing(R"(
┌───┐
│ a │
└───┘
  │
  ├──────────┐
  v          v
┌───┐      ┌───┐
│ b │      │ c │
└───┘      └───┘)"));
}

TEST(GraphText, RightwardEdgeAndLabelledGroups) {
  EXPECT_EQ(text_of("dir: right\na -> b"), drawing(R"(
┌───┐      ┌───┐
│ a │─────>│ b │
└───┘      └───┘)"));
  // The outline keeps one blank row above its member but is floored at
  // column 0; the edge crosses it and its label covers the outline.
  EXPECT_EQ(text_of("a -> g.b: e\ng: \"G\" {\n  b\n}"), drawing(R"(
┌───┐
│ a │
└───┘
  │
┌-│-e-┐
: v   :
:───┐ :
: b │ :
:───┘ :
:     :
└-----┘)"));
  EXPECT_EQ(text_of("dir: right\na -> g.b\ng: \"G\" {\n  b\n}"), drawing(R"(
┌───┐    ┌-G-----┐
│ a │─────>│ b │ :
└───┘    : └───┘ :
         :       :
         └-------┘)"));
}

TEST(GraphText, NodeTextLines) {
  // Several lines stand left-aligned two columns in.
  EXPECT_EQ(text_of("dir: right\nsvc: \"a\\nlonger\"\nsvc -> x"), drawing(R"(
┌────────┐      ┌───┐
│ a      │    ┌>│ x │
│ longer │────┘ └───┘
└────────┘)"));
  EXPECT_EQ(text_of("e: \"\""), "┌───┐\n│   │\n└───┘");  // an empty label
}

TEST(GraphText, NoNodesNoDrawing) {
  EXPECT_EQ(text_of(""), "");
  EXPECT_EQ(text_of("# nothing\n"), "");
}

TEST(GraphText, LimitsReachTheLayout) {
  const std::string source = "dir: right\nalpha: \"a very long name\"\nalpha -> b";
  EXPECT_EQ(text_of(source, 20, 24), drawing(R"(
┌─────┐  ┌───┐
│ a … │─>│ b │
└─────┘  └───┘)"));
  EXPECT_EQ(line(text_of(source, unlimited, unlimited), 1), "│ a very long name │─────>│ b │");
}

// --- sequence diagrams ---

TEST(SeqText, MessagesSelfMessageNoteAndAltWithElse) {
  EXPECT_EQ(text_of("seq\nactors: A, B\nA -> B: hi\nB --> A: ok\nA -> A: me\nnote A, B: n\n"
                    "alt c {\n  A -> B: y\n}\nelse d {\n  B -> A: z\n}"),
            drawing(R"(
 ───────A───── ───────B─────
        │             │
        │─hi──────────>
        │             │
        <-ok----------│
        │             │
        ────┐         │
        │   │ me      │
        <───┘         │
        │             │
        │   ┌────┐    │
        │   │ n  │    │
        │   └────┘    │
        │             │
 ┌-alt: c-------------------┐
 :      │             │     :
 :      │─y───────────>     :
 :      │             │     :
 :-else: d------------------:
 :      <─z───────────│     :
 :      │             │     :
 :      │             │     :
 └--------------------------┘
        │             │
        │             │
        │             │
        │             │
        │             │)"));
}

TEST(SeqText, EmptyDiagrams) {
  EXPECT_EQ(text_of("seq\n"), "");
  EXPECT_EQ(text_of("seq\nactors:\n"), "");
  EXPECT_EQ(text_of("seq\nactors: A, B"), drawing(R"(
 ───────A───── ───────B─────
        │             │
        │             │
        │             │
        │             │
        │             │)"));
}

TEST(SeqText, ColumnWidth) {
  // The header row spans cw columns per actor.
  const auto column = [](const std::string& source, std::size_t actors) {
    return text::scalar_count(line(text_of(source), 0)) / actors;
  };
  const std::string thirty(30, 'x');
  const struct {
    std::string source;
    std::size_t actors, cw;
  } cases[] = {
      {"seq\nA -> B: short", 2, 14},
      {"seq\nA -> B: " + thirty, 2, 33},
      {"seq\nB -> A: " + thirty, 2, 33},
      {"seq\nactors: A, B\nA -> A: " + thirty, 2, 33},    // a self message spans one column
      {"seq\nactors: Abcdefghijk, B\nA -> B: x", 2, 17},  // the name, plus 6
      {"seq\nactors: A, B, C, D\nA -> D: " + thirty + "\nB -> C: x", 4, 14},  // ⌈33 / 3⌉ = 11
      {"seq\nactors: A, B, C\nX -> C: " + thirty, 3, 17},  // X is no actor: column 0, ⌈33 / 2⌉
  };
  for (const auto& k : cases) EXPECT_EQ(column(k.source, k.actors), k.cw) << k.source;
}

TEST(SeqText, MissingActorsLeaveTheirRowsBlank) {
  const std::string drawn =
      text_of("seq\nactors: A, B\nA -> X: lost\nX -> X: lost\nnote X: lost\nB -> A: kept");
  // 2 + 4 + 4 rows skipped below the first item row 2.
  for (std::size_t row = 2; row < 12; ++row) EXPECT_EQ(line(drawn, row), "        │             │") << row;
  EXPECT_EQ(line(drawn, 12), "        <─kept────────│");
}

TEST(SeqText, LinesCrossLifelinesAndLabelsKeepLineFeeds) {
  const std::string drawn = text_of("seq\nactors: A, B, C\nA -> C: x\nC -> B: \"1\\n2\"");
  EXPECT_EQ(line(drawn, 2), "        │─x─────────────────────────>");
  EXPECT_EQ(line(drawn, 4), "        │             <─1");
  EXPECT_EQ(line(drawn, 5), "2─────────│");
}

TEST(SeqText, NotesAndNestedBlocks) {
  // A note over A and D is centred between columns 8 and 50; a one-letter
  // note is six wide.
  const std::string note = text_of("seq\nactors: A, B, C, D\nnote A, D: n");
  EXPECT_EQ(line(note, 2), "        │             │   ┌────┐    │             │");
  // Blocks inset by two columns a level, never narrower than 6: the two
  // innermost are both 6 wide and the last sticks out of its parent.
  std::string deep = "seq\nactors: A, B\n";
  for (int i = 0; i < 8; ++i) deep += "loop {\n";
  for (int i = 0; i < 8; ++i) deep += "}\n";
  const std::string drawn = text_of(deep);
  EXPECT_EQ(line(drawn, 16), " : : : :│: : : ┌-loop:  : : :");
  EXPECT_EQ(line(drawn, 19), " : : : :│: : : └----┘ : : : :");
  EXPECT_EQ(line(drawn, 20), " : : : :│: : └----┘ : : : : :");
}

// --- entity-relation diagrams ---

TEST(ErdText, TablesAndRelations) {
  const std::string tables = "erd\ntable a {\n  x: int\n}\ntable b {\n  p: int\n  q: int\n  r: int\n}\n";
  const struct {
    const char* relation;
    std::string text;
  } cases[] = {
      {"a.x -< b.r", drawing(R"(
┌─ a ──────┐      ┌─ b ──────┐
│ x │ int  │──┐   │ p │ int  │
└───┴──────┘  │   │ q │ int  │
              └──>│ r │ int  │
                  └───┴──────┘)")},
      {"b.r -- a.x", drawing(R"(
┌─ a ──────┐      ┌─ b ──────┐
│ x │ int  │──┐   │ p │ int  │
└───┴──────┘  │   │ q │ int  │
              └───│ r │ int  │
                  └───┴──────┘)")},
      {"a.x >-< b.p", drawing(R"(
┌─ a ──────┐      ┌─ b ──────┐
│ x │ int  │─────x│ p │ int  │
└───┴──────┘      │ q │ int  │
                  │ r │ int  │
                  └───┴──────┘)")},
      {"a.x -- b.nope\na.x -- a.x\nz.x -- b.p\na.x -> b.q", drawing(R"(
┌─ a ──────┐      ┌─ b ──────┐
│ x │ int  │──┐   │ p │ int  │
└───┴──────┘  └──>│ q │ int  │
                  │ r │ int  │
                  └───┴──────┘)")},
  };
  for (const auto& k : cases) EXPECT_EQ(text_of(tables + k.relation), k.text) << k.relation;

  // Upwards: the left field lies lower.
  EXPECT_EQ(text_of("erd\ntable c {\n  x: t\n  y: t\n}\ntable d {\n  p: t\n}\nc.y -> d.p"), drawing(R"(
┌─ c ──────┐      ┌─ d ──────┐
│ x │ t    │  ┌──>│ p │ t    │
│ y │ t    │──┘   └───┴──────┘
└───┴──────┘)"));
}

TEST(ErdText, ColumnWidths) {
  EXPECT_EQ(text_of("erd\ntable abc {\n  id: int\n  n: str\n}"), drawing(R"(
┌─ abc ──────┐
│ id  │ int  │
│ n   │ str  │
└─────┴──────┘)"));
  EXPECT_EQ(line(text_of("erd\ntable t {\n  id: uuid PK NN\n}"), 1), "│ id │ uuid PK NN │");
  // A long name is cut in the top edge: 12 name columns, W = 23.
  EXPECT_EQ(text_of("erd\ntable abcdefghijklmnopqrst {\n  i: x\n}"), drawing(R"(
┌─ abcdefghijklmnopqrs┐
│ i            │ x    │
└──────────────┴──────┘)"));
  EXPECT_EQ(text_of("erd\ntable e {\n}"), drawing(R"(
┌─ e ───────┐
└────┴──────┘)"));
  EXPECT_EQ(text_of("erd\n"), "");
  EXPECT_EQ(text_of("erd\na.b -- c.d"), "");
}

TEST(ErdText, RelationsCrossTheTablesBetween) {
  EXPECT_EQ(line(text_of("erd\ntable a {\n  x: t\n}\ntable b {\n  y: t\n}\ntable c {\n  z: t\n}\na.z -- "
                         "c.z\na.x -- c.z"),
                 1),
            "│ x │ t    │────────────────────────│ z │ t    │");
}

TEST(ErdText, ColumnsStopAt65535) {
  const std::string name(70000, 'n'), type(70000, 't');
  const std::string drawn = text_of("erd\ntable w {\n  " + name + ": " + type + "\n}");
  const std::string row = line(drawn, 1);
  EXPECT_EQ(row, "│ " + name.substr(0, 65535) + " │ " + type.substr(0, 65535) + " │");
  EXPECT_EQ(text::scalar_count(line(drawn, 0)), 65535u * 2 + 7);
}

// --- trees ---

TEST(TreeText, Outlines) {
  const struct {
    const char* source;
    const char* text;
  } cases[] = {
      {"tree\n", ""},
      {"tree\nA\n  B\n  C", "└── A\n    ├── B\n    └── C"},
      {"tree\nA\n  B\nC", "├── A\n│   └── B\n└── C"},
      {"tree\nA\n  B\n    G\n  C", "└── A\n    ├── B\n    │   └── G\n    └── C"},
      {"tree\nk: \"Shown  \"\nHello, World!", "├── Shown  \n└── Hello, World!"},
  };
  for (const auto& k : cases) EXPECT_EQ(text_of(k.source), k.text) << k.source;
}

// --- the entry point ---

TEST(TextEntry, ParseErrorsComeBackAsText) {
  EXPECT_EQ(libdiag::render_text("seq\n}", 80, 24).error(), "expected sequence statement, found } at byte 4");
}

TEST(TextEntry, OnlyGraphsUseTheLimits) {
  for (const char* source : {"seq\nA -> B: a long label for the message", "tree\nA\n  B",
                             "erd\ntable t {\n  a_long_field_name: some_long_type\n}"}) {
    EXPECT_EQ(text_of(source, 1, 1), text_of(source, unlimited, unlimited)) << source;
    const auto parsed = libdiag::parse(source);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(libdiag::render_text(*parsed, 0, 0), text_of(source)) << source;
  }
}

// A few kilobytes of source that ask for a drawing of more than 16,777,216
// cells get an error, not an allocation of gigabytes; the parsed diagram's
// drawing gives the same.
TEST(TextEntry, DrawingsOfMoreThanTheCellLimitAreRefused) {
  const auto repeat = [](std::size_t n, const auto& piece) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += piece(i);
    return s;
  };
  // 1,000 actors, each column 2,103 wide for one label of 2,100 characters.
  const std::string seq =
      "seq\nactors: " + repeat(1000, [](std::size_t i) { return "a" + std::to_string(i) + ","; }) +
      "\na0 -> a1: " + std::string(2100, 'x');
  // A chain of 1,000 nodes, the first one 2,800 characters wide.
  const std::string graph = "n0: " + std::string(2800, 'x') + "\n" + repeat(999, [](std::size_t i) {
                              return "n" + std::to_string(i) + " -> n" + std::to_string(i + 1) + "\n";
                            });
  // 900 tables side by side beside one of 1,000 fields.
  const std::string erd =
      "erd\ntable f {\n" + repeat(1000, [](std::size_t) { return "a: t\n"; }) + "}\n" +
      repeat(900, [](std::size_t i) { return "table t" + std::to_string(i) + " {\n}\n"; });
  const struct {
    const std::string& source;
    std::string found;
  } cases[] = {{seq, "2103002 by 8"}, {graph, "2808 by 6001"}, {erd, "18802 by 1004"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.found);
    ASSERT_LT(c.source.size(), 20'000u);
    const std::string error =
        "expected a drawing of at most 16777216 cells, found " + c.found + " cells at byte 0";
    const auto drawn = libdiag::render_text(c.source, unlimited, unlimited);
    EXPECT_EQ(drawn ? "a drawing" : drawn.error(), error);
    const auto parsed = libdiag::parse(c.source);
    ASSERT_TRUE(parsed);
    const auto again = libdiag::render_text(*parsed, unlimited, unlimited);
    EXPECT_EQ(again ? "a drawing" : again.error(), error);
  }
  // The graph fits once a width limit narrows its column: heights never
  // shrink below two rows a gap, so it is still 5,000 rows high.
  const auto narrow = libdiag::render_text(graph, 80, 24);
  ASSERT_TRUE(narrow) << narrow.error();
  EXPECT_GT(std::count(narrow->begin(), narrow->end(), '\n'), 4000);
}

}  // namespace
