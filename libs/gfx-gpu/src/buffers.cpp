/*
 * Creates and frees the renderer's buffers and textures, uploads pixels, and works out sizes for
 * the geometry buffers. An upload runs through most of it: submit_one_time makes a texture and a
 * staging buffer, records the copy between two layout transitions, waits for the queue and then
 * drops the staging buffer. Failed Vulkan calls come back as error text after the partly built
 * objects are released, while a caller's mistake, such as a wrong pixel count, aborts through
 * broken. The sizing part makes no Vulkan calls: GeometrySizing only remembers peaks and returns
 * the capacities it proposes.
 */
#include "gfx-gpu/buffers.hpp"

#include "broken.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace gfx::window::gpu::renderer {

using vk::failed;

// Sizes are listed only for the formats uploaded here; another format aborts, since a guessed size
// would let the byte check in submit_one_time pass for the wrong data.
uint32_t texel_bytes(VkFormat format) {
  switch (format) {
    case VK_FORMAT_R8_UNORM:
      return 1;
    case VK_FORMAT_R8G8_UNORM:
      return 2;
    case VK_FORMAT_R8G8B8A8_UNORM:
      return 4;
    default:
      broken("texture format without an upload size");
  }
}

// Bit i of type_bits says whether the resource may live in memory type i. The first permitted type
// having every wanted flag wins, and extra flags do no harm: with type_bits 0b110, type 0 is
// passed over even if its flags fit.
std::expected<uint32_t, std::string> find_memory_type(const VkPhysicalDeviceMemoryProperties& memory,
                                                      uint32_t type_bits, VkMemoryPropertyFlags wanted) {
  // The bound keeps i below 32, so the shift of 1u stays defined and the array is not overrun.
  const uint32_t count = std::min<uint32_t>(memory.memoryTypeCount, VK_MAX_MEMORY_TYPES);
  for (uint32_t i = 0; i < count; ++i) {
    if ((type_bits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & wanted) == wanted) return i;
  }
  return std::unexpected(std::string("Failed to find suitable memory type"));
}

// The memory is both host visible and host coherent, so callers can map it and write without
// flushing. On success the caller owns both handles and releases them with destroy_host_buffer.
std::expected<HostBuffer, std::string> create_host_buffer(const DeviceRefs& dev, uint64_t size,
                                                          VkBufferUsageFlags usage) {
  const vk::DeviceFns& f = *dev.fns;
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  HostBuffer out;
  if (VkResult r = f.vkCreateBuffer(dev.device, &info, nullptr, &out.buffer); r != VK_SUCCESS)
    return std::unexpected(failed("Failed to create buffer", r));
  VkMemoryRequirements req{};
  f.vkGetBufferMemoryRequirements(dev.device, out.buffer, &req);
  auto type = find_memory_type(dev.memory, req.memoryTypeBits,
                               VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  if (!type) {
    destroy_host_buffer(dev, out);
    return std::unexpected(type.error());
  }
  // The size comes from the requirements, which may exceed the requested size because of alignment
  // or padding.
  const VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO, nullptr, req.size, *type};
  if (VkResult r = f.vkAllocateMemory(dev.device, &alloc, nullptr, &out.memory); r != VK_SUCCESS) {
    destroy_host_buffer(dev, out);
    return std::unexpected(failed("Failed to allocate buffer memory", r));
  }
  if (VkResult r = f.vkBindBufferMemory(dev.device, out.buffer, out.memory, 0); r != VK_SUCCESS) {
    destroy_host_buffer(dev, out);
    return std::unexpected(failed("Failed to bind buffer memory", r));
  }
  return out;
}

// Accepts a half-built buffer, as null handles are skipped, and clears the struct so that a second
// call does nothing. It does not wait for the device: work using the buffer must have finished.
void destroy_host_buffer(const DeviceRefs& dev, HostBuffer& buffer) {
  if (buffer.buffer) dev.fns->vkDestroyBuffer(dev.device, buffer.buffer, nullptr);
  if (buffer.memory) dev.fns->vkFreeMemory(dev.device, buffer.memory, nullptr);
  buffer = {};
}

// The new image has undefined contents and layout; submit_one_time fills it and brings it to the
// layout shaders read.
std::expected<GpuTexture, std::string> create_texture_image(const DeviceRefs& dev, uint32_t width,
                                                            uint32_t height, VkFormat format,
                                                            VkFilter filter) {
  const vk::DeviceFns& f = *dev.fns;
  GpuTexture out;
  out.width = width;
  out.height = height;
  out.format = format;
  // Each later step reports through this helper, which frees what earlier steps stored in out
  // before the error leaves.
  auto fail = [&](std::string text) {
    destroy_texture(dev, out);
    return std::unexpected(std::move(text));
  };

  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = format;
  info.extent = {width, height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  // The transfer bit is needed for the staging copy and the sampled bit for shader reads; the
  // device's extra usage bits are added to both.
  info.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | dev.extra_texture_usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (VkResult r = f.vkCreateImage(dev.device, &info, nullptr, &out.image); r != VK_SUCCESS)
    return fail(failed("Failed to create image", r));

  VkMemoryRequirements req{};
  f.vkGetImageMemoryRequirements(dev.device, out.image, &req);
  auto type = find_memory_type(dev.memory, req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  if (!type) return fail(type.error());
  const VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO, nullptr, req.size, *type};
  if (VkResult r = f.vkAllocateMemory(dev.device, &alloc, nullptr, &out.memory); r != VK_SUCCESS)
    return fail(failed("Failed to allocate image memory", r));
  if (VkResult r = f.vkBindImageMemory(dev.device, out.image, out.memory, 0); r != VK_SUCCESS)
    return fail(failed("Failed to bind image memory", r));

  VkImageViewCreateInfo view{};
  view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  view.image = out.image;
  view.viewType = VK_IMAGE_VIEW_TYPE_2D;
  view.format = format;
  view.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                     VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
  view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  if (VkResult r = f.vkCreateImageView(dev.device, &view, nullptr, &out.view); r != VK_SUCCESS)
    return fail(failed("Failed to create image view", r));

  VkSamplerCreateInfo sampler{};
  sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  sampler.magFilter = filter;
  sampler.minFilter = filter;
  sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  // Clamping makes coordinates outside 0 to 1 repeat the edge texel instead of wrapping to the
  // opposite side.
  sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  sampler.mipLodBias = 0.0f;
  sampler.anisotropyEnable = VK_FALSE;
  sampler.maxAnisotropy = 1.0f;
  sampler.compareEnable = VK_FALSE;
  sampler.compareOp = VK_COMPARE_OP_ALWAYS;
  sampler.minLod = 0.0f;
  sampler.maxLod = 0.0f;
  sampler.borderColor = VK_BORDER_COLOR_INT_OPAQUE_BLACK;
  sampler.unnormalizedCoordinates = VK_FALSE;
  if (VkResult r = f.vkCreateSampler(dev.device, &sampler, nullptr, &out.sampler); r != VK_SUCCESS)
    return fail(failed("Failed to create sampler", r));
  return out;
}

// Objects go before what they were built on: the view before its image, the image before its
// memory. Null handles are skipped, so a partly created texture is accepted, but the device must
// no longer be using it.
void destroy_texture(const DeviceRefs& dev, GpuTexture& texture) {
  const vk::DeviceFns& f = *dev.fns;
  if (texture.sampler) f.vkDestroySampler(dev.device, texture.sampler, nullptr);
  if (texture.view) f.vkDestroyImageView(dev.device, texture.view, nullptr);
  if (texture.image) f.vkDestroyImage(dev.device, texture.image, nullptr);
  if (texture.memory) f.vkFreeMemory(dev.device, texture.memory, nullptr);
  texture = {};
}

// Only three transitions are known, and any other pair aborts. Starting from UNDEFINED there is no
// earlier access to wait for, hence the zero source access and the top-of-pipe stage; the old
// contents may be discarded.
LayoutBarrier layout_barrier(VkImageLayout from, VkImageLayout to) {
  if (from == VK_IMAGE_LAYOUT_UNDEFINED && to == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL)
    return {0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
            VK_PIPELINE_STAGE_TRANSFER_BIT};
  if (from == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL && to == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL)
    return {VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
            VK_PIPELINE_STAGE_TRANSFER_BIT};
  if (from == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL && to == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
    return {VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
  broken("Unsupported layout transition");
}

void record_transition(const vk::DeviceFns& fns, VkCommandBuffer cmd, VkImage image, VkImageLayout from,
                       VkImageLayout to) {
  const LayoutBarrier b = layout_barrier(from, to);
  const VkImageMemoryBarrier barrier = vk::color_image_barrier(image, from, to, b.src_access, b.dst_access);
  fns.vkCmdPipelineBarrier(cmd, b.src_stage, b.dst_stage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

// Blocks the caller until the queue is idle, so the returned texture is already filled and in the
// shader-read layout. The command buffer and the staging buffer never outlive the call.
std::expected<GpuTexture, std::string> submit_one_time(const DeviceRefs& dev, uint32_t width, uint32_t height,
                                                       std::span<const uint8_t> pixels, VkFormat format,
                                                       VkFilter filter) {
  const vk::DeviceFns& f = *dev.fns;
  // Widening to 64 bits before multiplying keeps large sizes from wrapping: 65536 × 65536 would
  // come out as 0 in 32 bits. The check also keeps the device copy inside the staging buffer.
  if (pixels.size() != uint64_t{width} * height * texel_bytes(format))
    broken("texture bytes differ from its size");
  auto texture = create_texture_image(dev, width, height, format, filter);
  if (!texture) return texture;
  auto staging = create_host_buffer(dev, pixels.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
  if (!staging) {
    destroy_texture(dev, *texture);
    return std::unexpected(staging.error());
  }
  VkCommandBuffer cmd = VK_NULL_HANDLE;

  // The steps sit in a lambda so that every early return reaches the shared cleanup below.
  auto run = [&]() -> std::expected<void, std::string> {
    void* mapped = nullptr;
    if (VkResult r = f.vkMapMemory(dev.device, staging->memory, 0, VK_WHOLE_SIZE, 0, &mapped);
        r != VK_SUCCESS)
      return std::unexpected(failed("Failed to map staging memory", r));
    std::memcpy(mapped, pixels.data(), pixels.size());
    f.vkUnmapMemory(dev.device, staging->memory);

    const VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO, nullptr, dev.pool,
                                            VK_COMMAND_BUFFER_LEVEL_PRIMARY, 1};
    if (VkResult r = f.vkAllocateCommandBuffers(dev.device, &alloc, &cmd); r != VK_SUCCESS) {
      // Null tells the cleanup that there is nothing to wait for or to free.
      cmd = VK_NULL_HANDLE;
      return std::unexpected(failed("Failed to allocate command buffers", r));
    }
    const VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO, nullptr,
                                         VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT, nullptr};
    if (VkResult r = f.vkBeginCommandBuffer(cmd, &begin); r != VK_SUCCESS)
      return std::unexpected(failed("Failed to begin command buffer", r));
    record_transition(f, cmd, texture->image, VK_IMAGE_LAYOUT_UNDEFINED,
                      VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // The zero row length and image height left by the initialiser mean tightly packed rows, which
    // is the layout the size check assumed.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {width, height, 1};
    f.vkCmdCopyBufferToImage(cmd, staging->buffer, texture->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                             &region);
    // The copy's writes must be finished and visible before a fragment shader samples the image;
    // this barrier orders the two.
    record_transition(f, cmd, texture->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    if (VkResult r = f.vkEndCommandBuffer(cmd); r != VK_SUCCESS)
      return std::unexpected(failed("Failed to end command buffer", r));
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    if (VkResult r = f.vkQueueSubmit(dev.queue, 1, &submit, VK_NULL_HANDLE); r != VK_SUCCESS)
      return std::unexpected(failed("Failed to submit queue", r));
    // No fence is passed to the submission, so waiting for the whole queue is what shows that the
    // copy is done.
    if (VkResult r = f.vkQueueWaitIdle(dev.queue); r != VK_SUCCESS)
      return std::unexpected(failed("Failed to wait queue idle", r));
    return {};
  };
  auto done = run();
  // A failed submission or wait may leave the copy pending: the device must
  // be idle before the staging buffer and the texture go.
  if (!done && cmd) f.vkDeviceWaitIdle(dev.device);
  if (cmd) f.vkFreeCommandBuffers(dev.device, dev.pool, 1, &cmd);
  destroy_host_buffer(dev, *staging);
  if (!done) {
    destroy_texture(dev, *texture);
    return std::unexpected(done.error());
  }
  return texture;
}

// ---- Geometry buffer sizing ----

uint64_t buffer_size_for(uint64_t bytes, uint64_t floor) {
  // 2^63 is the largest power of two that fits in 64 bits; rounding anything above it up would be
  // undefined, so such sizes saturate. Otherwise 5000 becomes 8192, and 0 counts as 1, so the
  // floor normally decides.
  constexpr uint64_t top = uint64_t{1} << 63;
  if (bytes > top) return std::numeric_limits<uint64_t>::max();
  return std::max(std::bit_ceil(std::max<uint64_t>(bytes, 1)), floor);
}

// Shrinks only when the capacity is at least four times the peak, which keeps sizes from flipping
// back and forth. With a capacity of 1024 KiB and a floor below that, a peak of 200 KiB gives 256
// KiB, while 300 KiB needs 1200 KiB and gives nothing.
std::optional<uint64_t> shrink_target(uint64_t capacity, uint64_t peak, uint64_t floor) {
  const uint64_t target = buffer_size_for(peak, floor);
  // Saturates because a wrapped product could look small and permit a shrink.
  const uint64_t four =
      peak > std::numeric_limits<uint64_t>::max() / 4 ? std::numeric_limits<uint64_t>::max() : peak * 4;
  if (target < capacity && capacity >= four) return target;
  return std::nullopt;
}

std::optional<uint64_t> grow_target(uint64_t capacity, uint64_t bytes, uint64_t floor) {
  if (bytes > capacity) return buffer_size_for(bytes, floor);
  return std::nullopt;
}

// Called with each frame's byte counts. It changes the peaks and the check time but not the
// capacities, so an empty result means that buffer keeps its size.
GeometrySizing::Resize GeometrySizing::frame(uint64_t vertex_bytes, uint64_t index_bytes,
                                             Clock::time_point now) {
  // The current frame enters the peaks before the shrink check, so a shrink target always has room
  // for this frame too.
  vertex_peak = std::max(vertex_peak, vertex_bytes);
  index_peak = std::max(index_peak, index_bytes);
  Resize out;
  // The elapsed time is cut to whole seconds before the comparison.
  if (std::chrono::duration_cast<std::chrono::seconds>(now - last_check) >= kShrinkPeriod) {
    out.vertex = shrink_target(vertex_capacity, vertex_peak, kMinVertexBytes);
    out.index = shrink_target(index_capacity, index_peak, kMinIndexBytes);
    // The next period starts from this frame alone, so an old spike stops holding the capacity up
    // after one more check.
    vertex_peak = vertex_bytes;
    index_peak = index_bytes;
    last_check = now;
  }
  // Growth is checked on every frame, but only where no shrink was chosen: grow_target would
  // return nothing there and wipe out the shrink.
  if (!out.vertex) out.vertex = grow_target(vertex_capacity, vertex_bytes, kMinVertexBytes);
  if (!out.index) out.index = grow_target(index_capacity, index_bytes, kMinIndexBytes);
  return out;
}

}  // namespace gfx::window::gpu::renderer
