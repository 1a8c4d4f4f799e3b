/*
 * Checks how the grammar home under a temporary HOME is filled and later brought up to date around
 * what a user wrote there. Seeding deals with grammars.toml first and then with the query files,
 * keeping a hash record for the seed texts it writes. On a later run, a file that still matches
 * its record is an untouched older seed and gets replaced, while an edited one stays. Most tests
 * put files and records in place, call seed_home and read the disk back. The last two go through
 * init, which also stores a status sender in the registry, and through the query loader.
 */
#include "synhl/grammar/seed.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.hpp"
#include "synhl/grammar/home.hpp"
#include "synhl/grammar/load.hpp"
#include "synhl/grammar/queries.hpp"

namespace {

namespace fs = std::filesystem;
using synhl::grammar::content_hash;
using synhl::grammar::GrammarSource;
using synhl::grammar::hash_hex;
using synhl::grammar::seed_home;
using synhl::grammar::seed_queries;
using synhl_test::seed_text;
using synhl_test::slurp_file;
using synhl_test::TempHome;

// The text an earlier seed wrote to `path` (kept under tests/fixtures).
std::string earlier_seed(std::string_view name) {
  return slurp_file(fs::path(ORVEX_SOURCE_DIR) / "libs/synhl/tests/fixtures/earlier-seed" / name);
}

// The 25 names in the order of the seed manifest; whole vectors are compared, so order counts.
// "rust" has to stay first, because the append test drops the first element when the file already
// has a rust entry.
const std::vector<std::string> kSeedNames = {"rust",       "python",     "zig",
                                             "javascript", "typescript", "json",
                                             "toml",       "markdown",   "markdown_inline",
                                             "css",        "html",       "xml",
                                             "bash",       "nu",         "c",
                                             "lua",        "sql",        "hcl",
                                             "go",         "yaml",       "dockerfile",
                                             "just",       "diff",       "rust_format_args",
                                             "zorp"};

TEST(SeedHashTest, Fnv1a) {
  // The NUL case needs the explicit length 1: made from the literal alone, the view would end at
  // the NUL and be the empty text again.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "cbf29ce484222325"},
      {"a", "af63dc4c8601ec8c"},
      {"foobar", "85944171f73967e8"},
      {std::string_view("\0", 1), "af63bd4c8601b7df"},
  };
  for (const auto& [text, hex] : cases) EXPECT_EQ(hash_hex(content_hash(text)), hex) << text;
  // A record mirrors the query's relative path under .seed-hashes, with .hash added after the full
  // file name, so .scm stays part of it.
  EXPECT_EQ(synhl::grammar::seed_hash_path("/h/queries", "css/highlights.scm"),
            "/h/queries/.seed-hashes/css/highlights.scm.hash");
}

// The known earlier hashes are those of the fixtures, and differ from today's seed.
TEST(SeedHashTest, KnownEarlierHashesAreTheFixtures) {
  for (const auto& [path, fixture] : {std::pair{"css/highlights.scm", "css-highlights.scm"},
                                      std::pair{"ecma/highlights.scm", "ecma-highlights.scm"}}) {
    const std::string old = earlier_seed(fixture);
    // A missing fixture reads as an empty string, so this stops here and names it before any hash
    // is compared.
    ASSERT_FALSE(old.empty()) << fixture;
    const auto known = synhl::grammar::known_seed_hashes(path);
    ASSERT_EQ(known.size(), 1u) << path;
    EXPECT_EQ(known[0], hash_hex(content_hash(old))) << path;
    // If a fixture equalled today's seed, the upgrade cases further down would pass without
    // anything being replaced.
    EXPECT_NE(old, seed_text(path));
  }
  EXPECT_TRUE(synhl::grammar::known_seed_hashes("json/highlights.scm").empty());
}

// TempHome gives each test a new HOME, so the grammar home does not exist until the test calls put
// or seeds it.
class SeedTest : public TempHome {
 protected:
  fs::path queries() const { return kiv() / "queries"; }
  fs::path record(std::string_view path) const { return synhl::grammar::seed_hash_path(queries(), path); }
  std::string manifest() const { return slurp_file(kiv() / "grammars.toml"); }
};

TEST_F(SeedTest, EmptyHomeGetsEverything) {
  ASSERT_TRUE(seed_home());
  EXPECT_TRUE(fs::is_directory(kiv() / "grammars"));
  EXPECT_EQ(manifest(), synhl::grammar::seed_manifest());

  // The list size and the size of the set must agree: a path listed twice would still count in the
  // list but only once in the set.
  ASSERT_EQ(seed_queries().size(), 57u);
  std::set<std::string> paths;
  for (const auto& q : seed_queries()) {
    paths.insert(std::string(q.path));
    EXPECT_EQ(slurp_file(queries() / q.path), q.text) << q.path;
    EXPECT_EQ(slurp_file(record(q.path)), hash_hex(content_hash(q.text))) << q.path;
  }
  EXPECT_EQ(paths.size(), 57u);
  // Counting the files on disk also catches a record that belongs to no seed query, which the loop
  // above would not notice.
  std::size_t records = 0;
  for (const auto& e : fs::recursive_directory_iterator(queries() / ".seed-hashes"))
    records += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(records, 57u);
  EXPECT_FALSE(fs::exists(queries() / "_javascript"));

  // A second run writes nothing.
  const auto before = fs::last_write_time(kiv() / "grammars.toml");
  // Equal content would not reveal a rewrite with the same bytes, so the modification times are
  // compared.
  const auto record_before = fs::last_write_time(record("json/highlights.scm"));
  ASSERT_TRUE(seed_home());
  EXPECT_EQ(fs::last_write_time(kiv() / "grammars.toml"), before);
  EXPECT_EQ(fs::last_write_time(record("json/highlights.scm")), record_before);
}

TEST_F(SeedTest, SeedManifestNamesEveryGrammarWithAPinnedSource) {
  ASSERT_TRUE(seed_home());
  const std::regex commit("[0-9a-f]{40}");
  std::vector<std::string> names;
  // The line feeds on both sides tie the match to a whole line, so a commented-out name is not
  // picked up. The source line between two entries keeps neighbouring matches from needing the
  // same line feed.
  const std::regex name_line("\nname = \"([a-z_]+)\"\n");
  // The iterator points into this string, so it must be a named object that outlives the loop.
  const std::string text(synhl::grammar::seed_manifest());
  for (std::sregex_iterator it(text.begin(), text.end(), name_line), end; it != end; ++it)
    names.push_back((*it)[1]);
  EXPECT_EQ(names, kSeedNames);
  for (const std::string& name : kSeedNames) {
    auto source = synhl::grammar::read_manifest(name);
    // The streamed part runs only on failure, so error() is not called on a result that holds a
    // value.
    ASSERT_TRUE(source) << name << ": " << source.error().to_string();
    if (name == "zorp") {
      // A folder of the grammar home, which nothing fills: loading names the file it lacks.
      EXPECT_EQ(source->kind, GrammarSource::Kind::Path);
      EXPECT_EQ(source->path, kiv() / "zorp");
      const auto loaded = synhl::grammar::load_or_build("zorp");
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error().to_string(),
                "compile failed: local grammar source has no " + (kiv() / "zorp/src/parser.c").string());
      // A path source has no repository or commit, so the git checks below do not apply.
      continue;
    }
    EXPECT_EQ(source->kind, GrammarSource::Kind::Git) << name;
    EXPECT_THAT(source->git, ::testing::StartsWith("https://github.com/")) << name;
    ASSERT_TRUE(source->rev) << name;
    EXPECT_TRUE(std::regex_match(*source->rev, commit)) << name;
  }
  // Dereferencing is fine here because the loop has already asserted that these names can be read.
  // Both grammars come from one repository at one commit and differ only in the subfolder.
  const auto md = *synhl::grammar::read_manifest("markdown");
  const auto inl = *synhl::grammar::read_manifest("markdown_inline");
  EXPECT_EQ(md.git, inl.git);
  EXPECT_EQ(md.rev, inl.rev);
  EXPECT_EQ(md.subpath, "tree-sitter-markdown");
  EXPECT_EQ(inl.subpath, "tree-sitter-markdown-inline");
  EXPECT_EQ(synhl::grammar::read_manifest("typescript")->subpath, "typescript");
  EXPECT_EQ(synhl::grammar::read_manifest("rust")->subpath, std::nullopt);
}

// The rust entry alone, with and without a final line feed, or an empty file:
// the other 24 entries follow, bare, after one blank line.
TEST_F(SeedTest, ManifestGetsTheMissingEntriesAppended) {
  const std::string rust = R"([[grammar]]
name = "rust"
source = { git = "https://example.invalid/my-rust" })";
  // The separator completes the last line if needed and then adds the blank one: after "}\n" a
  // single line feed is enough, after "}" it takes two. An empty file gets two as well.
  const std::pair<std::string, std::string_view> cases[] = {
      {rust + "\n", "\n"},
      {rust, "\n\n"},
      {"", "\n\n"},
  };
  for (const auto& [existing, separator] : cases) {
    // All rounds share one HOME, but put truncates the manifest, so each round starts from its own
    // text.
    put("grammars.toml", existing);
    ASSERT_TRUE(seed_home());
    const std::string text = manifest();
    // This must be an assertion that stops the test, since the substr below would throw on a text
    // shorter than the prefix.
    ASSERT_THAT(text, ::testing::StartsWith(existing + std::string(separator)));
    const std::string added = text.substr(existing.size() + separator.size());
    EXPECT_FALSE(added.ends_with('\n'));
    EXPECT_EQ(added.find('#'), std::string::npos);

    std::vector<std::string> expected = kSeedNames;
    if (!existing.empty()) expected.erase(expected.begin());
    std::vector<std::string> got;
    std::size_t at = 0;
    for (;;) {
      const std::size_t next = added.find("\n\n", at);
      // For the last entry next is npos; npos - at is then larger than what is left, and substr
      // cuts it to the end of the text.
      const std::string entry = added.substr(at, next - at);
      const std::regex form("\\[\\[grammar\\]\\]\nname = \"([a-z_]+)\"\nsource = \\{[^\n]*\\}");
      std::smatch m;
      ASSERT_TRUE(std::regex_match(entry, m, form)) << entry;
      got.push_back(m[1]);
      if (next == std::string::npos) break;
      at = next + 2;
    }
    EXPECT_EQ(got, expected);
    // The user's entry is kept as it was.
    if (!existing.empty()) {
      EXPECT_EQ(synhl::grammar::read_manifest("rust")->git, "https://example.invalid/my-rust");
    }
  }
}

// Only the names decide whether an entry is missing: these sources all differ from the seed's and
// still count. The text ends in a comment without a line feed, so even tidying up the end of the
// file would show.
TEST_F(SeedTest, ManifestWithEveryNameIsNotRewritten) {
  std::string text;
  for (const auto& name : kSeedNames)
    text += "[[grammar]]\nname = \"" + name + "\"\nsource = { path = \"/src/" + name + "\" }\n\n";
  text += "# mine";
  put("grammars.toml", text);
  const auto before = fs::last_write_time(kiv() / "grammars.toml");
  ASSERT_TRUE(seed_home());
  EXPECT_EQ(manifest(), text);
  EXPECT_EQ(fs::last_write_time(kiv() / "grammars.toml"), before);
}

TEST_F(SeedTest, ManifestThatIsNotTomlStopsSeedingFirst) {
  const std::string broken = "[[grammar]\nname = \"rust\"\n";
  put("grammars.toml", broken);
  put("queries/json/highlights.scm", "(string) @string\n");  // not the seed: untouched anyway
  // read_manifest reports the same parse error behind a prefix of its own, so the expected text is
  // taken from there and not spelled out.
  const std::string expected = synhl::grammar::read_manifest("rust").error().to_string();
  auto r = seed_home();
  ASSERT_FALSE(r);
  EXPECT_EQ("git failed: bad manifest: " + r.error(), expected);
  EXPECT_EQ(manifest(), broken);
  // The single file is the one put there above, so seeding stopped before it wrote any query or
  // record. That put also created the folder, without which the iterator would throw.
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(queries())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
}

// One query file in each state seeding tells apart.
TEST_F(SeedTest, QueryFilesFollowTheSeedUnlessTheUserEditedThem) {
  const std::string older = "; an older seed\n(string) @string\n";
  const std::string edited = "; mine\n(number) @number\n";
  const std::string other = "; never seeded\n(null) @constant\n";
  struct Case {
    std::string path, content;
    // nullopt means that no record file exists, which is a different state from an empty one: only
    // without a record are the known earlier hashes tried.
    std::optional<std::string> recorded;  // the hash record before seeding
    bool replaced;                        // the seed text afterwards
    std::optional<std::string> record_after;
  };
  const std::string css_old = earlier_seed("css-highlights.scm");
  const std::string ecma_old = earlier_seed("ecma-highlights.scm");
  auto h = [](std::string_view t) { return hash_hex(content_hash(t)); };
  // The toml record ends in a line feed and still has to match, so the comparison ignores it. The
  // css text appears twice: at its own path it is a known seed and is replaced, at the html path
  // it is left alone.
  const Case cases[] = {
      // equal to the seed: the record is rewritten
      {"json/highlights.scm", std::string(seed_text("json/highlights.scm")), "0000000000000000", false,
       h(seed_text("json/highlights.scm"))},
      // an older seed with its record: replaced, record updated
      {"toml/highlights.scm", older, h(older) + "\n", true, h(seed_text("toml/highlights.scm"))},
      // edited after seeding: left with its record
      {"yaml/highlights.scm", edited, h(older), false, h(older)},
      // no record and not a known older seed: left, no record made
      {"lua/highlights.scm", other, std::nullopt, false, std::nullopt},
      // an empty record does not match
      {"c/highlights.scm", std::string(), std::string(), false, std::string()},
      // no record but a known earlier seed text
      {"css/highlights.scm", css_old, std::nullopt, true, h(seed_text("css/highlights.scm"))},
      {"ecma/highlights.scm", ecma_old, std::nullopt, true, h(seed_text("ecma/highlights.scm"))},
      // a known earlier text at another path is the user's
      {"html/highlights.scm", css_old, std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    put(fs::path("queries") / c.path, c.content);
    if (c.recorded) put(fs::path("queries/.seed-hashes") / (c.path + ".hash"), *c.recorded);
  }
  ASSERT_TRUE(seed_home());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(slurp_file(queries() / c.path), c.replaced ? std::string(seed_text(c.path)) : c.content);
    if (c.record_after) {
      EXPECT_EQ(slurp_file(record(c.path)), *c.record_after);
    } else {
      EXPECT_FALSE(fs::exists(record(c.path)));
    }
  }
  // A deleted seed file comes back.
  fs::remove(queries() / "toml/highlights.scm");
  // The record of the earlier run is still there, so a missing file is written again whatever its
  // record says.
  ASSERT_TRUE(seed_home());
  EXPECT_EQ(slurp_file(queries() / "toml/highlights.scm"), seed_text("toml/highlights.scm"));
}

// The query files are handled one after another and the first error ends the run without undoing
// anything: ecma is already written, python is never reached.
TEST_F(SeedTest, QueryFileThatIsNotUtf8StopsSeeding) {
  put("queries/rust/highlights.scm", "\xff\xfe");
  auto r = seed_home();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid UTF-8");
  EXPECT_EQ(slurp_file(queries() / "ecma/highlights.scm"), seed_text("ecma/highlights.scm"));  // before it
  EXPECT_FALSE(fs::exists(queries() / "python/highlights.scm"));                               // after it
}

// A write that fails part-way (here: the file size limit, as a full disk
// would) leaves the old file whole and no temporary file behind.
TEST_F(SeedTest, FailedWriteLeavesTheOldFileWhole) {
  // With everything else up to date, the rust file is the one thing the child process below has to
  // write.
  ASSERT_TRUE(seed_home());
  const std::string path = "rust/highlights.scm";
  // The old text has 600 bytes and fits under the 1024-byte limit, while the new one has over 1500
  // and must hit it mid-write. The matching record makes the old text count as unedited, so that
  // seeding tries to replace it.
  const std::string older(seed_text(path).substr(0, 600));
  ASSERT_GT(seed_text(path).size(), 1500u);
  put(fs::path("queries") / path, older);
  put(fs::path("queries/.seed-hashes") / (path + ".hash"), hash_hex(content_hash(older)));
  // The block runs in a child process, so the lowered limit and the ignored signal end with it,
  // while its file changes remain for the checks below. SIGXFSZ must be ignored, or it would kill
  // the child before the write could return EFBIG.
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
        auto r = seed_home();
        std::exit(!r && r.error() == std::error_code(EFBIG, std::system_category()).message() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(slurp_file(queries() / path), older);
  for (const auto& e : fs::directory_iterator(queries() / "rust"))
    EXPECT_THAT(e.path().filename().string(), ::testing::EndsWith(".scm"));
  // Once there is room, the next seeding brings it up to date.
  ASSERT_TRUE(seed_home());
  EXPECT_EQ(slurp_file(queries() / path), seed_text(path));
}

TEST_F(SeedTest, InitStoresTheSenderAndSeeds) {
  auto [tx1, rx1] = chan::unbounded<synhl::grammar::GrammarStatus>();
  synhl::grammar::init(std::move(tx1));
  EXPECT_EQ(manifest(), synhl::grammar::seed_manifest());
  EXPECT_FALSE(rx1.is_disconnected());

  // A second call replaces the sender, releasing the first; a failed seeding
  // is logged and goes no further.
  fs::remove_all(kiv());
  // With a regular file in the place of the folder, nothing can be created below it, so seeding
  // has to fail.
  std::ofstream(kiv()) << "a file where the grammar home should be";
  auto [tx2, rx2] = chan::unbounded<synhl::grammar::GrammarStatus>();
  ::testing::internal::CaptureStderr();
  synhl::grammar::init(std::move(tx2));
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The first receiver is cut off only once its last sender is gone, which shows that init did not
  // keep the old one. The second stays connected although seeding failed.
  EXPECT_TRUE(rx1.is_disconnected());
  EXPECT_FALSE(rx2.is_disconnected());
  EXPECT_THAT(err, ::testing::HasSubstr(R"("level":"warn")"));
  EXPECT_THAT(
      err,
      ::testing::HasSubstr(
          R"("module":"synhl::grammar","function":"init","message":"failed to seed ~/.kiv","payload":")"));
  EXPECT_THAT(err, ::testing::HasSubstr("Not a directory"));
  {
    // The scope gives the registry's lock back as soon as the message is sent.
    auto r = synhl::grammar::lock_registry();
    ASSERT_TRUE(r->status);
    ASSERT_TRUE(r->status->send({synhl::grammar::GrammarStatus::Failed{"x", "y"}}));
  }
  auto got = rx2.try_recv();
  ASSERT_TRUE(got);
  EXPECT_EQ(std::get<synhl::grammar::GrammarStatus::Failed>(got->value).grammar, "x");
}

// Every seed query of a grammar the tests carry compiles against it, with
// javascript's resolved through ecma.
TEST_F(SeedTest, SeedQueriesCompileAgainstTheTestGrammars) {
  ASSERT_TRUE(seed_home());
  const std::pair<const char*, const TSLanguage*> grammars[] = {
      {"json", tree_sitter_json()},
      {"javascript", tree_sitter_javascript()},
      {"python", tree_sitter_python()},
      {"markdown", tree_sitter_markdown()},
      {"markdown_inline", tree_sitter_markdown_inline()},
  };
  for (const auto& [name, language] : grammars) {
    const auto set = synhl::grammar::load_queries(name);
    ASSERT_TRUE(set.highlights) << name;
    auto valid = synhl::grammar::validate_queries(language, set);
    EXPECT_TRUE(valid) << name << ": " << valid.error().to_string();
  }
  const auto js = synhl::grammar::load_queries("javascript");
  // A substring is enough, because the resolved javascript query may hold more than the ecma text
  // it takes in.
  EXPECT_THAT(*js.highlights, ::testing::HasSubstr(std::string(seed_text("ecma/highlights.scm"))));
  EXPECT_THAT(*js.locals, ::testing::HasSubstr(std::string(seed_text("ecma/locals.scm"))));
  EXPECT_TRUE(js.textobjects && js.symbols && js.injections);
  EXPECT_FALSE(js.indents);
}

}  // namespace
