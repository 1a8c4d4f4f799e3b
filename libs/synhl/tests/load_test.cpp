#include "synhl/grammar/load.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.hpp"

namespace {

namespace fs = std::filesystem;
using synhl::grammar::load_dll;
using synhl::grammar::load_grammar;
using synhl::grammar::load_or_build;
using synhl::grammar::lock_registry;
using synhl_test::write_file;
using ::testing::HasSubstr;
using ::testing::StartsWith;

template <class T>
std::string error_text(const std::expected<T, synhl::grammar::GrammarError>& r) {
  return r ? std::string("success") : r.error().to_string();
}

class LoadTest : public synhl_test::GrammarHome {
 protected:
  // Grammar `name` built from the JSON grammar, as a path source.
  fs::path json_grammar(std::string_view name) {
    const fs::path root = json_source(name);
    manifest({{std::string(name), path_source(root)}});
    return root;
  }
  fs::path library(std::string_view name) const { return kiv() / "grammars" / (std::string(name) + ".so"); }
  bool load_links_left() const {
    std::error_code ec;
    return fs::exists(kiv() / "grammars/.load") && !fs::is_empty(kiv() / "grammars/.load", ec);
  }
};

TEST_F(LoadTest, LoadDllErrors) {
  fake_abi_library("abi12", 12);
  fake_abi_library("abi16", 16);
  fake_library("nosym", "int nothing_here(void) { return 0; }\n");
  write_file(library("text"), "not a library\n");
  const std::pair<const char*, std::string> cases[] = {
      {"abi12", "grammar ABI 12 outside supported 13..=15"},
      {"abi16", "grammar ABI 16 outside supported 13..=15"},
      {"nosym", "missing language symbol: " + library("nosym").string()},
      {"text", "dlopen failed: " + library("text").string()},
      {"missing", "dlopen failed: " + library("missing").string()},
  };
  for (const auto& [name, text] : cases)
    EXPECT_THAT(error_text(load_dll(name, library(name))), StartsWith(text));
  EXPECT_FALSE(load_links_left());
}

// Debian's runtime parses ABI 13 and 14: an ABI-15 library loads but its
// language is refused, with the text the parsing library would give.
TEST_F(LoadTest, LanguageTheRuntimeRefuses) {
  fake_abi_library("abi15", 15);
  auto lib = load_dll("abi15", library("abi15"));
  ASSERT_TRUE(lib);
  EXPECT_EQ(
      error_text(synhl::grammar::check_language(lib->language())),
      "tree-sitter parser init failed: Incompatible language version 15. Expected minimum 13, maximum 15");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(synhl::grammar::make_parser("json", lib->language()));
  EXPECT_THAT(
      ::testing::internal::GetCapturedStderr(),
      HasSubstr(R"("function":"make_parser","message":"failed to initialize tree-sitter parser",)"
                R"("payload":{"error.to_string":"Incompatible language version 15. Expected minimum 13, )"
                R"(maximum 15","name":"json"}})"));

  json_grammar("j");
  auto loaded = load_or_build("j");
  ASSERT_TRUE(loaded) << error_text(loaded);
  EXPECT_EQ(synhl::ts::abi_version(loaded->library.language()), 14u);
  EXPECT_TRUE(synhl::grammar::make_parser("j", loaded->library.language()));
}

// A library that existed and fails to load is rebuilt once and loaded again.
TEST_F(LoadTest, BrokenLibraryIsRebuiltOnce) {
  for (const int abi : {12, 16}) {
    const std::string name = fmt::format("j{}", abi);
    json_grammar(name);
    fake_abi_library(name, abi);
    const std::size_t before = builds();
    ::testing::internal::CaptureStderr();
    auto loaded = load_or_build(name);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded) << error_text(loaded);
    EXPECT_EQ(builds(), before + 1);
    EXPECT_EQ(synhl::ts::abi_version(loaded->library.language()), 14u);
    EXPECT_THAT(log, HasSubstr(R"("level":"warn",)"));
    EXPECT_THAT(
        log,
        HasSubstr(fmt::format(
            R"("function":"load_or_build","message":"rebuilding grammar after load error",)"
            R"("payload":{{"error.to_string":"grammar ABI {} outside supported 13..=15","grammar":"{}"}}}})",
            abi, name)));
  }
}

// A missing library that fails to load once built: one build, its error.
TEST_F(LoadTest, FreshLibraryThatFailsToLoadIsBuiltOnce) {
  const fs::path root = home_ / "nosym";
  write_file(root / "src/parser.c", "int nothing_here(void) { return 0; }\n");
  manifest({{"nosym", path_source(root)}});
  EXPECT_THAT(error_text(load_or_build("nosym")), StartsWith("missing language symbol: "));
  EXPECT_EQ(builds(), 1u);
  EXPECT_FALSE(load_links_left());
}

TEST_F(LoadTest, StaleLocalSourceIsRebuilt) {
  const fs::path root = json_grammar("j");
  ASSERT_TRUE(load_or_build("j"));
  ASSERT_EQ(builds(), 1u);
  const long t = 1'700'000'000;
  set_mtime(library("j"), t);
  set_mtime(root / "src/parser.c", t);
  write_file(root / "src/scanner.cc", "");
  set_mtime(root / "src/scanner.cc", t - 5);
  ASSERT_TRUE(load_or_build("j"));  // the same time is not newer
  EXPECT_EQ(builds(), 1u);

  set_mtime(root / "src/scanner.cc", t + 1);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(load_or_build("j"));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr(R"("level":"info",)"));
  EXPECT_THAT(log, HasSubstr(R"("module":"synhl::grammar","function":"load_or_build",)"
                             R"("message":"rebuilding stale local grammar","payload":"j"})"));
  EXPECT_EQ(builds(), 2u);

  // Without source files the library is taken as it is.
  set_mtime(library("j"), t);
  fs::remove_all(root / "src");
  ASSERT_TRUE(load_or_build("j"));
  EXPECT_EQ(builds(), 2u);

  // A git grammar's library is never stale.
  manifest({{"j", "{ git = \"file:///nowhere\", rev = \"0000000000000000000000000000000000000000\" }"}});
  set_mtime(library("j"), t);
  ASSERT_TRUE(load_or_build("j"));
  EXPECT_EQ(builds(), 2u);
}

// A stale library whose rebuild fails to load: a second build and load.
TEST_F(LoadTest, StaleRebuildThatFailsToLoadIsBuiltTwice) {
  const fs::path root = home_ / "nosym";
  write_file(root / "src/parser.c", "int nothing_here(void) { return 0; }\n");
  manifest({{"nosym", path_source(root)}});
  fake_abi_library("nosym", 14);
  set_mtime(library("nosym"), 1'700'000'000);
  EXPECT_THAT(error_text(load_or_build("nosym")), StartsWith("missing language symbol: "));
  EXPECT_EQ(builds(), 2u);
}

TEST_F(LoadTest, InvalidQueriesAreRebuiltOnce) {
  json_grammar("j");
  put("queries/j/highlights.scm", "(pair) @p\n");
  put("queries/j/locals.scm", "(no_such_node) @x\n");
  ::testing::internal::CaptureStderr();
  const auto loaded = load_or_build("j");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error_text(loaded), "invalid locals.scm: Query error at 1:2. Invalid node type no_such_node");
  EXPECT_EQ(builds(), 2u);
  EXPECT_THAT(log,
              HasSubstr(R"("message":"rebuilding grammar after query validation error","payload":{)"
                        R"("error.to_string":"invalid locals.scm: Query error at 1:2. Invalid node type )"
                        R"(no_such_node","grammar":"j"}})"));

  fs::remove(kiv() / "queries/j/locals.scm");
  const auto valid = load_or_build("j");
  ASSERT_TRUE(valid);
  EXPECT_EQ(valid->queries.highlights, "(pair) @p\n");
  EXPECT_EQ(builds(), 2u);
}

// A rebuilt library is a new file loaded through a new link, so its new code
// runs while the old library stays open and usable.
TEST_F(LoadTest, RebuildRunsTheNewCode) {
  json_grammar("j");
  auto first = load_or_build("j");
  ASSERT_TRUE(first);
  ASSERT_EQ(synhl::ts::abi_version(first->library.language()), 14u);
  json_source("j", 13);
  set_mtime(library("j"), 1'700'000'000);
  auto second = load_or_build("j");
  ASSERT_TRUE(second) << error_text(second);
  EXPECT_EQ(synhl::ts::abi_version(second->library.language()), 13u);
  EXPECT_EQ(synhl::ts::abi_version(first->library.language()), 14u);
  auto parser = synhl::ts::Parser::make();
  ASSERT_TRUE(parser->set_language(first->library.language()));
  EXPECT_TRUE(parser->parse("[1, 2]"));
  EXPECT_FALSE(load_links_left());
}

TEST_F(LoadTest, LoadGrammarRecordsInTheRegistry) {
  json_grammar("j");
  ASSERT_TRUE(load_grammar("j"));
  {
    auto r = lock_registry();
    EXPECT_TRUE(r->loaded.contains("j"));
    EXPECT_TRUE(r->queries.contains("j"));
    EXPECT_FALSE(r->stages.contains("j"));
  }
  synhl::grammar::notify("j", synhl::grammar::kStageFetching);
  fs::remove(library("j"));
  ASSERT_TRUE(load_grammar("j"));  // loaded already: nothing happens
  EXPECT_EQ(builds(), 1u);
  EXPECT_EQ(lock_registry()->stages.at("j"), synhl::grammar::kStageFetching);

  json_grammar("k");
  fail_builds(true);
  EXPECT_EQ(error_text(load_grammar("k")), "compile failed: cc: broken on purpose");
  auto r = lock_registry();
  EXPECT_FALSE(r->stages.contains("k"));
  EXPECT_FALSE(r->loaded.contains("k"));
  EXPECT_TRUE(r->failed.contains("k"));
}

}  // namespace
