#pragma once
// Everything the GPU renderer keeps on the device between frames, and the
// per-frame operations that put bytes there: the geometry upload, the
// pipelined texture upload, the text atlas update and the scene image sync.
//
// Descriptor set 0 of the pipeline, written here:
//   0 uniform block (32 bytes)    3 RGBA video, else the image atlas
//   1 text atlas (R8, linear)     4 NV12 luma, else the image atlas
//   2 image atlas (RGBA8)         5 NV12 chroma, else the image atlas
// Whenever a texture is replaced, every binding that named it is rewritten
// in the same step, so no binding is ever left on a released texture.
//
// Pipelined uploads alternate between two staging slots, each with its own
// command buffer and fence: an upload waits only when its slot's previous
// submission is still pending, and a slot's staging buffer grows to exactly
// the bytes asked for and never shrinks. Copies are ordered before the next
// frame's fragment reads by their closing barrier; every upload must lie
// inside its texture and carry width × height × texel bytes, or the program
// stops ("upload outside its texture").
//
// Every operation runs on the UI thread after the previous frame's fence.
// Device errors return as text; when a buffer was released to make room and
// its replacement fails, the record keeps no handle of it (capacity 0), so
// nothing is released twice. destroy waits for the device, releases
// everything, and leaves the record empty: a second destroy releases
// nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gfx-gpu/buffers.hpp"
#include "gfx-gpu/images.hpp"
#include "gfx-gpu/text_atlas.hpp"
#include "gfx/bitmap.hpp"

namespace gfx::window::gpu::renderer {

inline constexpr uint64_t kUniformBytes = 32;

enum class UploadSlotState : uint8_t { Unallocated, InFlight, Idle };

// One staging slot of the pipelined upload.
struct UploadSlot {
  HostBuffer staging;
  void* mapped = nullptr;
  uint64_t capacity = 0;
  VkCommandBuffer cmd = VK_NULL_HANDLE;
  VkFence fence = VK_NULL_HANDLE;
  UploadSlotState state = UploadSlotState::Unallocated;
};

// The textures of the shown video: one RGBA8 texture, or an NV12 luma (R8)
// and chroma (R8G8, half size) pair.
struct VideoTexture {
  GpuTexture texture;                // RGBA, or the luma plane
  std::optional<GpuTexture> chroma;  // NV12 only
  bool nv12() const { return chroma.has_value(); }
};

struct HeldVideo {
  VideoTexture textures;
  uint64_t id = 0;
  uint64_t version = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct GpuResources {
  std::optional<HeldVideo> video;
  texture::TextAtlasState text;
  std::vector<BitmapKey> still;  // (id, version) of the last sync, ascending
  images::ImageAtlasPacker packer;
  images::ImageLookup lookup;
  GeometrySizing geometry;
  std::array<UploadSlot, 2> slots;
  uint32_t next_slot = 0;
  GpuTexture text_texture;
  GpuTexture image_texture;
  HostBuffer uniform;
  void* uniform_mapped = nullptr;
  HostBuffer vertex;
  HostBuffer index;

  // The renderer's resources: the ASCII text atlas at zoom step 4, a 1 × 1
  // transparent image atlas, the uniform buffer (mapped for life), the
  // geometry buffers at their smallest sizes, and all six bindings.
  // Errors: the creation texts and "Failed to map UBO memory: {}".
  static std::expected<GpuResources, std::string> make(const DeviceRefs& dev);
  // Waits for the device (its result ignored) and releases everything.
  void destroy(const DeviceRefs& dev);
};

// Writes image bindings, one element each, in one descriptor update.
struct ImageBinding {
  uint32_t binding = 0;
  const GpuTexture* texture = nullptr;
};
void write_image_bindings(const DeviceRefs& dev, std::span<const ImageBinding> bindings);

// Releases a video's textures (RGBA; or luma, then chroma).
void destroy_video_texture(const DeviceRefs& dev, VideoTexture& video);

// Copies the uploads (a non-empty list) into the texture, which is in
// `layout` (UNDEFINED or SHADER_READ_ONLY_OPTIMAL), through the next staging
// slot; returns once submitted. Errors: "Failed to create upload fence: {}",
// "Failed to allocate upload command buffer: {}", "Failed to wait for
// upload fence: {}", the buffer texts, "Failed to map staging memory: {}",
// "Failed to reset upload command buffer: {}", "Failed to begin upload
// command buffer: {}", "Failed to end upload command buffer: {}", "Failed to
// reset upload fence: {}", "Failed to submit upload: {}".
std::expected<void, std::string> upload_image_data(GpuResources& res, const DeviceRefs& dev,
                                                   const GpuTexture& target,
                                                   std::span<const ImageUpload> uploads,
                                                   VkImageLayout layout);

// The frame's vertices (kVertexStride bytes each) and indices into the
// geometry buffers, growing or shrinking them first. Errors: the buffer
// texts, "Failed to map vertex memory: {}", "Failed to map index memory: {}".
std::expected<void, std::string> upload_geometry(GpuResources& res, const DeviceRefs& dev,
                                                 std::span<const std::byte> vertices,
                                                 std::span<const uint32_t> indices);
std::expected<void, std::string> upload_geometry(GpuResources& res, const DeviceRefs& dev,
                                                 std::span<const std::byte> vertices,
                                                 std::span<const uint32_t> indices,
                                                 GeometrySizing::Clock::time_point now);

// The frame's text atlas update (see text_atlas.hpp) on the device: a
// rebuild uploads with submit_one_time, releases the previous texture and
// rewrites binding 1.
std::expected<bool, std::string> update_text_atlas(GpuResources& res, const DeviceRefs& dev, uint32_t s,
                                                   std::span<const char32_t> codepoints,
                                                   std::span<const font::GlyphKey> keys);

// The frame's images (distinct bitmaps in first-occurrence order) into the
// image atlas and the video textures; the lookup table and the held video
// then describe where each is. Errors: the texture and upload texts, at
// once (what was already replaced stays replaced).
std::expected<void, std::string> sync_scene_images(GpuResources& res, const DeviceRefs& dev,
                                                   std::span<const Bitmap> images);

}  // namespace gfx::window::gpu::renderer
