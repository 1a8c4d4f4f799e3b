// The renderer's device resources on a real (software) device under the
// validation layer: textures read back equal to what was uploaded, both
// ways, NV12 planes, the image atlas after a downscaled rebuild, and
// release.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gfx-gpu/context.hpp"
#include "gfx-gpu/pipeline.hpp"
#include "gfx-gpu/resources.hpp"
#include "vulkan_window_test.hpp"

namespace ctx = gfx::window::gpu::context;
namespace im = gfx::window::gpu::images;
namespace r = gfx::window::gpu::renderer;
using gfx::Bitmap;

namespace {

// Device calls the tests need beyond the renderer's table.
struct TestFns {
  // Not in the renderer's function table, so SetUp looks it up with vkGetDeviceProcAddr; read()
  // records its copy from a texture to a host buffer with it.
  PFN_vkCmdCopyImageToBuffer vkCmdCopyImageToBuffer;
};

// Bytes step by 31 and wrap at 256, so seed 1 starts 1, 32, 63, 94. The i / 4093 term shifts the
// sequence by one every 4,093 bytes, which keeps far-apart rows of a wide image from repeating
// exactly. Two different seeds differ in every byte.
std::vector<uint8_t> noise_pixels(uint32_t w, uint32_t h, uint8_t seed) {
  std::vector<uint8_t> px(size_t{w} * h * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 31 + seed + i / 4093);
  return px;
}

// Builds the resources on a real context without a GpuRenderer around them, so the fixture itself
// owns the descriptor layout and pool and must release them in the right order.
class GpuResourcesTest : public vulkan_test::ValidatedWindowTest {
 protected:
  // A failed ASSERT returns from here with the later members still null, which is why TearDown
  // tests each one before releasing it.
  void SetUp() override {
    ValidatedWindowTest::SetUp();
    SDL_Window* win = open_window(64, 64);
    ASSERT_NE(win, nullptr);
    auto c = ctx::GpuContext::make(gfx::window::WindowHandle{win});
    ASSERT_TRUE(c) << c.error();
    ctx_ = std::move(*c);
    auto get = [&](const char* name) {
      return ctx_->instance_fns().vkGetDeviceProcAddr(ctx_->device(), name);
    };
    // The pointer was obtained for this device, so it is looked up again for each test's context.
    fns_ = {reinterpret_cast<PFN_vkCmdCopyImageToBuffer>(get("vkCmdCopyImageToBuffer"))};

    // The pipeline's set: binding 0 a uniform block, 1 to 5 samplers.
    const gfx::window::gpu::vk::DeviceFns& d = ctx_->device_fns();
    auto layout = gfx::window::gpu::create_descriptor_set_layout(d, ctx_->device());
    ASSERT_TRUE(layout) << layout.error();
    layout_ = *layout;
    auto set = gfx::window::gpu::allocate_descriptor_sets(d, ctx_->device(), layout_);
    ASSERT_TRUE(set) << set.error();
    // The pool is kept for TearDown; destroying it also frees the set allocated from it, so the
    // set needs no release of its own.
    pool_ = set->pool;
    dev_.descriptor_set = set->set;

    dev_.device = ctx_->device();
    // A pointer into the context, so dev_ may only be used while ctx_ lives.
    dev_.fns = &ctx_->device_fns();
    ctx_->instance_fns().vkGetPhysicalDeviceMemoryProperties(ctx_->physical_device(), &dev_.memory);
    dev_.pool = ctx_->command_pool();
    dev_.queue = ctx_->queue();
    // Vulkan allows a copy out of an image only if it was created with this usage. It has to be
    // set before make, because the text texture that read() copies from already exists when make
    // returns.
    dev_.extra_texture_usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    auto made = r::GpuResources::make(dev_);
    ASSERT_TRUE(made) << made.error();
    res_ = std::make_unique<r::GpuResources>(std::move(*made));
  }

  // Children go before their parent: resources, pool and layout while the device lives, then the
  // context. The log is checked only after the context is gone, so that messages raised by its
  // destruction, such as objects still alive, count too.
  void TearDown() override {
    if (ctx_) {
      if (res_) res_->destroy(dev_);
      if (pool_) ctx_->device_fns().vkDestroyDescriptorPool(ctx_->device(), pool_, nullptr);
      if (layout_) ctx_->device_fns().vkDestroyDescriptorSetLayout(ctx_->device(), layout_, nullptr);
      ctx_.reset();
      EXPECT_EQ(validation_log(), "");
    }
    ValidatedWindowTest::TearDown();
  }

  // The texels of a rectangle of a texture in SHADER_READ_ONLY_OPTIMAL.
  std::vector<uint8_t> read(const r::GpuTexture& t, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    const gfx::window::gpu::vk::DeviceFns& f = *dev_.fns;
    // Tightly packed size: a 4 x 3 rectangle of RGBA texels takes 4 * 3 * 4 = 48 bytes, an R8
    // plane one byte per texel.
    const uint64_t bytes = uint64_t{w} * h * r::texel_bytes(t.format);
    auto buffer = r::create_host_buffer(dev_, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    EXPECT_TRUE(buffer);
    // A function that returns a value cannot use ASSERT, so the failure is recorded above and an
    // empty result makes the caller's comparison fail as well.
    if (!buffer) return {};
    const VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO, nullptr,
                                            dev_.pool, VK_COMMAND_BUFFER_LEVEL_PRIMARY, 1};
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    EXPECT_EQ(f.vkAllocateCommandBuffers(dev_.device, &alloc, &cmd), VK_SUCCESS);
    const VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO, nullptr,
                                         VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT, nullptr};
    EXPECT_EQ(f.vkBeginCommandBuffer(cmd, &begin), VK_SUCCESS);
    auto barrier = [&](VkImageLayout from, VkImageLayout to, VkAccessFlags src, VkAccessFlags dst,
                       VkPipelineStageFlags src_stage, VkPipelineStageFlags dst_stage) {
      const VkImageMemoryBarrier b = gfx::window::gpu::vk::color_image_barrier(t.image, from, to, src, dst);
      f.vkCmdPipelineBarrier(cmd, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &b);
    };
    // Waits for earlier fragment shader reads and moves the image to the layout the copy names.
    // The old layout is given as it really is, since UNDEFINED would allow the driver to drop the
    // texels.
    barrier(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
            VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
            VK_PIPELINE_STAGE_TRANSFER_BIT);
    // Zero row length and image height in the buffer mean rows follow each other without padding,
    // so the result compares directly with packed pixel vectors.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {static_cast<int32_t>(x), static_cast<int32_t>(y), 0};
    region.imageExtent = {w, h, 1};
    fns_.vkCmdCopyImageToBuffer(cmd, t.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->buffer, 1,
                                &region);
    // Puts the texture back into the layout it was found in. Later uploads and further reads name
    // SHADER_READ_ONLY_OPTIMAL as the old layout and would be invalid otherwise.
    barrier(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
            VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    EXPECT_EQ(f.vkEndCommandBuffer(cmd), VK_SUCCESS);
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    EXPECT_EQ(f.vkQueueSubmit(dev_.queue, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
    // No fence is passed to the submit, so this wait is what ends the copy before the buffer is
    // mapped, and what makes it legal to free the command buffer and the buffer below.
    EXPECT_EQ(f.vkQueueWaitIdle(dev_.queue), VK_SUCCESS);
    std::vector<uint8_t> out(bytes);
    void* mapped = nullptr;
    EXPECT_EQ(f.vkMapMemory(dev_.device, buffer->memory, 0, VK_WHOLE_SIZE, 0, &mapped), VK_SUCCESS);
    std::memcpy(out.data(), mapped, bytes);
    f.vkUnmapMemory(dev_.device, buffer->memory);
    f.vkFreeCommandBuffers(dev_.device, dev_.pool, 1, &cmd);
    r::destroy_host_buffer(dev_, *buffer);
    return out;
  }
  std::vector<uint8_t> read(const r::GpuTexture& t) { return read(t, 0, 0, t.width, t.height); }

  // The atlas rectangle of every still image holds its nearest samples at
  // the rectangle's size.
  void expect_atlas_holds(const std::vector<Bitmap>& still) {
    for (const Bitmap& b : still) {
      // Ends only this helper on failure; the calling test goes on.
      const auto rect = res_->packer.placement(b.id());
      ASSERT_TRUE(rect) << b.id();
      const std::vector<uint8_t> got = read(res_->image_texture, rect->x, rect->y, rect->width, rect->height);
      std::vector<uint8_t> want;
      for (uint32_t j = 0; j < rect->height; ++j)
        for (uint32_t i = 0; i < rect->width; ++i) {
          // Samples at texel centres. In a rectangle 3,000 wide holding a 6,000-wide image, i = 0
          // gives 0.5 / 3000 of the width, which is position 1 in the source.
          const uint32_t px = b.sample((static_cast<float>(i) + 0.5f) / static_cast<float>(rect->width),
                                       (static_cast<float>(j) + 0.5f) / static_cast<float>(rect->height));
          // Unpacks the sample from its lowest byte upwards, the order in which the texture's four
          // channels lie in memory.
          for (int k = 0; k < 4; ++k) want.push_back(static_cast<uint8_t>(px >> (8 * k)));
        }
      EXPECT_TRUE(got == want) << "image " << b.id() << " at " << rect->x << "," << rect->y << " "
                               << rect->width << "x" << rect->height;
    }
  }

  // Owns the device behind every other handle here; null when SetUp stopped early, and then
  // TearDown has nothing of the fixture's to release.
  std::unique_ptr<ctx::GpuContext> ctx_;
  TestFns fns_{};
  VkDescriptorSetLayout layout_ = VK_NULL_HANDLE;
  VkDescriptorPool pool_ = VK_NULL_HANDLE;
  // Borrowed handles passed to each resource call; destroy needs them too, so they stay filled in
  // until the context is reset.
  r::DeviceRefs dev_;
  std::unique_ptr<r::GpuResources> res_;
};

TEST_F(GpuResourcesTest, TexturesFilledBothWaysReadBackEqual) {
  // The first text atlas: the ASCII cells at zoom step 4.
  const gfx::font::MonoAtlas mono = gfx::font::build_mono_atlas(gfx::font::ascii_set(), 4);
  // Vector equality also compares lengths, so a texture of the wrong extent fails here as well as
  // one with wrong texels.
  EXPECT_TRUE(read(res_->text_texture) == mono.coverage);

  // An extent of 7 x 5 gives rows of 28 bytes, so padding wrongly assumed in a row would shift the
  // texels after it.
  const std::vector<uint8_t> px = noise_pixels(7, 5, 1);
  auto once = r::submit_one_time(dev_, 7, 5, px, VK_FORMAT_R8G8B8A8_UNORM, VK_FILTER_NEAREST);
  ASSERT_TRUE(once) << once.error();
  EXPECT_TRUE(read(*once) == px);
  r::destroy_texture(dev_, *once);

  // Pipelined: the whole texture in two rectangles, then one rectangle
  // again over texels in use, through both slots and back to the first.
  auto t = r::create_texture_image(dev_, 16, 8, VK_FORMAT_R8G8B8A8_UNORM, VK_FILTER_LINEAR);
  ASSERT_TRUE(t) << t.error();
  auto plane = [](std::vector<uint8_t> v) {
    return std::make_shared<const std::vector<uint8_t>>(std::move(v));
  };
  // Rows 0 to 2 and rows 3 to 7: together they cover all 8 rows at full width, so no texel is left
  // undefined.
  const r::ImageUpload halves[] = {{0, 0, 16, 3, plane(noise_pixels(16, 3, 2))},
                                   {0, 3, 16, 5, plane(noise_pixels(16, 5, 3))}};
  // The image is new and has no contents to keep, so UNDEFINED is the right old layout for this
  // first upload.
  ASSERT_TRUE(r::upload_image_data(*res_, dev_, *t, halves, VK_IMAGE_LAYOUT_UNDEFINED));
  // Both rectangles span the full width, so their bytes laid end to end are the whole texture in
  // row order.
  std::vector<uint8_t> want = *halves[0].bytes;
  want.insert(want.end(), halves[1].bytes->begin(), halves[1].bytes->end());
  EXPECT_TRUE(read(*t) == want);
  for (uint8_t round = 0; round < 3; ++round) {
    // A new seed each round (10, 11, 12) changes every byte, so a patch left over from the round
    // before cannot pass for the new one.
    const r::ImageUpload patch[] = {{5, 2, 4, 3, plane(noise_pixels(4, 3, 10 + round))}};
    // Naming the real old layout keeps the texels outside the patch, which the check after the
    // loop relies on.
    ASSERT_TRUE(r::upload_image_data(*res_, dev_, *t, patch, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));
    EXPECT_TRUE(read(*t, 5, 2, 4, 3) == *patch[0].bytes) << int(round);
  }
  // The patch starts at row 2, so rows 0 and 1, the first 16 * 2 * 4 = 128 bytes, must still be
  // those of the first upload.
  EXPECT_TRUE(read(*t, 0, 0, 16, 2) == std::vector<uint8_t>(want.begin(), want.begin() + 16 * 2 * 4));
  r::destroy_texture(dev_, *t);
}

TEST_F(GpuResourcesTest, Nv12PlanesReadBackEqual) {
  // The chroma plane has half the resolution both ways with two bytes per texel: 32 x 16 texels,
  // so 64 * 16 bytes.
  std::vector<uint8_t> luma(64 * 32), chroma(64 * 16);
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>(i * 3);
  for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = static_cast<uint8_t>(i * 5 + 1);
  const Bitmap v1 = *Bitmap::nv12(64, 32, luma, chroma, {.video = true});
  ASSERT_TRUE(r::sync_scene_images(*res_, dev_, std::vector<Bitmap>{v1}));
  ASSERT_TRUE(res_->video && res_->video->textures.nv12());
  EXPECT_TRUE(read(res_->video->textures.texture) == luma);
  EXPECT_TRUE(read(*res_->video->textures.chroma) == chroma);

  // A new frame of the same video goes into the same textures.
  for (auto& b : luma) b = static_cast<uint8_t>(255 - b);
  const Bitmap v2 = *v1.next_version(64, 32, luma, chroma);
  // Taken before the second sync, to show that the new frame is written into the existing image
  // and no new one is made.
  const VkImage image = res_->video->textures.texture.image;
  ASSERT_TRUE(r::sync_scene_images(*res_, dev_, std::vector<Bitmap>{v2}));
  EXPECT_EQ(res_->video->textures.texture.image, image);
  EXPECT_TRUE(read(res_->video->textures.texture) == luma);
}

// A 6,000-pixel-wide image forces the downscaled rebuild; a new version of
// it and a new image are then uploaded at their rectangles' sizes.
TEST_F(GpuResourcesTest, AtlasAfterADownscaledRebuildHoldsTheNearestSamples) {
  const Bitmap big = *Bitmap::rgba(6000, 6, noise_pixels(6000, 6, 1));
  const Bitmap small = *Bitmap::rgba(9, 7, noise_pixels(9, 7, 2));
  ASSERT_TRUE(r::sync_scene_images(*res_, dev_, std::vector<Bitmap>{big, small}));
  // One halving is enough: 6,000 does not fit the atlas, 3,000 does.
  ASSERT_EQ(res_->packer.placement(big.id())->width, 3000u);
  expect_atlas_holds({big, small});

  // Seed 77 instead of 1 adds 76 to every byte, so any texel left from the old version shows up as
  // a difference.
  const Bitmap newer = *big.next_version(6000, 6, noise_pixels(6000, 6, 77));
  ASSERT_TRUE(r::sync_scene_images(*res_, dev_, std::vector<Bitmap>{newer, small}));
  expect_atlas_holds({newer, small});

  const Bitmap added = *Bitmap::rgba(40, 12, noise_pixels(40, 12, 3));
  const Bitmap newest = *newer.next_version(6000, 6, noise_pixels(6000, 6, 99));
  // A changed image, an unchanged one and a new one in a single sync; the unchanged one must still
  // read back right although it has no new version.
  ASSERT_TRUE(r::sync_scene_images(*res_, dev_, std::vector<Bitmap>{newest, small, added}));
  expect_atlas_holds({newest, small, added});
}

TEST_F(GpuResourcesTest, DestroyTwiceReleasesNothingTwice) {
  std::vector<std::byte> vertices(1261 * r::kVertexStride, std::byte{5});
  const std::vector<uint32_t> indices = {0, 1, 2};
  ASSERT_TRUE(r::upload_geometry(*res_, dev_, vertices, indices));
  // 131,072 is 2 to the 17th and not a multiple of 1,261, so the capacity is rounded up beyond the
  // bytes uploaded.
  EXPECT_EQ(res_->geometry.vertex_capacity, 131072u);
  // One flagged video and one still image, so that both a video texture and atlas contents exist
  // when destroy runs.
  ASSERT_TRUE(
      r::sync_scene_images(*res_, dev_,
                           std::vector<Bitmap>{*Bitmap::rgba(4, 4, noise_pixels(4, 4, 1), {.video = true}),
                                               *Bitmap::rgba(3, 3, noise_pixels(3, 3, 2))}));
  ASSERT_TRUE(r::update_text_atlas(*res_, dev_, 5, std::vector<char32_t>{U'\u00e9'}, {}));
  res_->destroy(dev_);
  res_->destroy(dev_);
  EXPECT_FALSE(res_->video);
  // Destroy also resets the slot's state, so a later call finds nothing in it to release.
  EXPECT_EQ(res_->slots[1].state, r::UploadSlotState::Unallocated);
  // TearDown destroys a third time and the layer must have nothing to say.
}

}  // namespace
