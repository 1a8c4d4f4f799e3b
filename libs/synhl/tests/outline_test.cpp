#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "synhl/editor.hpp"

namespace {

using synhl::highlight::fallback_symbols;
using synhl::highlight::OutlineSymbol;
using synhl::lang::Language;

using Lines = std::vector<std::string>;
using Symbols = std::vector<OutlineSymbol>;

TEST(FallbackSymbolsTest, LineScanners) {
  const struct {
    Language language;
    Lines lines;
    Symbols expected;
  } cases[] = {
      // Rust: modifiers in front of the item keyword.
      {Language::Rust, {"pub(super) async fn load(x: u32) {"}, {{"load", "fn", 0, 0}}},
      {Language::Rust, {"pub(super)fn x"}, {}},
      {Language::Rust, {"pub(crate"}, {}},
      {Language::Rust, {"const fn f() {}"}, {{"f", "fn", 0, 0}}},
      {Language::Rust, {"const MAX: u32 = 1;"}, {{"MAX", "const", 0, 0}}},
      {Language::Rust, {"pub unsafe extern \"C\" fn cb() {}"}, {{"cb", "fn", 0, 0}}},
      {Language::Rust, {"extern \"C fn cb()"}, {}},
      {Language::Rust, {"macro_rules! vec_of {"}, {{"vec_of", "macro", 0, 0}}},
      {Language::Rust, {"impl<T> Foo for Bar {"}, {}},
      {Language::Rust, {"impl Foo for Bar {"}, {{"Foo", "impl", 0, 0}}},
      {Language::Rust, {"static mut X: i32 = 0;"}, {{"mut", "static", 0, 0}}},
      {Language::Rust,
       {"struct  Wide;", "enum E {", "trait T {", "type A = B;", "mod m;", "fn ()"},
       {{"Wide", "struct", 0, 0},
        {"E", "enum", 1, 0},
        {"T", "trait", 2, 0},
        {"A", "type", 3, 0},
        {"m", "mod", 4, 0}}},
      {Language::Rust, {"", "    fn inner() {"}, {{"inner", "fn", 1, 4}}},
      // Unicode: a no-break space indents by two bytes; letters and digits beyond ASCII
      // belong to names, punctuation ends them.
      {Language::Rust, {"\u00a0fn gr\u00fc\u00dfe\u0663\u00b7x()"}, {{"gr\u00fc\u00dfe\u0663", "fn", 0, 2}}},
      // Generic: no white space skipped after the keyword.
      {Language::Plain, {"function  f() {"}, {}},
      {Language::Plain,
       {"class Foo:", "  function go() {", "fn", "struct S {"},
       {{"Foo", "class", 0, 0}, {"go", "fn", 1, 2}, {"S", "struct", 3, 0}}},
      {Language::Csv, {"fn x", "impl Y"}, {{"x", "fn", 0, 0}}},
      // Markdown headings.
      {Language::Markdown, {"## Title ##"}, {{"Title", "h2", 0, 0}}},
      {Language::Markdown, {"# Notes#"}, {{"Notes", "h1", 0, 0}}},
      {Language::Markdown, {"####### seven", "#hashtag", "##", "## ", "######\tsix"}, {{"six", "h6", 4, 0}}},
      {Language::Markdown, {"  ### Indented"}, {{"Indented", "h3", 0, 2}}},
      {Language::Markdown,
       {"```", "# not a heading", "```", "~~~md", "Title", "===", "~~~", "# After"},
       {{"After", "h1", 7, 0}}},
      {Language::Markdown, {" Title ", "==="}, {{"Title", "h1", 0, 1}}},
      {Language::Markdown, {"Title", "=="}, {}},
      {Language::Markdown, {"Sub", "-----", "", "---", "Mixed", "=-="}, {{"Sub", "h2", 0, 0}}},
      {Language::Markdown, {"# Top", "---"}, {{"Top", "h1", 0, 0}, {"# Top", "h2", 0, 0}}},
  };
  for (const auto& c : cases) {
    const Symbols got = fallback_symbols(c.language, c.lines);
    EXPECT_EQ(got, c.expected) << c.lines.front();
  }
}

}  // namespace
