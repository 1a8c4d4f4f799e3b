#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "composite_support.hpp"
#include "font_support.hpp"
#include "gfx/font/font.hpp"
#include "gfx/font/mono.hpp"
#include "gfx/font/prop.hpp"
#include "gfx/image/composite.hpp"
#include "gfx/image/text.hpp"

namespace {

using composite_test::Canvas;
using gfx::Color;
using gfx::Rect;
using gfx::image::draw::TextStyle;
namespace draw = gfx::image::draw;
namespace font = gfx::font;

const Color kInk{0.9f, 0.8f, 0.1f, 1};
constexpr uint32_t kBg = 0x203040;

// Where one glyph should land: its top-left corner and drawn size.
struct Placement {
  char32_t c;
  float x, y;
  uint32_t w, h;
};

// The glyph's coverage shrunk to w × h by nearest sampling at `scale`.
std::vector<uint8_t> shrink(const std::vector<uint8_t>& g, uint32_t gw, uint32_t gh, uint32_t w, uint32_t h,
                            float scale) {
  std::vector<uint8_t> out(size_t{w} * h);
  for (uint32_t i = 0; i < h; ++i)
    for (uint32_t j = 0; j < w; ++j) {
      const auto si = std::min(static_cast<uint32_t>(static_cast<float>(i) / scale), gh - 1);
      const auto sj = std::min(static_cast<uint32_t>(static_cast<float>(j) / scale), gw - 1);
      out[size_t{i} * w + j] = g[size_t{si} * gw + sj];
    }
  return out;
}

class TextDraw : public composite_test::CanvasTest {
 protected:
  void SetUp() override { canvas = Canvas(96, 48, kBg); }

  void draw(std::string_view text, float x0, float y0, uint32_t zoom, TextStyle style,
            Rect clip = {0, 0, 1000, 1000}, const Color& color = kInk) {
    auto t = canvas.target();
    draw::draw_text(t, x0, y0, text, clip, color, zoom, style, nullptr);
  }

  // The canvas the cell glyphs of `places` give at zoom step s.
  static Canvas expected_cells(const std::vector<Placement>& places, uint32_t s, float size) {
    Canvas want(96, 48, kBg);
    auto t = want.target();
    for (const Placement& p : places) {
      const uint32_t gw = font::glyph_cells(p.c) * 2 * s;
      const auto g = *font::mono_glyph(p.c, s);
      const auto cov = size >= 0.999f ? g : shrink(g, gw, 4 * s, p.w, p.h, size);
      draw::blit_coverage(t, p.x, p.y, cov, p.w, p.h, {0, 0, 1000, 1000}, kInk, nullptr);
    }
    return want;
  }
};

TEST_F(TextDraw, CellGlyphsSitOnTheGridAndShrinkToTheBottomOfTheRow) {
  struct Case {
    const char* text;
    float size;
    std::vector<Placement> places;
  };
  const Case cases[] = {
      // 8 x 16 glyphs; 8 pixels per narrow character, 16 per wide one.
      {"a\xe4\xb8\xad"
       "b",
       1.0f,
       {{U'a', 3, 5, 8, 16}, {U'\u4e2d', 11, 5, 16, 16}, {U'b', 27, 5, 8, 16}}},
      // Never enlarged: the pen moves 12 pixels, the glyphs stay 8 x 16.
      {"ab", 1.5f, {{U'a', 3, 5, 8, 16}, {U'b', 15, 5, 8, 16}}},
      // Half size: 4 x 8, two pixels right of the pen, eight below y0.
      {"ab", 0.5f, {{U'a', 5, 13, 4, 8}, {U'b', 9, 13, 4, 8}}},
      // A space or a tab draws nothing and advances one cell.
      {"a b\tc", 1.0f, {{U'a', 3, 5, 8, 16}, {U'b', 19, 5, 8, 16}, {U'c', 35, 5, 8, 16}}},
      // DEL has a glyph like any other character above the space.
      {"\x7f", 1.0f, {{U'\x7f', 3, 5, 8, 16}}},
      // Nothing at size 0.
      {"ab", 0.0f, {}},
  };
  for (const Case& c : cases) {
    canvas = Canvas(96, 48, kBg);
    draw(c.text, 3, 5, 4, {c.size, 0, 0, 0, 0});
    EXPECT_EQ(canvas.px, expected_cells(c.places, 4, c.size).px) << c.text << " at size " << c.size;
  }
}

TEST_F(TextDraw, SyntheticBoldUsesTheEmboldenedGlyph) {
  draw("l", 0, 0, 4, {1, 0, 1, 0, 0});
  Canvas want(96, 48, kBg);
  auto t = want.target();
  const auto g = *font::mono_glyph_styled(U'l', 4, 1, 0);
  draw::blit_coverage(t, 0, 0, g, 8, 16, {0, 0, 1000, 1000}, kInk, nullptr);
  EXPECT_EQ(canvas.px, want.px);
  EXPECT_NE(g, *font::mono_glyph(U'l', 4));
}

TEST_F(TextDraw, UnderlineLiesAQuarterStepAboveTheRowBottom) {
  struct Case {
    uint32_t zoom;
    uint8_t underline;
    std::vector<uint32_t> rows;
  };
  const Case cases[] = {{4, 1, {14}}, {5, 1, {17, 18}}, {4, 2, {}}};
  for (const Case& c : cases) {
    canvas = Canvas(96, 48, kBg);
    draw("  ", 2, 0, c.zoom, {1, 0, 0, 0, c.underline});  // spaces: only the line
    std::vector<uint32_t> rows;
    for (uint32_t r = 0; r < canvas.height; ++r) {
      if (canvas.at(10, r) != kBg) rows.push_back(r);
    }
    EXPECT_EQ(rows, c.rows) << "zoom " << c.zoom;
    if (!c.rows.empty()) {
      // Two cells from x = 2: columns 2 .. 2 + 4·zoom − 1.
      EXPECT_EQ(canvas.at(1, c.rows[0]), kBg);
      EXPECT_NE(canvas.at(2, c.rows[0]), kBg);
      EXPECT_NE(canvas.at(1 + 4 * c.zoom, c.rows[0]), kBg);
      EXPECT_EQ(canvas.at(2 + 4 * c.zoom, c.rows[0]), kBg);
    }
  }
  canvas = Canvas(96, 48, kBg);
  draw("", 0, 0, 4, {1, 0, 0, 0, 1});
  EXPECT_EQ(canvas.px, Canvas(96, 48, kBg).px);
}

TEST_F(TextDraw, ClipRectangleCutsGlyphsAndUnderline) {
  draw("MM", 0, 0, 4, {1, 0, 0, 0, 1}, {4, 2, 6, 20});
  Canvas want(96, 48, kBg);
  auto t = want.target();
  draw::draw_text(t, 0, 0, "MM", {0, 0, 1000, 1000}, kInk, 4, {1, 0, 0, 0, 1}, nullptr);
  for (uint32_t r = 0; r < canvas.height; ++r)
    for (uint32_t c = 0; c < canvas.width; ++c) {
      const bool inside = c >= 4 && c < 10 && r >= 2 && r < 22;
      ASSERT_EQ(canvas.at(c, r), inside ? want.at(c, r) : kBg) << c << "," << r;
    }
}

// Clips that take only the last or first column or row of a glyph, at
// whole and fractional pens, full size and shrunk: the pixels inside equal
// the unclipped line's, none outside changes.
TEST_F(TextDraw, ClipEdgesOnGlyphEdges) {
  struct Case {
    float x0, y0, size;
    Rect clip;
  };
  // At zoom 4 a cell glyph is 8 × 16; at size 0.5 it is 4 × 8, two columns
  // in from the cell's left and eight rows down.
  const Case cases[] = {
      {0, 0, 1, {7, 0, 1, 16}},          // the first glyph's last column
      {0, 0, 1, {8, 0, 1, 16}},          // the second glyph's first column
      {0, 0, 1, {0, 15, 24, 1}},         // the last row
      {0, 4, 1, {0, 4, 24, 1}},          // the first row
      {0.5f, 0, 1, {8, 0, 1, 16}},       // a fractional pen: the second glyph's first column
      {1.25f, 3.5f, 1, {0, 18, 30, 1}},  // fractional pen and line: the last row
      {0, 0, 0.5f, {5, 8, 1, 8}},        // shrunk: the first glyph's last column
      {0, 0, 0.5f, {10, 8, 1, 8}},       // shrunk: the second glyph's first column
      {0, 0, 0.5f, {0, 15, 24, 1}},      // shrunk: the last row
      {0, 0, 0.5f, {0, 8, 24, 1}},       // shrunk: the first row
  };
  const std::string line = "\u2588\u2588\u2588";
  for (const Case& k : cases) {
    const TextStyle style{k.size, 0, 0, 0, 0};
    canvas = Canvas(96, 48, kBg);
    draw(line, k.x0, k.y0, 4, style, k.clip);
    Canvas want(96, 48, kBg);
    auto t = want.target();
    draw::draw_text(t, k.x0, k.y0, line, {0, 0, 1000, 1000}, kInk, 4, style, nullptr);
    bool inked = false;
    for (uint32_t r = 0; r < canvas.height; ++r)
      for (uint32_t c = 0; c < canvas.width; ++c) {
        const bool inside =
            c >= k.clip.x && c < k.clip.x + k.clip.w && r >= k.clip.y && r < k.clip.y + k.clip.h;
        inked = inked || (inside && want.at(c, r) != kBg);
        ASSERT_EQ(canvas.at(c, r), inside ? want.at(c, r) : kBg)
            << k.x0 << "," << k.y0 << " size " << k.size << " at " << c << "," << r;
      }
    EXPECT_TRUE(inked) << k.x0 << "," << k.y0 << " size " << k.size << ": the clip holds no ink";
  }
}

// ---- Registered faces ----

class FaceDraw : public TextDraw {
 protected:
  void SetUp() override {
    TextDraw::SetUp();
    id = font_test::sans_id();
    if (id == 0) GTEST_SKIP() << "no sans face";
  }

  // The canvas of one proportional glyph per (character, pen x) with the key.
  Canvas expected(const std::vector<std::pair<char32_t, float>>& pens, float y0, uint32_t s, uint16_t key,
                  float size) const {
    Canvas want(96, 48, kBg);
    auto t = want.target();
    for (const auto& [c, x] : pens) {
      const uint32_t phase = static_cast<uint32_t>((x - std::trunc(x)) * 4) & 3;
      const auto g = font::prop::prop_glyph({static_cast<uint32_t>(c), id, s, 0, 0, phase, key});
      if (!g.coverage) continue;
      const auto w = static_cast<uint32_t>(g.width), h = static_cast<uint32_t>(g.height);
      if (size >= 0.999f) {
        draw::blit_coverage(t, std::floor(x) + g.x_offset, y0 + g.y_offset, *g.coverage, w, h,
                            {0, 0, 1000, 1000}, kInk, nullptr);
      } else {
        const auto dw = static_cast<uint32_t>(std::round(w * size)),
                   dh = static_cast<uint32_t>(std::round(h * size));
        draw::blit_coverage(t, std::floor(x) + g.x_offset * size, y0 + g.y_offset * size,
                            shrink(*g.coverage, w, h, dw, dh, size), dw, dh, {0, 0, 1000, 1000}, kInk,
                            nullptr);
      }
    }
    return want;
  }

  font::FontId id = 0;
};

TEST_F(FaceDraw, SizesPickGlyphsInEighthsOfARowUpToEightRows) {
  struct Case {
    float size;
    uint16_t key;
  };
  for (const Case& c : {Case{1.0f, 8}, Case{2.5f, 20}, Case{9.0f, 64}, Case{0.5f, 8}}) {
    canvas = Canvas(96, 48, kBg);
    draw("Hi", 1, 2, 1, {c.size, id, 0, 0, 0});
    // The pen moves by the advance at the text's own size.
    const float second = 1 + font::glyph_advance(id, U'H') * c.size * 2;
    EXPECT_EQ(canvas.px, expected({{U'H', 1}, {U'i', second}}, 2, 1, c.key, c.size).px) << "size " << c.size;
  }
}

TEST_F(FaceDraw, PenPhasesAreQuarterPixels) {
  for (const auto& [x, phase] : {std::pair{10.6f, 2u}, std::pair{10.99f, 3u}, std::pair{11.0f, 0u}}) {
    canvas = Canvas(96, 48, kBg);
    draw("e", x, 0, 4, {1, id, 0, 0, 0});
    const auto g = font::prop::prop_glyph({U'e', id, 4, 0, 0, phase, 8});
    Canvas want(96, 48, kBg);
    auto t = want.target();
    draw::blit_coverage(t, std::floor(x) + g.x_offset, g.y_offset, *g.coverage,
                        static_cast<uint32_t>(g.width), static_cast<uint32_t>(g.height), {0, 0, 1000, 1000},
                        kInk, nullptr);
    EXPECT_EQ(canvas.px, want.px) << x;
  }
}

TEST_F(FaceDraw, ControlsAdvanceOneCellAndUnderlineSpansTheTextWidth) {
  draw("\tH", 0, 0, 4, {1, id, 0, 0, 0});
  EXPECT_EQ(canvas.px, expected({{U'H', 8}}, 0, 4, 8, 1).px);

  canvas = Canvas(96, 48, kBg);
  draw(" . ", 0, 0, 4, {1.5f, id, 0, 0, 1});
  const float width = font::text_width(" . ", id) * 1.5f * 8;
  uint32_t last = 0;
  for (uint32_t c = 0; c < canvas.width; ++c) {
    if (canvas.at(c, 14) != kBg) last = c;
  }
  EXPECT_EQ(last, static_cast<uint32_t>(std::ceil(width - 0.5f)) - 1);
}

// ---- The glyph blit against the compositing one ----

// Plain glyph rows blend several pixels at a time: every coverage value over
// every destination byte, at row widths that leave every kind of remainder,
// for colours at the edges of the rule, gives blit_coverage's bytes; a zero
// coverage byte leaves even a stray top byte alone.
TEST(GlyphBlit, RowsAtOnceMatchBlitCoverageForEveryByte) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Color colours[] = {{0.9f, 0.8f, 0.1f, 1},    {0.2f, 0.4f, 0.8f, 0.003f}, {nan, 1.3f, -0.2f, 0.6f},
                           {0.5f, 0.5f, 0.5f, 1.5f}, {1, 0, 1, 1e-30f},          {0.3f, 0.6f, 0.9f, 0.999f}};
  for (const Color& color : colours) {
    for (uint32_t w : {1u, 5u, 8u, 10u, 16u, 19u}) {
      // Every value once, then zeros between values.
      const uint32_t h = (512 + w - 1) / w;
      std::vector<uint8_t> cov(size_t{w} * h);
      for (size_t i = 0; i < cov.size(); ++i) cov[i] = i < 256 || i % 2 ? static_cast<uint8_t>(i * 11) : 0;
      Canvas a(24, static_cast<uint32_t>(h) + 2), b(24, static_cast<uint32_t>(h) + 2);
      for (size_t i = 0; i < a.px.size(); ++i)
        a.px[i] = b.px[i] = (i % 7 == 0 ? 0xab000000u : 0u) | static_cast<uint32_t>(i * 0x010305u & 0xffffff);
      auto ta = a.target(), tb = b.target();
      draw::blit_coverage(ta, 1, 1, cov, w, h, {0, 0, 1000, 1000}, color, nullptr);
      draw::blit_glyph(tb, 1, 1, cov, w, h, {0, 0, 1000, 1000}, color, nullptr);
      ASSERT_EQ(a.px, b.px) << fmt::format("{} width {}", color, w);
    }
  }
}

TEST(GlyphBlit, MatchesBlitCoverageEverywhereAlsoShrunk) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-6, 30);
  std::uniform_real_distribution<float> unit(0, 1);
  for (int round = 0; round < 300; ++round) {
    const uint32_t w = 1 + rng() % 12, h = 1 + rng() % 12;
    std::vector<uint8_t> cov(size_t{w} * h);
    for (auto& k : cov) k = (rng() % 3 == 0) ? 0 : (rng() % 2 ? 255 : static_cast<uint8_t>(rng()));
    const float x = std::round(pos(rng) * 4) / 4, y = std::round(pos(rng) * 4) / 4;
    const Rect clip{pos(rng), pos(rng), unit(rng) * 30, unit(rng) * 30};
    const float alphas[] = {1, 0.5f, 0.999f, 1.5f, 0.003f};
    const Color color{unit(rng), unit(rng) * 1.2f, unit(rng), alphas[rng() % 5]};
    gfx::raster::SpanTable mask{static_cast<int32_t>(rng() % 6), {}};
    for (int r = 0; r < 20; ++r) {
      const float a = pos(rng);
      mask.rows.push_back(rng() % 4 ? std::vector<gfx::raster::Span>{{a, a + unit(rng) * 9}, {a + 10, a + 14}}
                                    : std::vector<gfx::raster::Span>{});
    }
    const bool masked = rng() % 2;
    Canvas a(24, 24), b(24, 24);
    for (size_t i = 0; i < a.px.size(); ++i) a.px[i] = b.px[i] = rng() & 0xffffff;
    // A band of some rows, as the band renderer hands out.
    const uint32_t y0 = rng() % 8, y1 = y0 + 1 + rng() % (24 - y0);
    auto ta = a.band(y0, y1), tb = b.band(y0, y1);
    draw::blit_coverage(ta, x, y, cov, w, h, clip, color, masked ? &mask : nullptr);
    draw::blit_glyph(tb, x, y, cov, w, h, clip, color, masked ? &mask : nullptr);
    ASSERT_EQ(a.px, b.px) << "round " << round;
    // Shrunk: the same as blitting the glyph shrunk beforehand.
    const float scales[] = {0.5f, 0.3f, 0.75f, 0.998f};
    const float f = scales[rng() % 4];
    const auto dw = static_cast<uint32_t>(std::round(static_cast<float>(w) * f));
    const auto dh = static_cast<uint32_t>(std::round(static_cast<float>(h) * f));
    if (dw == 0 || dh == 0) continue;
    draw::blit_coverage(ta, x + 1, y, shrink(cov, w, h, dw, dh, f), dw, dh, clip, color,
                        masked ? &mask : nullptr);
    draw::blit_glyph_scaled(tb, x + 1, y, cov, w, h, dw, dh, f, clip, color, masked ? &mask : nullptr);
    ASSERT_EQ(a.px, b.px) << "round " << round << " shrunk by " << f;
  }
}

}  // namespace

namespace {

// Band threads draw at the same time, each with its own glyph caches and
// blend tables: every thread must produce the single-threaded picture.
TEST(TextThreads, BandThreadsDrawWhatOneThreadDraws) {
  const auto draw_page = [](Canvas& c) {
    auto t = c.target();
    const Color inks[] = {
        kInk, {0.2f, 0.9f, 0.4f, 0.7f}, {1, 1, 1, 0.35f}, {0.5f, 0.5f, 1, 1}, {1, 0, 0, 0.9f}};
    for (uint32_t line = 0; line < 6; ++line) {
      draw::draw_text(t, 1, static_cast<float>(line * 8), "Wy\xc3\xa9\xe4\xb8\xad |~", {0, 0, 1000, 1000},
                      inks[line % 5], 2,
                      {line % 2 ? 1.0f : 0.75f, 0, static_cast<uint8_t>(line % 3 == 0), 0, 1}, nullptr);
    }
  };
  Canvas want(96, 48, kBg);
  draw_page(want);
  std::vector<Canvas> got(4, Canvas(96, 48, kBg));
  std::vector<std::thread> threads;
  for (auto& c : got) threads.emplace_back([&c, &draw_page] { draw_page(c); });
  for (auto& t : threads) t.join();
  for (const auto& c : got) EXPECT_EQ(c.px, want.px);
}

// Hostile positions, sizes and clips draw nothing outside the band.
TEST(TextBounds, NothingLandsOutsideTheBand) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {0, -3.5f, 7.25f, 1e9f, -1e9f, nan, inf, -inf};
  const float sizes[] = {1, 0.5f, 3, 0, -1, 1e30f, nan, inf};
  const auto sans = font_test::sans_id();
  for (float v : values)
    for (float size : sizes)
      for (uint16_t f : {uint16_t{0}, sans, uint16_t{99}}) {
        Canvas c(24, 24, kBg);
        auto band = c.band(8, 16);
        draw::draw_text(band, v, 6, "ab\xff\xe4\xb8", {0, v, 24, 24}, kInk, 1, {size, f, 1, 1, 1}, nullptr);
        draw::draw_text(band, 2, v, "x\ty", {v, 0, v, 24}, kInk, 24, {size, f, 0, 0, 1}, nullptr);
        for (uint32_t r = 0; r < 24; ++r) {
          if (r >= 8 && r < 16) continue;
          for (uint32_t col = 0; col < 24; ++col)
            ASSERT_EQ(c.at(col, r), kBg) << v << " " << size << " " << f;
        }
      }
}

}  // namespace
