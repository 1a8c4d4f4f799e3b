/*
 * Checks how capture names turn into text styles and priorities, and how overlapping candidate
 * spans are resolved into the styled pieces of one line. Lookups depend on a process-wide theme
 * flag, so the tests set the theme they expect and the fixture puts dark back. Line resolving is
 * tested twice, with small hand-written cases and with random spans compared against a plain scan.
 */
#include "synhl/style.hpp"

#include <random>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using synhl::highlight::CandidateSpan;
using synhl::highlight::capture_priority;
using synhl::highlight::capture_style;
using synhl::highlight::resolve_line;
using synhl::highlight::Rgb;
using synhl::highlight::StyledSpan;
using synhl::highlight::TextStyle;

// Each cast keeps the low byte: for 0x9699a3 the shifts give 0x96, 0x9699 and 0x9699a3, which
// become 0x96, 0x99 and 0xa3.
constexpr Rgb rgb(std::uint32_t v) {
  return Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
             static_cast<std::uint8_t>(v)};
}

// Restores the dark theme after each test.
class StyleTest : public ::testing::Test {
 protected:
  void TearDown() override { synhl::highlight::set_dark(true); }
};

// Only the part before the first dot is tried after the whole name, so "text.uri.x" falls back to
// "text" and not to "text.uri". A name found neither way gets the plain style and priority 20.
// "none" has priority 0 only as a whole name; "none.x" is back at 20.
TEST_F(StyleTest, LookupsByWholeNameThenFirstPart) {
  synhl::highlight::set_dark(false);
  struct Case {
    std::string name;
    TextStyle style;
    int priority;
  };
  const TextStyle plain;
  // After the two colours come three flags, which text.strong, text.emphasis and text.uri set one
  // by one.
  const Case cases[] = {
      {"comment.documentation", {rgb(0x9699a3), {}, false, true, false}, 100},
      {"punctuation.bracket", {rgb(0x9699a3), {}, false, false, false}, 60},
      {"String", plain, 20},
      {"", plain, 20},
      {".string", plain, 20},
      {"none", plain, 0},
      {"none.x", plain, 20},
      {"markup.raw", plain, 20},
      {"markup.raw.block", {rgb(0x007197), rgb(0xe1e2e7), false, false, false}, 85},
      {"markup.raw.inline", {rgb(0xb15c00), rgb(0xe1e2e7), false, false, false}, 85},
      {"text.strong", {{}, {}, true, false, false}, 80},
      {"text.emphasis", {{}, {}, false, true, false}, 80},
      {"text.uri", {rgb(0x2e7de9), {}, false, false, true}, 80},
      {"text.uri.x", plain, 20},
      {"text.title", {rgb(0x8c6c3e), {}, true, false, false}, 90},
      {"diff.plus", {rgb(0x587539), {}, false, false, false}, 95},
      {"diff.plus.x", plain, 20},
      {"label", {rgb(0x9854f1), {}, false, false, false}, 20},
      {"variable.parameter", {rgb(0x343b58), {}, false, false, false}, 10},
      {"tag.x", {rgb(0xf52a65), {}, false, false, false}, 70},
      {"namespace", {rgb(0x2e7de9), {}, false, false, false}, 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capture_style(c.name), c.style) << c.name;
    EXPECT_EQ(capture_priority(c.name), c.priority) << c.name;
  }
}

TEST_F(StyleTest, ThemeFlagIsReadPerLookup) {
  synhl::highlight::set_dark(false);
  const TextStyle light = capture_style("keyword");
  EXPECT_EQ(light.fg, rgb(0x9854f1));
  EXPECT_EQ(synhl::highlight::block_bg(), rgb(0xe1e2e7));
  synhl::highlight::set_dark(true);
  EXPECT_EQ(capture_style("keyword").fg, rgb(0xbb9af7));
  EXPECT_EQ(capture_style("markup.raw.block").bg, rgb(0x0b0e16));
  // A style is a value with its colours filled in, so one fetched earlier keeps them when the
  // theme changes.
  EXPECT_EQ(light.fg, rgb(0x9854f1));
  synhl::highlight::set_dark_palette(false);
  EXPECT_FALSE(synhl::highlight::is_dark());
}

// The pieces as "text:style-number" with styles numbered by `styles`.
std::string show(const std::vector<StyledSpan>& spans, const std::vector<TextStyle>& styles) {
  std::string out;
  for (const StyledSpan& s : spans) {
    // A style missing from the list gets the number styles.size(), which no expected string
    // contains, so it shows up as a mismatch.
    const auto at = std::find(styles.begin(), styles.end(), s.style) - styles.begin();
    out += "[" + std::string(s.text) + ":" + std::to_string(at) + "]";
  }
  return out;
}

TEST_F(StyleTest, ResolvingLines) {
  const TextStyle none, a{rgb(1), {}, false, false, false}, b{rgb(2), {}, false, false, false};
  const std::vector<TextStyle> styles{none, a, b};
  struct Case {
    std::string line;
    std::vector<CandidateSpan> candidates;
    std::string pieces;
  };
  // A candidate is start, end, priority and style, with byte offsets and the end excluded. The
  // line is cut at the bounds of every kept candidate and equal neighbours are not merged: 0-10 at
  // priority 100 over 2-5 at 90 gives three pieces, all in the first style. A span reaching past
  // the end is dropped whole, not shortened.
  const Case cases[] = {
      {"hello", {}, "[hello:0]"},
      {"", {}, ""},
      {"", {{0, 0, 50, a}}, ""},
      {"0123456789", {{0, 10, 100, a}, {2, 5, 90, b}}, "[01:1][234:1][56789:1]"},
      {"0123456789", {{2, 5, 90, b}, {0, 10, 100, a}}, "[01:1][234:1][56789:1]"},
      {"abcdef", {{1, 4, 80, a}, {1, 4, 80, b}}, "[a:0][bcd:2][ef:0]"},  // later wins a tie
      {"abcdef", {{1, 4, 80, b}, {1, 4, 80, a}}, "[a:0][bcd:1][ef:0]"},
      {"abc", {{1, 4, 80, a}, {2, 2, 80, b}}, "[abc:0]"},  // past the end, empty: dropped
      {"abcdef", {{0, 4, 10, a}, {2, 6, 20, b}}, "[ab:1][cd:2][ef:2]"},
      {"x\xc3\xa9y", {{2, 3, 50, a}}, "[x:0][\xc3\xa9:1][y:0]"},  // a cut inside é moves to its start
      {"\xc3\xa9", {{1, 2, 50, a}}, "[\xc3\xa9:1]"},
      {"a\r", {{0, 1, 50, a}}, "[a:1][\r:0]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(resolve_line(c.line, c.candidates), styles), c.pieces) << c.line;
  }
}

// The sweep agrees with the definition: for each piece, a scan of all
// candidates for the covering one of highest priority, the later on ties.
TEST_F(StyleTest, ResolvingAgreesWithLinearScan) {
  // The fixed seed makes every run test the same spans.
  std::mt19937 rng(7);
  const std::string line(64, 'x');
  for (int round = 0; round < 300; ++round) {
    std::vector<CandidateSpan> candidates;
    const int k = static_cast<int>(rng() % 40);
    for (int i = 0; i < k; ++i) {
      // Offsets run to 69 on a 64-byte line, so some spans are reversed, empty or too long and
      // must be ignored.
      const std::uint64_t s = rng() % 70, e = rng() % 70;
      TextStyle style;
      style.fg = Rgb{static_cast<std::uint8_t>(i), 0, 0};
      // With just four priorities, ties are frequent and the later-wins rule is really exercised.
      candidates.push_back({s, e, static_cast<std::uint8_t>(rng() % 4), style});
    }
    std::uint64_t at = 0;
    for (const StyledSpan& piece : resolve_line(line, candidates)) {
      const std::uint64_t a = at, b = at + piece.text.size();
      const CandidateSpan* best = nullptr;
      for (const CandidateSpan& c : candidates) {
        if (c.start >= c.end || c.end > line.size()) continue;
        ASSERT_FALSE(a < c.start && c.start < b) << "uncut start " << c.start;
        ASSERT_FALSE(a < c.end && c.end < b) << "uncut end " << c.end;
        // No bound lies inside the piece after the two checks above, so a span either covers all
        // of it or misses it.
        if (c.start > a || c.end < b) continue;
        if (!best || c.priority >= best->priority) best = &c;
      }
      ASSERT_EQ(piece.style, best ? best->style : TextStyle{}) << "round " << round << " piece " << a;
      ASSERT_LT(a, b);
      at = b;
    }
    // Together with the non-empty pieces, this shows that their lengths add up to the whole line.
    ASSERT_EQ(at, line.size());
  }
}

}  // namespace
