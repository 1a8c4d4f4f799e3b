/*
 * Checks the inline parser by turning its node trees into short strings and comparing them with
 * expected pictures. The two show functions call each other to walk a tree: the list form joins
 * nodes with a space, the node form puts children in brackets. Other tests look at the byte ranges
 * of top-level nodes, the nesting limit, ill-formed input and parses that follow a very long one.
 * The last large test uses expect_from, which walks the tree in the same recursive way, to see
 * which memory resource the strings and lists report.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory_resource>
#include <span>
#include <string>

#include "md_parser/inline.hpp"

namespace {

using md_parser::inline_::Inline;
using Kind = Inline::Kind;

// A compact picture of a node list: T(text), Code(..), Em[..], St[..],
// SE[..], Del[..], Link(url|title)[..], Img(src|title)[..], Html(..),
// M(..), DM(..), SB, HB.
std::string show(std::span<const Inline> list);

std::string show(const Inline& n) {
  const std::string text(n.text);
  // A title that is present but empty still shows its "|", which tells it apart from no title.
  const auto title = [&] { return n.title ? "|" + std::string(*n.title) : std::string(); };
  switch (n.kind) {
    case Kind::Text:
      return "T(" + text + ")";
    case Kind::SoftBreak:
      return "SB";
    case Kind::HardBreak:
      return "HB";
    case Kind::Code:
      return "Code(" + text + ")";
    case Kind::Emphasis:
      return "Em[" + show(n.children) + "]";
    case Kind::Strong:
      return "St[" + show(n.children) + "]";
    case Kind::StrongEmphasis:
      return "SE[" + show(n.children) + "]";
    case Kind::Strikethrough:
      return "Del[" + show(n.children) + "]";
    case Kind::Link:
      return "Link(" + text + title() + ")[" + show(n.children) + "]";
    case Kind::Image:
      return "Img(" + text + title() + ")[" + show(n.children) + "]";
    case Kind::Html:
      return "Html(" + text + ")";
    case Kind::Math:
      return "M(" + text + ")";
    case Kind::DisplayMath:
      return "DM(" + text + ")";
  }
  return "?";
}

std::string show(std::span<const Inline> list) {
  std::string out;
  // The space goes in only once out holds something, so a list of one node has none and an empty
  // list gives "", as in "SE[]".
  for (const Inline& n : list) out += (out.empty() ? "" : " ") + show(n);
  return out;
}

TEST(InlineParse, Rules) {
  // The pictures also fix where text nodes split: "*a**" expects T(*a) T(**), two nodes, since a
  // run of two cannot close a single star and then finds no closer of its own. Pairs that differ
  // by a byte mark the edge of a rule: one space before a newline gives SB and two give HB, and
  // "$x$" is a formula while "$ x$" stays text.
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"abc", "T(abc)"},
      // breaks and escapes
      {"foo  \nbar", "T(foo) HB T(bar)"},
      {"foo\\\nbar", "T(foo) HB T(bar)"},
      {"foo \nbar", "T(foo) SB T(bar)"},
      {"a \\  \nb", "T(a) HB T(b)"},
      {"\\*not\\*", "T(*not*)"},
      {"\\a", "T(\\a)"},
      {"a\\", "T(a\\)"},
      // code spans
      {"``a`b``", "Code(a`b)"},
      {"` a `", "Code(a)"},
      {"`  `", "Code(  )"},
      {"``x", "T(``x)"},
      {"`a\nb`", "Code(a b)"},
      // emphasis
      {"*a*", "Em[T(a)]"},
      {"**a**", "St[T(a)]"},
      {"***a***", "SE[T(a)]"},
      {"****a***", "SE[T(*a)]"},
      {"*a**", "T(*a) T(**)"},
      {"_ _a_", "Em[T( ) T(_a)]"},
      {"a * b * c", "T(a ) Em[T( b )] T( c)"},
      {"******", "SE[]"},
      {"snake_case_name", "T(snake) Em[T(case)] T(name)"},
      {"*a\\*b*", "Em[T(a*b)]"},
      // strikethrough
      {"~~x~~", "Del[T(x)]"},
      {"~~~~", "Del[]"},
      {"~~~", "T(~~~)"},
      {"~x~", "T(~x~)"},
      // formulas
      {"$x$", "M(x)"},
      {"$ x$", "T($ x) T($)"},
      {"$x $", "T($x ) T($)"},
      {"$$a+b$$", "DM(a+b)"},
      {"$$$$", "DM()"},
      {"$a$$b$", "M(a$) T(b) T($)"},
      {"$x\u00a0$", "T($x\u00a0) T($)"},
      // angle brackets
      {"<a://b>", "Link(a://b)[T(a://b)]"},
      {"<a@b>", "Link(a@b)[T(a@b)]"},
      {"<b>", "Html(<b>)"},
      {"<>", "Html(<>)"},
      {"<a@b c>", "Html(<a@b c>)"},
      {"<img src=\"x://y\">", "Link(img src=\"x://y\")[T(img src=\"x://y\")]"},
      {"a < b > c", "T(a ) Html(< b >) T( c)"},
      {"a <\nb>", "T(a ) T(<) SB T(b>)"},
      // links and images
      {"[t](u)", "Link(u)[T(t)]"},
      {"[t](u \"T\")", "Link(u|T)[T(t)]"},
      {"[t](<u v> 'T')", "Link(u v|T)[T(t)]"},
      {"[t](u (T) x)", "Link(u|T)[T(t)]"},
      {"[t](u \"T)", "Link(u)[T(t)]"},
      {"[t]()", "Link()[T(t)]"},
      {"[t] (u)", "T([t] (u))"},
      {"[a[b]c](d)", "Link(d)[T(a) T([b]c)]"},
      {"[t](a(b)c)", "Link(a(b)c)[T(t)]"},
      {"[t](a\\)b)", "Link(a\\)b)[T(t)]"},
      {"[a\\]b](c)", "Link(c)[T(a]b)]"},
      {"[*a*](u)", "Link(u)[Em[T(a)]]"},
      {"![a](i.png)", "Img(i.png)[T(a)]"},
      {"![a]", "T(!) T([a])"},
      {"a!b", "T(a!b)"},
      // wiki links
      {"[[Page]]", "Link(wiki:Page)[T(Page)]"},
      {"[[ Page | Label ]]", "Link(wiki:Page)[T(Label)]"},
      {"[[Page|]]", "Link(wiki:Page)[T(Page)]"},
      {"[[|x]]", "T([) T([|x]])"},
      {"[[a\nb]]", "T([) T([a) SB T(b]])"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(md_parser::inline_::parse_inlines_without_spans(c.in)), c.out) << c.in;
  }
}

TEST(InlineParse, RangesLieOnTheSource) {
  // Positions are byte offsets and ends are exclusive. The emphasis covers its markers too, so it
  // runs from 2 to 5, not only over the "c" at 3.
  const auto spans = md_parser::inline_::parse_inlines("ab*c*");
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].start, 0u);
  EXPECT_EQ(spans[0].end, 2u);
  EXPECT_EQ(spans[1].start, 2u);
  EXPECT_EQ(spans[1].end, 5u);

  const auto wide = md_parser::inline_::parse_inlines("\u00e9*x*");
  ASSERT_EQ(wide.size(), 2u);
  // U+00E9 takes two bytes in UTF-8, so the emphasis starts at 2 although it is the second
  // character.
  EXPECT_EQ(wide[1].start, 2u);
  EXPECT_EQ(wide[1].end, 5u);

  // Text before a hard break ends at the newline; the break is the newline;
  // an image starts at its "!"; failed openers start new text nodes.
  const auto lines = md_parser::inline_::parse_inlines("ab  \n![i](s) [x");
  std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
  for (const auto& s : lines) got.emplace_back(s.start, s.end);
  // The first range still covers the two spaces at 2 and 3, which the break takes out of the text.
  // The image fills 5 to 12, the space after it 12 to 13, and the unclosed "[" opens a node at 13
  // that runs to the end, 15. Each range starts where the one before ended.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> want = {
      {0, 4}, {4, 5}, {5, 12}, {12, 13}, {13, 15}};
  EXPECT_EQ(got, want);
}

TEST(InlineParse, DepthIsBounded) {
  // Forty nested links: below the limit the content stays one text as
  // written, and the whole parse returns.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "[";
  text += "x";
  for (int i = 0; i < 40; ++i) text += "](u)";
  auto list = md_parser::inline_::parse_inlines_without_spans(text);
  int depth = 0;
  const Inline* node = list.empty() ? nullptr : &list[0];
  while (node && node->kind == Kind::Link) {
    ++depth;
    node = node->children.empty() ? nullptr : &node->children[0];
  }
  EXPECT_EQ(depth, md_parser::inline_::max_depth + 1);
  // node is null if the list was empty or the innermost link had no children, so the test has to
  // stop before reading through it.
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->kind, Kind::Text);
  // Seven of the forty brackets are left, so 33 links were opened, which matches a max_depth of
  // 32. A change of that limit changes this string too.
  EXPECT_EQ(node->text.substr(0, 9), "[[[[[[[x]");
}

TEST(InlineParse, LongListsLeaveLaterParsesAlone) {
  // A list longer than a parse keeps buffers for, then short ones again.
  std::string text;
  // Each repeat gives two nodes, the emphasis and the space after it. So 3000 repeats make 6000
  // nodes, and the last pair sits at 5998 and 5999.
  for (int i = 0; i < 3000; ++i) text += "*a* ";
  const auto long_list = md_parser::inline_::parse_inlines_without_spans(text);
  ASSERT_EQ(long_list.size(), 6000u);
  EXPECT_EQ(show(long_list[5998]), "Em[T(a)]");
  EXPECT_EQ(show(long_list[5999]), "T( )");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(show(md_parser::inline_::parse_inlines_without_spans("x *b* [c](u)")),
              "T(x ) Em[T(b)] T( ) Link(u)[T(c)]");
  }
}

TEST(InlineParse, IllFormedBytesBecomeReplacementCharacters) {
  const auto spans = md_parser::inline_::parse_inlines("a\xff*b\xc3*");
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].inline_.text, "a\uFFFD");
  // Ranges count the bytes of the source as given. An ill-formed byte is one byte there, though
  // the U+FFFD put in its place takes three in the text. The source is six bytes long, so the
  // emphasis ends at 6.
  EXPECT_EQ(spans[1].end, 6u);
  EXPECT_EQ(show(spans[1].inline_), "Em[T(b\uFFFD)]");
}

TEST(InlineParse, ListsKeepTheirOrder) {
  const auto lists = md_parser::inline_::parse_inline_lists({"*a*", "", "b"});
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(show(lists[0]), "Em[T(a)]");
  EXPECT_TRUE(lists[1].empty());
  EXPECT_EQ(show(lists[2]), "T(b)");
}

// Every string and list a node owns comes from `resource`.
void expect_from(std::span<const Inline> list, std::pmr::memory_resource* resource,
                 const std::string& where) {
  // Goes down into the children as well, since a resource could be right at the top level and lost
  // further in; `where` names the walk that failed.
  for (const Inline& n : list) {
    EXPECT_EQ(n.text.get_allocator().resource(), resource) << where;
    EXPECT_EQ(n.children.get_allocator().resource(), resource) << where;
    if (n.title) {
      EXPECT_EQ(n.title->get_allocator().resource(), resource) << where;
    }
    expect_from(n.children, resource, where);
  }
}

TEST(InlineParse, NodesComeFromTheGivenResource) {
  // Long texts, so that strings leave their inline buffers.
  const std::string long_word(40, 'w');
  // Mixes long and short texts and titles, nested children, an escape, a code span with a line
  // break and an ill-formed byte, so text that differs from its source bytes is covered along with
  // text that matches them.
  const std::string text = "a " + long_word + " **b [c *" + long_word + "*](http://" + long_word + " \"" +
                           long_word + "\")** ![" + long_word + "](/i 't') [[" + long_word + "|x]] <http://" +
                           long_word + "> `" + long_word + "\n` $" + long_word + "$ a\\*b\n~~d~~ \xff" +
                           long_word;
  const auto plain = md_parser::inline_::parse_inlines_without_spans(text);
  expect_from(plain, std::pmr::get_default_resource(), "default");

  std::pmr::monotonic_buffer_resource arena;
  {
    const auto list = md_parser::inline_::parse_inlines_without_spans(text, &arena);
    EXPECT_EQ(list.get_allocator().resource(), &arena);
    expect_from(list, &arena, "arena");
    EXPECT_EQ(list, plain);

    std::vector<Inline> spanned;
    for (const auto& s : md_parser::inline_::parse_inlines(text, &arena)) spanned.push_back(s.inline_);
    // The two lists have different allocator types, so their elements are compared rather than the
    // lists themselves.
    EXPECT_TRUE(std::ranges::equal(spanned, plain));

    // A copy made without a resource no longer depends on the arena.
    const md_parser::inline_::Inlines copy = list;
    expect_from(copy, std::pmr::get_default_resource(), "copy");
    EXPECT_EQ(copy, plain);

    // Moved to a list of another resource, every node is built anew there.
    md_parser::inline_::Inlines source = list;
    // Declared before the list that uses it, so it is destroyed after that list.
    std::pmr::monotonic_buffer_resource other;
    const md_parser::inline_::Inlines moved(std::move(source), &other);
    expect_from(moved, &other, "moved");
    EXPECT_EQ(moved, plain);

    // Nodes assigned into the arena's list, copied or moved, are rebuilt
    // there.
    md_parser::inline_::Inlines assigned(plain.size(), &arena);
    for (std::size_t i = 0; i < plain.size(); ++i) {
      // Even places are copied and odd ones moved, so one list covers both forms of assignment.
      // The move takes from a fresh copy, because plain is still needed for the comparison below.
      if (i % 2 == 0) {
        assigned[i] = plain[i];
      } else {
        Inline node = plain[i];
        assigned[i] = std::move(node);
      }
    }
    expect_from(assigned, &arena, "assigned");
    EXPECT_EQ(assigned, plain);
  }
  // Comes after the block, when the lists that live in the arena are gone; released earlier, they
  // would be left pointing at freed memory.
  arena.release();
}

// Leading white space is skipped and text after the closing mark is ignored. A text that does not
// open with a quote or "(", or that lacks the closing mark, gives no title at all rather than an
// empty one.
TEST(InlineParse, LinkTitles) {
  EXPECT_EQ(md_parser::inline_::parse_link_title("  'a' b"), "a");
  EXPECT_EQ(md_parser::inline_::parse_link_title("(a)"), "a");
  EXPECT_EQ(md_parser::inline_::parse_link_title("x"), std::nullopt);
  EXPECT_EQ(md_parser::inline_::parse_link_title("\"a"), std::nullopt);
  EXPECT_EQ(md_parser::inline_::parse_link_title(""), std::nullopt);
}

}  // namespace
