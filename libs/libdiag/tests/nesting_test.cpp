// Groups, sequence blocks and tree lines nest at most 256 levels, so a
// source of 100,000 nested levels fails cleanly instead of exhausting the
// stack of the parser or of the stages after it.

#include <gtest/gtest.h>

#include <string>

#include "libdiag/parse.hpp"

namespace {

using libdiag::parse;

// `levels` nested openers, each on its own line, then as many closing lines.
std::string nested(const std::string& header, const std::string& open, std::size_t levels) {
  std::string s = header;
  for (std::size_t i = 0; i < levels; ++i) s += open + "\n";
  for (std::size_t i = 0; i < levels; ++i) s += "}\n";
  return s;
}

std::string error_at(std::string_view statement, std::size_t byte) {
  return "expected at most 256 nesting levels, found " + std::string(statement) + " at byte " +
         std::to_string(byte);
}

TEST(Nesting, GroupsAndBlocksNestUpTo256Levels) {
  const struct {
    std::string header;
    std::string open;
  } kinds[] = {{"", "g {"}, {"graph\n", "  g: \"label\" {"}, {"seq\n", "loop {"}, {"seq\n", "group x {"}};
  for (const auto& k : kinds) {
    EXPECT_TRUE(parse(nested(k.header, k.open, 256))) << k.open;
    const std::size_t line = k.open.size() + 1;
    const std::string stmt(k.open.substr(k.open.find_first_not_of(' ')));
    EXPECT_EQ(parse(nested(k.header, k.open, 257)).error(), error_at(stmt, k.header.size() + 256 * line))
        << k.open;
    EXPECT_EQ(parse(nested(k.header, k.open, 100'000)).error(), error_at(stmt, k.header.size() + 256 * line))
        << k.open;
  }
}

TEST(Nesting, ElsePartsCountAsTheirBlocksLevel) {
  // 255 loops, then a block with an else part at level 256, holding a message.
  std::string s = "seq\n";
  for (int i = 0; i < 255; ++i) s += "loop {\n";
  s += "alt {\n}\nelse {\nA -> B: deep\n}\n";
  for (int i = 0; i < 255; ++i) s += "}\n";
  EXPECT_TRUE(parse(s));
}

TEST(Nesting, TreeLinesNestUpTo256Levels) {
  const auto outline = [](std::size_t levels) {
    std::string s = "tree\n";
    for (std::size_t i = 0; i < levels; ++i) s += std::string(i, ' ') + "n\n";
    return s;
  };
  const auto ok = parse(outline(256));
  ASSERT_TRUE(ok);
  const auto* tree = std::get_if<libdiag::TreeDiagram>(&*ok);
  ASSERT_NE(tree, nullptr);
  std::size_t depth = 0;
  for (const auto* level = &tree->roots; !level->empty(); level = &level->front().children) ++depth;
  EXPECT_EQ(depth, 256u);

  const std::string deep = outline(257);
  const std::size_t last_line = deep.rfind("\n", deep.size() - 2) + 1;
  EXPECT_EQ(parse(deep).error(), error_at("n", last_line));
  EXPECT_FALSE(parse(outline(1000)));
  // Going back up frees levels again.
  EXPECT_TRUE(parse(outline(256) + "n\n" + outline(256).substr(5)));
}

}  // namespace
