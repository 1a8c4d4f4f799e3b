#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "font_support.hpp"
#include "gfx/font/fallback.hpp"

namespace font = gfx::font;
namespace fb = gfx::font::fallback;
namespace fs = std::filesystem;
using font_test::dejavu_mono;
using font_test::dejavu_sans;

namespace {

constexpr char32_t alef = 0x05D0;     // DejaVu Sans only
constexpr char32_t smiley = 0x263A;   // both DejaVu faces
constexpr char32_t nowhere = 0x10FFFD;

// A scratch folder with stand-in matcher programs.
class FallbackTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("orvex-fallback-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A matcher that appends its arguments to a log and then runs `body`.
  std::string matcher(const std::string& body) {
    const fs::path p = dir_ / ("matcher" + std::to_string(++scripts_));
    std::ofstream(p) << "#!/bin/sh\necho \"$@\" >> '" << log().string() << "'\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p.string();
  }
  fs::path log() const { return dir_ / "calls"; }
  int calls() const {
    std::ifstream in(log());
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  std::string last_call() const {
    std::ifstream in(log());
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return last;
  }

  fs::path dir_;
  int scripts_ = 0;
};

fb::Options options(std::string matcher, std::vector<std::string> candidates) {
  fb::Options o;
  o.matcher = std::move(matcher);
  o.candidates = std::move(candidates);
  o.matcher_timeout = std::chrono::milliseconds(2000);
  return o;
}

}  // namespace

TEST_F(FallbackTest, MatcherAnswerIsLoadedAndServes) {
  fb::FallbackFonts fonts(options(matcher("printf '  " + dejavu_sans + "\\n'"), {dejavu_mono}));
  auto f = fonts.face_for(alef);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, font::FaceKind::Fallback);
  EXPECT_TRUE(font::has_glyph(*f, alef));
  EXPECT_EQ(last_call(), "-f %{file} :charset=5d0");
  EXPECT_EQ(fonts.source_names(), std::vector<std::string>{fs::canonical(dejavu_sans).string()});
  EXPECT_EQ(fonts.remaining_candidates().size(), 1u);  // not needed
  // Answered from the cache, then from the loaded face: no more program runs.
  EXPECT_EQ(fonts.face_for(alef), f);
  EXPECT_TRUE(fonts.face_for(smiley));
  EXPECT_EQ(calls(), 1);
}

TEST_F(FallbackTest, FailingMatcherFallsToCandidatesInOrder) {
  const std::string fail = matcher("exit 3");
  fb::FallbackFonts fonts(options(fail, {"/nonexistent/font.ttf", dejavu_mono, dejavu_sans, dejavu_mono}));
  // Alef: the missing file and DejaVu Sans Mono (loaded, no alef) are consumed
  // before DejaVu Sans serves.
  auto f = fonts.face_for(alef);
  ASSERT_TRUE(f);
  EXPECT_EQ(fonts.face_count(), 2u);
  EXPECT_EQ(fonts.source_names()[1], fs::canonical(dejavu_sans).string());
  EXPECT_EQ(fonts.remaining_candidates(), std::vector<std::string>{dejavu_mono});
  // A character in no face: one more program run, the last candidate (the
  // same file again) adds nothing, and the answer "none" is kept.
  EXPECT_FALSE(fonts.face_for(nowhere));
  EXPECT_TRUE(fonts.remaining_candidates().empty());
  EXPECT_EQ(fonts.face_count(), 2u);
  EXPECT_EQ(calls(), 2);
  EXPECT_FALSE(fonts.face_for(nowhere));
  EXPECT_EQ(calls(), 2);
}

TEST_F(FallbackTest, MatcherOutputThatIsNotAUsablePath) {
  const std::string answers[] = {
      "printf '/usr/share/fonts/LastResort.otf'",
      "printf '/x/LASTRESORT.ttf\\n'",
      "printf '   \\n'",
      "printf '\\377\\376'",                                     // not UTF-8
      "printf '" + dejavu_sans + "'; exit 1",                    // failure status
      "printf '/nonexistent/font.ttf'",
  };
  for (const auto& body : answers) {
    fb::FallbackFonts fonts(options(matcher(body), {}));
    EXPECT_FALSE(fonts.face_for(alef)) << body;
    EXPECT_EQ(fonts.face_count(), 0u) << body;
  }
  EXPECT_EQ(fb::match_font_file(matcher("printf '" + dejavu_sans + "'"), alef, std::chrono::seconds(2)),
            dejavu_sans);
}

TEST_F(FallbackTest, MatcherThatHangsIsKilled) {
  const fs::path pidfile = dir_ / "pid";
  const std::string slow = matcher("echo $$ > '" + pidfile.string() + "'; exec sleep 30");
  fb::Options o = options(slow, {dejavu_sans});
  o.matcher_timeout = std::chrono::milliseconds(300);
  fb::FallbackFonts fonts(o);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(fonts.face_for(alef));  // from the candidate after the time-out
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  std::ifstream in(pidfile);
  pid_t pid = 0;
  in >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_NE(::kill(pid, 0), 0);  // killed and reaped: no such process
}

TEST_F(FallbackTest, MissingMatcherProgram) {
  EXPECT_FALSE(fb::match_font_file((dir_ / "no-such-program").string(), alef, std::chrono::seconds(2)));
  fb::FallbackFonts fonts(options((dir_ / "no-such-program").string(), {dejavu_sans}));
  EXPECT_TRUE(fonts.face_for(alef));
}

TEST_F(FallbackTest, SameFileUnderTwoSpellingsLoadsOnce) {
  const fs::path link = dir_ / "link.ttf";
  fs::create_symlink(dejavu_sans, link);
  fb::FallbackFonts fonts(options("", {}));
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
  fb::FallbackFonts fonts(options("", {}));
  EXPECT_FALSE(fonts.map_font_file(big.string()));
}

TEST_F(FallbackTest, RegistrationLimitsAndForgetsMisses) {
  const std::string counting = matcher("exit 1");
  fb::FallbackFonts fonts(options(counting, {}));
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
  fb::FallbackFonts fonts(options("", candidates));
  const auto bytes = font_test::read_file(dejavu_mono);
  ASSERT_TRUE(fonts.register_font(bytes));
  ASSERT_TRUE(fonts.register_font(bytes));
  EXPECT_FALSE(fonts.face_for(nowhere));
  EXPECT_EQ(fonts.face_count(), 8u);
  EXPECT_TRUE(fonts.remaining_candidates().empty());
}

TEST_F(FallbackTest, AnswersStopAtTheirCapacity) {
  fb::FallbackFonts fonts(options("", {}));
  for (char32_t c = 0xF0000; c < 0xF0000 + fb::max_answers; ++c) EXPECT_FALSE(fonts.face_for(c));
  EXPECT_EQ(fonts.answer_count(), fb::max_answers);
  ASSERT_TRUE(fonts.register_font(font_test::read_file(dejavu_sans)));  // forgets the misses
  EXPECT_EQ(fonts.answer_count(), 0u);
  EXPECT_TRUE(fonts.face_for(alef));  // found in a loaded face: answered and kept
  EXPECT_EQ(fonts.answer_count(), 1u);
}

TEST(FallbackRaster, SpaceIsEmptyWithAnAdvance) {
  fb::FallbackFonts fonts(options("", {dejavu_sans}));
  auto face = fonts.face_for(alef);
  ASSERT_TRUE(face);
  const auto space = fb::rasterize_fallback(*face, U' ', 20);
  EXPECT_EQ(space.width, 0u);
  EXPECT_EQ(space.height, 0u);
  EXPECT_TRUE(space.coverage.empty());
  EXPECT_GT(space.advance, 0);
}

TEST(FallbackRaster, PixelSizeIsTheLineHeight) {
  fb::FallbackFonts fonts(options("", {dejavu_sans}));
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
