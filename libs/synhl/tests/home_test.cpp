/*
 * Checks where the grammar home is and how grammars.toml in it is read. home_dir() answers from an
 * override or from HOME, and read_manifest() turns one table of the file into a GrammarSource or a
 * GrammarError. The manifest tests write the file with put() and compare the result with values
 * built by git() and path(). HOME and the override belong to the whole process, so a test must set
 * up the state it needs before it calls a reader.
 */
#include "synhl/grammar/home.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.hpp"
#include "synhl/grammar/queries.hpp"
#include "synhl/grammar/seed.hpp"

namespace {

using synhl::grammar::GrammarError;
using synhl::grammar::GrammarSource;
using synhl::grammar::home_dir;
using synhl::grammar::read_manifest;
using synhl_test::TempHome;

// Without a usable HOME there is no grammar home, never a folder relative to
// the current one; every reader of the home reports it.
TEST(HomeDirTest, FollowsHome) {
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(home_dir(), "/home/someone/.kiv");
  // The null pointer stands for an unset HOME. It needs a branch of its own because setenv takes a
  // string, and the failure message below must not stream a null pointer.
  for (const char* home : {"", "relative/home", static_cast<const char*>(nullptr)}) {
    if (home) {
      setenv("HOME", home, 1);
    } else {
      unsetenv("HOME");
    }
    const auto dir = home_dir();
    ASSERT_FALSE(dir) << (home ? home : "unset");
    EXPECT_EQ(dir.error(), synhl::grammar::kNoHomeText);
    // read_manifest reports the missing home as a Git error, hence the "git failed: " prefix
    // although the lookup never got as far as a source.
    EXPECT_EQ(read_manifest("json").error().to_string(),
              fmt::format("git failed: {}", synhl::grammar::kNoHomeText));
    // load_queries returns a query set rather than an error, so a missing home shows only as
    // absent highlights.
    EXPECT_FALSE(synhl::grammar::load_queries("json").highlights);
    EXPECT_EQ(synhl::grammar::seed_home().error(), synhl::grammar::kNoHomeText);
  }
}

// The override is set once per process, so it is tried in a child process.
TEST(HomeDirTest, OverrideFirstCallWins) {
  // The child reports through its exit status, 0 only if both lookups gave the first override. Its
  // changes to HOME and to the override end with it and do not reach the tests that follow.
  EXPECT_EXIT(
      {
        synhl::grammar::set_home_override("/srv/grammars");
        synhl::grammar::set_home_override("/other");
        setenv("HOME", "/home/someone", 1);
        const bool first = home_dir() == "/srv/grammars";
        unsetenv("HOME");  // an absolute override needs no HOME
        const bool second = home_dir() == "/srv/grammars";
        std::exit(first && second ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // This needs a new child, since a second override in the same process would be ignored. A
  // relative override is joined to HOME itself, without .kiv: "grammar-home" becomes
  // /home/someone/grammar-home.
  EXPECT_EXIT(
      {
        synhl::grammar::set_home_override("grammar-home");
        setenv("HOME", "/home/someone", 1);
        std::exit(home_dir() == "/home/someone/grammar-home" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(HomeDirTest, LibraryFileName) { EXPECT_EQ(synhl::grammar::library_file_name("json"), "json.so"); }

class ManifestTest : public TempHome {};

// Expected value for a git source, with path left at its default. rev has no default argument, so
// a call must say whether a revision is expected.
GrammarSource git(std::string url, std::optional<std::string> rev, std::optional<std::string> subpath = {}) {
  GrammarSource s;
  s.kind = GrammarSource::Kind::Git;
  s.git = std::move(url);
  s.rev = std::move(rev);
  s.subpath = std::move(subpath);
  return s;
}

// Expected value for a folder source. git and rev stay at their defaults, so a git URL standing
// beside a path in the manifest is not part of the expected value.
GrammarSource path(std::string p, std::optional<std::string> subpath = {}) {
  GrammarSource s;
  s.kind = GrammarSource::Kind::Path;
  s.path = std::move(p);
  s.subpath = std::move(subpath);
  return s;
}

TEST_F(ManifestTest, ReadsSources) {
  // Good and unusable tables share one file, so each successful lookup also shows that the
  // unusable ones do not fail the whole read. The unknown keys title and extra must be passed
  // over.
  put("grammars.toml", R"(# grammars
title = "ignored"

[[grammar]]
name = "rust"
source = { git = "https://example.invalid/rust", rev = "0123456789abcdef0123456789abcdef01234567" }

[[grammar]]
name = "markdown"
source = { git = "https://example.invalid/md", rev = "r1", subpath = "tree-sitter-markdown" }
extra = true

[[grammar]]
name = "json"
source = { git = "https://example.invalid/json", rev = 7 }

[[grammar]]
name = "zorp"
source = { path = "/src/zorp", git = "https://example.invalid/zorp", subpath = "grammar" }

[[grammar]]
name = "local"
source = { path = "sources/local" }

[[grammar]]
name = "rust"
source = { git = "https://example.invalid/second" }

[[grammar]]
name = 5
source = { path = "/numbered" }

[[grammar]]
name = "half"
source = { rev = "r", subpath = "s" }

[[grammar]]
name = "nosource"

[[grammar]]
name = "strsource"
source = "https://example.invalid/x"
)");
  // Duplicate names: the first wins; rev as a number counts as absent; path beside git wins.
  EXPECT_EQ(read_manifest("rust"),
            git("https://example.invalid/rust", "0123456789abcdef0123456789abcdef01234567"));
  EXPECT_EQ(read_manifest("markdown"), git("https://example.invalid/md", "r1", "tree-sitter-markdown"));
  // Only the revision is dropped for rev = 7; the entry itself stays usable.
  EXPECT_EQ(read_manifest("json"), git("https://example.invalid/json", std::nullopt));
  EXPECT_EQ(read_manifest("zorp"), path("/src/zorp", "grammar"));
  // A relative folder is below the grammar home.
  EXPECT_EQ(read_manifest("local"), path((kiv() / "sources/local").string()));
  // "half" has neither git nor path, "nosource" has no source, and "strsource" has a string where
  // a table is needed. "5" occurs only as an integer name, and "Rust" differs from "rust" in case.
  for (const char* name : {"half", "nosource", "strsource", "5", "Rust", "python", ""}) {
    auto r = read_manifest(name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().to_string(), "no manifest entry") << name;
  }
}

TEST_F(ManifestTest, InlineArrayReadsLikeTables) {
  // The string at the head of the array is skipped, and the tables after it are still found.
  put("grammars.toml",
      "grammar = [ \"not a table\", { name = \"json\", source = { git = \"g\", rev = \"r\", subpath = \"s\" "
      "} },\n"
      "  { name = \"c\", source = { path = \"/c\" } } ]\n");
  EXPECT_EQ(read_manifest("json"), git("g", "r", "s"));
  EXPECT_EQ(read_manifest("c"), path("/c"));

  // In TOML, [grammar.source] extends the latest [[grammar]] table, so this gives the same source
  // as the inline form. The new text must be seen at once, so read_manifest may not hold on to the
  // earlier content.
  put("grammars.toml",
      "[[grammar]]\nname = \"json\"\n[grammar.source]\ngit = \"g\"\nrev = \"r\"\nsubpath = \"s\"\n");
  EXPECT_EQ(read_manifest("json"), git("g", "r", "s"));
}

TEST_F(ManifestTest, NoGrammarArray) {
  // These texts are valid TOML without an array named grammar: nothing at all, a number, a single
  // table and a different key. They count as a missing entry, not as a bad manifest.
  for (const char* text : {"", "grammar = 3\n", "[grammar]\nname = \"json\"\n", "grammars = []\n"}) {
    put("grammars.toml", text);
    auto r = read_manifest("json");
    ASSERT_FALSE(r) << text;
    EXPECT_TRUE(r.error().is<GrammarError::NoManifestEntry>()) << text;
  }
}

TEST_F(ManifestTest, UnreadableOrMalformed) {
  // No manifest has been put yet, so the first read meets a missing file.
  auto r = read_manifest("json");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "git failed: cannot read manifest: No such file or directory");

  // The bytes ff fe are not UTF-8, which is reported as a read failure and not as a syntax error.
  put("grammars.toml", "name = \"\xff\xfe\"\n");
  r = read_manifest("json");
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().to_string(), ::testing::StartsWith("git failed: cannot read manifest: "));

  put("grammars.toml", "[[grammar]\nname = \"json\"\n");
  r = read_manifest("json");
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().to_string(), ::testing::StartsWith("git failed: bad manifest: "));
  // Some detail must follow the prefix, but its wording is left open.
  EXPECT_GT(r.error().to_string().size(), std::string("git failed: bad manifest: ").size());

  // The file has to go first, because a folder cannot be created under a name that a file holds.
  std::filesystem::remove(kiv() / "grammars.toml");
  std::filesystem::create_directories(kiv() / "grammars.toml");
  r = read_manifest("json");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "git failed: cannot read manifest: Is a directory");
}

}  // namespace
