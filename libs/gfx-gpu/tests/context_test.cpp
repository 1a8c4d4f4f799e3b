// The Vulkan context of a real window, validated (see vulkan_window_test.hpp).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gfx-gpu/context.hpp"
#include "gfx-gpu/pipeline.hpp"
#include "vulkan_window_test.hpp"

namespace ctx = gfx::window::gpu::context;

namespace {

// Adds context creation, a minimal frame loop and a pixel check to the validated window fixture.
// The tests destroy the context before they read the validation log, so that messages from
// teardown are in it too.
class GpuContextTest : public vulkan_test::ValidatedWindowTest {
 protected:
  // On failure the error text is recorded here and null is returned, so callers need just a null
  // check before they go on.
  std::unique_ptr<ctx::GpuContext> make(SDL_Window* win) {
    auto c = ctx::GpuContext::make(gfx::window::WindowHandle{win});
    if (!c) {
      ADD_FAILURE() << c.error();
      return nullptr;
    }
    return std::move(*c);
  }

  // Clears every image of the swapchain to `rgb` in the renderer's render
  // pass (it starts and ends in PRESENT_SRC_KHR), presenting each.
  static void clear_and_present(ctx::GpuContext& c, float r, float g, float b) {
    // The ASSERT macros in this helper return from the helper alone; the calling test carries on
    // after a failure.
    const auto& d = c.device_fns();
    const auto& f = d;
    auto made_pass = gfx::window::gpu::create_render_pass(d, c.device(), c.format());
    ASSERT_TRUE(made_pass) << made_pass.error();
    const VkRenderPass pass = *made_pass;
    auto made_framebuffers = gfx::window::gpu::create_framebuffers(d, c.device(), pass, c.image_views(),
                                                                   c.extent().width, c.extent().height);
    ASSERT_TRUE(made_framebuffers) << made_framebuffers.error();
    std::vector<VkFramebuffer> framebuffers = std::move(*made_framebuffers);
    for (size_t frame = 0; frame < c.images().size(); ++frame) {
      // The context hands out a single fence and command buffer here, so each frame first waits
      // for the previous submission; a command buffer may not be reset while it is pending. The
      // fence is then reset, because vkQueueSubmit needs it unsignalled.
      VkFence fence = c.in_flight();
      ASSERT_EQ(d.vkWaitForFences(c.device(), 1, &fence, VK_TRUE, UINT64_MAX), VK_SUCCESS);
      ASSERT_EQ(d.vkResetFences(c.device(), 1, &fence), VK_SUCCESS);
      uint32_t index = 0;
      // The index comes from the swapchain and need not follow the loop counter, so the
      // framebuffer and the render-finished semaphore are picked by it. Requiring VK_SUCCESS also
      // makes a suboptimal swapchain fail the test.
      ASSERT_EQ(c.swapchain_fns().vkAcquireNextImageKHR(c.device(), c.swapchain(), UINT64_MAX,
                                                        c.image_available(), VK_NULL_HANDLE, &index),
                VK_SUCCESS);
      VkCommandBuffer cmd = c.command_buffer();
      ASSERT_EQ(d.vkResetCommandBuffer(cmd, 0), VK_SUCCESS);
      const VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO, nullptr,
                                           VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT, nullptr};
      ASSERT_EQ(d.vkBeginCommandBuffer(cmd, &begin), VK_SUCCESS);
      VkClearValue clear{};
      clear.color = {{r, g, b, 1.0f}};
      VkRenderPassBeginInfo rb{};
      rb.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
      rb.renderPass = pass;
      rb.framebuffer = framebuffers[index];
      rb.renderArea = {{0, 0}, c.extent()};
      rb.clearValueCount = 1;
      rb.pClearValues = &clear;
      // Nothing is drawn between begin and end: the colour on screen comes from the clear value
      // alone.
      f.vkCmdBeginRenderPass(cmd, &rb, VK_SUBPASS_CONTENTS_INLINE);
      f.vkCmdEndRenderPass(cmd);
      ASSERT_EQ(d.vkEndCommandBuffer(cmd), VK_SUCCESS);
      // Holds back colour output until the acquired image is really available; earlier stages may
      // run before that.
      const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
      // The finished semaphore belongs to the image, not the frame. The fence does not tell when
      // presentation has let go of a semaphore, but getting the same image back from acquire does.
      VkSemaphore available = c.image_available(), finished = c.render_finished()[index];
      VkSubmitInfo submit{};
      submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
      submit.waitSemaphoreCount = 1;
      submit.pWaitSemaphores = &available;
      submit.pWaitDstStageMask = &wait_stage;
      submit.commandBufferCount = 1;
      submit.pCommandBuffers = &cmd;
      submit.signalSemaphoreCount = 1;
      submit.pSignalSemaphores = &finished;
      // The fence passed here is the one the next round waits on.
      ASSERT_EQ(d.vkQueueSubmit(c.queue(), 1, &submit, fence), VK_SUCCESS);
      VkSwapchainKHR swapchain = c.swapchain();
      VkPresentInfoKHR present{};
      present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
      present.waitSemaphoreCount = 1;
      present.pWaitSemaphores = &finished;
      present.swapchainCount = 1;
      present.pSwapchains = &swapchain;
      present.pImageIndices = &index;
      ASSERT_EQ(c.swapchain_fns().vkQueuePresentKHR(c.queue(), &present), VK_SUCCESS);
    }
    // The last frame may still be running, and its framebuffer and render pass must not be
    // destroyed while in use.
    ASSERT_EQ(d.vkDeviceWaitIdle(c.device()), VK_SUCCESS);
    gfx::window::gpu::destroy_framebuffers(d, c.device(), framebuffers);
    f.vkDestroyRenderPass(c.device(), pass, nullptr);
  }

  // A swapchain of this size with one view and one render-finished
  // semaphore per image.
  static void expect_swapchain(const ctx::GpuContext& c, uint32_t w, uint32_t h) {
    EXPECT_EQ(c.extent().width, w);
    EXPECT_EQ(c.extent().height, h);
    EXPECT_FALSE(c.images().empty());
    EXPECT_EQ(c.image_views().size(), c.images().size());
    EXPECT_EQ(c.render_finished().size(), c.images().size());
  }

  // Waits (up to 5 s) until the window's centre pixel shows `rgb`.
  bool shows(SDL_Window* win, int w, int h, uint32_t rgb) {
    const uint32_t end = SDL_GetTicks() + 5000;
    uint32_t last = 0;
    while (!SDL_TICKS_PASSED(SDL_GetTicks(), end)) {
      const auto px = read_back(win, w, h);
      // A read-back of another size is skipped and tried again. The centre index is row times
      // width plus column, 120 * 320 + 160 = 38560 for 320x240. The first and last pixels must
      // match as well, so a partly painted window does not pass.
      if (px.size() == static_cast<size_t>(w) * h) {
        last = px[static_cast<size_t>(h / 2) * w + w / 2];
        if (last == rgb && px.front() == rgb && px.back() == rgb) return true;
      }
      SDL_Delay(5);
    }
    // The value printed is the last centre pixel seen. It stays 000000 if no read-back had the
    // right size, and may equal the wanted colour if just a corner differed.
    ADD_FAILURE() << fmt::format("window shows {:06x}, want {:06x}", last, rgb);
    return false;
  }
};

TEST_F(GpuContextTest, BuildsForAWindowAndPresents) {
  SDL_Window* win = open_window(320, 240);
  ASSERT_NE(win, nullptr);
  setenv("GFX_DEBUG_STARTUP", "", 1);
  testing::internal::CaptureStderr();
  auto c = make(win);
  const std::string timing = testing::internal::GetCapturedStderr();
  // Unset before the first assertion that can leave the test, so the variable does not leak into
  // later tests.
  unsetenv("GFX_DEBUG_STARTUP");
  ASSERT_NE(c, nullptr);

  // One timing line per step, in order.
  size_t at = 0;
  for (const char* step : {"instance", "surface", "device", "swapchain"}) {
    // The search starts at the previous hit, so a step logged too early is not found.
    const size_t found = timing.find(fmt::format("gfx-startup: gpu {} +", step), at);
    ASSERT_NE(found, std::string::npos) << step << " in:\n" << timing;
    at = found;
  }

  expect_swapchain(*c, 320, 240);
  EXPECT_EQ(c->format(), VK_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(c->pre_transform(), VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR);
  // The fence starts signalled: the first frame's wait returns at once.
  VkFence fence = c->in_flight();
  // A timeout of 0 turns the wait into a query: an unsignalled fence would give VK_TIMEOUT instead
  // of blocking.
  EXPECT_EQ(c->device_fns().vkWaitForFences(c->device(), 1, &fence, VK_TRUE, 0), VK_SUCCESS);

  clear_and_present(*c, 1.0f, 0.0f, 0.0f);
  EXPECT_TRUE(shows(win, 320, 240, 0xff0000));
  // Destroyed before the log is read, so that complaints about teardown or leftover objects count.
  c.reset();
  EXPECT_EQ(validation_log(), "");
}

TEST_F(GpuContextTest, RecreatesAtANewSize) {
  SDL_Window* win = open_window(320, 240);
  ASSERT_NE(win, nullptr);
  auto c = make(win);
  ASSERT_NE(c, nullptr);
  // Presents with the first swapchain, so that the one being replaced has really been used.
  clear_and_present(*c, 0.0f, 0.0f, 1.0f);
  const VkSwapchainKHR before = c->swapchain();

  SDL_SetWindowSize(win, 400, 300);
  // The X server has the new size once a query answers it.
  const uint32_t end = SDL_GetTicks() + 5000;
  int w = 0, h = 0;
  while (!SDL_TICKS_PASSED(SDL_GetTicks(), end)) {
    SDL_PumpEvents();
    SDL_GetWindowSizeInPixels(win, &w, &h);
    if (w == 400 && h == 300) break;
    SDL_Delay(5);
  }
  ASSERT_EQ(w, 400);
  ASSERT_EQ(h, 300);

  // Called once the window reports the new size, so that the size asked for and the surface agree.
  auto done = c->recreate_swapchain(400, 300);
  ASSERT_TRUE(done) << done.error();
  EXPECT_NE(c->swapchain(), before);
  expect_swapchain(*c, 400, 300);
  // The new images start in PRESENT_SRC_KHR: the layer would report a
  // render pass that expects it on an image still in UNDEFINED.
  clear_and_present(*c, 0.0f, 1.0f, 0.0f);
  EXPECT_TRUE(shows(win, 400, 300, 0x00ff00));
  c.reset();
  EXPECT_EQ(validation_log(), "");
}

// The layer's log does catch misuse: without this the empty logs above
// would prove nothing.
TEST_F(GpuContextTest, ValidationLogCatchesMisuse) {
  SDL_Window* win = open_window(64, 64);
  ASSERT_NE(win, nullptr);
  auto c = make(win);
  ASSERT_NE(c, nullptr);
  // A semaphore is created with the structure type of a fence, a mistake the validation layer
  // reports. If the driver creates it anyway, it is destroyed so that it does not outlive the
  // device.
  VkSemaphoreCreateInfo wrong{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO, nullptr, 0};
  VkSemaphore s = VK_NULL_HANDLE;
  if (c->device_fns().vkCreateSemaphore(c->device(), &wrong, nullptr, &s) == VK_SUCCESS)
    c->device_fns().vkDestroySemaphore(c->device(), s, nullptr);
  c.reset();
  EXPECT_NE(validation_log().find("VkSemaphoreCreateInfo"), std::string::npos) << validation_log();
}

TEST(GpuContextLoader, UnloadableLibrary) {
  // The window is null here too, yet the error is about the library: loading comes before the
  // window is looked at.
  auto c = ctx::GpuContext::make(gfx::window::WindowHandle{nullptr}, "libvulkan-missing.so.1");
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().starts_with("Failed to load Vulkan entry: libvulkan-missing.so.1: ")) << c.error();

  // With a loader, the next thing to fail is the window.
  c = ctx::GpuContext::make(gfx::window::WindowHandle{nullptr});
  ASSERT_FALSE(c);
  // Getting this far needs a Vulkan loader installed on the machine that runs the test.
  EXPECT_EQ(c.error(), "Failed to get window handle: no window");
}

TEST(StartupTiming, RestartsTheClockEvenWhenOff) {
  // Time points are made up and passed in, so the expected text is exact and nothing has to sleep.
  const auto t0 = std::chrono::steady_clock::time_point(std::chrono::hours(1));
  auto clock = t0;
  testing::internal::CaptureStderr();
  ctx::mark_startup(false, "instance", clock, t0 + std::chrono::seconds(2));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Although nothing was printed, the clock moved to the given time; otherwise the next step would
  // be charged for this one as well.
  EXPECT_EQ(clock, t0 + std::chrono::seconds(2));

  testing::internal::CaptureStderr();
  ctx::mark_startup(true, "surface", clock, clock + std::chrono::microseconds(1500300));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "gfx-startup: gpu surface +1500.3ms\n");
  // 2 s from the first call plus 1.5003 s from the second is 3500300 microseconds after the start.
  EXPECT_EQ(clock, t0 + std::chrono::microseconds(3500300));
}

}  // namespace
