// The window's first frames: a page that has not faded in yet shows
// nothing, its cards' status dots included, drawn into pixels as the CPU
// renderer draws the window.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "element_support.hpp"
#include "gfx/image/band_render.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/pages/pieces.hpp"
#include "service_support.hpp"
#include "ui/runtime/runtime.hpp"

namespace app = orvexfe::app;
namespace pages = orvexfe::pages;

namespace {

TEST(FirstFrame, NoStatusDotBeforeThePageFadesIn) {
  constexpr int kWidth = 1280, kHeight = 800;
  app::App start(std::nullopt);
  start.services = {orvexfe::testkit::managed_service("web"), orvexfe::testkit::managed_service("db")};
  start.services[1].running = false;
  const std::uint32_t green = pages::tone_colour(start.theme(), pages::Tone::Success).to_xrgb();
  const std::uint32_t red = pages::tone_colour(start.theme(), pages::Tone::Danger).to_xrgb();
  ui::runtime::Runtime<app::App> runtime(std::move(start));

  // Pixels in the colour of a running and of a stopped service's dot and label.
  const auto toned = [&](float time) {
    gfx::input::FrameInput in;
    in.viewport = {kWidth / 8.0f, kHeight / 16.0f};
    in.cell_px = gfx::input::Extent{8, 16};
    in.time = time;
    in.focused = true;
    const auto scene = runtime.frame(in);
    const auto px = gfx::image::bands::render_scene_to_pixels(*scene, kWidth, kHeight);
    std::pair<std::size_t, std::size_t> n{0, 0};
    for (const std::uint32_t p : px) {
      n.first += orvexfe::testkit::close_rgb(p, green);
      n.second += orvexfe::testkit::close_rgb(p, red);
    }
    return n;
  };
  const auto first = toned(0);
  EXPECT_EQ(first.first, 0u);
  EXPECT_EQ(first.second, 0u);
  const auto faded_in = toned(1);
  EXPECT_GT(faded_in.first, 0u);
  EXPECT_GT(faded_in.second, 0u);
}

}  // namespace
