#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "font_support.hpp"
#include "gfx/font/fallback.hpp"

namespace font = gfx::font;
namespace fb = gfx::font::fallback;
namespace fs = std::filesystem;
using font_test::dejavu_mono;
using font_test::dejavu_sans;

namespace {

constexpr char32_t alef = 0x05D0;    // DejaVu Sans only
constexpr char32_t smiley = 0x263A;  // both DejaVu faces
constexpr char32_t nowhere = 0x10FFFD;

// A scratch folder, and stand-in matchers that record what they are asked.
class FallbackTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("orvex-fallback-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A matcher that records the character and answers `answer`.
  fb::Matcher matcher(std::optional<std::string> answer) {
    return [this, answer = std::move(answer)](char32_t c) {
      asked_.push_back(c);
      return answer;
    };
  }
  int calls() const { return static_cast<int>(asked_.size()); }

  fs::path dir_;
  std::vector<char32_t> asked_;
};

fb::Options options(fb::Matcher matcher, std::vector<std::string> candidates) {
  fb::Options o;
  o.matcher = std::move(matcher);
  o.candidates = std::move(candidates);
  return o;
}

// What the fc-match program prints for `-f %{file} :charset=<hex>`; none when
// it cannot be run.
std::optional<std::string> fc_match_program(char32_t c) {
  const std::string command =
      "fc-match -f '%{file}' ':charset=" + fmt::format("{:x}", static_cast<std::uint32_t>(c)) +
      "' 2>/dev/null";
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buf[512];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (::pclose(p) != 0) return std::nullopt;
  return out;
}

}  // namespace

TEST_F(FallbackTest, MatcherAnswerIsLoadedAndServes) {
  fb::FallbackFonts fonts(options(matcher(dejavu_sans), {dejavu_mono}));
  auto f = fonts.face_for(alef);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, font::FaceKind::Fallback);
  EXPECT_TRUE(font::has_glyph(*f, alef));
  EXPECT_EQ(asked_, std::vector<char32_t>{alef});
  EXPECT_EQ(fonts.source_names(), std::vector<std::string>{fs::canonical(dejavu_sans).string()});
  EXPECT_EQ(fonts.remaining_candidates().size(), 1u);  // not needed
  // Answered from the cache, then from the loaded face: no more questions.
  EXPECT_EQ(fonts.face_for(alef), f);
  EXPECT_TRUE(fonts.face_for(smiley));
  EXPECT_EQ(calls(), 1);
}

TEST_F(FallbackTest, FailingMatcherFallsToCandidatesInOrder) {
  fb::FallbackFonts fonts(
      options(matcher(std::nullopt), {"/nonexistent/font.ttf", dejavu_mono, dejavu_sans, dejavu_mono}));
  // Alef: the missing file and DejaVu Sans Mono (loaded, no alef) are consumed
  // before DejaVu Sans serves.
  auto f = fonts.face_for(alef);
  ASSERT_TRUE(f);
  EXPECT_EQ(fonts.face_count(), 2u);
  EXPECT_EQ(fonts.source_names()[1], fs::canonical(dejavu_sans).string());
  EXPECT_EQ(fonts.remaining_candidates(), std::vector<std::string>{dejavu_mono});
  // A character in no face: one more question, the last candidate (the
  // same file again) adds nothing, and the answer "none" is kept.
  EXPECT_FALSE(fonts.face_for(nowhere));
  EXPECT_TRUE(fonts.remaining_candidates().empty());
  EXPECT_EQ(fonts.face_count(), 2u);
  EXPECT_EQ(calls(), 2);
  EXPECT_FALSE(fonts.face_for(nowhere));
  EXPECT_EQ(calls(), 2);
}

TEST_F(FallbackTest, MatcherAnswerThatIsNotAUsablePath) {
  const std::string answers[] = {
      "/usr/share/fonts/LastResort.otf",
      "/x/LASTRESORT.ttf",
      "",
      "\xff\xfe",  // not UTF-8
      "/nonexistent/font.ttf",
      dejavu_mono,  // loads, but has no alef
  };
  for (const auto& answer : answers) {
    fb::FallbackFonts fonts(options(matcher(answer), {}));
    EXPECT_FALSE(fonts.face_for(alef)) << answer;
    EXPECT_EQ(fonts.face_count(), answer == dejavu_mono ? 1u : 0u) << answer;
  }
}

TEST_F(FallbackTest, FontconfigAnswersAsTheFcMatchProgram) {
  // Letters, symbols, scripts and emoji the embedded face lacks, and a code
  // point no font has (fontconfig still names its best match).
  const char32_t chars[] = {U'A', alef, smiley, 0x0E01, 0x4E16, 0x1F600, 0x2A6D6, nowhere};
  int compared = 0;
  for (const char32_t c : chars) {
    const auto program = fc_match_program(c);
    if (!program) continue;
    EXPECT_EQ(fb::match_font_file(c), program) << std::hex << static_cast<std::uint32_t>(c);
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "the fc-match program is not installed";

  // The default matcher is fontconfig: the file it names is loaded once and serves.
  const auto named = fc_match_program(alef);
  ASSERT_TRUE(named);
  fb::FallbackFonts fonts(options(fb::match_font_file, {}));
  ASSERT_TRUE(fonts.face_for(alef));
  EXPECT_EQ(fonts.source_names(), std::vector<std::string>{fs::canonical(*named).string()});
}

TEST_F(FallbackTest, SameFileUnderTwoSpellingsLoadsOnce) {
  const fs::path link = dir_ / "link.ttf";
  fs::create_symlink(dejavu_sans, link);
  fb::FallbackFonts fonts(options(nullptr, {}));
  const auto a = fonts.map_font_file(dejavu_sans);
  const auto b = fonts.map_font_file(link.string());
  const auto c = fonts.map_font_file("/usr/share/fonts/truetype/dejavu/../dejavu/DejaVuSans.ttf");
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(fonts.face_count(), 1u);
  EXPECT_FALSE(fonts.map_font_file((dir_ / "missing.ttf").string()));
  std::ofstream(dir_ / "junk.ttf") << "not a font";
  EXPECT_FALSE(fonts.map_font_file((dir_ / "junk.ttf").string()));
  EXPECT_FALSE(fonts.map_font_file(dir_.string()));  // a folder
  EXPECT_EQ(fonts.face_count(), 1u);
}

TEST_F(FallbackTest, OversizedFileIsRefused) {
  const fs::path big = dir_ / "big.ttf";
  {
    std::ofstream out(big, std::ios::binary);
    out.seekp(static_cast<std::streamoff>(fb::max_file_bytes));
    out.put('\0');  // a sparse file one byte over the limit
  }
  fb::FallbackFonts fonts(options(nullptr, {}));
  EXPECT_FALSE(fonts.map_font_file(big.string()));
}

TEST_F(FallbackTest, RegistrationLimitsAndForgetsMisses) {
  fb::FallbackFonts fonts(options(matcher(std::nullopt), {}));
  EXPECT_FALSE(fonts.face_for(alef));
  EXPECT_FALSE(fonts.face_for(alef));
  EXPECT_EQ(calls(), 1);
  EXPECT_EQ(fonts.answer_count(), 1u);

  const std::vector<std::uint8_t> junk = {1, 2, 3};
  auto r = fonts.register_font(junk);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "fallback font parse");

  // A registration makes the missed character searched again, now with it.
  ASSERT_TRUE(fonts.register_font(font_test::read_file(dejavu_sans)));
  EXPECT_EQ(fonts.answer_count(), 0u);
  EXPECT_TRUE(fonts.face_for(alef));
  EXPECT_EQ(calls(), 1);
  EXPECT_EQ(fonts.source_names().front(), "<registered>");

  const auto bytes = font_test::read_file(dejavu_mono);
  while (fonts.face_count() < fb::max_faces) ASSERT_TRUE(fonts.register_font(bytes));
  r = fonts.register_font(bytes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "at most 8 fallback fonts can be loaded");
  // A full record loads no more files and consumes candidates silently.
  EXPECT_FALSE(fonts.map_font_file(dejavu_sans));
}

TEST_F(FallbackTest, FullCandidateListFillsTheRecord) {
  // Two registered faces plus a character no file has: every candidate is
  // loaded, up to eight faces; the rest are consumed without loading.
  std::vector<std::string> candidates;
  for (int i = 0; i < 8; ++i) {
    const fs::path p = dir_ / ("copy" + std::to_string(i) + ".ttf");
    fs::copy_file(dejavu_mono, p);
    candidates.push_back(p.string());
  }
  fb::FallbackFonts fonts(options(nullptr, candidates));
  const auto bytes = font_test::read_file(dejavu_mono);
  ASSERT_TRUE(fonts.register_font(bytes));
  ASSERT_TRUE(fonts.register_font(bytes));
  EXPECT_FALSE(fonts.face_for(nowhere));
  EXPECT_EQ(fonts.face_count(), 8u);
  EXPECT_TRUE(fonts.remaining_candidates().empty());
}

TEST_F(FallbackTest, AnswersStopAtTheirCapacity) {
  fb::FallbackFonts fonts(options(nullptr, {}));
  for (char32_t c = 0xF0000; c < 0xF0000 + fb::max_answers; ++c) EXPECT_FALSE(fonts.face_for(c));
  EXPECT_EQ(fonts.answer_count(), fb::max_answers);
  ASSERT_TRUE(fonts.register_font(font_test::read_file(dejavu_sans)));  // forgets the misses
  EXPECT_EQ(fonts.answer_count(), 0u);
  EXPECT_TRUE(fonts.face_for(alef));  // found in a loaded face: answered and kept
  EXPECT_EQ(fonts.answer_count(), 1u);
}

TEST(FallbackRaster, SpaceIsEmptyWithAnAdvance) {
  fb::FallbackFonts fonts(options(nullptr, {dejavu_sans}));
  auto face = fonts.face_for(alef);
  ASSERT_TRUE(face);
  const auto space = fb::rasterize_fallback(*face, U' ', 20);
  EXPECT_EQ(space.width, 0u);
  EXPECT_EQ(space.height, 0u);
  EXPECT_TRUE(space.coverage.empty());
  EXPECT_GT(space.advance, 0);
}

TEST(FallbackRaster, PixelSizeIsTheLineHeight) {
  fb::FallbackFonts fonts(options(nullptr, {dejavu_sans}));
  auto face = fonts.face_for(alef);
  ASSERT_TRUE(face);
  // Ascent - descent equals the size; "H" stands on the baseline and reaches
  // below the top of the line.
  const auto m = font::line_metrics(*face, 60);
  EXPECT_FLOAT_EQ(m.ascent - m.descent, 60);
  const auto h = fb::rasterize_fallback(*face, U'H', 60);
  EXPECT_GE(h.ymin, -1);
  EXPECT_LE(h.ymin, 0);
  EXPECT_GT(h.height, 30u);
  EXPECT_LE(static_cast<float>(h.height), m.ascent + 1);
  EXPECT_EQ(h.coverage.size(), h.width * h.height);
  // Inside the vertical stem of "H" coverage is full.
  EXPECT_EQ(h.coverage[(h.height / 2) * h.width + 2], 255);
  EXPECT_NEAR(font::face_advance(*face, U'H', 60), h.advance, 1e-4);
}
