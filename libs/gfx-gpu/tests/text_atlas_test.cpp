// The text atlas update through an uploader that counts: when it rebuilds,
// what the lists become at the caps, and the one report line per rebuild.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx-gpu/text_atlas.hpp"

namespace t = gfx::window::gpu::renderer::texture;
using gfx::font::GlyphKey;

namespace {

// Drives update_text_atlas with stub glyph sources and an uploader that records sizes instead of
// creating an image. The fixture builds an atlas at scale 4 from the ASCII set with no keys before
// each test. Updates within a test share that state, so their order matters. An update answers
// true after a rebuild, false when the atlas already suffices, and otherwise the uploader's error
// text.
struct CountingUploader final : t::AtlasUploader {
  int rebuilds = 0;
  uint32_t width = 0, height = 0;
  std::string fail;
  std::expected<void, std::string> replace(uint32_t w, uint32_t h, std::span<const uint8_t> pixels) override {
    // Fails before anything is recorded, so a refused upload leaves the count and the size as they
    // were.
    if (!fail.empty()) return std::unexpected(fail);
    // The atlas holds one byte per pixel.
    EXPECT_EQ(pixels.size(), size_t{w} * h);
    ++rebuilds;
    width = w;
    height = h;
    return {};
  }
};

// Glyphs without fonts: every cell full, every proportional glyph 2 × 3
// pixels except for code point 0xE000, which is empty.
t::GlyphSources quick_sources() {
  return {[](char32_t c, uint32_t s, uint8_t, uint8_t) {
            // One byte per pixel: a one-cell character at scale 4 gives 8 × 16 = 128 bytes.
            return std::make_shared<const std::vector<uint8_t>>(gfx::font::glyph_cells(c) * 2 * s * 4 * s,
                                                                255);
          },
          [](const gfx::font::prop::PropGlyphKey& k) {
            gfx::font::prop::PropGlyph g;
            if (k.character == 0xE000) return g;
            g.coverage = std::make_shared<const std::vector<uint8_t>>(6, 200);
            g.width = 2;
            g.height = 3;
            return g;
          }};
}

class TextAtlasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t::build_text_atlas(state_, up_, 4, gfx::font::ascii_set(), {}, src_));
    // Drops whatever the initial build counted, so each test sees only its own rebuilds.
    up_.rebuilds = 0;
  }
  std::expected<bool, std::string> update(uint32_t s, const std::vector<char32_t>& cps,
                                          const std::vector<GlyphKey>& keys = {}) {
    return t::update_text_atlas(state_, up_, s, cps, keys, src_);
  }

  t::GlyphSources src_ = quick_sources();
  CountingUploader up_;
  t::TextAtlasState state_;
};

GlyphKey key(uint32_t c, uint16_t font = 1, uint16_t size_key = 8) { return {c, 0, 0, font, size_key, 0}; }

TEST_F(TextAtlasTest, RebuildsOnlyForSomethingNewOrANewZoom) {
  EXPECT_EQ(state_.width, 256u);
  // A width of 256 holds 32 cells of 8 pixels, so 96 slots fill three rows.
  EXPECT_EQ(state_.height, 16u * 4 * 3);  // 96 slots: three cell rows per block
  // Comparing the expected with a bool also fails on an error, so this checks success and the
  // answer together.
  EXPECT_EQ(update(4, {U'H', U'i', U'~'}), false);
  EXPECT_EQ(up_.rebuilds, 0);

  EXPECT_EQ(update(4, {U'H', U'\u00e9'}), true);
  EXPECT_EQ(up_.rebuilds, 1);
  EXPECT_TRUE(state_.cells.cell_of(U'\u00e9'));
  EXPECT_EQ(update(4, {U'H', U'\u00e9'}), false);

  // A zoom change keeps the lists and rebuilds at the new scale.
  EXPECT_EQ(update(6, {U'H'}), true);
  EXPECT_EQ(up_.rebuilds, 2);
  EXPECT_EQ(state_.scale, 6u);
  EXPECT_EQ(state_.width, 64u * 6);
  // The 95 ASCII characters and U+00E9, although this update named only H.
  EXPECT_EQ(state_.codepoints.size(), 96u);
}

TEST_F(TextAtlasTest, ProportionalKeysGetFourPhasesBelowTheCells) {
  const std::vector<GlyphKey> keys = {key('a'), key('b', 2, 16), key(0xE000)};
  EXPECT_EQ(update(4, {}, keys), true);
  for (uint32_t phase = 0; phase < 4; ++phase) {
    GlyphKey k = key('a');
    k.phase = phase;
    ASSERT_TRUE(state_.placements.contains(k)) << phase;
    EXPECT_GE(state_.placements.at(k).y, 16u * 4 * 3);
  }
  // The empty glyph has no placement but stays listed: it is not new again.
  EXPECT_FALSE(state_.placements.contains(key(0xE000)));
  // Novelty therefore cannot be judged from the placements alone.
  EXPECT_FALSE(t::is_new_glyph(state_, key(0xE000)));
  GlyphKey other_phase = key('a');
  other_phase.phase = 3;
  // Phase 3 was placed along with the listed key, so asking for it brings no rebuild.
  EXPECT_EQ(update(4, {}, {key('b', 2, 16), other_phase, key(0xE000)}), false);
  EXPECT_EQ(up_.rebuilds, 1);
  EXPECT_GT(up_.height, 16u * 4 * 3);
}

TEST_F(TextAtlasTest, CodepointListRestartsAroundTheFramePastTheCap) {
  std::vector<char32_t> many;
  // 905 characters on top of the 95 ASCII ones stay below the cap of 1024.
  for (char32_t c = 0x4e00; many.size() < 1000 - 95; ++c) many.push_back(c);
  ASSERT_EQ(update(4, many), true);
  ASSERT_EQ(state_.codepoints.size(), 1000u);

  // 30 new ones make 1,030: the list becomes ASCII and this frame's others.
  std::vector<char32_t> frame = {U'A'};
  for (char32_t c = 0x3040; c < 0x3040 + 30; ++c) frame.push_back(c);
  frame.push_back(0x4e00);
  ASSERT_EQ(update(4, frame), true);
  std::vector<char32_t> want = gfx::font::ascii_set();
  // Skips the leading A, which the ASCII set already holds; U+4E00 survives because this frame
  // uses it.
  want.insert(want.end(), frame.begin() + 1, frame.end());
  EXPECT_EQ(state_.codepoints, want);
  EXPECT_FALSE(state_.cells.cell_of(0x4e01));

  // A frame with more than the cap keeps its first ones.
  std::vector<char32_t> huge;
  for (char32_t c = 0x5000; c < 0x5000 + 1200; ++c) huge.push_back(c);
  ASSERT_EQ(update(4, huge), true);
  EXPECT_EQ(state_.codepoints.size(), 1024u);
  EXPECT_EQ(state_.codepoints[95], 0x5000u);
  // ASCII leaves 1024 - 95 = 929 places, so the last one kept is 0x5000 + 928.
  EXPECT_EQ(state_.codepoints.back(), 0x5000u + 1024 - 95 - 1);
}

TEST_F(TextAtlasTest, KeyListKeepsTheFramesFirstKeysPastTheCap) {
  std::vector<GlyphKey> keys;
  for (uint32_t c = 0; c < 1100; ++c) keys.push_back(key(0x100 + c));
  ASSERT_EQ(update(4, {}, keys), true);
  ASSERT_EQ(state_.keys.size(), 1024u);
  EXPECT_EQ(state_.keys.back(), keys[1023]);
  EXPECT_TRUE(state_.placements.contains(keys[1023]));
  EXPECT_FALSE(state_.placements.contains(keys[1024]));
  // A key cut off by the cap is not listed, so it still counts as new.
  EXPECT_TRUE(t::is_new_glyph(state_, keys[1024]));
}

TEST_F(TextAtlasTest, OneReportLinePerRebuild) {
  setenv("GFX_DEBUG_STARTUP", "1", 1);
  testing::internal::CaptureStderr();
  (void)update(4, {U'\u00e9'});
  (void)update(4, {U'\u00e9'});
  (void)update(5, {U'\u00e9'});
  const std::string out = testing::internal::GetCapturedStderr();
  unsetenv("GFX_DEBUG_STARTUP");
  size_t lines = 0;
  for (size_t at = out.find("gfx-startup: atlas: mono "); at != std::string::npos;
       at = out.find("gfx-startup: atlas: mono ", at + 1))
    ++lines;
  // The first update adds a character, the second finds it present and the third changes the
  // scale: two rebuilds.
  EXPECT_EQ(lines, 2u) << out;
  EXPECT_NE(out.find("ms (96 glyphs), prop "), std::string::npos) << out;
  EXPECT_NE(out.find("ms (0 keys), upload "), std::string::npos) << out;
}

TEST_F(TextAtlasTest, UploadErrorKeepsTheState) {
  up_.fail = "Failed to create image: boom";
  auto r = update(4, {U'\u00e9'});
  // Tests for an error, not for the answer false, which would still convert to true here.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Failed to create image: boom");
  // Had the failed update listed the character, the retry below would find nothing new and skip
  // the rebuild.
  EXPECT_EQ(state_.codepoints.size(), 95u);
  EXPECT_FALSE(state_.cells.cell_of(U'\u00e9'));
  // The next frame asks again.
  up_.fail.clear();
  EXPECT_EQ(update(4, {U'\u00e9'}), true);
}

}  // namespace
