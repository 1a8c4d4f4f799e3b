/*
 * Builds GrammarError values of different kinds and compares each one's to_string() with its exact
 * display text, so a change in wording or spacing fails here.
 */
#include "synhl/grammar/error.hpp"

#include <gtest/gtest.h>

using synhl::grammar::GrammarError;

TEST(GrammarErrorTest, DisplayTexts) {
  // The two AbiVersion rows sit just outside the range 13..=15, 16 above and 12 below, and get the
  // same wording. With an empty Query message the prefix stays, so the text ends in a colon and a
  // space.
  const struct {
    GrammarError error;
    const char* text;
  } cases[] = {
      {{GrammarError::NotBuilt{}}, "not built"},
      {{GrammarError::Dlopen{"libx.so: cannot open"}}, "dlopen failed: libx.so: cannot open"},
      {{GrammarError::MissingSymbol{"undefined symbol"}}, "missing language symbol: undefined symbol"},
      {{GrammarError::AbiVersion{16}}, "grammar ABI 16 outside supported 13..=15"},
      {{GrammarError::AbiVersion{12}}, "grammar ABI 12 outside supported 13..=15"},
      {{GrammarError::NoManifestEntry{}}, "no manifest entry"},
      {{GrammarError::Git{"cannot read manifest: No such file or directory"}},
       "git failed: cannot read manifest: No such file or directory"},
      {{GrammarError::NoParserSource{}}, "grammar source has no src/parser.c"},
      {{GrammarError::Compile{"exit status 1"}}, "compile failed: exit status 1"},
      {{GrammarError::ParserInit{"M"}}, "tree-sitter parser init failed: M"},
      {{GrammarError::Query{"M", "highlights"}}, "invalid highlights.scm: M"},
      {{GrammarError::Query{"", "indents"}}, "invalid indents.scm: "},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}
