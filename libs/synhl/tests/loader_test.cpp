#include "synhl/grammar/loader.hpp"

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.hpp"
#include "synhl/grammar/blocking.hpp"
#include "synhl/grammar/load.hpp"
#include "synhl/grammar/seed.hpp"
#include "synhl/syntax_state.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using synhl::grammar::GrammarStatus;
using synhl::grammar::is_loaded;
using synhl::grammar::lock_registry;
using synhl::grammar::request_load;
using synhl::lang::Language;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// One status message as text: "Loaded JavaScript" or "Failed json: <text>".
std::string show(const GrammarStatus& s) {
  if (const auto* loaded = std::get_if<GrammarStatus::Loaded>(&s.value)) {
    return "Loaded " + std::string(synhl::lang::debug_name(loaded->language));
  }
  const auto& failed = std::get<GrammarStatus::Failed>(s.value);
  return "Failed " + failed.grammar + ": " + failed.error;
}

// Grammar homes whose json and javascript grammars are the npm test
// grammars, with the registry's status channel read by the test.
class LoaderTest : public synhl_test::GrammarHome {
 protected:
  void SetUp() override {
    GrammarHome::SetUp();
    manifest({{"json", path_source(synhl_test::npm_grammar("tree-sitter-json"))},
              {"javascript", path_source(synhl_test::npm_grammar("tree-sitter-javascript"))}});
    auto [tx, rx] = chan::unbounded<GrammarStatus>();
    synhl::grammar::init(std::move(tx));
    status_.emplace(std::move(rx));
  }

  // The next status message, waiting for it.
  std::string next() {
    auto m = status_->recv_timeout(120s);
    return m ? show(*m) : "no message";
  }
  // Whether no status message is queued (after every load has ended).
  bool quiet() { return !status_->try_recv(); }
  bool pending(std::string_view grammar) { return lock_registry()->pending.contains(std::string(grammar)); }

  std::optional<chan::Receiver<GrammarStatus>> status_;
};

TEST_F(LoaderTest, NothingToDo) {
  for (const Language l : {Language::Csv, Language::Plain, Language::Log, Language::JsonLines}) {
    request_load(l);
    EXPECT_FALSE(is_loaded(l));
    EXPECT_FALSE(synhl::grammar::loaded_grammar(l));
  }
  EXPECT_TRUE(lock_registry()->pending.empty());

  lock_registry()->status.reset();  // as before any init
  request_load(Language::Json);
  EXPECT_TRUE(lock_registry()->pending.empty());
  EXPECT_EQ(builds(), 0u);
}

TEST_F(LoaderTest, OneThreadForJavaScriptAndTypeScript) {
  request_load(Language::JavaScript);
  request_load(Language::TypeScript);
  EXPECT_EQ(lock_registry()->pending, (std::unordered_set<std::string>{"javascript"}));
  EXPECT_EQ(next(), "Loaded JavaScript");
  EXPECT_EQ(next(), "Loaded TypeScript");
  synhl_test::wait_idle();
  EXPECT_EQ(builds(), 1u);
  EXPECT_TRUE(is_loaded(Language::JavaScript));
  EXPECT_TRUE(is_loaded(Language::TypeScript));
  const auto ready = synhl::grammar::loaded_grammar(Language::TypeScript);
  ASSERT_TRUE(ready);
  EXPECT_TRUE(ready->queries.highlights);  // the seed's, validated
  request_load(Language::TypeScript);      // loaded: nothing starts
  EXPECT_FALSE(pending("javascript"));
  EXPECT_TRUE(quiet());
}

// A failed load is reported and logged; requests within the back-off start
// nothing, the first one after it retries.
TEST_F(LoaderTest, FailedLoadBacksOffThenRetries) {
  fail_builds(true);
  request_load(Language::Json);
  EXPECT_EQ(next(), "Failed json: compile failed: cc: broken on purpose");
  synhl_test::wait_idle();
  EXPECT_FALSE(is_loaded(Language::Json));

  for (int frame = 0; frame < 60; ++frame) request_load(Language::Json);
  EXPECT_FALSE(pending("json"));
  EXPECT_EQ(builds(), 1u);

  fail_builds(false);
  synhl::grammar::set_time_limits({20s, 60s, 0ms});
  request_load(Language::Json);
  EXPECT_TRUE(pending("json"));
  EXPECT_EQ(next(), "Loaded Json");
  EXPECT_EQ(builds(), 2u);
}

TEST_F(LoaderTest, FailureRecordOfTheLoaderThread) {
  fail_builds(true);
  ::testing::internal::CaptureStderr();
  request_load(Language::Json);
  EXPECT_EQ(next(), "Failed json: compile failed: cc: broken on purpose");
  synhl_test::wait_idle();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr(R"("level":"warn",)"));
  EXPECT_THAT(
      log, HasSubstr(R"("module":"synhl::grammar","function":"{{closure}}","message":"grammar load failed",)"
                     R"("payload":{"error":"compile failed: cc: broken on purpose","grammar":"json"}})"));
}

TEST_F(LoaderTest, LoadedGrammarWithoutQueriesHasNone) {
  ASSERT_TRUE(synhl::grammar::ensure_for_test(Language::Json));
  lock_registry()->queries.clear();
  const auto ready = synhl::grammar::loaded_grammar(Language::Json);
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->queries, synhl::grammar::QuerySet{});
  EXPECT_EQ(synhl::ts::abi_version(ready->language), 14u);
}

// rebuild_all retires what was loaded (handed-out languages stay usable),
// builds every grammar again and reports each; the seed's git grammars fail
// here without touching the network.
TEST_F(LoaderTest, RebuildAll) {
  ASSERT_TRUE(synhl::grammar::ensure_for_test(Language::Json));
  const auto before = synhl::grammar::loaded_grammar(Language::Json);
  ASSERT_TRUE(before);
  const auto report = synhl::grammar::rebuild_all();
  EXPECT_EQ(report.loaded, (std::vector<std::string>{"javascript", "json"}));
  ASSERT_EQ(report.failed.size(), 22u);
  EXPECT_EQ(report.failed[0].first, "rust");
  EXPECT_THAT(report.failed[0].second, StartsWith("git failed: "));
  EXPECT_EQ(builds(), 3u);
  EXPECT_TRUE(is_loaded(Language::TypeScript));
  EXPECT_FALSE(is_loaded(Language::Rust));
  EXPECT_FALSE(lock_registry()->retired.empty());

  auto parser = synhl::ts::Parser::make();
  ASSERT_TRUE(parser->set_language(before->language));
  const auto tree = parser->parse("{\"a\": 1}");
  ASSERT_TRUE(tree);
  EXPECT_STREQ(ts_node_type(tree->root_node()), "document");
  EXPECT_TRUE(quiet());
}

class BlockingTest : public LoaderTest {};

TEST_F(BlockingTest, AlreadyLoadedReturnsAtOnceWithoutMessage) {
  ASSERT_TRUE(synhl::grammar::ensure_for_test(Language::Json));
  EXPECT_TRUE(synhl::grammar::finish_blocking_load(Language::Json));
  EXPECT_EQ(builds(), 1u);
  EXPECT_TRUE(quiet());
  EXPECT_FALSE(synhl::grammar::finish_blocking_load(Language::Csv));
}

TEST_F(BlockingTest, TwoThreadsShareOneLoad) {
  bool a = false, b = false;
  std::thread ta([&] { a = synhl::grammar::finish_blocking_load(Language::JavaScript); });
  std::thread tb([&] { b = synhl::grammar::finish_blocking_load(Language::TypeScript); });
  ta.join();
  tb.join();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
  EXPECT_EQ(builds(), 1u);
  EXPECT_EQ(next(), "Loaded JavaScript");
  EXPECT_EQ(next(), "Loaded TypeScript");
  EXPECT_TRUE(quiet());
}

// A blocking load that meets a failing background load of the same grammar
// waits for it, then loads the grammar itself.
TEST_F(BlockingTest, WaitsForFailingBackgroundLoadThenLoads) {
  synhl_test::write_file(home_ / "cc-fail-once", "");
  request_load(Language::Json);
  EXPECT_TRUE(synhl::grammar::finish_blocking_load(Language::Json));
  EXPECT_EQ(builds(), 2u);
  EXPECT_EQ(next(), "Failed json: compile failed: cc: failed once");
  EXPECT_EQ(next(), "Loaded Json");
}

// A failing blocking load sends nothing and wakes the other waiters, which
// then try (and fail) themselves.
TEST_F(BlockingTest, FailureWakesWaitersAndSendsNothing) {
  fail_builds(true);
  ::testing::internal::CaptureStderr();
  bool a = true, b = true;
  std::thread ta([&] { a = synhl::grammar::finish_blocking_load(Language::Json); });
  std::thread tb([&] { b = synhl::grammar::finish_blocking_load(Language::Json); });
  ta.join();
  tb.join();
  EXPECT_THAT(
      ::testing::internal::GetCapturedStderr(),
      HasSubstr(R"("function":"finish_blocking_load","message":"grammar load failed","payload":{)"
                R"("error.to_string":"compile failed: cc: broken on purpose","grammar.to_string":"json"}})"));
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  EXPECT_EQ(builds(), 2u);
  EXPECT_TRUE(quiet());
  EXPECT_TRUE(lock_registry()->pending.empty());
}

TEST_F(BlockingTest, EnsureForTest) {
  fs::remove(kiv() / "grammars.toml");
  EXPECT_FALSE(synhl::grammar::ensure_for_test(Language::Plain));
  EXPECT_FALSE(fs::exists(kiv() / "grammars.toml"));  // nothing seeded

  manifest({{"json", path_source(synhl_test::npm_grammar("tree-sitter-json"))}});
  fail_builds(true);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(synhl::grammar::ensure_for_test(Language::Json));
  EXPECT_THAT(
      ::testing::internal::GetCapturedStderr(),
      HasSubstr(R"x("function":"ensure_for_test","message":"grammar load failed (test)","payload":{)x"
                R"("error.to_string":"compile failed: cc: broken on purpose","id.grammar_name":"json"}})"));
  fail_builds(false);
  EXPECT_TRUE(synhl::grammar::ensure_for_test(Language::Json));
  EXPECT_TRUE(quiet());
}

TEST_F(BlockingTest, HealthReport) {
  using synhl::grammar::QueryCheck;
  ASSERT_TRUE(synhl::grammar::ensure_for_test(Language::Json));
  put("queries/json/locals.scm", "(no_such_node) @x\n");
  fake_abi_library("python", 16);
  const auto report = synhl::grammar::health_report();
  ASSERT_EQ(report.size(), 24u);
  EXPECT_EQ(report[3].grammar, "javascript");
  EXPECT_EQ(report[4].grammar, "json");
  EXPECT_EQ(report[11].grammar, "bash");
  EXPECT_EQ(report[12].grammar, "nu");

  const auto& json = report[4];
  EXPECT_EQ(json.abi, (std::variant<std::uint32_t, std::string>(14u)));
  EXPECT_EQ(json.queries[0].state, QueryCheck::State::Compiled);
  EXPECT_GT(json.queries[0].patterns, 0u);
  EXPECT_EQ(json.queries[1].state, QueryCheck::State::Absent);  // no textobjects file
  EXPECT_EQ(json.queries[3].state, QueryCheck::State::Failed);  // locals

  EXPECT_EQ(report[1].abi,
            (std::variant<std::uint32_t, std::string>("grammar ABI 16 outside supported 13..=15")));
  for (const auto& entry : {report[0], report[1]}) {
    for (const QueryCheck& check : entry.queries)
      EXPECT_EQ(check.state, QueryCheck::State::Absent) << entry.grammar;
  }
  EXPECT_EQ(report[0].abi, (std::variant<std::uint32_t, std::string>("not built")));  // rust: queries exist
  EXPECT_TRUE(fs::exists(kiv() / "queries/rust/highlights.scm"));
  auto r = lock_registry();
  EXPECT_EQ(r->loaded.size(), 1u);
}

// A query file the compiler is not trusted with (this one makes it fail an
// assertion) is left out of its grammar, which loads with its other files
// and without a rebuild: a rebuild cannot cure it. The refusal is logged and
// the health report shows it.
TEST_F(BlockingTest, RefusedQueryFileIsLeftOutOfItsGrammar) {
  using synhl::grammar::QueryCheck;
  put("queries/json/highlights.scm", "[(_ (document (_))*) \"{\"]\n");
  put("queries/json/locals.scm", "(pair key: (string) @local.definition.field)\n");
  const std::uint64_t trials = synhl::ts::trial_count();
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(synhl::grammar::ensure_for_test(Language::Json));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(builds(), 1u);
  EXPECT_THAT(log, HasSubstr(R"("level":"warn",)"));
  EXPECT_THAT(log, HasSubstr(R"("module":"synhl::grammar","function":"load_or_build",)"
                             R"("message":"loading grammar without refused query","payload":{)"
                             R"("error.to_string":"invalid highlights.scm: Query error at 1:1. Refused: the )"
                             R"x(query compiler crashed on it (SIGABRT)","grammar":"json"}})x"));
  EXPECT_THAT(log, Not(HasSubstr("rebuilding")));

  const auto ready = synhl::grammar::loaded_grammar(Language::Json);
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->queries.highlights, std::nullopt);
  EXPECT_EQ(ready->queries.locals, "(pair key: (string) @local.definition.field)\n");
  synhl::highlight::SyntaxState state(Language::Json);
  state.set_text("{\"a\": 1}");
  EXPECT_THAT(state.debug_string(), HasSubstr("has_highlight_query: false, has_textobject_query: false, "
                                              "has_symbol_query: false, has_locals_query: true"));
  EXPECT_EQ(state.local_definitions(),
            (std::vector<synhl::highlight::LocalDefinition>{{"\"a\"", "field", 0, 1}}));

  const auto report = synhl::grammar::health_report();
  ASSERT_EQ(report[4].grammar, "json");
  EXPECT_EQ(report[4].queries[0].state, QueryCheck::State::Failed);
  EXPECT_EQ(report[4].queries[3].state, QueryCheck::State::Compiled);
  // Each file went to a child once, for the one library the load opened.
  EXPECT_EQ(synhl::ts::trial_count() - trials, 2u);
}

TEST_F(BlockingTest, LoadStatus) {
  synhl::grammar::notify("a", synhl::grammar::kStageFetching);
  synhl::grammar::notify("b", synhl::grammar::kStageLoading);
  auto status = synhl::grammar::load_status();
  std::sort(status.begin(), status.end());
  EXPECT_EQ(status, (std::vector<std::pair<std::string, std::uint8_t>>{{"a", 0}, {"b", 2}}));
}

}  // namespace
