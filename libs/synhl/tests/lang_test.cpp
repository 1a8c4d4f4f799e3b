/*
 * Checks the language table and the lookups built on it: from a path or name to a Language, and
 * from a Language to its names, comment tokens and grammar. A Language value need not have a
 * record in the table. Plain, Csv and Wit have none, and spec() ends the process for them, while
 * other lookups may still answer. Much of the file pins down which lookups answer for such values
 * and which stop.
 */
#include "synhl/lang.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

using synhl::lang::Language;
namespace lang = synhl::lang;

// Turns a result into text so that a failed comparison prints a readable name. It relies on
// debug_name, which must also work for values without a record, such as Csv.
std::string show(std::optional<Language> l) { return l ? std::string(lang::debug_name(*l)) : "nothing"; }

TEST(LanguageTableTest, FromPath) {
  // Matching respects case: "main.RS" and "DOCKERFILE" give nothing, though "Dockerfile" and
  // "dockerfile" are both known. Those two count only as whole file names, so "app.Dockerfile"
  // fails. A leading dot starts no extension (".bashrc"), a trailing dot leaves an empty one
  // ("name."), and a trailing slash is ignored ("src/lib.rs/").
  const std::pair<const char*, std::optional<Language>> cases[] = {
      {"src/main.rs", Language::Rust},
      {"main.RS", std::nullopt},
      {"a.b.tsx", std::nullopt},
      {"x.ts", Language::TypeScript},
      {"Dockerfile", Language::Dockerfile},
      {"dockerfile", Language::Dockerfile},
      {"DOCKERFILE", std::nullopt},
      {"app.Dockerfile", std::nullopt},
      {"justfile", Language::Just},
      {"Justfile", Language::Just},
      {"proj/.justfile", Language::Just},
      {"/a/b/.Justfile", Language::Just},
      {"build.just", Language::Just},
      {"x.ndjson", Language::JsonLines},
      {"x.jsonl", Language::JsonLines},
      {"x.csv", Language::Csv},
      {"x.tsv", Language::Tsv},
      {"x.log", Language::Log},
      {"icon.svg", Language::Xml},
      {"main.tf", Language::Hcl},
      {"x.h", Language::C},
      {"fix.patch", Language::Diff},
      {"README.markdown", Language::Markdown},
      {"README.md", Language::Markdown},
      {"data.nuon", Language::Nushell},
      {"ci.yml", Language::Yaml},
      {"Makefile", std::nullopt},
      {".bashrc", std::nullopt},
      {"name.", std::nullopt},
      {"..", std::nullopt},
      {"dir/", std::nullopt},
      {"src/lib.rs/", Language::Rust},
      {"", std::nullopt},
      {"\xff\xfe.rs", Language::Rust},  // the extension alone must be UTF-8
      {"x.\xff", std::nullopt},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(show(lang::from_path(path)), show(want)) << path;
}

TEST(LanguageTableTest, FromName) {
  // Only a record's own name counts, not its grammar ("bash" for Shell) or a file extension
  // ("rs"). "jsonl" and "plain" are what name() returns for JsonLines and Plain, yet they lead
  // nowhere here, because those values have no record. So from_name does not undo name() for every
  // value.
  const std::pair<const char*, std::optional<Language>> cases[] = {
      {"shell", Language::Shell},
      {"bash", std::nullopt},
      {"sh", std::nullopt},
      {"Rust", std::nullopt},
      {"rs", std::nullopt},
      {"jsonl", std::nullopt},
      {"plain", std::nullopt},
      {"", std::nullopt},
      {"nushell", Language::Nushell},
      {"markdown_inline", Language::MarkdownInline},
      {"rust_format_args", Language::RustFormatArgs},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(show(lang::from_name(name)), show(want)) << name;
}

// Every record is found by its own name and matches its value; the records
// are in value order, with the grammars the table names.
TEST(LanguageTableTest, RecordsAndNames) {
  const auto table = lang::table();
  ASSERT_EQ(table.size(), 25u);
  std::set<std::string_view> grammars;
  // Starting at -1 lets a first record of value 0 pass. The strict comparison rejects repeated
  // values as well as wrong order.
  int last = -1;
  for (const auto& record : table) {
    EXPECT_GT(static_cast<int>(record.language), last);
    last = static_cast<int>(record.language);
    // Comparing addresses demands that spec() return a reference into the table itself, not to a
    // copy.
    EXPECT_EQ(&lang::spec(record.language), &record);
    EXPECT_EQ(lang::from_name(record.name), record.language);
    EXPECT_EQ(lang::name(record.language), record.name);
    grammars.insert(record.grammar);
  }
  // The 25 records name 24 grammars, so exactly one grammar serves two records: TypeScript shares
  // "javascript" with JavaScript.
  EXPECT_EQ(grammars.size(), 24u);
  EXPECT_EQ(lang::grammar_name(Language::TypeScript), "javascript");
  EXPECT_EQ(lang::grammar_name(Language::Shell), "bash");
  EXPECT_EQ(lang::grammar_name(Language::Nushell), "nu");
  // Csv, JsonLines and Plain have no record, so name() must get their names from elsewhere.
  EXPECT_EQ(lang::name(Language::Csv), "csv");
  EXPECT_EQ(lang::name(Language::JsonLines), "jsonl");
  EXPECT_EQ(lang::name(Language::Plain), "plain");
  EXPECT_EQ(lang::debug_name(Language::MarkdownInline), "MarkdownInline");
}

TEST(LanguageTableTest, CommentTokens) {
  using Pair = std::pair<std::string_view, std::string_view>;
  EXPECT_EQ(lang::line_comment(Language::Rust), "//");
  // The outer parentheses keep the comma inside Pair{...} from splitting the macro's arguments.
  EXPECT_EQ(lang::block_comment(Language::Rust), (Pair{"/*", "*/"}));
  EXPECT_EQ(lang::line_comment(Language::Lua), "--");
  EXPECT_EQ(lang::block_comment(Language::Lua), (Pair{"--[[", "]]"}));
  EXPECT_EQ(lang::line_comment(Language::Html), std::nullopt);
  EXPECT_EQ(lang::block_comment(Language::Markdown), (Pair{"<!--", "-->"}));
  EXPECT_EQ(lang::line_comment(Language::Json), std::nullopt);
  EXPECT_EQ(lang::block_comment(Language::Json), std::nullopt);
  // spec(Csv) would end the process, so the comment lookup has to report "no token" for Csv
  // without going through it.
  EXPECT_EQ(lang::line_comment(Language::Csv), std::nullopt);
  EXPECT_EQ(lang::block_comment(Language::Log), std::nullopt);
}

TEST(LanguageTableTest, SameGrammar) {
  EXPECT_TRUE(lang::same_grammar(Language::JavaScript, Language::TypeScript));
  EXPECT_TRUE(lang::same_grammar(Language::Json, Language::Json));
  EXPECT_FALSE(lang::same_grammar(Language::Json, Language::JsonLines));
  // Equal values are not enough: Csv has no grammar, so it does not even match itself. A caller
  // cannot use this as a test for equal languages.
  EXPECT_FALSE(lang::same_grammar(Language::Csv, Language::Csv));
  EXPECT_FALSE(lang::same_grammar(Language::Shell, Language::Nushell));
  // The path is first resolved to a language: app.ts is TypeScript, whose grammar is "javascript",
  // so it matches JavaScript. The answer is false when the path gives no language (Makefile) or
  // when either side has no grammar (rows.csv, Plain).
  EXPECT_TRUE(lang::same_grammar_as_path("web/app.ts", Language::JavaScript));
  EXPECT_FALSE(lang::same_grammar_as_path("rows.csv", Language::Csv));
  EXPECT_FALSE(lang::same_grammar_as_path("Makefile", Language::Rust));
  EXPECT_FALSE(lang::same_grammar_as_path("x.rs", Language::Plain));
}

// Each call ends its process, so googletest runs it in a child and matches the text on stderr. The
// suite name ends in DeathTest, which makes googletest run it before ordinary suites.
TEST(LanguageTableDeathTest, RecordsOfGrammarlessValuesStop) {
  EXPECT_DEATH((void)lang::spec(Language::Plain), "plain text has no language spec");
  EXPECT_DEATH((void)lang::spec(Language::Csv), "all language ids must have specs");
  EXPECT_DEATH((void)lang::spec(Language::Wit), "all language ids must have specs");
  // Having no record does not by itself decide whether name() works: Csv gets a name, Wit stops.
  EXPECT_DEATH((void)lang::name(Language::Wit), "all language ids must have specs");
  // grammar_name reports the missing grammar under the language's own name, in place of the
  // general message that spec() gives for the same value.
  EXPECT_DEATH((void)lang::grammar_name(Language::Csv), "csv has no tree-sitter grammar");
  EXPECT_DEATH((void)lang::grammar_name(Language::Plain), "plain has no tree-sitter grammar");
}

}  // namespace
