// Device memory rules without a device: memory type choice, layout
// transitions, geometry growth and shrink, and the upload slots and
// releases against a recording device table.

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "fake_device.hpp"
#include "gfx-gpu/buffers.hpp"
#include "gfx-gpu/resources.hpp"

namespace r = gfx::window::gpu::renderer;
using namespace std::chrono_literals;

namespace {

// Bit i of the mask allows memory type i, and the lowest allowed index having all the wanted flags
// wins. In the last case bits 0, 1 and 3 are set, which leaves out type 2, the only one that fits.
TEST(MemoryType, FirstAllowedTypeWithTheWantedFlags) {
  VkPhysicalDeviceMemoryProperties m{};
  m.memoryTypeCount = 3;
  m.memoryTypes[0].propertyFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  m.memoryTypes[1].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
  m.memoryTypes[2].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                   VK_MEMORY_PROPERTY_HOST_COHERENT_BIT | VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  const VkMemoryPropertyFlags host =
      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  // Type 0 has neither host flag and type 1 is not coherent. Type 2 has both, and its extra
  // device-local flag does not rule it out.
  EXPECT_EQ(r::find_memory_type(m, 0b111, host), 2u);
  EXPECT_EQ(r::find_memory_type(m, 0b111, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT), 0u);
  // Types 0 and 2 are both device-local; with bit 0 cleared the choice moves from 0 to 2.
  EXPECT_EQ(r::find_memory_type(m, 0b110, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT), 2u);
  // A bit beyond the type count is no type.
  EXPECT_EQ(r::find_memory_type(m, 0b1011, host).error(), "Failed to find suitable memory type");
}

TEST(LayoutTransition, TheThreeSupportedOnes) {
  using B = r::LayoutBarrier;
  // The old contents are discarded, so there is no earlier access to wait for: source access 0 at
  // the top of the pipe.
  EXPECT_EQ(r::layout_barrier(VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL),
            (B{0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
               VK_PIPELINE_STAGE_TRANSFER_BIT}));
  // Writing again to a texture in use: fragment shader reads of the old pixels must finish before
  // the copy overwrites them.
  EXPECT_EQ(r::layout_barrier(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL),
            (B{VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
               VK_PIPELINE_STAGE_TRANSFER_BIT}));
  // The copy's writes must be finished and visible before a fragment shader samples the image.
  EXPECT_EQ(r::layout_barrier(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL),
            (B{VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
               VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT}));
  // An unsupported pair ends the process instead of returning an error, so callers must pass one
  // of the three pairs above.
  EXPECT_DEATH(r::layout_barrier(VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL),
               "Unsupported layout transition");
}

TEST(GeometrySizing, GrowthToThePowerOfTwoAboveTheFloor) {
  struct Case {
    uint64_t capacity, bytes, floor;
    std::optional<uint64_t> grown;
  };
  // The first two rows lie on either side of 65,536 bytes at 52 bytes a vertex. A size equal to
  // the capacity still fits, and 1,000,000 rounds up to 1,048,576, which is 2 to the power 20.
  const Case cases[] = {
      {65536, 1261 * r::kVertexStride, r::kMinVertexBytes, 131072},        // 65,572 bytes
      {65536, 1260 * r::kVertexStride, r::kMinVertexBytes, std::nullopt},  // 65,520 bytes
      {65536, 65536, r::kMinVertexBytes, std::nullopt},
      {0, 0, r::kMinVertexBytes, std::nullopt},  // an empty buffer stays empty for an empty frame
      {0, 4, r::kMinIndexBytes, 131072},
      {131072, 1000000, r::kMinIndexBytes, 1048576},
  };
  for (const Case& c : cases)
    EXPECT_EQ(r::grow_target(c.capacity, c.bytes, c.floor), c.grown) << c.capacity << " " << c.bytes;
  // The shift binds tighter than the or, so this is 2^63 + 1. No 64-bit power of two is that
  // large, and the result saturates instead of wrapping to 0.
  EXPECT_EQ(r::buffer_size_for(uint64_t{1} << 63 | 1, 1), UINT64_MAX);
}

TEST(GeometrySizing, ShrinkWhenTheLastPeriodsPeakFitsFourTimes) {
  struct Case {
    uint64_t capacity, peak;
    std::optional<uint64_t> shrunk;
  };
  // The target is the peak rounded up to a power of two, but not below the floor. A peak of
  // 262,144 times four is exactly the capacity and still shrinks; in the last row 16,384 is raised
  // to the floor of 65,536.
  const Case cases[] = {
      {1048576, 262144, 262144},
      {1048576, 262145, std::nullopt},  // the target would be 524,288 and 4 × 262,145 exceeds the capacity
      {1048576, 0, 65536},
      {1048576, 1, 65536},
      {65536, 0, std::nullopt},  // at the floor already
      {131072, 16384, 65536},
  };
  for (const Case& c : cases)
    EXPECT_EQ(r::shrink_target(c.capacity, c.peak, r::kMinVertexBytes), c.shrunk)
        << c.capacity << " " << c.peak;
}

TEST(GeometrySizing, ChecksEveryTenWholeSecondsAndRestartsThePeaks) {
  const auto t0 = r::GeometrySizing::Clock::time_point{} + 1h;
  r::GeometrySizing g;
  g.vertex_capacity = 1048576;
  g.index_capacity = 131072;
  g.last_check = t0;
  // Too early for a check, but the call still records 200,000 as the vertex peak.
  EXPECT_FALSE(g.frame(200000, 0, t0 + 1s).vertex);
  // 9.9 s are 9 whole seconds: no check, and the peak stays.
  EXPECT_FALSE(g.frame(1000, 0, t0 + 9900ms).vertex);
  EXPECT_EQ(g.vertex_peak, 200000u);
  // The period's peak decides, not this frame's 1,000 bytes: 200,000 rounds up to 262,144, and
  // 800,000 is within the capacity of 1,048,576. The index buffer is at its floor already and
  // stays.
  auto resize = g.frame(1000, 0, t0 + 10s);
  EXPECT_EQ(resize.vertex, 262144u);
  EXPECT_FALSE(resize.index);
  // The peaks restart from this frame, not from 0.
  EXPECT_EQ(g.vertex_peak, 1000u);
  // The next ten seconds count from this check.
  EXPECT_EQ(g.last_check, t0 + 10s);
}

// ---- Against the recording device ----

class FakeDeviceTest : public fake::ResourcesTest {
 protected:
  // The base class goes first, so that the count below is taken after its releases.
  void TearDown() override {
    ResourcesTest::TearDown();
    // What stays: the slots' command buffers, which go with their pool.
    EXPECT_LE(fake_.alive.size(), 2u);
  }

  // The caller has to end with destroy_texture, or the texture still counts as alive in TearDown.
  r::GpuTexture texture(uint32_t w, uint32_t h) {
    auto t = r::create_texture_image(dev_, w, h, VK_FORMAT_R8G8B8A8_UNORM, VK_FILTER_LINEAR);
    EXPECT_TRUE(t);
    return *t;
  }
  // Four bytes a pixel, all of value 7: a 2 × 2 upload carries 16 bytes. Widening w to size_t
  // first keeps the product from wrapping at 32 bits.
  static r::ImageUpload upload(int32_t x, int32_t y, uint32_t w, uint32_t h) {
    return {x, y, w, h, std::make_shared<const std::vector<uint8_t>>(size_t{w} * h * 4, 7)};
  }
};

TEST_F(FakeDeviceTest, MakeWritesAllSixBindings) {
  EXPECT_EQ(fake_.bound_view.size(), 5u);  // bindings 1 to 5; binding 0 is the uniform buffer
  EXPECT_EQ(fake_.bound_view[1], fake::id(res_.text_texture.view));
  // The four image bindings all start out on the same view, so none is left unwritten before a
  // real image arrives.
  for (uint32_t b = 2; b <= 5; ++b) EXPECT_EQ(fake_.bound_view[b], fake::id(res_.image_texture.view));
  EXPECT_EQ(res_.text.codepoints.size(), 95u);
  EXPECT_EQ(res_.text.scale, 4u);
  EXPECT_EQ(res_.text_texture.width, 256u);
  // A new set of resources starts with these capacities, the vertex one being the floor that
  // shrinking stops at.
  EXPECT_EQ(res_.geometry.vertex_capacity, 65536u);
  EXPECT_EQ(res_.geometry.index_capacity, 131072u);
}

TEST_F(FakeDeviceTest, UploadsAlternateSlotsAndTheThirdWaitsForTheFirst) {
  r::GpuTexture t = texture(64, 64);
  // Emptied so that index 0 below means this test's first upload.
  fake_.submitted_fences.clear();  // the blocking uploads of make
  const r::ImageUpload small[] = {upload(0, 0, 2, 2)};
  // A new texture has no layout yet, hence UNDEFINED. Each upload leaves it in shader reading
  // layout, which the next call must name as its starting point.
  ASSERT_TRUE(r::upload_image_data(res_, dev_, t, small, VK_IMAGE_LAYOUT_UNDEFINED));
  ASSERT_TRUE(r::upload_image_data(res_, dev_, t, small, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));
  ASSERT_EQ(fake_.submitted_fences.size(), 2u);
  // Different fences show that the second upload took the other slot, and so neither had to wait.
  EXPECT_NE(fake_.submitted_fences[0], fake_.submitted_fences[1]);
  EXPECT_TRUE(fake_.fence_waits.empty());
  EXPECT_EQ(res_.slots[0].state, r::UploadSlotState::InFlight);
  EXPECT_EQ(res_.slots[1].state, r::UploadSlotState::InFlight);

  // The third, larger than any before, waits for the first and gets a
  // staging buffer of exactly its bytes.
  const r::ImageUpload two[] = {upload(0, 0, 4, 4), upload(10, 10, 3, 1)};
  ASSERT_TRUE(r::upload_image_data(res_, dev_, t, two, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));
  // Exactly one wait, on the first upload's fence: its staging buffer must not be rewritten while
  // the device may still read it. The third submit then uses that same fence again.
  EXPECT_EQ(fake_.fence_waits, std::vector<uint64_t>{fake_.submitted_fences[0]});
  EXPECT_EQ(fake_.submitted_fences[2], fake_.submitted_fences[0]);
  // 64 bytes for the 4 × 4 region and 12 for the 3 × 1 one, 76 in all. Unlike geometry buffers,
  // staging buffers are not rounded up to a power of two.
  EXPECT_EQ(res_.slots[0].capacity, 4u * 4 * 4 + 3 * 4);
  EXPECT_EQ(fake_.buffer_size[fake::id(res_.slots[0].staging.buffer)], 76u);

  // Regions follow one another in the staging buffer; the barriers go from
  // the caller's layout and back to shader reading.
  ASSERT_GE(fake_.copies.size(), 4u);
  const VkBufferImageCopy& last = fake_.copies.back().region;
  // The second region starts right after the 64 bytes of the first.
  EXPECT_EQ(last.bufferOffset, 64u);
  EXPECT_EQ(last.imageOffset.x, 10);
  EXPECT_EQ(last.imageExtent.width, 3u);
  ASSERT_GE(fake_.barriers.size(), 2u);
  EXPECT_EQ(fake_.barriers[fake_.barriers.size() - 2].from, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  EXPECT_EQ(fake_.barriers.back().to, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  r::destroy_texture(dev_, t);
}

TEST_F(FakeDeviceTest, UploadOutsideItsTextureStops) {
  r::GpuTexture t = texture(8, 8);
  // Columns 6 to 9 of a texture 8 wide: the start is inside, the end is not.
  const r::ImageUpload past[] = {upload(6, 0, 4, 1)};
  // EXPECT_DEATH runs the call in a child process, so the resources here stay as they were for the
  // second check.
  EXPECT_DEATH((void)r::upload_image_data(res_, dev_, t, past, VK_IMAGE_LAYOUT_UNDEFINED),
               "upload outside its texture");
  r::ImageUpload short_bytes = upload(0, 0, 2, 2);
  // The region fits the texture, but 2 × 2 pixels need 16 bytes and only 15 are given. The same
  // check catches it.
  short_bytes.bytes = std::make_shared<const std::vector<uint8_t>>(15, 0);
  EXPECT_DEATH((void)r::upload_image_data(res_, dev_, t, {&short_bytes, 1}, VK_IMAGE_LAYOUT_UNDEFINED),
               "upload outside its texture");
  r::destroy_texture(dev_, t);
}

TEST_F(FakeDeviceTest, GeometryGrowsAndAFailedRecreationReleasesNothingTwice) {
  // 65,572 bytes, just over the starting capacity of 65,536, so the upload has to recreate the
  // vertex buffer.
  std::vector<std::byte> vertices(1261 * r::kVertexStride, std::byte{1});
  const std::vector<uint32_t> indices(6, 3);
  // One second after the last check, so no shrink check mixes with the growth.
  const auto now = res_.geometry.last_check + 1s;

  fake_.fail["vkCreateBuffer"] = VK_ERROR_OUT_OF_DEVICE_MEMORY;
  auto failed = r::upload_geometry(res_, dev_, vertices, indices, now);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Failed to create buffer: A device memory allocation has failed");
  // The old buffer is gone when the creation fails. An empty handle keeps a later destroy from
  // releasing it again, and capacity 0 makes the next frame with vertices create a new one.
  EXPECT_TRUE(res_.vertex.empty());
  EXPECT_EQ(res_.geometry.vertex_capacity, 0u);
  // A frame without vertices neither maps nor needs the missing buffer.
  EXPECT_TRUE(r::upload_geometry(res_, dev_, {}, {}, now));

  fake_.fail.clear();
  ASSERT_TRUE(r::upload_geometry(res_, dev_, vertices, indices, now));
  EXPECT_EQ(res_.geometry.vertex_capacity, 131072u);
  EXPECT_EQ(fake_.buffer_size[fake::id(res_.vertex.buffer)], 131072u);
  const auto& bytes = fake_.memory[fake::id(res_.vertex.memory)];
  EXPECT_EQ(bytes[vertices.size() - 1], 1);
  // Byte 20 is the lowest byte of the sixth index (5 × 4 bytes in) on a little-endian machine, so
  // the index data arrived to its end.
  EXPECT_EQ(fake_.memory[fake::id(res_.index.memory)][20], 3);
  // TearDown's destroy finds no released handle in the records.
}

TEST_F(FakeDeviceTest, FailedStagingGrowthKeepsNoHandle) {
  r::GpuTexture t = texture(16, 16);
  const r::ImageUpload small[] = {upload(0, 0, 1, 1)};
  // Two small uploads occupy both slots, so the next one goes back to slot 0 and has to grow its
  // 4-byte staging buffer.
  ASSERT_TRUE(r::upload_image_data(res_, dev_, t, small, VK_IMAGE_LAYOUT_UNDEFINED));
  ASSERT_TRUE(r::upload_image_data(res_, dev_, t, small, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));
  fake_.fail["vkAllocateMemory"] = VK_ERROR_OUT_OF_DEVICE_MEMORY;
  const r::ImageUpload big[] = {upload(0, 0, 8, 8)};
  EXPECT_FALSE(r::upload_image_data(res_, dev_, t, big, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));
  // The slot is left as if it never had a buffer, so neither a retry nor a destroy touches a
  // released handle.
  EXPECT_TRUE(res_.slots[0].staging.empty());
  EXPECT_EQ(res_.slots[0].capacity, 0u);
  fake_.fail.clear();
  ASSERT_TRUE(r::upload_image_data(res_, dev_, t, big, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));
  // The failed call had already moved on to the next slot, so the retry lands in slot 1, with 8 ×
  // 8 × 4 = 256 bytes.
  EXPECT_EQ(res_.slots[1].capacity, 256u);
  r::destroy_texture(dev_, t);
}

TEST_F(FakeDeviceTest, DestroyTwiceReleasesNothingTheSecondTime) {
  r::GpuTexture t = texture(4, 4);
  const r::ImageUpload one[] = {upload(0, 0, 1, 1)};
  ASSERT_TRUE(r::upload_image_data(res_, dev_, t, one, VK_IMAGE_LAYOUT_UNDEFINED));
  r::destroy_texture(dev_, t);
  // The first call empties the handles in t, which leaves the second nothing to release.
  r::destroy_texture(dev_, t);
  res_.destroy(dev_);
  const size_t alive = fake_.alive.size();
  res_.destroy(dev_);
  EXPECT_EQ(fake_.alive.size(), alive);
  // Destroying puts the slot back to the state of one that holds nothing.
  EXPECT_EQ(res_.slots[0].state, r::UploadSlotState::Unallocated);
  EXPECT_TRUE(fake_.faults.empty());
}

TEST_F(FakeDeviceTest, FailingCreationReleasesWhatItMade) {
  // Compared only at the end, after both failures, so an object kept by either one shows up.
  const size_t before = fake_.alive.size();
  fake_.fail["vkCreateSampler"] = VK_ERROR_OUT_OF_HOST_MEMORY;
  auto t = r::create_texture_image(dev_, 4, 4, VK_FORMAT_R8_UNORM, VK_FILTER_NEAREST);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error(), "Failed to create sampler: A host memory allocation has failed");
  // Cleared first, or the sampler would fail again before the submit is reached.
  fake_.fail.clear();
  fake_.fail["vkQueueSubmit"] = VK_ERROR_DEVICE_LOST;
  // R8 takes one byte a pixel, so 4 × 4 pixels are 16 bytes.
  const std::vector<uint8_t> px(16, 0);
  // A submit comes after the image and the command buffer exist, so this failure has more to
  // release than the one above.
  auto s = r::submit_one_time(dev_, 4, 4, px, VK_FORMAT_R8_UNORM, VK_FILTER_NEAREST);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "Failed to submit queue: The logical or physical device has been lost");
  fake_.fail.clear();
  EXPECT_EQ(fake_.alive.size(), before);
}

}  // namespace
