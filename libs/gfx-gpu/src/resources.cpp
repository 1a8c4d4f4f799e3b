/*
 * Creates, fills and frees the GPU objects the renderer draws with: the text atlas, the image
 * atlas, video textures, the uniform, vertex and index buffers, and two staging slots. The
 * functions share one GpuResources record and reach the device through DeviceRefs. Pixels take one
 * of two paths: a blocking submit_one_time that makes a whole new texture, or upload_image_data,
 * which copies rectangles into an existing texture without waiting for that copy. The descriptor
 * set holds views and samplers, not references to the record, so a texture swap must be followed
 * by a new binding write. Failures travel up as text in std::expected.
 */
#include "gfx-gpu/resources.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "broken.hpp"

namespace gfx::window::gpu::renderer {

using vk::failed;

namespace {

// Replaces the text-atlas texture by a blocking upload; rewrites binding 1
// when asked.
class DeviceAtlasUploader final : public texture::AtlasUploader {
 public:
  // Keeps references only, so it must not outlive the record or the device refs; both users here
  // create it on the stack for a single call.
  DeviceAtlasUploader(GpuResources& res, const DeviceRefs& dev, bool bind)
      : res_(res), dev_(dev), bind_(bind) {}
  std::expected<void, std::string> replace(uint32_t width, uint32_t height,
                                           std::span<const uint8_t> pixels) override {
    // The new texture is made before the old one is touched, so a failed upload leaves the current
    // atlas in place and bound.
    auto texture = submit_one_time(dev_, width, height, pixels, VK_FORMAT_R8_UNORM, VK_FILTER_LINEAR);
    if (!texture) return std::unexpected(texture.error());
    // The blocking upload left the queue idle: no frame uses the old one.
    destroy_texture(dev_, res_.text_texture);
    res_.text_texture = *texture;
    // The write reads the view from res_.text_texture, so it has to come after the assignment
    // above. GpuResources::make passes false because it writes all six bindings itself once every
    // resource exists.
    if (bind_) {
      const ImageBinding b{1, &res_.text_texture};
      write_image_bindings(dev_, {&b, 1});
    }
    return {};
  }

 private:
  GpuResources& res_;
  const DeviceRefs& dev_;
  bool bind_;
};

// Bindings 3 to 5: the held video's textures, the image atlas elsewhere;
// binding 2 too when the atlas changed.
void write_atlas_and_video_bindings(GpuResources& res, const DeviceRefs& dev, bool atlas) {
  // Each of the three video bindings starts at the image atlas, so none is left naming a released
  // texture when no video is held. An NV12 video takes over 4 and 5 and leaves 3 on the atlas; a
  // single-plane video takes over 3 and leaves 4 and 5 there.
  const GpuTexture* a = &res.image_texture;
  const GpuTexture* rgba = a;
  const GpuTexture* luma = a;
  const GpuTexture* chroma = a;
  if (res.video) {
    if (res.video->textures.nv12()) {
      luma = &res.video->textures.texture;
      chroma = &*res.video->textures.chroma;
    } else {
      rgba = &res.video->textures.texture;
    }
  }
  // Binding 2 stands first so that an offset of 1 drops it: without an atlas change only 3, 4 and
  // 5 are written.
  const ImageBinding all[] = {{2, a}, {3, rgba}, {4, luma}, {5, chroma}};
  write_image_bindings(dev, std::span<const ImageBinding>(all).subspan(atlas ? 0 : 1));
}

// Frees only the staging memory, unmapping it before the buffer goes. The fence and command buffer
// stay, so upload_image_data can use this to enlarge a slot. Capacity 0 with a null mapping marks
// the slot as having no staging, which makes the next non-empty upload allocate. The GPU must be
// done with the slot.
void release_slot(const DeviceRefs& dev, UploadSlot& slot) {
  if (slot.mapped) dev.fns->vkUnmapMemory(dev.device, slot.staging.memory);
  destroy_host_buffer(dev, slot.staging);
  slot.mapped = nullptr;
  slot.capacity = 0;
}

}  // namespace

// Points the given bindings of the shared descriptor set at the textures' current view and
// sampler. Those handles are copied during the call, so the ImageBinding pointers need to live no
// longer than that, but replacing a texture later requires another call.
void write_image_bindings(const DeviceRefs& dev, std::span<const ImageBinding> bindings) {
  // Both vectors get their full size up front because each write stores a pointer into infos;
  // growing infos in the loop would move its elements and leave those pointers dangling.
  std::vector<VkDescriptorImageInfo> infos(bindings.size());
  std::vector<VkWriteDescriptorSet> writes(bindings.size());
  for (size_t i = 0; i < bindings.size(); ++i) {
    infos[i] = {bindings[i].texture->sampler, bindings[i].texture->view,
                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet& w = writes[i];
    w = {};
    w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w.dstSet = dev.descriptor_set;
    w.dstBinding = bindings[i].binding;
    w.dstArrayElement = 0;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w.pImageInfo = &infos[i];
  }
  dev.fns->vkUpdateDescriptorSets(dev.device, static_cast<uint32_t>(writes.size()), writes.data(), 0,
                                  nullptr);
}

// Frees the handles without touching the bindings. Callers that held the video in the record reset
// it and then rewrite bindings 3 to 5.
void destroy_video_texture(const DeviceRefs& dev, VideoTexture& video) {
  destroy_texture(dev, video.texture);
  if (video.chroma) destroy_texture(dev, *video.chroma);
}

// ---- Creation and release ----

std::expected<GpuResources, std::string> GpuResources::make(const DeviceRefs& dev) {
  // Filled step by step. The lambda below gathers every early return in one place, so whatever was
  // already created is released by a single destroy call.
  GpuResources res;
  auto made = [&]() -> std::expected<void, std::string> {
    // No binding write yet: the set is filled in one go at the end, when each of its resources
    // exists.
    DeviceAtlasUploader uploader(res, dev, false);
    if (auto done =
            texture::build_text_atlas(res.text, uploader, texture::kInitialZoomStep, font::ascii_set(), {});
        !done)
      return done;

    // One transparent texel stands in for the image atlas until sync_still makes a real one, so
    // bindings 2 to 5 have a valid image from the start.
    const uint8_t transparent[4] = {0, 0, 0, 0};
    auto image = submit_one_time(dev, 1, 1, transparent, VK_FORMAT_R8G8B8A8_UNORM, VK_FILTER_NEAREST);
    if (!image) return std::unexpected(image.error());
    res.image_texture = *image;

    auto uniform = create_host_buffer(dev, kUniformBytes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    if (!uniform) return std::unexpected(uniform.error());
    res.uniform = *uniform;
    // The uniform buffer stays mapped for the life of the record; destroy unmaps it.
    if (VkResult r =
            dev.fns->vkMapMemory(dev.device, res.uniform.memory, 0, kUniformBytes, 0, &res.uniform_mapped);
        r != VK_SUCCESS) {
      // destroy decides by this pointer whether to unmap, so it must be null when the mapping
      // failed.
      res.uniform_mapped = nullptr;
      return std::unexpected(failed("Failed to map UBO memory", r));
    }

    auto vertex = create_host_buffer(dev, kMinVertexBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    if (!vertex) return std::unexpected(vertex.error());
    res.vertex = *vertex;
    auto index = create_host_buffer(dev, kMinIndexBytes, VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
    if (!index) return std::unexpected(index.error());
    res.index = *index;

    // Binding 0 is the uniform buffer, 1 the text atlas, and 2 to 5 the image atlas, since no
    // video is held yet.
    const VkDescriptorBufferInfo ubo{res.uniform.buffer, 0, kUniformBytes};
    VkWriteDescriptorSet w0{};
    w0.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w0.dstSet = dev.descriptor_set;
    w0.dstBinding = 0;
    w0.descriptorCount = 1;
    w0.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    w0.pBufferInfo = &ubo;
    const GpuTexture& t = res.text_texture;
    const GpuTexture& a = res.image_texture;
    const VkDescriptorImageInfo images[] = {
        {t.sampler, t.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {a.sampler, a.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {a.sampler, a.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {a.sampler, a.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {a.sampler, a.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
    };
    VkWriteDescriptorSet writes[6] = {w0};
    // Each image write starts as a copy of w0 and changes what differs, clearing the buffer
    // pointer. For i = 0, writes[1] puts images[0], the text atlas, at binding 1; for i = 4,
    // writes[5] puts images[4] at binding 5.
    for (uint32_t i = 0; i < 5; ++i) {
      writes[i + 1] = w0;
      writes[i + 1].dstBinding = i + 1;
      writes[i + 1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
      writes[i + 1].pBufferInfo = nullptr;
      writes[i + 1].pImageInfo = &images[i];
    }
    dev.fns->vkUpdateDescriptorSets(dev.device, 6, writes, 0, nullptr);
    return {};
  }();
  if (!made) {
    // Runs on a record that may be only partly filled, so destroy has to cope with members that
    // were never created.
    res.destroy(dev);
    return std::unexpected(made.error());
  }
  res.geometry.last_check = GeometrySizing::Clock::now();
  return res;
}

// Waits for the device first, because queued work may still use the buffers, textures and fences
// freed below. The wait's result is dropped: the release goes ahead even when the wait reports an
// error.
void GpuResources::destroy(const DeviceRefs& dev) {
  const vk::DeviceFns& f = *dev.fns;
  (void)f.vkDeviceWaitIdle(dev.device);
  for (UploadSlot& slot : slots) {
    // An unallocated slot owns nothing. upload_image_data keeps that true by undoing the fence
    // when the rest of the slot's setup fails.
    if (slot.state == UploadSlotState::Unallocated) continue;
    release_slot(dev, slot);
    if (slot.fence) f.vkDestroyFence(dev.device, slot.fence, nullptr);
    // The command buffer goes with the command pool.
    slot = {};
  }
  destroy_host_buffer(dev, vertex);
  destroy_host_buffer(dev, index);
  geometry.vertex_capacity = geometry.index_capacity = 0;
  // The mapping has to end before its memory is freed.
  if (uniform_mapped) f.vkUnmapMemory(dev.device, uniform.memory);
  uniform_mapped = nullptr;
  destroy_host_buffer(dev, uniform);
  destroy_texture(dev, text_texture);
  destroy_texture(dev, image_texture);
  if (video) {
    destroy_video_texture(dev, video->textures);
    video.reset();
  }
}

// ---- Pipelined uploads ----

std::expected<void, std::string> upload_image_data(GpuResources& res, const DeviceRefs& dev,
                                                   const GpuTexture& target,
                                                   std::span<const ImageUpload> uploads,
                                                   VkImageLayout layout) {
  // Copies all rectangles into one staging buffer and submits a single copy command, without
  // waiting for it to finish. `layout` must be the layout the image is in now: UNDEFINED lets
  // Vulkan discard the old contents and suits a new image, while SHADER_READ_ONLY_OPTIMAL keeps
  // the texels outside the rectangles. The image ends up in SHADER_READ_ONLY_OPTIMAL, ready for
  // sampling.
  const vk::DeviceFns& f = *dev.fns;
  const uint64_t texel = texel_bytes(target.format);
  uint64_t total = 0;
  for (const ImageUpload& u : uploads) {
    // The signs are tested before the casts to unsigned, and the sums are done in 64 bits so that
    // a large offset plus width can't wrap around and pass. The byte count must match exactly: a
    // 2x3 rectangle at 4 bytes per texel needs 24.
    const bool inside = u.x >= 0 && u.y >= 0 && u.width > 0 && u.height > 0 &&
                        uint64_t(u.x) + u.width <= target.width && uint64_t(u.y) + u.height <= target.height;
    if (!inside || !u.bytes || u.bytes->size() != uint64_t{u.width} * u.height * texel)
      broken("upload outside its texture");
    total += u.bytes->size();
  }

  // The two slots take turns, 0, 1, 0 and so on, so one can be filled while the GPU still reads
  // the other. A third upload in a row returns to the first slot and waits for its fence if that
  // copy was submitted. The turn passes on even when this call fails.
  UploadSlot& slot = res.slots[res.next_slot];
  res.next_slot ^= 1;
  // A slot gets its fence and command buffer on first use and keeps them until destroy. Nothing
  // waits on the new fence, because the slot becomes Idle rather than InFlight.
  if (slot.state == UploadSlotState::Unallocated) {
    const VkFenceCreateInfo fence{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO, nullptr, VK_FENCE_CREATE_SIGNALED_BIT};
    if (VkResult r = f.vkCreateFence(dev.device, &fence, nullptr, &slot.fence); r != VK_SUCCESS) {
      slot.fence = VK_NULL_HANDLE;
      return std::unexpected(failed("Failed to create upload fence", r));
    }
    const VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO, nullptr, dev.pool,
                                            VK_COMMAND_BUFFER_LEVEL_PRIMARY, 1};
    if (VkResult r = f.vkAllocateCommandBuffers(dev.device, &alloc, &slot.cmd); r != VK_SUCCESS) {
      // The slot stays Unallocated, a state that destroy skips and that the next use sets up
      // afresh, so the fence must be freed here or it would leak.
      f.vkDestroyFence(dev.device, slot.fence, nullptr);
      slot.fence = VK_NULL_HANDLE;
      slot.cmd = VK_NULL_HANDLE;
      return std::unexpected(failed("Failed to allocate upload command buffer", r));
    }
    slot.capacity = 0;
    slot.state = UploadSlotState::Idle;
  } else if (slot.state == UploadSlotState::InFlight) {
    // The earlier copy may still be reading this slot's staging memory and command buffer, and
    // both are about to be overwritten. If the wait fails, the slot stays InFlight and the next
    // use waits again.
    if (VkResult r = f.vkWaitForFences(dev.device, 1, &slot.fence, VK_TRUE, UINT64_MAX); r != VK_SUCCESS)
      return std::unexpected(failed("Failed to wait for upload fence", r));
    slot.state = UploadSlotState::Idle;
  }

  // Staging memory grows but never shrinks: with a capacity of 4096, a total of 1000 reuses it,
  // and a total of 8192 replaces it. release_slot zeroes the capacity first, so a failure below
  // leaves a slot that allocates again next time.
  if (slot.capacity < total) {
    release_slot(dev, slot);
    auto staging = create_host_buffer(dev, total, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    if (!staging) return std::unexpected(staging.error());
    if (VkResult r = f.vkMapMemory(dev.device, staging->memory, 0, VK_WHOLE_SIZE, 0, &slot.mapped);
        r != VK_SUCCESS) {
      slot.mapped = nullptr;
      // The buffer isn't in the slot yet, so nothing else would free it.
      destroy_host_buffer(dev, *staging);
      return std::unexpected(failed("Failed to map staging memory", r));
    }
    slot.staging = *staging;
    slot.capacity = total;
  }

  std::vector<VkBufferImageCopy> regions;
  regions.reserve(uploads.size());
  // Rectangles lie back to back in staging memory. Two RGBA uploads of 2x2 and 1x3 texels take 16
  // and 12 bytes, so they start at offsets 0 and 16 and the total is 28.
  uint64_t offset = 0;
  for (const ImageUpload& u : uploads) {
    std::memcpy(static_cast<uint8_t*>(slot.mapped) + offset, u.bytes->data(), u.bytes->size());
    // The zeroed row length and image height tell Vulkan that rows are tightly packed, which
    // agrees with the exact size check above.
    VkBufferImageCopy region{};
    region.bufferOffset = offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {u.x, u.y, 0};
    region.imageExtent = {u.width, u.height, 1};
    regions.push_back(region);
    offset += u.bytes->size();
  }

  // Resetting a single command buffer requires that dev.pool was created with
  // VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT.
  if (VkResult r = f.vkResetCommandBuffer(slot.cmd, 0); r != VK_SUCCESS)
    return std::unexpected(failed("Failed to reset upload command buffer", r));
  const VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO, nullptr,
                                       VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT, nullptr};
  if (VkResult r = f.vkBeginCommandBuffer(slot.cmd, &begin); r != VK_SUCCESS)
    return std::unexpected(failed("Failed to begin upload command buffer", r));
  record_transition(f, slot.cmd, target.image, layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  f.vkCmdCopyBufferToImage(slot.cmd, slot.staging.buffer, target.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           static_cast<uint32_t>(regions.size()), regions.data());
  record_transition(f, slot.cmd, target.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  if (VkResult r = f.vkEndCommandBuffer(slot.cmd); r != VK_SUCCESS)
    return std::unexpected(failed("Failed to end upload command buffer", r));
  // A submit needs an unsignaled fence. The reset waits until recording has succeeded, and the
  // slot turns InFlight only after the submit has. If the submit fails, the slot remains Idle, so
  // a later call doesn't wait forever on a fence that nothing will signal.
  if (VkResult r = f.vkResetFences(dev.device, 1, &slot.fence); r != VK_SUCCESS)
    return std::unexpected(failed("Failed to reset upload fence", r));
  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &slot.cmd;
  if (VkResult r = f.vkQueueSubmit(dev.queue, 1, &submit, slot.fence); r != VK_SUCCESS)
    return std::unexpected(failed("Failed to submit upload", r));
  slot.state = UploadSlotState::InFlight;
  return {};
}

// ---- Geometry ----

std::expected<void, std::string> upload_geometry(GpuResources& res, const DeviceRefs& dev,
                                                 std::span<const std::byte> vertices,
                                                 std::span<const uint32_t> indices) {
  return upload_geometry(res, dev, vertices, indices, GeometrySizing::Clock::now());
}

std::expected<void, std::string> upload_geometry(GpuResources& res, const DeviceRefs& dev,
                                                 std::span<const std::byte> vertices,
                                                 std::span<const uint32_t> indices,
                                                 GeometrySizing::Clock::time_point now) {
  const uint64_t vertex_bytes = vertices.size();
  const uint64_t index_bytes = indices.size_bytes();
  // The sizing record looks at this frame's byte counts and the time, and names a new size for
  // either buffer, both or neither. The copies below do no bounds check of their own: they rely on
  // the capacities covering these byte counts.
  const GeometrySizing::Resize resize = res.geometry.frame(vertex_bytes, index_bytes, now);

  // The old buffer goes first; until its replacement exists the record holds
  // no handle and capacity 0.
  auto recreate = [&](HostBuffer& buffer, uint64_t& capacity, uint64_t size,
                      VkBufferUsageFlags usage) -> std::expected<void, std::string> {
    destroy_host_buffer(dev, buffer);
    capacity = 0;
    auto made = create_host_buffer(dev, size, usage);
    if (!made) return std::unexpected(made.error());
    buffer = *made;
    // Recorded only once the buffer exists, so after a failure the next frame's sizing sees
    // capacity 0 instead of a size that is gone.
    capacity = size;
    return {};
  };
  if (resize.vertex) {
    if (auto done = recreate(res.vertex, res.geometry.vertex_capacity, *resize.vertex,
                             VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        !done)
      return done;
  }
  if (resize.index) {
    if (auto done =
            recreate(res.index, res.geometry.index_capacity, *resize.index, VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
        !done)
      return done;
  }

  auto copy = [&](const HostBuffer& buffer, const void* data, uint64_t bytes,
                  const char* what) -> std::expected<void, std::string> {
    // Vulkan doesn't allow mapping zero bytes, so an empty frame leaves the buffer as it is.
    if (bytes == 0) return {};
    void* mapped = nullptr;
    if (VkResult r = dev.fns->vkMapMemory(dev.device, buffer.memory, 0, bytes, 0, &mapped); r != VK_SUCCESS)
      return std::unexpected(failed(what, r));
    std::memcpy(mapped, data, bytes);
    dev.fns->vkUnmapMemory(dev.device, buffer.memory);
    return {};
  };
  if (auto done = copy(res.vertex, vertices.data(), vertex_bytes, "Failed to map vertex memory"); !done)
    return done;
  return copy(res.index, indices.data(), index_bytes, "Failed to map index memory");
}

// ---- Text atlas ----

std::expected<bool, std::string> update_text_atlas(GpuResources& res, const DeviceRefs& dev, uint32_t s,
                                                   std::span<const char32_t> codepoints,
                                                   std::span<const font::GlyphKey> keys) {
  // Rewriting binding 1 is on here: the descriptor set is already in use by the renderer and would
  // otherwise keep naming the texture that replace destroys.
  DeviceAtlasUploader uploader(res, dev, true);
  return texture::update_text_atlas(res.text, uploader, s, codepoints, keys);
}

// ---- Scene images ----

namespace {

// A new image-atlas texture in place of the old one, with every binding
// that named the old one.
void replace_image_atlas(GpuResources& res, const DeviceRefs& dev, const GpuTexture& texture) {
  // Takes over the handles in `texture`. The assignment must come before the binding write, which
  // reads res.image_texture. Bindings 3 to 5 are written too, as those not used by a video name
  // the atlas.
  destroy_texture(dev, res.image_texture);
  res.image_texture = texture;
  write_atlas_and_video_bindings(res, dev, true);
}

// Sorting by id and then version makes the comparison in sync_still independent of scene order:
// (7,1), (3,2) and (3,2), (7,1) both give (3,2), (7,1).
std::vector<BitmapKey> sorted_keys(std::span<const Bitmap> still) {
  std::vector<BitmapKey> keys;
  keys.reserve(still.size());
  for (const Bitmap& b : still) keys.push_back(b.key());
  std::sort(keys.begin(), keys.end(), [](const BitmapKey& a, const BitmapKey& b) {
    return std::pair(a.id, a.version) < std::pair(b.id, b.version);
  });
  return keys;
}

std::expected<void, std::string> sync_still(GpuResources& res, const DeviceRefs& dev,
                                            std::span<const Bitmap> still) {
  // Brings the image atlas in line with the scene's still images. The packer's answer selects one
  // of three ways: rebuild the whole atlas, move to a new texture of another size, or upload just
  // the changed rectangles into the present one.
  std::vector<BitmapKey> keys = sorted_keys(still);
  if (keys == res.still) return {};
  // Only the bookkeeping and the packer are emptied. The texture stays bound, so the bindings keep
  // a valid image.
  if (still.empty()) {
    res.still.clear();
    res.lookup.clear();
    res.packer.place({});
    return {};
  }

  std::vector<images::PackEntry> entries;
  entries.reserve(still.size());
  for (const Bitmap& b : still) entries.push_back({b.id(), b.width(), b.height()});
  const images::PlaceResult placed = res.packer.place(entries);

  // The packer couldn't place the set, so the atlas is built anew on the CPU and uploaded whole by
  // the blocking path.
  if (placed.overflow) {
    images::BuiltAtlas built = images::build_image_atlas(still);
    auto texture = submit_one_time(dev, built.size.width, built.size.height, built.pixels,
                                   VK_FORMAT_R8G8B8A8_UNORM, VK_FILTER_LINEAR);
    if (!texture) return std::unexpected(texture.error());
    replace_image_atlas(res, dev, *texture);
    res.still = std::move(keys);
    // Reseeding makes the packer agree with the layout now in the texture, so that later calls can
    // add to it. It reads built.lookup and must therefore run before the move below.
    res.packer.reseed(images::collect_placements(built.lookup, built.size), built.size);
    res.lookup = std::move(built.lookup);
    return {};
  }

  if (placed.resized) {
    auto texture = create_texture_image(dev, placed.resized->width, placed.resized->height,
                                        VK_FORMAT_R8G8B8A8_UNORM, VK_FILTER_LINEAR);
    if (!texture) return std::unexpected(texture.error());
    replace_image_atlas(res, dev, *texture);
    // The new texture has no contents, so every image the packer knows is uploaded again, not just
    // the new ones. UNDEFINED fits because there are no texels to keep.
    const auto uploads = texture::collect_atlas_uploads(images::collect_known(still, res.packer));
    if (!uploads.empty()) {
      if (auto done = upload_image_data(res, dev, res.image_texture, uploads, VK_IMAGE_LAYOUT_UNDEFINED);
          !done)
        return done;
    }
  } else {
    // Uploads are limited to newly placed images and to known ids whose version changed. With
    // (3,1), (5,1) held and (3,2), (5,1), (9,1) wanted, 9 is uploaded to its new place, 3 is
    // overwritten in its old one, and 5 is left alone.
    std::vector<images::PlacedBitmap> changed = images::collect_matched(placed.placed, still);
    std::unordered_map<uint64_t, uint64_t> stored;
    for (const BitmapKey& k : res.still) stored.emplace(k.id, k.version);
    std::unordered_map<uint64_t, bool> is_new;
    for (const images::ImagePlacement& p : placed.placed) is_new.emplace(p.id, true);
    for (const Bitmap& b : still) {
      // Newly placed images are already in `changed`; without this test one could be uploaded
      // twice.
      if (is_new.contains(b.id())) continue;
      auto it = stored.find(b.id());
      if (it == stored.end() || it->second == b.version()) continue;
      if (auto rect = res.packer.placement(b.id())) changed.push_back({*rect, b});
    }
    // Removing an image changes the keys but no texels. The copy command needs at least one
    // region, so an empty list must not be submitted.
    if (!changed.empty()) {
      const auto uploads = texture::collect_atlas_uploads(changed);
      if (auto done = upload_image_data(res, dev, res.image_texture, uploads,
                                        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
          !done)
        return done;
    }
  }
  // Stored only after the uploads succeeded. After a failure the old keys remain, so the next call
  // with the same images doesn't take the early return at the top.
  res.still = std::move(keys);
  res.lookup = images::build_image_lookup(still, res.packer);
  return {};
}

// The video's planes into its textures.
std::expected<void, std::string> upload_video(GpuResources& res, const DeviceRefs& dev,
                                              const VideoTexture& tex, const Bitmap& v,
                                              VkImageLayout layout) {
  const uint32_t w = v.width(), h = v.height();
  if (!tex.nv12()) {
    const ImageUpload u{0, 0, w, h, v.pixel_plane()};
    return upload_image_data(res, dev, tex.texture, {&u, 1}, layout);
  }
  // NV12 needs two uploads, which take the two staging slots in turn, so the chroma copy doesn't
  // have to wait for the luma copy just submitted.
  const ImageUpload luma{0, 0, w, h, v.luma_plane()};
  if (auto done = upload_image_data(res, dev, tex.texture, {&luma, 1}, layout); !done) return done;
  // The chroma plane has half the width and height, with two bytes per texel. For 1920x1080 that
  // is 960x540, or 1,036,800 bytes, half of the luma plane's 2,073,600.
  const ImageUpload chroma{0, 0, w / 2, h / 2, v.pixel_plane()};
  return upload_image_data(res, dev, *tex.chroma, {&chroma, 1}, layout);
}

std::expected<void, std::string> sync_video(GpuResources& res, const DeviceRefs& dev,
                                            const std::optional<Bitmap>& video) {
  // The record is reset before the bindings are written, because an empty res.video is what sends
  // bindings 3 to 5 back to the atlas.
  if (!video) {
    if (res.video) {
      destroy_video_texture(dev, res.video->textures);
      res.video.reset();
      write_atlas_and_video_bindings(res, dev, false);
    }
    return {};
  }
  const Bitmap& v = *video;
  // The textures can be reused only while id, size and plane format all stay the same. Then a new
  // version needs just an upload, with no new textures or bindings, and an unchanged version needs
  // nothing.
  if (res.video && res.video->id == v.id() && res.video->width == v.width() &&
      res.video->height == v.height() && res.video->textures.nv12() == v.is_nv12()) {
    if (res.video->version == v.version()) return {};
    if (auto done = upload_video(res, dev, res.video->textures, v, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        !done)
      return done;
    // Set after the upload, so a failed frame is tried again on the next call.
    res.video->version = v.version();
    return {};
  }

  if (res.video) {
    destroy_video_texture(dev, res.video->textures);
    res.video.reset();
    // Nothing may stay bound to the released textures, even when making the
    // new ones fails below.
    write_atlas_and_video_bindings(res, dev, false);
  }
  // Until it moves into res.video these textures belong to this function alone, so each failure
  // after the first creation goes through `fail` to free them.
  VideoTexture made;
  auto fail = [&](std::string text) {
    destroy_video_texture(dev, made);
    return std::unexpected(std::move(text));
  };
  if (v.is_nv12()) {
    auto luma = create_texture_image(dev, v.width(), v.height(), VK_FORMAT_R8_UNORM, VK_FILTER_LINEAR);
    if (!luma) return std::unexpected(luma.error());
    made.texture = *luma;
    auto chroma =
        create_texture_image(dev, v.width() / 2, v.height() / 2, VK_FORMAT_R8G8_UNORM, VK_FILTER_NEAREST);
    if (!chroma) return fail(chroma.error());
    made.chroma = *chroma;
  } else {
    auto rgba = create_texture_image(dev, v.width(), v.height(), VK_FORMAT_R8G8B8A8_UNORM, VK_FILTER_LINEAR);
    if (!rgba) return std::unexpected(rgba.error());
    made.texture = *rgba;
  }
  if (auto done = upload_video(res, dev, made, v, VK_IMAGE_LAYOUT_UNDEFINED); !done) {
    // The luma copy may be pending when the chroma one failed.
    (void)dev.fns->vkQueueWaitIdle(dev.queue);
    return fail(done.error());
  }
  // Stored first, bound second: the binding write takes its textures from res.video.
  res.video = HeldVideo{std::move(made), v.id(), v.version(), v.width(), v.height()};
  write_atlas_and_video_bindings(res, dev, false);
  return {};
}

}  // namespace

std::expected<void, std::string> sync_scene_images(GpuResources& res, const DeviceRefs& dev,
                                                   std::span<const Bitmap> images) {
  // Splits the scene into at most one video, which gets its own textures, and still images, which
  // share the atlas. filter_videos is told the chosen id, or nullopt if there is none.
  std::optional<Bitmap> video;
  if (auto i = images::choose_video(images)) video = images[*i];
  const std::vector<Bitmap> still =
      images::filter_videos(images, video ? std::optional(video->id()) : std::nullopt);
  // Stills go first, and an error there returns before the video is touched. If the atlas texture
  // is replaced, its binding write still covers the video held from the previous call.
  if (auto done = sync_still(res, dev, still); !done) return done;
  return sync_video(res, dev, video);
}

}  // namespace gfx::window::gpu::renderer
