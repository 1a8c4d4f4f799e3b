// The software framebuffer: ages, damage checks, pixel-format copies, and
// an SDL window surface on a private X server, read back from the server.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx-window/cpu_framebuffer.hpp"
#include "test_support/xvfb.hpp"

namespace {

namespace fb = gfx::window::cpu::framebuffer;

// Red follows x, green follows y and blue mixes both, so shifted rows or swapped channels change
// the result. The top byte stays 0. With seed 3, pixel (2, 1) has red 17, green 8 and blue 3:
// 0x110803. The seed changes red and green but not blue.
std::vector<uint32_t> pattern(uint32_t w, uint32_t h, uint32_t seed) {
  std::vector<uint32_t> px(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      px[size_t{y} * w + x] = ((x * 7 + seed) & 0xff) << 16 | ((y * 5 + seed) & 0xff) << 8 | ((x ^ y) & 0xff);
  return px;
}

TEST(MemorySurface, AgeAndDamageChecks) {
  fb::MemorySurface s;
  EXPECT_TRUE(s.buffer().pixels.empty());
  EXPECT_FALSE(s.resize(0, 10));
  // 0x80000000 is one more than a signed 32-bit int can hold.
  EXPECT_FALSE(s.resize(10, 0x80000000u));
  ASSERT_TRUE(s.resize(10, 4));
  // Age 0 means the contents are undefined; 1 means the buffer holds the frame presented last.
  EXPECT_EQ(s.buffer().age, 0u);
  EXPECT_EQ(s.buffer().pixels.size(), 40u);
  // Rectangles are x, y, width, height. This one ends exactly on the edges of the 10 × 4 buffer: 2
  // + 8 = 10 and 1 + 3 = 4.
  ASSERT_TRUE(s.present_damage(std::array{fb::DamageRect{2, 1, 8, 3}}));
  EXPECT_EQ(s.buffer().age, 1u);
  // 2 + 9 = 11 passes the right edge by one column.
  EXPECT_FALSE(s.present_damage(std::array{fb::DamageRect{2, 1, 9, 3}}));
  // In 32 bits 0xffffffff + 2 wraps round to 1, which would look like a rectangle inside the
  // buffer.
  EXPECT_FALSE(s.present_damage(std::array{fb::DamageRect{0xffffffffu, 0, 2, 1}}));
  // Resizing to the same size resets the age as well.
  ASSERT_TRUE(s.resize(10, 4));
  EXPECT_EQ(s.buffer().age, 0u);
}

// Copies into surfaces of other layouts: what SDL reads back is what we wrote.
TEST(CopyToSurface, ConvertsFormatsAndPitches) {
  const uint32_t w = 9, h = 5;
  const auto src = pattern(w, h, 3);
  struct Case {
    const char* name;
    uint32_t format;
    int pad;  // extra bytes per row
    // Largest difference allowed per channel. RGB565 keeps five bits of red and blue, so
    // neighbouring levels lie about 8 apart; the other formats hold all eight bits and must match
    // exactly.
    int tolerance;
  };
  const Case cases[] = {
      {"xrgb, wider pitch", SDL_PIXELFORMAT_RGB888, 12, 0},
      {"xbgr", SDL_PIXELFORMAT_BGR888, 0, 0},
      {"argb", SDL_PIXELFORMAT_ARGB8888, 4, 0},
      {"24-bit", SDL_PIXELFORMAT_RGB24, 0, 0},
      {"16-bit", SDL_PIXELFORMAT_RGB565, 2, 8},
  };
  for (const Case& c : cases) {
    const int bpp = SDL_BYTESPERPIXEL(c.format);
    // The first case takes 4 bytes per pixel: 9 * 4 + 12 = 48 bytes a row.
    const int pitch = static_cast<int>(w) * bpp + c.pad;
    // The 0xab filling marks bytes that the copy must not touch, both around the rectangle and in
    // the padding.
    std::vector<uint8_t> mem(static_cast<size_t>(pitch) * h, 0xab);
    // The surface borrows this memory and does not free it, so the vector has to outlive the
    // surface.
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormatFrom(mem.data(), w, h, bpp * 8, pitch, c.format);
    ASSERT_NE(dst, nullptr) << c.name << ": " << SDL_GetError();
    // Columns 2 to 7 and rows 1 to 3 are copied, which leaves a border on all four sides to check.
    ASSERT_TRUE(fb::copy_to_surface(src, w, dst, {2, 1, 6, 3})) << c.name;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = mem.data() + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bpp;
        const bool inside = x >= 2 && x < 8 && y >= 1 && y < 4;
        if (!inside) {
          for (int k = 0; k < bpp; ++k) ASSERT_EQ(p[k], 0xab) << c.name << " outside at " << x << "," << y;
          continue;
        }
        // Starts at zero because formats of 2 or 3 bytes fill only part of it.
        uint32_t raw = 0;
        std::memcpy(&raw, p, static_cast<size_t>(bpp));
        uint8_t r, g, b;
        SDL_GetRGB(raw, dst->format, &r, &g, &b);
        const uint32_t want = src[size_t{y} * w + x];
        EXPECT_NEAR(r, (want >> 16) & 0xff, c.tolerance) << c.name << " at " << x << "," << y;
        EXPECT_NEAR(g, (want >> 8) & 0xff, c.tolerance) << c.name;
        EXPECT_NEAR(b, want & 0xff, c.tolerance) << c.name;
      }
    // Pad bytes after each row stay untouched.
    for (uint32_t y = 0; y < h; ++y)
      for (int k = static_cast<int>(w) * bpp; k < pitch; ++k)
        ASSERT_EQ(mem[static_cast<size_t>(y) * pitch + k], 0xab) << c.name;
    SDL_FreeSurface(dst);
  }
}

using SdlFramebuffer = xvfb_test::WindowTest;

TEST_F(SdlFramebuffer, DrawsStraightIntoTheWindowAndPresentsDamage) {
  const int w = 64, h = 48;
  SDL_Window* win = open_window(w, h);
  ASSERT_NE(win, nullptr);
  auto made = fb::create_surface(handle(win));
  ASSERT_TRUE(made) << made.error();
  // The cast is needed for direct(); the tests that do not ask for it use the surface through the
  // returned type.
  auto& surface = static_cast<fb::SdlSurface&>(**made);
  ASSERT_TRUE(surface.resize(w, h));
  fb::Buffer b = surface.buffer();
  ASSERT_EQ(b.pixels.size(), size_t{w} * h);
  EXPECT_TRUE(surface.direct()) << "a depth-24 window surface has our pixel layout";
  EXPECT_EQ(b.age, 0u);
  const auto first = pattern(w, h, 0);
  std::copy(first.begin(), first.end(), b.pixels.begin());
  ASSERT_TRUE(surface.present());
  EXPECT_EQ(read_back(win, w, h), first);
  EXPECT_EQ(surface.buffer().age, 1u);

  // Change everything, present one rectangle: only it reaches the window.
  b = surface.buffer();
  // Seed 77 changes the red of every pixel against seed 0, so each pixel read back tells which of
  // the two frames it came from.
  const auto second = pattern(w, h, 77);
  std::copy(second.begin(), second.end(), b.pixels.begin());
  ASSERT_TRUE(surface.present_damage(std::array{fb::DamageRect{10, 5, 20, 7}}));
  const auto shown = read_back(win, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The damage covers columns 10 to 29 and rows 5 to 11; the rest must still show the first
      // frame although the buffer no longer holds it.
      const bool inside = x >= 10 && x < 30 && y >= 5 && y < 12;
      const size_t i = static_cast<size_t>(y) * w + x;
      ASSERT_EQ(shown[i], inside ? second[i] : first[i]) << x << "," << y;
    }
}

TEST_F(SdlFramebuffer, AFrameOfAnotherSizeGoesThroughItsOwnBuffer) {
  SDL_Window* win = open_window(40, 30);
  ASSERT_NE(win, nullptr);
  auto made = fb::create_surface(handle(win));
  ASSERT_TRUE(made) << made.error();
  auto& surface = static_cast<fb::SdlSurface&>(**made);
  // The window has not caught up with a resize yet: a larger frame.
  ASSERT_TRUE(surface.resize(50, 20));
  fb::Buffer b = surface.buffer();
  EXPECT_FALSE(surface.direct());
  ASSERT_EQ(b.pixels.size(), 50u * 20);
  const auto px = pattern(50, 20, 9);
  std::copy(px.begin(), px.end(), b.pixels.begin());
  // The damage is checked against the 50 × 20 frame, not the 40 × 30 window, so a rectangle
  // reaching past the window is accepted.
  ASSERT_TRUE(surface.present_damage(std::array{fb::DamageRect{0, 0, 50, 20}}));
  const auto shown = read_back(win, 40, 30);
  // Only the 40 × 20 overlap is compared. The frame's rows are 50 pixels long and the window's 40,
  // hence the two strides.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(shown[static_cast<size_t>(y) * 40 + x], px[static_cast<size_t>(y) * 50 + x]);
}

TEST_F(SdlFramebuffer, AWindowResizeMakesTheBufferUndefined) {
  SDL_Window* win = open_window(40, 30);
  ASSERT_NE(win, nullptr);
  auto made = fb::create_surface(handle(win));
  ASSERT_TRUE(made);
  auto& surface = **made;
  ASSERT_TRUE(surface.resize(40, 30));
  ASSERT_TRUE(surface.present());
  EXPECT_EQ(surface.buffer().age, 1u);
  // A resized SDL window gets a new surface, so what was presented before cannot be built upon:
  // the age goes from 1 back to 0 and the frame is written whole.
  SDL_SetWindowSize(win, 60, 35);
  wait_for(SDL_WINDOWEVENT_SIZE_CHANGED);
  ASSERT_TRUE(surface.resize(60, 35));
  fb::Buffer b = surface.buffer();
  EXPECT_EQ(b.age, 0u);
  const auto px = pattern(60, 35, 21);
  std::copy(px.begin(), px.end(), b.pixels.begin());
  ASSERT_TRUE(surface.present());
  EXPECT_EQ(read_back(win, 60, 35), px);
}

TEST_F(SdlFramebuffer, AnExposedWindowIsShownWholeAgain) {
  const int w = 48, h = 32;
  SDL_Window* win = open_window(w, h);
  ASSERT_NE(win, nullptr);
  auto made = fb::create_surface(handle(win));
  ASSERT_TRUE(made);
  auto& surface = **made;
  ASSERT_TRUE(surface.resize(w, h));
  const auto px = pattern(w, h, 5);
  fb::Buffer b = surface.buffer();
  std::copy(px.begin(), px.end(), b.pixels.begin());
  ASSERT_TRUE(surface.present());
  ASSERT_EQ(read_back(win, w, h), px);
  // Damages the window's contents on the server while the surface's own buffer is left alone.
  cover_and_uncover(win, w, h);
  // The server has not kept the window's contents.
  EXPECT_NE(read_back(win, w, h), px);
  EXPECT_TRUE(wait_for(SDL_WINDOWEVENT_EXPOSED));
  // Nothing is drawn again before this call: the buffer still holds the frame, and presenting it
  // whole is enough to restore the window.
  ASSERT_TRUE(surface.present());
  EXPECT_EQ(read_back(win, w, h), px);
}

}  // namespace
