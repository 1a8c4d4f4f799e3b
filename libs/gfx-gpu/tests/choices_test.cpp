// The swapchain and device choices on capability records made up here, and
// the texts of Vulkan result codes.

#include <gtest/gtest.h>

#include <vector>

#include "gfx-gpu/context.hpp"

namespace ctx = gfx::window::gpu::context;

namespace {

// Starts from a zeroed record, so a field not set here reads as 0 or no flags. Identity is both
// the supported and the current transform until a test overwrites them. A max_images of 0 is
// Vulkan's way of saying that the surface sets no upper limit.
VkSurfaceCapabilitiesKHR caps(VkExtent2D current, VkExtent2D min, VkExtent2D max, uint32_t min_images = 2,
                              uint32_t max_images = 0) {
  VkSurfaceCapabilitiesKHR c{};
  c.currentExtent = current;
  c.minImageExtent = min;
  c.maxImageExtent = max;
  c.minImageCount = min_images;
  c.maxImageCount = max_images;
  c.supportedTransforms = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
  c.currentTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
  return c;
}

// Vulkan reports this value in currentExtent when the surface has no size of its own and takes the
// swapchain's. Then the window size passed in counts; any other current extent overrides it.
constexpr uint32_t kAny = 0xFFFFFFFFu;

TEST(SwapchainChoice, Extent) {
  struct Case {
    const char* name;
    VkSurfaceCapabilitiesKHR caps;
    VkSurfaceTransformFlagBitsKHR transform;
    uint32_t w, h;
    uint32_t want_w, want_h;
  };
  // Each row gives the limits, the transform, the window size and the wanted extent. The 90 degree
  // row fixes the order of steps: 800x600 is swapped to 600x800, then the height is cut to 700.
  // Clamping first would leave 800x600 alone and swap it to 600x800, above the limit. The last row
  // has a minimum of 900 over a maximum of 500, where std::clamp would be undefined; the maximum
  // has to win.
  const Case cases[] = {
      {"current extent wins", caps({640, 480}, {1, 1}, {4096, 4096}), VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR,
       800, 600, 640, 480},
      {"any extent takes the window size", caps({kAny, kAny}, {1, 1}, {4096, 4096}),
       VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR, 800, 600, 800, 600},
      {"clamped to the limits", caps({kAny, kAny}, {100, 700}, {500, 4096}),
       VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR, 800, 600, 500, 700},
      {"90 degrees swaps before clamping", caps({kAny, kAny}, {1, 1}, {4096, 700}),
       VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR, 800, 600, 600, 700},
      {"270 degrees swaps", caps({kAny, kAny}, {1, 1}, {4096, 4096}), VK_SURFACE_TRANSFORM_ROTATE_270_BIT_KHR,
       800, 600, 600, 800},
      {"mirrored 90 degrees swaps", caps({kAny, kAny}, {1, 1}, {4096, 4096}),
       VK_SURFACE_TRANSFORM_HORIZONTAL_MIRROR_ROTATE_90_BIT_KHR, 800, 600, 600, 800},
      {"180 degrees keeps", caps({kAny, kAny}, {1, 1}, {4096, 4096}), VK_SURFACE_TRANSFORM_ROTATE_180_BIT_KHR,
       800, 600, 800, 600},
      {"limits the wrong way round give the maximum", caps({kAny, kAny}, {900, 900}, {500, 500}),
       VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR, 800, 600, 500, 500},
  };
  for (const Case& c : cases) {
    const VkExtent2D e = ctx::choose_extent(c.caps, c.transform, c.w, c.h);
    EXPECT_EQ(e.width, c.want_w) << c.name;
    EXPECT_EQ(e.height, c.want_h) << c.name;
  }
}

// Identity wins whenever it is supported, even if the surface is currently rotated. Without it the
// current transform is taken, here 90 degrees, and not the other supported one.
TEST(SwapchainChoice, PreTransformPrefersIdentity) {
  VkSurfaceCapabilitiesKHR c = caps({kAny, kAny}, {1, 1}, {4096, 4096});
  c.supportedTransforms = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR | VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR;
  c.currentTransform = VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR;
  EXPECT_EQ(ctx::choose_pre_transform(c), VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR);
  c.supportedTransforms = VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR | VK_SURFACE_TRANSFORM_ROTATE_270_BIT_KHR;
  EXPECT_EQ(ctx::choose_pre_transform(c), VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR);
}

TEST(SwapchainChoice, ImageCount) {
  struct Case {
    uint32_t min, max, want;
  };
  // The minimum is asked for, with no extra image. A maximum of 0 must not be used as a cap: {2,
  // 0} gives 2, not 0. In {3, 2} the maximum lies below the minimum and wins, giving 2.
  for (const Case& c : {Case{2, 0, 2}, Case{3, 2, 2}, Case{3, 8, 3}, Case{1, 1, 1}}) {
    VkSurfaceCapabilitiesKHR k = caps({kAny, kAny}, {1, 1}, {4096, 4096}, c.min, c.max);
    EXPECT_EQ(ctx::choose_image_count(k), c.want) << c.min << "," << c.max;
  }
}

TEST(SwapchainChoice, Format) {
  const VkSurfaceFormatKHR srgb_view{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  const VkSurfaceFormatKHR wanted{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  const VkSurfaceFormatKHR unorm_hdr{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT};
  const VkSurfaceFormatKHR rgba{VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  struct Case {
    const char* name;
    std::vector<VkSurfaceFormatKHR> list;
    VkSurfaceFormatKHR want;
  };
  // Format and colour space have to match as a pair. In the second row the UNORM format comes with
  // the extended linear space, so it is no match, and it is chosen just because it is first in the
  // list.
  const Case cases[] = {
      {"preferred anywhere in the list", {srgb_view, rgba, wanted}, wanted},
      {"preferred format in another colour space falls back to the first", {unorm_hdr, rgba}, unorm_hdr},
      {"first listed with its own colour space", {rgba, unorm_hdr}, rgba},
  };
  for (const Case& c : cases) {
    auto got = ctx::choose_surface_format(c.list);
    // Fatal, because the next lines dereference the optional.
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->format, c.want.format) << c.name;
    EXPECT_EQ(got->colorSpace, c.want.colorSpace) << c.name;
  }
  // With nothing listed there is no first entry to fall back to, so the result is empty.
  EXPECT_FALSE(ctx::choose_surface_format({}));
}

TEST(DeviceChoice, FirstDeviceWithAPresentingGraphicsFamily) {
  using F = ctx::QueueFamily;
  constexpr VkQueueFlags G = VK_QUEUE_GRAPHICS_BIT, C = VK_QUEUE_COMPUTE_BIT, T = VK_QUEUE_TRANSFER_BIT;
  struct Case {
    const char* name;
    std::vector<std::vector<F>> devices;
    std::optional<ctx::DeviceChoice> want;
  };
  // Each inner list is one device, each pair a family's flags and whether it can present. The
  // result holds the device index, then the family index. In the second row device 0 has
  // presenting and graphics only in separate families, so the search moves on to device 1, whose
  // family 1 has both: {1, 1}.
  const Case cases[] = {
      {"only the second presents", {{{G | C, false}}, {{G, true}}}, ctx::DeviceChoice{1, 0}},
      {"a present-capable family without graphics is skipped",
       {{{C | T, true}, {G, false}}, {{T, false}, {G | C, true}}},
       ctx::DeviceChoice{1, 1}},
      {"lowest family of the first device",
       {{{T, false}, {G, true}, {G, true}}, {{G, true}}},
       ctx::DeviceChoice{0, 1}},
      {"none presentable", {{{G, false}}, {{C, true}}}, std::nullopt},
      {"no devices", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ctx::choose_device(c.devices), c.want) << c.name;
}

// Core codes give a sentence, surface and swapchain codes their name without the VK_ prefix, and a
// number that matches no known code is printed as it is, so no result ends up without a text.
TEST(ResultText, CoreCodesDescribedExtensionCodesNamed) {
  namespace vk = gfx::window::gpu::vk;
  EXPECT_EQ(vk::result_text(VK_ERROR_OUT_OF_HOST_MEMORY), "A host memory allocation has failed");
  EXPECT_EQ(vk::result_text(VK_ERROR_DEVICE_LOST), "The logical or physical device has been lost");
  EXPECT_EQ(vk::result_text(VK_ERROR_SURFACE_LOST_KHR), "ERROR_SURFACE_LOST_KHR");
  EXPECT_EQ(vk::result_text(VK_ERROR_OUT_OF_DATE_KHR), "ERROR_OUT_OF_DATE_KHR");
  EXPECT_EQ(vk::result_text(static_cast<VkResult>(-424242)), "VkResult(-424242)");
}

}  // namespace
