#pragma once
// Device memory of the GPU renderer: host-visible buffers, sampled textures,
// the blocking texture fill, the layout transitions of every copy into an
// image, and the sizing rule of the per-frame geometry buffers.
//
// Buffers live in the first memory type (in index order) that the
// requirement allows and that is HOST_VISIBLE and HOST_COHERENT, so writes
// through a mapping need no flush; images in the first DEVICE_LOCAL one. No
// match: "Failed to find suitable memory type".
//
// Every device error comes back as the step's text with the Vulkan result's
// text ("Failed to create buffer: A device memory allocation has failed");
// what a failing creation made before the failing step is released before
// the error returns. Nothing throws; a layout transition other than
// UNDEFINED or SHADER_READ_ONLY_OPTIMAL to TRANSFER_DST_OPTIMAL, or
// TRANSFER_DST_OPTIMAL to SHADER_READ_ONLY_OPTIMAL, is a broken invariant
// and ends the program with "Unsupported layout transition".
//
// Releasing (destroy_host_buffer, destroy_texture) empties the record, so a
// record released twice releases nothing the second time.
//
// The geometry sizing is pure: the vertex buffer holds at least 65,536
// bytes and the index buffer 131,072, both powers of two; a frame larger
// than the buffer grows it to the next power of two; a check at least ten
// whole seconds after the previous one shrinks a buffer to the power of two
// of the largest frame since that check when that peak fits four times
// into the buffer.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "gfx-gpu/vk.hpp"

namespace gfx::window::gpu::renderer {

// What every device operation of the renderer needs: the logical device and
// its function table, the physical device's memory types, the command pool
// (individually resettable buffers), the graphics queue and the pipeline's
// descriptor set. Plain references; owns nothing.
struct DeviceRefs {
  VkDevice device = VK_NULL_HANDLE;
  const vk::DeviceFns* fns = nullptr;
  VkPhysicalDeviceMemoryProperties memory{};
  VkCommandPool pool = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  VkDescriptorSet descriptor_set = VK_NULL_HANDLE;
  // Usage added to every texture the renderer creates: none in the
  // program; TRANSFER_SRC where a test reads textures back.
  VkImageUsageFlags extra_texture_usage = 0;
};

// A buffer and the memory bound to it at offset 0 (host visible, coherent).
struct HostBuffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  bool empty() const { return buffer == VK_NULL_HANDLE && memory == VK_NULL_HANDLE; }
};

// A sampled 2D texture: image, device-local memory, view and sampler,
// released together; its size and format as created.
struct GpuTexture {
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  VkSampler sampler = VK_NULL_HANDLE;
  uint32_t width = 0;
  uint32_t height = 0;
  VkFormat format = VK_FORMAT_UNDEFINED;
  bool empty() const { return image == VK_NULL_HANDLE; }
};

// Bytes per texel of the formats the renderer uploads (R8_UNORM 1,
// R8G8_UNORM 2, R8G8B8A8_UNORM 4); any other format is a broken invariant.
uint32_t texel_bytes(VkFormat format);

// The first memory type index allowed by `type_bits` whose flags hold
// `wanted`.
std::expected<uint32_t, std::string> find_memory_type(const VkPhysicalDeviceMemoryProperties& memory,
                                                      uint32_t type_bits, VkMemoryPropertyFlags wanted);

// A buffer of `size` bytes. Errors: "Failed to create buffer: {}", the
// memory-type text, "Failed to allocate buffer memory: {}", "Failed to bind
// buffer memory: {}".
std::expected<HostBuffer, std::string> create_host_buffer(const DeviceRefs& dev, uint64_t size,
                                                          VkBufferUsageFlags usage);
// Destroys the buffer and frees its memory; the record becomes empty.
void destroy_host_buffer(const DeviceRefs& dev, HostBuffer& buffer);

// An empty width × height texture in layout UNDEFINED (optimal tiling,
// TRANSFER_DST and SAMPLED, one level, clamp to edge, `filter` both ways).
// Errors: "Failed to create image: {}", "Failed to allocate image memory:
// {}", "Failed to bind image memory: {}", "Failed to create image view: {}",
// "Failed to create sampler: {}".
std::expected<GpuTexture, std::string> create_texture_image(const DeviceRefs& dev, uint32_t width,
                                                            uint32_t height, VkFormat format,
                                                            VkFilter filter);
// Sampler, view, image, then memory; the record becomes empty.
void destroy_texture(const DeviceRefs& dev, GpuTexture& texture);

// The access masks and stages of one of the three supported transitions.
struct LayoutBarrier {
  VkAccessFlags src_access = 0;
  VkAccessFlags dst_access = 0;
  VkPipelineStageFlags src_stage = 0;
  VkPipelineStageFlags dst_stage = 0;
  bool operator==(const LayoutBarrier&) const = default;
};
LayoutBarrier layout_barrier(VkImageLayout from, VkImageLayout to);
// Records that barrier on the whole colour image.
void record_transition(const vk::DeviceFns& fns, VkCommandBuffer cmd, VkImage image, VkImageLayout from,
                       VkImageLayout to);

// A texture created and filled with `pixels` (exactly width × height texels
// of the format), in SHADER_READ_ONLY_OPTIMAL, the queue idle on return (so
// every earlier submission has finished too). Errors: the creation texts,
// "Failed to map staging memory: {}", "Failed to allocate command buffers:
// {}", "Failed to begin command buffer: {}", "Failed to end command buffer:
// {}", "Failed to submit queue: {}", "Failed to wait queue idle: {}".
std::expected<GpuTexture, std::string> submit_one_time(const DeviceRefs& dev, uint32_t width, uint32_t height,
                                                       std::span<const uint8_t> pixels, VkFormat format,
                                                       VkFilter filter);

// ---- Geometry buffer sizing ----

// Bytes of one vertex record of the tessellator.
inline constexpr uint64_t kVertexStride = 52;
inline constexpr uint64_t kMinVertexBytes = 65536;
inline constexpr uint64_t kMinIndexBytes = 131072;
inline constexpr std::chrono::seconds kShrinkPeriod{10};

// The smallest power of two not below `bytes`, at least `floor` (which is
// a power of two); the largest 64-bit value when no power of two fits.
uint64_t buffer_size_for(uint64_t bytes, uint64_t floor);
// The smaller size a buffer of `capacity` takes when `peak` is the largest
// frame since the last check: buffer_size_for(peak, floor) when that is
// below the capacity and 4 × peak (saturating) fits into the capacity.
std::optional<uint64_t> shrink_target(uint64_t capacity, uint64_t peak, uint64_t floor);
// buffer_size_for(bytes, floor) when `bytes` exceeds the capacity.
std::optional<uint64_t> grow_target(uint64_t capacity, uint64_t bytes, uint64_t floor);

// The capacities and peaks of the vertex and index buffers. `frame` notes a
// frame's byte counts and says which buffer must be re-created at which
// size; the caller then sets the capacity (0 while a re-creation failed).
struct GeometrySizing {
  using Clock = std::chrono::steady_clock;
  uint64_t vertex_capacity = kMinVertexBytes;
  uint64_t index_capacity = kMinIndexBytes;
  uint64_t vertex_peak = 0;
  uint64_t index_peak = 0;
  Clock::time_point last_check{};

  struct Resize {
    std::optional<uint64_t> vertex;
    std::optional<uint64_t> index;
  };
  Resize frame(uint64_t vertex_bytes, uint64_t index_bytes, Clock::time_point now);
};

}  // namespace gfx::window::gpu::renderer
