// The CPU renderer in a real window on a private X server: scenes presented
// through SDL and read back from the server.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gfx-window/cpu_renderer.hpp"
#include "gfx/image/band_render.hpp"
#include "test_support/xvfb.hpp"

namespace {

namespace cpu = gfx::window::cpu;
using gfx::Color;
using gfx::scene::Scene;

using CpuWindow = xvfb_test::WindowTest;

std::shared_ptr<Scene> dashboard(float highlight) {
  auto s = std::make_shared<Scene>();
  s->background = Color::hex(0x15181c);
  for (int row = 0; row < 10; ++row) {
    const float y = 0.5f + static_cast<float>(row);
    s->fill_rounded_rect({0.5f, y, 38, 0.9f}, Color::hex(row == 3 ? 0x2a4060 : 0x20242a), 0.2f);
    s->fill_rect({1, y + 0.2f, highlight * static_cast<float>(row + 1), 0.5f},
                 Color::rgba(0.3f, 0.8f, 0.4f, 0.8f));
    s->stroke_rect({30, y, 8, 0.9f}, Color::hex(0x8899aa));
  }
  s->shadow({8, 3, 20, 4}, Color::rgba(0, 0, 0, 0.6f), 0.3f, 0.5f, 0.2f, 0.3f);
  return s;
}

std::vector<uint32_t> offscreen(const Scene& s, uint32_t w, uint32_t h, uint32_t zoom) {
  const uint32_t bg = s.background.to_xrgb();
  std::vector<uint32_t> px(size_t{w} * h, bg);
  gfx::image::bands::render_scene_at_zoom(s, px, w, h, zoom);
  return px;
}

TEST_F(CpuWindow, PresentsScenesAndRedrawsAnExposedWindow) {
  const int w = 320, h = 200;  // 40 × 12.5 cells at zoom 4
  SDL_Window* win = open_window(w, h);
  ASSERT_NE(win, nullptr);
  auto made = cpu::CpuRenderer::create(handle(win));
  ASSERT_TRUE(made) << made.error();
  cpu::CpuRenderer& r = **made;

  const auto first = dashboard(1.0f);
  auto shown = r.render(first, w, h, 4);
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_TRUE(*shown);
  EXPECT_EQ(read_back(win, w, h), offscreen(*first, w, h, 4));

  // A new frame in which the bars grew.
  const auto second = dashboard(1.5f);
  ASSERT_TRUE(r.render(second, w, h, 4));
  EXPECT_EQ(read_back(win, w, h), offscreen(*second, w, h, 4));

  // Another window passes over ours; the server keeps nothing of it.
  cover_and_uncover(win, w, h);
  EXPECT_NE(read_back(win, w, h), offscreen(*second, w, h, 4));
  ASSERT_TRUE(wait_for(SDL_WINDOWEVENT_EXPOSED));
  ASSERT_TRUE(r.expose());
  EXPECT_EQ(read_back(win, w, h), offscreen(*second, w, h, 4));

  // Zoom 5 redraws everything at the new scale.
  ASSERT_TRUE(r.render(second, w, h, 5));
  EXPECT_EQ(read_back(win, w, h), offscreen(*second, w, h, 5));
}

// A 16-bit screen: the window surface is not in our pixel layout, so the
// renderer draws into its own buffer and converts what it presents.
using CpuWindow16 = xvfb_test::WindowTestAt<16>;

TEST_F(CpuWindow16, ConvertsToTheWindowsPixelFormat) {
  const int w = 200, h = 120;
  SDL_Window* win = open_window(w, h);
  ASSERT_NE(win, nullptr);
  auto made = cpu::CpuRenderer::create(handle(win));
  ASSERT_TRUE(made) << made.error();
  cpu::CpuRenderer& r = **made;
  const auto first = dashboard(1.0f), second = dashboard(2.0f);
  for (const auto& scene : {first, second}) {
    ASSERT_TRUE(r.render(scene, w, h, 4));
    EXPECT_FALSE(static_cast<gfx::window::cpu::framebuffer::SdlSurface&>(r.surface()).direct());
    const auto shown = read_back(win, w, h);
    const auto want = offscreen(*scene, w, h, 4);
    ASSERT_EQ(shown.size(), want.size());
    // Five or six bits per channel: within one step of the 8-bit value.
    for (size_t i = 0; i < want.size(); ++i)
      for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>((shown[i] >> shift) & 0xff),
                  b = static_cast<int>((want[i] >> shift) & 0xff);
        ASSERT_NEAR(a, b, 8) << "pixel " << i % w << "," << i / w << " channel shift " << shift;
      }
  }
}

}  // namespace
