// The window shell with the GPU backend first: when the Vulkan loader cannot
// be opened the shell says why and draws with the CPU renderer.

#include <gtest/gtest.h>

#include "gfx-gpu/backend.hpp"
#include "gfx-window/cpu_renderer.hpp"
#include "gfx-window/shell.hpp"
#include "test_support/xvfb.hpp"

namespace {

// Quits at its first frame.
struct Quit {
  gfx::SharedScene frame(const gfx::input::FrameInput&) { return nullptr; }
};

TEST(GpuShellFallback, DrawsOnTheCpuWhenTheLoaderCannotBeOpened) {
  xvfb_test::Xvfb server;
  ASSERT_TRUE(server.ok()) << "Xvfb did not start (scripts/setup.sh installs it)";
  server.use();
  auto loop = gfx::window::app::create_event_loop();
  ASSERT_TRUE(loop) << loop.error();
  testing::internal::CaptureStderr();
  auto done =
      gfx::window::app::run(std::move(*loop), gfx::window::WindowConfig("fallback"), Quit{},
                            gfx::window::gpu::gpu_backend({.loader_library = "liborvex-missing-vulkan.so.1"}),
                            gfx::window::cpu::cpu_backend());
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(done) << done.error();
  EXPECT_NE(err.find("gfx: renderer unavailable (Failed to load Vulkan entry: "), std::string::npos) << err;
  EXPECT_NE(err.find("), trying fallback\ngfx: renderer: cpu (software raster)\n"), std::string::npos) << err;
}

}  // namespace
