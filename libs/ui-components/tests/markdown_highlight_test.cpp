/*
 * Checks how a code block of a markdown text gets its colours: styled pieces from the grammar
 * highlighter become runs, runs are cut into display lines, and finished blocks are cached by
 * code, language and palette. The tests of runs, wrapping and BlockCache work on hand-made values
 * and need no grammar. Those on CodeBlockTest are built only with ORVEX_SYNHL_TEST_GRAMMARS and
 * call highlight_code against a grammar registry and a cache shared by the whole process. The
 * fixture resets the registry for each test but not that cache, so blocks of earlier tests may
 * still be in it.
 */
#include "ui_components/markdown/highlight.hpp"

#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <chan/channel.hpp>

#include "synhl/grammar/loader.hpp"
#include "synhl/grammar/registry.hpp"

namespace {

namespace hl = ui_components::markdown::highlight;
namespace fs = std::filesystem;
using hl::BlockCache;
using hl::CodeRun;
using hl::HighlightedCode;

TEST(CodeRuns, FromPieces) {
  using synhl::highlight::StyledSpan;
  using synhl::highlight::TextStyle;
  // The spans below are views into this string, so it has to outlive them.
  const std::string line = "let x";
  TextStyle kw;
  kw.fg = synhl::highlight::Rgb{255, 0, 51};
  // A run has no background: this colour must vanish in the conversion, while the foreground 255,
  // 0, 51 becomes 1, 0, 0.2.
  kw.bg = synhl::highlight::Rgb{1, 2, 3};
  kw.italic = true;
  const std::vector<std::vector<StyledSpan>> lines = {
      {{std::string_view(line).substr(0, 3), kw}, {std::string_view(line).substr(3), TextStyle{}}}, {}};
  const auto runs = hl::run_lines(lines);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], (std::vector<CodeRun>{{"let", gfx::Color::rgb(1, 0, 0.2f), false, true, false},
                                           {" x", std::nullopt, false, false, false}}));
  // An empty source line stays in the result as a line without runs, which keeps line numbers in
  // step with the code.
  EXPECT_TRUE(runs[1].empty());
  // The second argument is the width found so far, so the larger of the two comes back: 3 for
  // "let" against 0, but 9 against 9.
  EXPECT_EQ(hl::widest_run(runs[0], 0), 3u);
  EXPECT_EQ(hl::widest_run(runs[0], 9), 9u);
  // Two characters of two bytes each count as 2, not 4.
  EXPECT_EQ(hl::widest_run(std::vector<CodeRun>{{"\u00e9\u00e9", {}, false, false, false}}, 1), 2u);
  // A newline ends a line and does not begin another, so "a" and "a\n" both have one line, while
  // "\n\n" has two empty ones.
  for (const auto& [code, lines_counted] : std::initializer_list<std::pair<const char*, std::size_t>>{
           {"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"\n\n", 2}}) {
    EXPECT_EQ(hl::count_lines(code), lines_counted) << code;
  }
}

TEST(CodeRuns, ForegroundBytesBecomeAnOpaqueColourAndASpanCarriesTheFlags) {
  synhl::highlight::TextStyle style;
  style.fg = synhl::highlight::Rgb{255, 128, 0};
  style.bold = true;
  style.underline = true;
  const CodeRun run = CodeRun::from_piece({"fn", style});
  ASSERT_TRUE(run.color);
  EXPECT_FLOAT_EQ(run.color->r, 1.0f);
  // 128 / 255 is about 0.50196.
  EXPECT_NEAR(run.color->g, 0.50196f, 1e-5);
  EXPECT_FLOAT_EQ(run.color->b, 0.0f);
  EXPECT_FLOAT_EQ(run.color->a, 1.0f);

  ui::FrameArena arena;
  std::string text = "fn";
  // The run is a temporary with its own copy of the text and is gone after this statement, so the
  // span has to point at text in the arena.
  const ui::element::Span span = CodeRun{text, run.color, true, false, true}.to_span(arena);
  text = "xx";  // the span reads the arena's copy
  EXPECT_EQ(span.text, "fn");
  EXPECT_EQ(span.fg, run.color);
  EXPECT_FALSE(span.bg);
  EXPECT_TRUE(span.bold);
  EXPECT_FALSE(span.italic);
  EXPECT_TRUE(span.underline);
}

// Display lines as text: pieces joined by "+", lines by "/", each piece
// tagged with the colour's red channel of its run.
std::string shown(const std::vector<std::vector<CodeRun>>& lines) {
  // For example, "ab" with red 0.1 and "cd" with red 0.2 on one line, then "ef" with 0.2, give
  // "ab1+cd2/ef2". A run without a colour gets no digit.
  std::string out;
  for (const auto& line : lines) {
    // The separator depends on text written so far, so an empty first line leaves no "/" behind.
    if (!out.empty()) out += "/";
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i > 0) out += "+";
      out += line[i].text + (line[i].color ? std::to_string(static_cast<int>(line[i].color->r * 10)) : "");
    }
  }
  return out;
}

TEST(CodeRuns, WrapCutsRunsIntoDisplayLines) {
  const auto run = [](std::string text, float red) {
    return CodeRun{std::move(text), gfx::Color::rgb(red, 0, 0), false, false, false};
  };
  struct Case {
    std::vector<CodeRun> runs;
    std::size_t width;
    std::string want;
  };
  // In the second case "ab" leaves room for 2 of 4, so "cdef" is cut into "cd" and "ef". In the
  // third the first run fills the line and the second still leaves an empty piece there, shown as
  // the bare 2. Width 0 is treated as 1, which keeps the cutting from standing still.
  const Case cases[] = {
      {{run("abcdefghij", 0.1f)}, 4, "abcd1/efgh1/ij1"},
      {{run("ab", 0.1f), run("cdef", 0.2f)}, 4, "ab1+cd2/ef2"},
      {{run("abcd", 0.1f), run("ef", 0.2f)}, 4, "abcd1+2/ef2"},  // an empty piece of the second run
      {{run("abcd", 0.1f), run("", 0.2f)}, 4, "abcd1"},
      {{}, 4, ""},
      {{run("", 0.1f), run("", 0.2f)}, 3, ""},
      {{run("abc", 0.1f)}, 0, "a1/b1/c1"},
      {{run("été世", 0.1f)}, 2, "ét1/é世1"},  // characters, not columns
  };
  for (const Case& c : cases) {
    const auto lines = hl::wrap_runs(c.runs, c.width);
    EXPECT_EQ(shown(lines), c.want) << c.width;
    // Even no runs at all give one display line, so an empty source line still takes up a row.
    EXPECT_GE(lines.size(), 1u);
  }
}

// Makes a block of one line with one run whose text is the given name, so a test can tell which
// entry it got back.
std::shared_ptr<const HighlightedCode> result(std::string name) {
  auto r = std::make_shared<HighlightedCode>();
  r->lines.push_back({{std::move(name), std::nullopt, false, false, false}});
  return r;
}

TEST(CodeBlockCache, EmptiedWhenFull) {
  BlockCache cache;
  for (int i = 0; i < 128; ++i) cache.insert(std::to_string(i), "py", false, result(std::to_string(i)));
  EXPECT_EQ(cache.size(), 128u);
  EXPECT_TRUE(cache.find("5", "py", false));
  // The 129th block does not push out a single old one: the cache is emptied and then holds the
  // new block alone.
  cache.insert("128", "py", false, result("128"));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_FALSE(cache.find("5", "py", false));
  EXPECT_EQ(cache.find("128", "py", false)->lines[0][0].text, "128");
}

TEST(CodeBlockCache, CollidingKeysNeverShowAnotherBlock) {
  // A hash that is 42 for everything puts all blocks on one key. A lookup must therefore compare
  // the code, the language and the palette themselves, or it would return another block's colours.
  BlockCache cache([](std::string_view, std::string_view, bool) -> std::uint64_t { return 42; });
  cache.insert("a = 1", "py", false, result("first"));
  EXPECT_EQ(cache.find("a = 1", "py", false)->lines[0][0].text, "first");
  EXPECT_FALSE(cache.find("b = 2", "py", false));
  EXPECT_FALSE(cache.find("a = 1", "python", false));
  EXPECT_FALSE(cache.find("a = 1", "py", true));
  // One key holds one block, so this insert replaces the first, which is then not found any more.
  cache.insert("b = 2", "py", false, result("second"));  // takes the key over
  EXPECT_FALSE(cache.find("a = 1", "py", false));
  EXPECT_EQ(cache.find("b = 2", "py", false)->lines[0][0].text, "second");
  // The key covers every part, with separators.
  EXPECT_NE(BlockCache::sip_key("ab", "c", false), BlockCache::sip_key("a", "bc", false));
  EXPECT_NE(BlockCache::sip_key("a", "b", false), BlockCache::sip_key("a", "b", true));
}

#ifdef ORVEX_SYNHL_TEST_GRAMMARS

// The grammar is linked into the test binary, so no library has to be loaded for it.
extern "C" const TSLanguage* tree_sitter_json();

// A temporary HOME (seeded on the first call), git limited to local
// repositories so that a load of a grammar the test does not enter fails at
// once, and the json test grammar entered as loaded.
class CodeBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs a string it may change.
    std::string tmpl = (fs::temp_directory_path() / "code-block-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    home_ = tmpl;
    setenv("HOME", tmpl.c_str(), 1);
    setenv("GIT_ALLOW_PROTOCOL", "file", 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    // The lock is held to the end of SetUp, so no loader thread sees the registry half reset.
    auto r = synhl::grammar::lock_registry();
    // The libraries are moved to retired before the clear, which would otherwise destroy them
    // along with the map entries.
    for (auto& [name, library] : r->loaded) r->retired.push_back(std::move(library));
    r->loaded.clear();
    // Failures remembered from an earlier test would keep a grammar from being tried again in this
    // one.
    r->failed.clear();
    // The null handle goes with a grammar that came from no library file.
    r->loaded.emplace("json", synhl::grammar::GrammarLibrary(nullptr, tree_sitter_json()));
    synhl::grammar::QuerySet q;
    q.highlights = "(string) @string (number) @number";
    r->queries["json"] = q;
  }
  // Waits for running loads before the directory is removed, since they may still be using the
  // HOME set to it.
  void TearDown() override {
    wait_idle();
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
  // The wait gives up the registry lock while it sleeps, so loader threads can take it to finish.
  // It has no time limit and returns once nothing is pending.
  static void wait_idle() {
    auto r = synhl::grammar::lock_registry();
    synhl::grammar::load_condition().wait(r.lock(), [&] { return r->pending.empty(); });
  }
  // The colour of the first segment of line 0.
  static std::optional<gfx::Color> first_colour(const std::shared_ptr<const HighlightedCode>& code) {
    return code->lines.at(0).at(0).color;
  }
  fs::path home_;
};

constexpr gfx::Color kLightString = gfx::Color::hex(0x587539);
constexpr gfx::Color kDarkString = gfx::Color::hex(0x9ece6a);

TEST_F(CodeBlockTest, FenceLanguagesAndLines) {
  const auto by_name = hl::highlight_code("\"a\"\n1", "json", false);
  ASSERT_TRUE(by_name);
  ASSERT_EQ(by_name->lines.size(), 2u);
  EXPECT_EQ(by_name->lines[0], (std::vector<CodeRun>{{"\"a\"", kDarkString, false, false, false}}));
  EXPECT_EQ(by_name->lines[1][0].text, "1");
  // The newline at the end adds no second line, in agreement with count_lines.
  EXPECT_EQ(hl::highlight_code("[1]\n", "json", false)->lines.size(), 1u);
  const auto empty = hl::highlight_code("", "json", false);
  // Empty code in a known language gives a result without lines; a null result is kept for a
  // language that cannot be highlighted now.
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->lines.empty());
  // Compares the pointers: the same object comes back, so even an empty result is cached.
  EXPECT_EQ(hl::highlight_code("", "json", false), empty);  // cached
  // Unknown, empty, grammar-less, and not a name nor an extension as written.
  for (const char* fence : {"zzz", "", "csv", "JSON", " json"}) {
    EXPECT_FALSE(hl::highlight_code("1", fence, false)) << fence;
  }
}

TEST_F(CodeBlockTest, UnloadedGrammarAnswersNothingAndLoadsOnce) {
  hl::highlight_code("", "json", false);  // seeds the home once
  auto [tx, rx] = chan::unbounded<synhl::grammar::GrammarStatus>();
  // The lock lives just for this statement; held any longer, it would block the highlight calls
  // below when they need the registry.
  synhl::grammar::lock_registry()->status = std::move(tx);
  EXPECT_FALSE(hl::highlight_code("x = 1", "python", false));
  EXPECT_FALSE(hl::highlight_code("x = 1", "py", true));
  // Three requests, two blocks and two names of one language, have to end in a single load. The
  // status channel would show a second one.
  EXPECT_FALSE(hl::highlight_code("y = 2", "python", false));
  ASSERT_TRUE(rx.recv_timeout(std::chrono::seconds(60)));  // the one load failed
  wait_idle();
  // Looked at after wait_idle(), when no load is pending that could still send a status.
  EXPECT_FALSE(rx.try_recv());
}

TEST_F(CodeBlockTest, PalettesAreSeparateEntries) {
  const auto dark = hl::highlight_code("\"p\"", "json", false);
  const auto light = hl::highlight_code("\"p\"", "json", true);
  // Different pointers mean two separate entries; the lookups at the end show that neither has
  // replaced the other.
  EXPECT_NE(dark, light);
  EXPECT_EQ(first_colour(dark), kDarkString);
  EXPECT_EQ(first_colour(light), kLightString);
  EXPECT_EQ(hl::highlight_code("\"p\"", "json", false), dark);
  EXPECT_EQ(hl::highlight_code("\"p\"", "json", true), light);
}

TEST_F(CodeBlockTest, TheBlockAfterAFullCacheEmptiesIt) {
  int n = 0;
  // Counts from whatever earlier tests left in the cache, so the number of blocks needed is not
  // fixed. The limit of 200 ends the loop if the cache stops growing before 128.
  while (hl::cached_blocks() < 128) {
    ASSERT_TRUE(hl::highlight_code(std::to_string(n++), "json", false));
    ASSERT_LT(n, 200);
  }
  hl::highlight_code("\"one more\"", "json", false);
  EXPECT_EQ(hl::cached_blocks(), 1u);
}

// Two threads highlighting with different palettes each get, and cache,
// their own palette's colours.
TEST_F(CodeBlockTest, PaletteRace) {
  auto work = [](bool light, int seed, bool& ok) {
    ok = true;
    // 300 blocks from each thread are more than the 128 the cache holds, so it is also emptied
    // while both are running.
    for (int i = 0; i < 300 && ok; ++i) {
      const std::string code = "\"" + std::to_string(seed + i) + "\"";
      const auto r = hl::highlight_code(code, "json", light);
      // A null result ends the check before its colour is read, and the first wrong colour ends
      // the loop.
      ok = r && first_colour(r) == (light ? kLightString : kDarkString);
    }
  };
  bool ok_light = false, ok_dark = false;
  // The seeds lie far apart, so the threads never ask for the same code. std::ref is needed
  // because a thread copies its arguments, and the results may be read only after the joins.
  std::thread a(work, true, 100000, std::ref(ok_light));
  std::thread b(work, false, 200000, std::ref(ok_dark));
  a.join();
  b.join();
  EXPECT_TRUE(ok_light);
  EXPECT_TRUE(ok_dark);
}

#endif

}  // namespace
