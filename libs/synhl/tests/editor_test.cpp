/*
 * Checks the editor operations of SyntaxState on small JavaScript and JSON texts: local
 * definitions and references, outline symbols, text objects, structural selection, swapping,
 * bracket matching, indentation and line ranges. The helpers of EditorTest register a grammar
 * together with the queries under test, then create a state for that language and give it the
 * text, after which the tests compare its answers with literal positions. Offsets and ranges are
 * in bytes with an exclusive end, whereas columns of symbols and locals count characters. Lines
 * count from 0. An operation that has no answer gives an empty optional or list, which the tests
 * keep apart from an answer of 0.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "highlight_support.hpp"
#include "loglib/level.hpp"
#include "synhl/syntax_state.hpp"

namespace synhl::highlight {
// Readable failures.
void PrintTo(const OutlineSymbol& s, std::ostream* os) {
  *os << "{" << s.name << ", " << s.kind << ", " << s.line << ", " << s.column << "}";
}
// GoogleTest finds these overloads by argument-dependent lookup, so they have to stay in the
// namespace of the types they print.
void PrintTo(const LocalSite& s, std::ostream* os) {
  *os << "{" << s.kind << ", " << s.line << ", " << s.column << "}";
}
void PrintTo(const LocalDefinition& s, std::ostream* os) {
  *os << "{" << s.name << ", " << s.kind << ", " << s.line << ", " << s.column << "}";
}
void PrintTo(const ByteRange& r, std::ostream* os) { *os << "[" << r.start << ", " << r.end << ")"; }
}  // namespace synhl::highlight

namespace {

using synhl::grammar::QuerySet;
using synhl::highlight::BracketPair;
using synhl::highlight::ByteRange;
using synhl::highlight::LocalDefinition;
using synhl::highlight::LocalSite;
using synhl::highlight::NodeCategory;
using synhl::highlight::OutlineSymbol;
using synhl::highlight::SyntaxState;
using synhl::lang::Language;
using synhl_test::put_grammar;
using ::testing::HasSubstr;

using Range = std::optional<ByteRange>;
using Swap = std::optional<std::pair<ByteRange, ByteRange>>;

class EditorTest : public synhl_test::RegistryTest {
 protected:
  // A JavaScript (or JSON) state over `text` with the given queries.
  static SyntaxState js(const QuerySet& queries, std::string_view text) {
    // The grammar and its queries are registered before the state is created, so that the state
    // finds them. The JSON helper below keeps the same order.
    put_grammar("javascript", tree_sitter_javascript(), queries);
    SyntaxState s(Language::JavaScript);
    s.set_text(text);
    return s;
  }
  static SyntaxState json(const QuerySet& queries, std::string_view text) {
    put_grammar("json", tree_sitter_json(), queries);
    SyntaxState s(Language::Json);
    s.set_text(text);
    return s;
  }
  // The text's lines, as an editor hands them over.
  static std::vector<std::string> lines_of(std::string_view text) {
    // Cuts at '\n' and leaves a '\r' in the line. The rest after the last newline is added even
    // when empty: "a\n" gives "a" and "", and an empty text gives one empty line.
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t nl; (nl = text.find('\n', at)) != text.npos; at = nl + 1)
      out.emplace_back(text.substr(at, nl - at));
    out.emplace_back(text.substr(at));
    return out;
  }
};

const BracketPair kParens[] = {{U'(', U')'}};

// Every operation of a state without tree, or without the query it needs,
// gives its empty answer.
TEST_F(EditorTest, EmptyAnswersWithoutTreeOrQuery) {
  // Has no language, hence no tree, although it is given a text.
  SyntaxState plain;
  plain.set_text("fn main() {}");
  SyntaxState no_queries = js({}, "f(x);\n");
  // The tree exists, so the empty answers of this state below come from the missing queries.
  ASSERT_NE(no_queries.tree(), nullptr);
  // The opposite case: queries are present but the text has nothing to match. This call registers
  // JavaScript anew, yet no_queries keeps its empty set; with these queries the x in "f(x);" would
  // count as a definition.
  SyntaxState empty_text = js(
      [] {
        QuerySet q;
        q.locals = "(identifier) @local.definition.variable";
        q.indents = "(arguments) @indent";
        return q;
      }(),
      "");
  const std::string_view wanted[] = {"function.outer"};
  const std::vector<std::string> no_lines;
  for (const SyntaxState* s : {&plain, &no_queries, &empty_text}) {
    EXPECT_TRUE(s->local_definitions().empty());
    EXPECT_TRUE(s->definitions_of("x").empty());
    EXPECT_TRUE(s->references_of("x").empty());
    EXPECT_FALSE(s->variable_definition_at("x", 9, 9));
    EXPECT_TRUE(s->symbols(no_lines).empty());
    EXPECT_FALSE(s->textobject_range(s->source(), 1, wanted));
  }
  // With an indent query the answer is a number, here 0 since 5 lies past the empty text. Without
  // one there is no answer at all, as the next line checks.
  EXPECT_EQ(empty_text.indent_level(5), 0u);
  for (const SyntaxState* s : {&plain, &no_queries}) EXPECT_FALSE(s->indent_level(1));
  // no_queries is left out, because the operations below need just a tree and it has one: its
  // "f(x);" would give 3 for the bracket at 1.
  for (const SyntaxState* s : {&plain, &empty_text}) {
    EXPECT_FALSE(s->expand_selection(0, 0));
    EXPECT_FALSE(s->shrink_selection(0, 4, 1));
    EXPECT_FALSE(s->select_sibling(0, 1, true));
    EXPECT_FALSE(s->enclosing_node(0, NodeCategory::Expression));
    EXPECT_FALSE(s->swap_target(0, 0, true));
    EXPECT_FALSE(s->matching_bracket(1, kParens, true));
    EXPECT_FALSE(s->in_string_or_comment(0));
    EXPECT_TRUE(s->top_level_node_line_ranges("expression_statement").empty());
  }
}

TEST_F(EditorTest, LocalsDefinitionsAndReferences) {
  QuerySet q;
  // The patterns overlap on purpose. A declared variable is captured twice, with a kind and with
  // an empty one, and must be listed once; the class has just the empty kind. The plain identifier
  // pattern makes definitions count as references too, and the property pattern adds a kind of
  // reference with a suffix.
  q.locals = R"(
(import_specifier name: (identifier) @local.definition.import)
(import_clause (identifier) @local.definition.import.default)
(function_declaration name: (identifier) @local.definition.function)
(formal_parameters (identifier) @local.definition.variable.parameter)
(variable_declarator name: (identifier) @local.definition.variable @local.definition.)
(class_declaration name: (identifier) @local.definition.)
(identifier) @local.reference
(member_expression property: (property_identifier) @local.reference.member)
)";
  const SyntaxState s = js(q,
                           "import d, { imp } from \"m\";\n"    // 0
                           "function f(p) {\n"                  // 1
                           "  let x = 1;\n"                     // 2
                           "  return x + p;\n"                  // 3
                           "}\n"                                // 4
                           "/* \u00e9 */ let y = x;\n"          // 5: y at byte 13, character 12
                           "class C { m() { return o.x; } }\n"  // 6
                           "let x = 2;\n"                       // 7
                           "foo(Foo);\n");                      // 8
  // The entries follow the text, and the kind is what comes after "local.definition.". Plain
  // imports are left out, so imp is missing, while the default import d stays.
  EXPECT_EQ(s.local_definitions(), (std::vector<LocalDefinition>{{"d", "import.default", 0, 7},
                                                                 {"f", "function", 1, 9},
                                                                 {"p", "variable.parameter", 1, 11},
                                                                 {"x", "variable", 2, 6},
                                                                 {"y", "variable", 5, 12},
                                                                 {"C", "", 6, 6},
                                                                 {"x", "variable", 7, 4}}));
  EXPECT_EQ(s.definitions_of("x"), (std::vector<LocalSite>{{"variable", 2, 6}, {"variable", 7, 4}}));
  EXPECT_TRUE(s.definitions_of("imp").empty());
  EXPECT_EQ(s.references_of("x"),
            (std::vector<LocalSite>{{"", 2, 6}, {"", 3, 9}, {"", 5, 16}, {".member", 6, 25}, {"", 7, 4}}));
  // Names are compared with case: foo and Foo stand on the same line and are found separately.
  EXPECT_EQ(s.references_of("foo"), (std::vector<LocalSite>{{"", 8, 0}}));
  EXPECT_EQ(s.references_of("Foo"), (std::vector<LocalSite>{{"", 8, 4}}));

  // The answer is the last variable definition of that name starting at or before the position,
  // compared by line and then by column. Kinds below variable, such as variable.parameter, count
  // too. For x at (7, 3) the definition at (7, 4) starts too late, so the one at (2, 6) is given.
  const struct {
    const char* name;
    std::uint64_t line, column;
    std::optional<LocalSite> expected;
  } at[] = {
      {"x", 5, 0, LocalSite{"variable", 2, 6}},  // between the definitions at lines 2 and 7
      {"x", 7, 4, LocalSite{"variable", 7, 4}},  // starting exactly there counts
      {"x", 7, 3, LocalSite{"variable", 2, 6}},
      {"x", 2, 5, std::nullopt},
      {"p", 3, 0, LocalSite{"variable.parameter", 1, 11}},
      {"f", 9, 0, std::nullopt},  // a function is not a variable
      {"C", 9, 0, std::nullopt},
  };
  for (const auto& c : at)
    EXPECT_EQ(s.variable_definition_at(c.name, c.line, c.column), c.expected) << c.name;
}

TEST_F(EditorTest, SymbolsFromTheQuery) {
  QuerySet q;
  // The class pattern stands here twice, yet C must be listed once. A capture outside "symbol."
  // yields nothing, and one that ends at the dot gives an empty kind.
  q.symbols = R"(
(function_declaration name: (identifier) @symbol.function)
(class_declaration name: (identifier) @symbol.class)
(class_declaration name: (identifier) @symbol.class)
(template_string) @symbol.template
(comment) @symbol.
(string) @other
)";
  const std::string text =
      "/* \u00e9 */ function f() {}\n"
      "class C {}\n"
      "t = `first line\r\nsecond`;\n"
      "// ## Notes ##\n"
      "//\n"
      "s = \"str\";";
  const SyntaxState s = js(q, text);
  const std::vector<std::string> lines = lines_of(text);
  // A name is the first line of the captured text, without its '\r'. Trailing '#' and blanks go
  // too, so "// ## Notes ##" becomes "// ## Notes". The template string spans rows 2 and 3, which
  // puts the comments on rows 4 and 5.
  EXPECT_EQ(s.symbols(lines), (std::vector<OutlineSymbol>{{"/* \u00e9 */", "", 0, 0},
                                                          {"f", "function", 0, 17},
                                                          {"C", "class", 1, 6},
                                                          {"`first line", "template", 2, 4},
                                                          {"// ## Notes", "", 4, 0},
                                                          {"//", "", 5, 0}}));
  // Columns come from the given lines; a row past them has column 0.
  EXPECT_EQ(s.symbols(std::span(lines).first(1)).at(2), (OutlineSymbol{"C", "class", 1, 0}));

  // A query that finds nothing: the scanners only for Rust and Markdown, or
  // for a language whose grammar is not loaded.
  QuerySet none;
  // JavaScript has no scanner to fall back on: the query matches nothing and the list stays empty,
  // although the text holds a function.
  none.symbols = "(regex) @symbol.regex";
  EXPECT_TRUE(js(none, "function g() {}").symbols(lines_of("function g() {}")).empty());
  QuerySet json_none;  // Rust text under the JSON grammar: nothing found
  json_none.symbols = "(null) @symbol.null";
  // The JSON grammar is registered under the name rust, so the state has a tree and a query that
  // finds no null in "[1]".
  put_grammar("rust", tree_sitter_json(), json_none);
  SyntaxState rust(Language::Rust);
  rust.set_text("[1]");
  // The scanner reads the lines passed in and not the text that was set, which is how it finds
  // run. It gives column 0, not the 7 where the name starts.
  EXPECT_EQ(rust.symbols(lines_of("pub fn run() {}")), (std::vector<OutlineSymbol>{{"run", "fn", 0, 0}}));
  const SyntaxState python(Language::Python);  // not loaded: the generic scanner
  // Read before symbols is called, so the reported load goes back to creating a state and not to
  // asking for symbols.
  EXPECT_EQ(loads_reported(), 1);
  EXPECT_EQ(python.symbols(lines_of("x\nclass K:")), (std::vector<OutlineSymbol>{{"K", "class", 1, 0}}));
}

TEST_F(EditorTest, TextObjects) {
  QuerySet q;
  q.textobjects = R"(
(function_declaration) @function.outer
(function_declaration body: (statement_block) @function.inner)
((identifier) @named.a (#eq? @named.a "a"))
)";
  //                    0         1         2         3         4
  //                    0123456789012345678901234567890123456789012345
  const std::string text = "function f(a) { function g() { return a; } }";
  const SyntaxState s = js(q, text);
  const std::string_view outer[] = {"function.outer"};
  const std::string_view both[] = {"function.outer", "function.inner"};
  const std::string_view named[] = {"named.a"};
  // The smallest wanted range around the position wins. Offset 42 is just past g, but an end still
  // counts, so g [16, 42) is chosen over f [0, 44); one byte further just f is left.
  EXPECT_EQ(s.textobject_range(text, 42, outer), (ByteRange{16, 42}));  // g's end counts
  EXPECT_EQ(s.textobject_range(text, 43, outer), (ByteRange{0, 44}));
  // Offset 14 is the brace that opens f's body. Both captures of f contain it, and the body is the
  // shorter one. At 3, in the keyword, just the outer capture fits.
  EXPECT_EQ(s.textobject_range(text, 14, both), (ByteRange{14, 44}));  // the inner capture
  EXPECT_EQ(s.textobject_range(text, 3, both), (ByteRange{0, 44}));
  EXPECT_FALSE(s.textobject_range(text, 3, {}));
  // The predicates read the text the caller gives.
  EXPECT_EQ(s.textobject_range(text, 38, named), (ByteRange{38, 39}));
  const std::string other = "function f(b) { function g() { return b; } }";
  // The tree still comes from the first text. With the other one, byte 38 reads "b", the #eq? test
  // fails and the match is dropped.
  EXPECT_FALSE(s.textobject_range(other, 38, named));
}

TEST_F(EditorTest, StructuralSelection) {
  //                            0         1          2
  //                            012345678901234567 8901234567890
  const SyntaxState s = js({}, "let a = [1, 2, 3];\nfoo(x, y);");
  // Results are ranges of named nodes, so commas are passed over: shrinking at 11 gives the 1 at
  // [9, 10) and not the comma at 10. The two sibling directions differ at the edge of a list.
  // Forward from 3 the search climbs until an ancestor has a next sibling, the second statement at
  // [19, 29); backward from 1 it gives the parent, the array at [8, 17). The innermost node of a
  // category wins, hence the argument list at [22, 28) around x and not the whole call. Offsets
  // far past the text give no answer.
  const struct {
    const char* what;
    Range got, expected;
  } cases[] = {
      {"expand a cursor", s.expand_selection(12, 12), ByteRange{12, 13}},
      {"expand a node", s.expand_selection(12, 13), ByteRange{8, 17}},
      {"expand the array", s.expand_selection(8, 17), ByteRange{4, 17}},
      {"expand a part of a node", s.expand_selection(9, 12), ByteRange{8, 17}},
      {"shrink to the child at the cursor", s.shrink_selection(8, 17, 12), ByteRange{12, 13}},
      {"shrink between children", s.shrink_selection(8, 17, 11), ByteRange{9, 10}},
      {"shrink before the first child", s.shrink_selection(8, 17, 8), std::nullopt},
      {"shrink a leaf", s.shrink_selection(12, 13, 12), std::nullopt},
      {"next element", s.select_sibling(9, 10, true), ByteRange{12, 13}},
      {"past the last element", s.select_sibling(15, 16, true), ByteRange{19, 29}},
      {"previous element", s.select_sibling(12, 13, false), ByteRange{9, 10}},
      {"before the first element", s.select_sibling(9, 10, false), ByteRange{8, 17}},
      {"past the last statement", s.select_sibling(19, 29, true), std::nullopt},
      {"expression around x", s.enclosing_node(23, NodeCategory::Expression), ByteRange{22, 28}},
      {"statement around a", s.enclosing_node(4, NodeCategory::Statement), ByteRange{0, 18}},
      {"statement at the end of the text", s.enclosing_node(29, NodeCategory::Statement), ByteRange{19, 29}},
      {"no definition", s.enclosing_node(4, NodeCategory::Definition), std::nullopt},
      {"far past the text", s.expand_selection(std::uint64_t{1} << 40, std::uint64_t{1} << 40), std::nullopt},
      {"far past the text, backward", s.select_sibling(~std::uint64_t{0}, 0, false), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST_F(EditorTest, NodeCategories) {
  // The name of the node kind alone decides, and the categories overlap: return_expression is both
  // an expression and a statement. For a declaration the ending counts, so "declarations" is no
  // statement, while the bare "_declaration" is one.
  const struct {
    const char* kind;
    bool expression, statement, definition;
  } cases[] = {
      {"call_expression", true, false, false},
      {"call", true, false, false},
      {"argument_list", true, false, false},
      {"return_expression", true, true, false},
      {"variable_declaration", false, true, false},
      {"_declaration", false, true, false},  // 12 bytes
      {"declaration", false, true, false},
      {"declarations", false, false, false},
      {"expression_statement", true, true, false},
      {"method_definition", false, false, true},
      {"impl_item", false, false, true},
      {"type_declaration", false, true, true},
      {"type_alias", false, false, false},
  };
  using synhl::highlight::belongs_to;
  for (const auto& c : cases) {
    EXPECT_EQ(belongs_to(c.kind, NodeCategory::Expression), c.expression) << c.kind;
    EXPECT_EQ(belongs_to(c.kind, NodeCategory::Statement), c.statement) << c.kind;
    EXPECT_EQ(belongs_to(c.kind, NodeCategory::Definition), c.definition) << c.kind;
    // A value outside the enumeration is treated like Definition.
    EXPECT_EQ(belongs_to(c.kind, static_cast<NodeCategory>(7)), c.definition) << c.kind;
  }
  // Passing over a kind of neither: from x in "var v = x;" the variable_declaration.
  const SyntaxState s = js({}, "var v = x;");
  // The identifier x and the variable_declarator around it are no statements, so the search climbs
  // past both to the node that covers all ten bytes.
  EXPECT_EQ(s.enclosing_node(8, NodeCategory::Statement), (ByteRange{0, 10}));
}

TEST_F(EditorTest, SwapTargets) {
  //                        0         1
  //                        0123456789012345
  const SyntaxState pairs = json({}, R"({"a": 1, "b": 2})");
  // Offset 2 is the number 1. It has a sibling in the inner array, yet the whole inner array is
  // moved.
  const SyntaxState nested = json({}, "[[1, 2], [3]]");
  const SyntaxState call = js({}, "foo(x, y);");
  using P = std::pair<ByteRange, ByteRange>;
  // With a bare cursor an enclosing swap unit such as a JSON pair comes first: offset 4 is the
  // colon of the first pair, which trades places with the second. Otherwise the outermost node
  // with a sibling is taken, so in the call a cursor on x moves the argument list. The choice is
  // made before the direction is looked at, and a missing neighbour that way ends the search.
  // Selecting x itself, as [4, 5), swaps it with y.
  const struct {
    const char* what;
    Swap got, expected;
  } cases[] = {
      {"a swap unit at the cursor", pairs.swap_target(4, 4, true), P{{1, 7}, {9, 15}}},
      {"no pair before the first", pairs.swap_target(4, 4, false), std::nullopt},
      {"up to the argument list", call.swap_target(4, 4, false), P{{3, 9}, {0, 3}}},
      {"the argument list has no next sibling", call.swap_target(4, 4, true), std::nullopt},
      {"a selected node", call.swap_target(4, 5, true), P{{4, 5}, {7, 8}}},
      {"the outermost node with a sibling", nested.swap_target(2, 2, true), P{{1, 7}, {9, 12}}},
      {"without a neighbour that way", nested.swap_target(2, 2, false), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST_F(EditorTest, MatchingBrackets) {
  // The last argument also allows a search for the pair around the position. On x at 2 it makes
  // the difference between no answer and the closing bracket at 3. On a bracket itself, the
  // partner is found with either value.
  const SyntaxState s = js({}, "f(x)");
  EXPECT_EQ(s.matching_bracket(1, kParens, false), 3u);
  EXPECT_EQ(s.matching_bracket(3, kParens, false), 1u);
  EXPECT_EQ(s.matching_bracket(1, kParens, true), 3u);
  EXPECT_FALSE(s.matching_bracket(2, kParens, false));  // inside, not enclosing
  EXPECT_EQ(s.matching_bracket(2, kParens, true), 3u);
  EXPECT_FALSE(s.matching_bracket(0, kParens, false));
  EXPECT_FALSE(s.matching_bracket(2, {}, true));
  EXPECT_FALSE(s.matching_bracket(~std::uint64_t{0}, kParens, true));

  // Between "(" and ")" a word is not a one-byte node: the enclosing pair is
  // found from the bracketed parent.
  const SyntaxState word = js({}, "f(abc, (d))");
  // For a position inside a pair the answer is the closing bracket of the innermost one: 10 for
  // the word at 3, but 9 for d at 8, which has parentheses of its own.
  EXPECT_EQ(word.matching_bracket(3, kParens, true), 10u);
  EXPECT_EQ(word.matching_bracket(8, kParens, true), 9u);
  EXPECT_EQ(word.matching_bracket(10, kParens, false), 1u);

  // Sibling scans stop after 16 siblings: single-letter names as the pair,
  // with array holes between them.
  const BracketPair ab[] = {{U'a', U'b'}};
  // With 15 commas the a is at 1 and the b at 17, 16 siblings apart and just in reach. One comma
  // more puts the b at 18, and the search fails from both ends.
  const std::string near = "[a" + std::string(15, ',') + "b]";
  const std::string far = "[a" + std::string(16, ',') + "b]";
  EXPECT_EQ(js({}, near).matching_bracket(17, ab, false), 1u);
  EXPECT_EQ(js({}, near).matching_bracket(1, ab, false), 17u);
  EXPECT_FALSE(js({}, far).matching_bracket(18, ab, false));
  EXPECT_FALSE(js({}, far).matching_bracket(1, ab, false));
  // Nested pairs of the same kind count depth.
  const SyntaxState deep = js({}, "[a,a,b,b]");
  // Going back from 7, the b at 5 opens a level that the a at 3 closes again, so the match is the
  // a at 1.
  EXPECT_EQ(deep.matching_bracket(7, ab, false), 1u);
  EXPECT_EQ(deep.matching_bracket(5, ab, false), 3u);
}

TEST_F(EditorTest, IndentLevels) {
  QuerySet q;
  q.indents = "(object) @indent (array) @indent (pair) @other";
  //                                0123456789012
  const SyntaxState s = json(q, R"({"a": [1, 2]})");
  // The level is the number of @indent nodes around the offset. The 1 at 7 lies in the object and
  // in the array, and the @other capture on the pair does not add to it.
  EXPECT_EQ(s.indent_level(7), 2u);  // inside both
  EXPECT_EQ(s.indent_level(0), 1u);
  // Ends are exclusive here, unlike in textobject_range: the array covers [6, 12), so at 12 just
  // the object is left, and at 13 nothing.
  EXPECT_EQ(s.indent_level(12), 1u);  // the array's end byte
  EXPECT_EQ(s.indent_level(13), 0u);
  EXPECT_EQ(s.indent_level(99), 0u);  // clamped to the text
  QuerySet other;
  other.indents = "(object) @outdent";
  // A query without an @indent capture is treated like a missing one: the answer is empty and not
  // 0.
  EXPECT_FALSE(json(other, "{}").indent_level(0));
}

TEST_F(EditorTest, StringsAndComments) {
  //                           0         1          2
  //                           012345678 9012 3456789012 3
  const SyntaxState s = js({}, "let s = \"str\"; // note\nx");
  // Both quotes belong to the string, which covers [8, 13), so 12 is inside and the semicolon at
  // 13 is not. The comment covers [15, 22) and ends before the newline at 22. Offset 24 is the end
  // of the text, and larger ones are outside as well.
  const struct {
    std::uint64_t at;
    bool expected;
  } cases[] = {{8, true},   {10, true},  {12, true},  {15, true},  {21, true},  {4, false},
               {13, false}, {22, false}, {23, false}, {24, false}, {99, false}, {~std::uint64_t{0}, false}};
  for (const auto& c : cases) EXPECT_EQ(s.in_string_or_comment(c.at), c.expected) << c.at;
}

TEST_F(EditorTest, TopLevelLineRanges) {
  const SyntaxState s = js({},
                           "function a() {\n"        // 0
                           "  function inner() {\n"  // 1
                           "  }\n"                   // 2
                           "}\n"                     // 3
                           "function b() {}\n"       // 4
                           "let x = [\n"             // 5
                           "  1];\n"                 // 6
                           "function c() {\n"        // 7
                           "\n"                      // 8
                           "}\n");                   // 9
  using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  // The pairs hold the first and the last line, both inclusive. b fits on one line and is left
  // out, and inner is not at the top level.
  EXPECT_EQ(s.top_level_node_line_ranges("function_declaration"), (Ranges{{0, 3}, {7, 9}}));
  EXPECT_EQ(s.top_level_node_line_ranges("lexical_declaration"), (Ranges{{5, 6}}));
  // The kind has to match in full; a mere beginning of function_declaration finds nothing.
  EXPECT_TRUE(s.top_level_node_line_ranges("function").empty());

  // At trace level the call is timed by a span carrying its source position.
  const std::uint8_t gate = loglib::detail::level_gate.load();
  loglib::detail::level_gate.store(0x80 | loglib::LogLevel::Trace);
  ::testing::internal::CaptureStderr();
  (void)s.top_level_node_line_ranges("function_declaration");
  const std::string log = ::testing::internal::GetCapturedStderr();
  loglib::detail::level_gate.store(gate);
  EXPECT_THAT(log, HasSubstr(R"("message":"perf span")"));
  EXPECT_THAT(log, HasSubstr(R"("module":"synhl::highlight","function":"top_level_node_line_ranges")"));
  // File and line are compared literally, so this text has to change together with the position
  // that the span reports.
  EXPECT_THAT(log, HasSubstr(R"("file":"libs/synhl/src/highlight","line":666,)"));
  EXPECT_THAT(log, HasSubstr(R"("span":"top_level_node_line_ranges")"));
}

}  // namespace
