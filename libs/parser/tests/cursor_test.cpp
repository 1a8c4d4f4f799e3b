/*
 * Pins how Cursor moves over bytes and decoded characters, and the White_Space and UTF-8 helpers
 * declared beside it. Positions are byte offsets, so tests with non-ASCII text show where bytes
 * and characters part.
 */
#include "parser/cursor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using parser::Cursor;
using parser::end_marker;

// The first character and the rest are taken by two calls, so the full name is cut out afterwards
// with slice.
TEST(Cursor, ReadsAnIdentifierWithDashesAndDigits) {
  Cursor c("ab-c_9 x");
  EXPECT_EQ(c.eat_ident_start(), U'a');
  EXPECT_EQ(c.eat_ident_rest(), "b-c_9");
  EXPECT_EQ(c.pos(), 6u);
  EXPECT_EQ(c.slice(0, c.pos()), "ab-c_9");
  EXPECT_EQ(c.peek(), U' ');
}

// The digit and the dash may continue a name but not start it, and a failed call leaves the
// position at 0.
TEST(Cursor, IdentifierStartIsAnAsciiLetterOrUnderscore) {
  for (std::string_view text : {"9ab", "-a", "\u00e9t\u00e9", " a", ""}) {
    Cursor c(text);
    EXPECT_EQ(c.eat_ident_start(), end_marker) << text;
    EXPECT_EQ(c.pos(), 0u) << text;
  }
  Cursor under("_x");
  EXPECT_EQ(under.eat_ident_start(), U'_');
  // A non-ASCII letter ends the run.
  Cursor accented("a\u00e9b");
  accented.eat_ident_start();
  EXPECT_EQ(accented.eat_ident_rest(), "");
}

// The characters take 1, 2, 3 and 4 bytes, so the position is 3 after the second and 10, the
// length, after the last.
TEST(Cursor, PeekAndBumpDecodeCharactersAndStopAtTheEnd) {
  Cursor c("a\u00e9\u20ac\U0001F600");
  EXPECT_EQ(c.peek(), U'a');
  EXPECT_EQ(c.bump(), U'a');
  EXPECT_EQ(c.bump(), U'\u00e9');
  EXPECT_EQ(c.pos(), 3u);
  EXPECT_EQ(c.bump(), U'\u20ac');
  EXPECT_EQ(c.bump(), U'\U0001F600');
  EXPECT_EQ(c.pos(), c.text().size());
  EXPECT_EQ(c.peek(), end_marker);
  EXPECT_EQ(c.bump(), end_marker);
  EXPECT_EQ(c.pos(), c.text().size());
}

TEST(Cursor, EatAndStartsWithCompareBytes) {
  Cursor c("-->x");
  EXPECT_TRUE(c.starts_with("--"));
  EXPECT_EQ(c.pos(), 0u);
  // The text starts with "--", so "->" does not match, and the failure leaves all three bytes for
  // the next call.
  EXPECT_FALSE(c.eat("->"));
  EXPECT_TRUE(c.eat("-->"));
  EXPECT_EQ(c.rest(), "x");
  EXPECT_FALSE(c.eat("xy"));
  EXPECT_TRUE(c.eat(""));
}

// Stops at the line feed at offset 3, and does not take a no-break space at all.
TEST(Cursor, SkipSpacesMovesOverSpaceAndTabOnly) {
  Cursor c(" \t \nx");
  c.skip_spaces();
  EXPECT_EQ(c.pos(), 3u);
  Cursor nbsp("\u00a0x");
  nbsp.skip_spaces();
  EXPECT_EQ(nbsp.pos(), 0u);
}

TEST(Cursor, WordIsTheRunUpToWhiteSpace) {
  Cursor c("  varchar(255) not null");
  EXPECT_EQ(c.word(), "varchar(255)");
  EXPECT_EQ(c.word(), "not");
  EXPECT_EQ(c.word(), "null");
  // Nothing is left after "null", and the end gives nullopt, not an empty word.
  EXPECT_EQ(c.word(), std::nullopt);

  Cursor blank("   ");
  EXPECT_EQ(blank.word(), std::nullopt);
  // The blanks are consumed although no word was found.
  EXPECT_EQ(blank.pos(), 3u);

  // Any White_Space ends a word, not only spaces and tabs; a leading one
  // that skip_spaces does not take gives no word.
  Cursor ideographic("a\u3000b");
  EXPECT_EQ(ideographic.word(), "a");
  // The ideographic space is still unread: skip_spaces does not take it and the word loop stops at
  // it.
  EXPECT_EQ(ideographic.word(), std::nullopt);
}

TEST(Cursor, RestIsBlankUsesWhiteSpace) {
  const struct {
    std::string_view text;
    bool blank;
  } cases[] = {
      {"", true},        {" \t\r\n\v\f", true},
      {"\u00a0", true},  {"\u0085\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000", true},
      {"\u200b", false},  // zero width space is not White_Space
      {" x ", false},
  };
  for (const auto& k : cases) EXPECT_EQ(Cursor(k.text).rest_is_blank(), k.blank) << k.text;
}

// The base 40 plus the 6 bytes of "table " give 46, while pos counts from the sub text and is 0.
TEST(Cursor, SubsliceCountsFromTheParentsBase) {
  const std::string_view line = "table users {";
  const Cursor c = Cursor::subslice(line, 40, line.substr(6));
  EXPECT_EQ(c.pos(), 0u);
  EXPECT_EQ(c.offset(), 46u);
  EXPECT_EQ(c.rest(), "users {");
  // The sub text may run past the parent's end; only its start is checked.
  EXPECT_EQ(Cursor::subslice(line.substr(0, 5), 0, line.substr(6)).offset(), 6u);
}

// The sub text starts at byte 1 and the parent at byte 2 of the same buffer, so the distance would
// be negative.
TEST(CursorDeathTest, SubsliceBeforeTheParentStops) {
  const std::string_view line = "abcdef";
  EXPECT_DEATH(Cursor::subslice(line.substr(2), 0, line.substr(1)), "subslice must come from parent");
}

TEST(Trim, RemovesWhiteSpaceAtTheEndsOnly) {
  EXPECT_EQ(parser::trim(" \u00a0a b\u3000\t"), "a b");
  EXPECT_EQ(parser::trim_end("  a  "), "  a");
  // The zero width space is not White_Space, so trim keeps it.
  EXPECT_EQ(parser::trim("\u200ba"), "\u200ba");
  EXPECT_EQ(parser::trim("\xff "), "\xff");  // ill-formed bytes stay
}

TEST(ValidUtf8, RejectsIllFormedSequences) {
  for (std::string_view ok : {"", "abc", "\u00e9", "\U0010FFFF"}) EXPECT_TRUE(parser::valid_utf8(ok)) << ok;
  // In order: a byte that UTF-8 never uses, an overlong form, a surrogate, a value above U+10FFFF,
  // a cut-off sequence and a stray continuation byte.
  for (std::string_view bad : {"\xff", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "a\x80"})
    EXPECT_FALSE(parser::valid_utf8(bad));
}

}  // namespace
