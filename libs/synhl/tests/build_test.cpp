/*
 * Runs build_grammar against a home folder that holds a manifest and grammar sources, and compares
 * the outcome as text, where "success" stands for a result without error. After the call the
 * fixture tests look at what it left behind: shared objects, copied queries, the stage in the
 * registry, the recorded compiler calls and the checkout. BuildTest supplies local path sources;
 * GitBuildTest builds on it with a repository made by the real git command. The manifest has to be
 * in place before build_grammar runs, and a checkout left by one build affects the next one. The
 * process helpers serve the time limit tests, which check that a killed command leaves no
 * descendant running.
 */
#include "synhl/grammar/build.hpp"

#include <signal.h>

#include <regex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.hpp"
#include "synhl/grammar/registry.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using synhl::grammar::build_grammar;
using synhl::grammar::lock_registry;
using synhl_test::sh;
using synhl_test::slurp_file;
using synhl_test::write_file;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Turns both outcomes into a string, so one comparison covers success and failure and a failing
// test prints the actual message.
std::string error_text(const std::expected<void, synhl::grammar::GrammarError>& r) {
  return r ? std::string("success") : r.error().to_string();
}

// Whether process `pid` has ended (gone, or a zombie awaiting its reaper).
bool ended(pid_t pid) {
  // No text means that the process has no entry under /proc any more, which counts as ended.
  const std::string stat = slurp_file(fmt::format("/proc/{}/stat", pid));
  if (stat.empty()) return true;
  // The command name stands in parentheses and may itself hold spaces or ')', so the search runs
  // from the back. In "42 (sleep) Z 1" the last ')' is at 9 and the state letter two further, at
  // 11.
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Waits (up to a generous bound) until the process whose id is in `pid_file` has ended.
bool wait_ended(const fs::path& pid_file) {
  // atoi gives 0 for an empty or non-numeric file. Without the check below, process 0 has no /proc
  // entry and would pass as ended, although the command had never written its id.
  const pid_t pid = std::atoi(slurp_file(pid_file).c_str());
  if (pid <= 0) return false;
  const auto until = std::chrono::steady_clock::now() + 20s;
  // The process was started by the killed command and is not a child of this one, so waitpid
  // cannot serve here and its state is polled instead.
  while (!ended(pid)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class BuildTest : public synhl_test::GrammarHome {
 protected:
  // A path-source grammar whose src holds the given (empty) files.
  fs::path fake_source(std::string_view name, std::initializer_list<const char*> files) {
    const fs::path root = home_ / "fake" / name;
    for (const char* f : files) write_file(root / "src" / f, "");
    manifest({{std::string(name), path_source(root)}});
    return root;
  }
};

TEST_F(BuildTest, PathSourceWithoutParserFailsBeforeAnyStage) {
  manifest({{"nosrc", path_source(home_ / "nowhere")}});
  EXPECT_EQ(error_text(build_grammar("nosrc")),
            "compile failed: local grammar source has no " + (home_ / "nowhere/src/parser.c").string());
  // The missing parser is noticed first, so the registry gets no entry, no build folder appears
  // and the compiler count stays at 0.
  EXPECT_FALSE(lock_registry()->stages.contains("nosrc"));
  EXPECT_FALSE(fs::exists(kiv() / "build"));
  EXPECT_EQ(builds(), 0u);
}

// The compiler gets absolute paths, the scanner the folder has, and writes
// a temporary file that is renamed into place.
TEST_F(BuildTest, CompilerArguments) {
  // With both scanners present the C one wins and the C++ one is left out. A C++ scanner alone
  // also needs -lstdc++, which has to follow the source file on the command line.
  const struct {
    std::initializer_list<const char*> files;
    std::string scanner;  // what follows parser.c
  } cases[] = {
      {{"parser.c"}, ""},
      {{"parser.c", "scanner.c", "scanner.cc"}, " {src}/scanner.c"},
      {{"parser.c", "scanner.cc"}, " {src}/scanner.cc -lstdc++"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A name of its own per case (g0, g1, g2) keeps sources and results apart, so a shared object
    // from an earlier case cannot satisfy the existence check below.
    const std::string name = fmt::format("g{}", n++);
    const fs::path src = fake_source(name, c.files) / "src";
    ASSERT_EQ(error_text(build_grammar(name)), "success") << name;
    // For g2 this gives "-shared -fPIC -O2 -I SRC SRC/parser.c SRC/scanner.cc -lstdc++ -o ", with
    // SRC the absolute source folder.
    const std::string head =
        fmt::format("-shared -fPIC -O2 -I {0} {0}/parser.c{1} -o ", src.string(),
                    std::regex_replace(c.scanner, std::regex("\\{src\\}"), src.string()));
    const std::string call = cc_calls().back();
    EXPECT_THAT(call, StartsWith(head));
    // The temporary file lies in the folder of the final one, so the rename stays within one file
    // system and replaces the target in one step.
    EXPECT_THAT(call.substr(head.size()),
                StartsWith((kiv() / "grammars" / ("." + name + ".so.tmp-")).string()));
    EXPECT_TRUE(fs::exists(kiv() / "grammars" / (name + ".so")));
    // A successful build leaves the stage at building; build_grammar does not move it on by
    // itself.
    EXPECT_EQ(lock_registry()->stages.at(name), synhl::grammar::kStageBuilding);
  }
  for (const auto& entry : fs::directory_iterator(kiv() / "grammars")) {
    EXPECT_THAT(entry.path().filename().string(), ::testing::Not(StartsWith("."))) << "left behind";
  }
}

TEST_F(BuildTest, CompilerFailures) {
  fake_source("g", {"parser.c"});
  fail_builds(true);
  EXPECT_EQ(error_text(build_grammar("g")), "compile failed: cc: broken on purpose");
  fail_builds(false);
  EXPECT_TRUE(fs::is_empty(kiv() / "grammars"));  // nothing half-written stays

  // CC is one program name, never split, used even when empty.
  for (const char* cc : {"", "cc -O0"}) {
    // Both values are looked up whole as a program name and not found. If the second were split at
    // the space, cc would run and the build would succeed.
    setenv("CC", cc, 1);
    EXPECT_EQ(error_text(build_grammar("g")),
              "compile failed: failed to run compiler: No such file or directory")
        << cc;
  }
  unsetenv("CC");  // plain cc; its warnings are dropped
  write_file(home_ / "fake/g/src/parser.c", "#warning compiled with a warning\nint x;\n");
  EXPECT_EQ(error_text(build_grammar("g")), "success");
  // The pattern must match the whole text, and its non-blank first and last characters require the
  // compiler's output to be trimmed at both ends.
  write_file(home_ / "fake/g/src/parser.c", "this is not C\n");
  EXPECT_THAT(error_text(build_grammar("g")),
              ::testing::MatchesRegex("compile failed: [^ \n].*error.*[^ \n]"));
}

TEST_F(BuildTest, CompilerTimeLimitKillsItsSession) {
  fake_source("g", {"parser.c"});
  // The script leaves a sleep running in the background and records its id. Killing the shell
  // alone would let that sleep live on for a minute, which wait_ended would report as false.
  write_file(cc(), "#!/bin/sh\nsleep 60 &\necho $! > \"$HOME/grandchild\"\nwait\n");
  // The second limit is the compiler's: 300 ms appears in the message as 0.3 s.
  synhl::grammar::set_time_limits({20s, 300ms, 1h});
  EXPECT_EQ(error_text(build_grammar("g")), "compile failed: timed out after 0.3 s");
  EXPECT_TRUE(wait_ended(home_ / "grandchild"));
}

TEST_F(BuildTest, QueryCopy) {
  const fs::path root = fake_source("g", {"parser.c"});
  write_file(root / "sub/src/parser.c", "");
  write_file(root / "queries/highlights.scm", "(a) @root");
  write_file(root / "queries/notes.txt", "");
  write_file(root / "sub/queries/highlights.scm", "(b) @sub");
  write_file(root / "sub/queries/locals.scm", "(c) @sub");
  manifest({{"g", fmt::format("{{ path = \"{}\", subpath = \"sub\" }}", root.string())}});
  ASSERT_EQ(error_text(build_grammar("g")), "success");
  // The subpath decides where the parser comes from, while the search for queries starts at the
  // root of the source.
  EXPECT_THAT(cc_calls().back(), HasSubstr((root / "sub/src/parser.c").string()));
  // One folder is taken as a whole and not merged with the next, so locals.scm, which exists just
  // under sub, does not arrive. Files that are not .scm are left out as well.
  EXPECT_EQ(slurp_file(kiv() / "queries/g/highlights.scm"), "(a) @root");
  EXPECT_FALSE(fs::exists(kiv() / "queries/g/locals.scm"));  // the first folder wins
  EXPECT_FALSE(fs::exists(kiv() / "queries/g/notes.txt"));

  // A home with a highlights query gets nothing.
  fs::remove(kiv() / "queries/g/highlights.scm");
  put("queries/g/highlights.scm", "(mine) @x");
  // This query is new in the source and has no counterpart in the home. Its absence after the
  // build shows that the copy is skipped as a whole and not file by file.
  write_file(root / "queries/indents.scm", "(i) @indent");
  ASSERT_EQ(error_text(build_grammar("g")), "success");
  EXPECT_EQ(slurp_file(kiv() / "queries/g/highlights.scm"), "(mine) @x");
  EXPECT_FALSE(fs::exists(kiv() / "queries/g/indents.scm"));
}

TEST(HideCredentialsTest, UserAndPasswordOfUrls) {
  const std::pair<const char*, const char*> cases[] = {
      {"fatal: unable to access 'https://user:pw@host/x.git/': 403",
       "fatal: unable to access 'https://***@host/x.git/': 403"},
      {"ssh://git@host:22/x and http://a:b@c", "ssh://***@host:22/x and http://***@c"},
      {"https://host/a@b", "https://host/a@b"},
      {"write to me@example.com", "write to me@example.com"},
      {"https://@host", "https://@host"},
      {"://u@h", "://***@h"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(synhl::grammar::hide_credentials(text), want) << text;
}

// Builds from a git repository the test makes: a work tree with two
// commits and a bare clone of it, fetched through a file:// URL.
class GitBuildTest : public BuildTest {
 protected:
  // Notes the hash after each commit, so first_ is the older commit and second_ the tip of the
  // branch. The bare clone is made last in order to hold both.
  void SetUp() override {
    BuildTest::SetUp();
    const fs::path work = home_ / "repo-work";
    write_file(work / "src/parser.c", slurp_file(json_source("g") / "src/parser.c"));
    ASSERT_EQ(sh(fmt::format("cd '{}' && git init -q && git add -A && git commit -qm one", work.string())),
              0);
    first_ = head(work);
    write_file(work / "README", "second\n");
    ASSERT_EQ(sh(fmt::format("cd '{}' && git add -A && git commit -qm two", work.string())), 0);
    second_ = head(work);
    ASSERT_EQ(sh(fmt::format("git clone -q --bare '{}' '{}'", work.string(), (home_ / "repo.git").string())),
              0);
    url_ = "file://" + (home_ / "repo.git").string();
  }

  // The hash goes through a file because sh yields just an exit status here. The file lies beside
  // the repository, not in it, or the "git add -A" for the second commit would pick it up.
  static std::string head(const fs::path& repo) {
    const fs::path out = repo.parent_path() / "head.txt";
    EXPECT_EQ(sh(fmt::format("git -C '{}' rev-parse HEAD > '{}'", repo.string(), out.string())), 0);
    return std::string(text_trim(slurp_file(out)));
  }
  static std::string text_trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
  // Without a rev the key is left out of the manifest altogether, rather than written as an empty
  // string.
  void git_manifest(std::string_view url, std::optional<std::string> rev) {
    manifest({{"g", rev ? fmt::format("{{ git = \"{}\", rev = \"{}\" }}", url, *rev)
                        : fmt::format("{{ git = \"{}\" }}", url)}});
  }
  fs::path checkout() const { return kiv() / "build/g"; }
  // Git keeps this file while the history is cut off, so it tells a shallow fetch from a full one.
  bool shallow() const { return fs::exists(checkout() / ".git/shallow"); }

  std::string first_, second_, url_;
};

TEST_F(GitBuildTest, FetchesThePinShallowOrInFull) {
  const struct {
    std::optional<std::string> rev;
    std::string head;
    bool shallow;
  } cases[] = {
      {first_, first_, true},                 // a full hash: one commit fetched
      {first_.substr(0, 10), first_, false},  // abbreviated: the shallow fetch fails, a full one follows
      {std::nullopt, second_, true},          // no pin: the remote's HEAD
  };
  for (const auto& c : cases) {
    // A checkout that holds the parser would be reused, and the next case would then fetch
    // nothing.
    fs::remove_all(checkout());
    git_manifest(url_, c.rev);
    ASSERT_EQ(error_text(build_grammar("g")), "success") << c.rev.value_or("HEAD");
    EXPECT_EQ(head(checkout()), c.head);
    EXPECT_EQ(shallow(), c.shallow) << c.rev.value_or("HEAD");
  }
  EXPECT_EQ(builds(), 3u);
}

// A checkout that holds src/parser.c is compiled again without git, even
// after the pin changed and the repository went away.
TEST_F(GitBuildTest, ExistingCheckoutIsReused) {
  git_manifest(url_, first_);
  ASSERT_EQ(error_text(build_grammar("g")), "success");
  // From here on a fetch from url_ must fail, so the second success can come just from the
  // checkout that is already there.
  fs::rename(home_ / "repo.git", home_ / "gone.git");
  git_manifest(url_, second_);
  ASSERT_EQ(error_text(build_grammar("g")), "success");
  EXPECT_EQ(head(checkout()), first_);
  EXPECT_EQ(builds(), 2u);
}

TEST_F(GitBuildTest, OptionLikeValuesAreRefusedBeforeAnythingRuns) {
  // The last case's rev would create this file if git took it for an option and ran its command.
  const fs::path marker = home_ / "pwned";
  const struct {
    std::string git;
    std::optional<std::string> rev;
    std::string text;
  } cases[] = {
      {"-uhttps://x", std::nullopt, "git failed: refusing option-like repository: -uhttps://x"},
      {"-c://user:secret@host/x", first_, "git failed: refusing option-like repository: -c://***@host/x"},
      {url_, "--upload-pack=touch " + marker.string(),
       "git failed: refusing option-like rev: --upload-pack=touch " + marker.string()},
  };
  for (const auto& c : cases) {
    git_manifest(c.git, c.rev);
    EXPECT_EQ(error_text(build_grammar("g")), c.text);
  }
  EXPECT_FALSE(fs::exists(kiv() / "build"));
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(lock_registry()->stages.contains("g"));
}

// A checkout that ends anywhere but at the pinned commit (here a global
// post-checkout hook moves HEAD) is not compiled.
TEST_F(GitBuildTest, CheckoutThatMissesThePinIsNotCompiled) {
  // The hook makes a new commit with the same tree but another hash and points HEAD at it, so the
  // files look right and just the commit differs from the pin.
  write_file(
      home_ / "hooks/post-checkout",
      "#!/bin/sh\nc=$(git commit-tree 'HEAD^{tree}' -m moved) && git update-ref --no-deref HEAD \"$c\"\n");
  // Git skips a hook that is not executable.
  fs::permissions(home_ / "hooks/post-checkout", fs::perms::owner_all);
  ASSERT_EQ(sh(fmt::format("git config --global core.hooksPath '{}'", (home_ / "hooks").string())), 0);
  git_manifest(url_, first_);
  const std::string text = error_text(build_grammar("g"));
  EXPECT_THAT(text, StartsWith(fmt::format("git failed: checkout does not match rev {}: HEAD is ", first_)));
  // The message ends with the hash HEAD really has, 40 hexadecimal digits, which must not be the
  // pinned one.
  EXPECT_NE(text.substr(text.size() - 40), first_);
  EXPECT_EQ(builds(), 0u);
}

TEST_F(GitBuildTest, GitFailures) {
  git_manifest("file://" + (home_ / "missing.git").string(), first_);
  EXPECT_THAT(error_text(build_grammar("g")),
              ::testing::MatchesRegex("git failed: fatal: [^\n]*missing.git.*[^ \n]"));

  // A rev with the length of a full hash that the repository does not hold.
  git_manifest(url_, std::string(40, '0'));
  EXPECT_THAT(error_text(build_grammar("g")), StartsWith("git failed: "));

  // The third commit removes the parser. The push names main, so the work tree's branch must have
  // that name.
  ASSERT_EQ(sh(fmt::format("cd '{}' && git rm -q -r src && git commit -qm three && git push -q '{}' main",
                           (home_ / "repo-work").string(), (home_ / "repo.git").string())),
            0);
  git_manifest(url_, std::nullopt);
  EXPECT_EQ(error_text(build_grammar("g")), "grammar source has no src/parser.c");
  EXPECT_EQ(builds(), 0u);
}

// A fetch that hangs (here the ssh transport never answers) ends at the time
// limit with its whole session killed.
TEST_F(GitBuildTest, HungFetchIsKilledAtTheTimeLimit) {
  // Once this variable is set, git refuses transports it does not list, so ssh must be named for
  // the fetch to reach the script.
  setenv("GIT_ALLOW_PROTOCOL", "file:ssh", 1);
  // The id is written before exec, which keeps it, so the file names the sleeping process itself.
  write_file(home_ / "ssh.sh", "#!/bin/sh\necho $$ > \"$HOME/ssh-pid\"\nexec sleep 60\n");
  fs::permissions(home_ / "ssh.sh", fs::perms::owner_all);
  setenv("GIT_SSH_COMMAND", (home_ / "ssh.sh").c_str(), 1);
  // The first limit is the one for git; the compiler's stays long, so the 0.3 s in the message can
  // come just from the fetch.
  synhl::grammar::set_time_limits({300ms, 60s, 1h});
  git_manifest("ssh://127.0.0.1/repo.git", first_);
  EXPECT_EQ(error_text(build_grammar("g")), "git failed: timed out after 0.3 s");
  EXPECT_TRUE(wait_ended(home_ / "ssh-pid"));
  unsetenv("GIT_SSH_COMMAND");
}

}  // namespace
