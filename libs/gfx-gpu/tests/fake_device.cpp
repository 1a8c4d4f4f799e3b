/*
 * Stands in for a Vulkan device by filling a function table with plain functions that write what
 * they are asked to do into one Device record. Creating calls draw handles from that record's
 * counter and destroying calls give them back, which is how a double release shows up. Calls that
 * return a VkResult first go through a shared check that counts them and can make them fail by
 * name. Nothing is executed: submissions finish at once, and copies and barriers are just listed
 * for the tests to inspect. The record has to exist before the table is used, and there can be one
 * at a time.
 */
#include "fake_device.hpp"

#include <cstdlib>

namespace fake {

namespace {

// Vulkan's function signatures have no room for a user pointer, so the functions find their record
// here. It is set by the constructor and null once the Device is gone, and the functions use it
// unchecked.
Device* g = nullptr;

// Looks the code up without counting the call; the counting is done in failing().
VkResult result(const char* name) {
  auto it = g->fail.find(name);
  return it == g->fail.end() ? VK_SUCCESS : it->second;
}

// Counts the call, then leaves the calling function if its name is in the fail map. It stands
// first in each function, so a failed call makes no handle, leaves the output untouched and
// records nothing but the count.
#define FAKE_FAILS(name) \
  if (g->failing(name)) return result(name)

VkResult VKAPI_CALL device_wait_idle(VkDevice) {
  FAKE_FAILS("vkDeviceWaitIdle");
  return VK_SUCCESS;
}
VkResult VKAPI_CALL queue_wait_idle(VkQueue) {
  FAKE_FAILS("vkQueueWaitIdle");
  return VK_SUCCESS;
}
VkResult VKAPI_CALL queue_submit(VkQueue, uint32_t, const VkSubmitInfo*, VkFence fence) {
  FAKE_FAILS("vkQueueSubmit");
  // Of the whole submission just the fence is kept; a submission without one is recorded as 0.
  g->submitted_fences.push_back(id(fence));
  return VK_SUCCESS;
}
VkResult VKAPI_CALL create_image_view(VkDevice, const VkImageViewCreateInfo* info,
                                      const VkAllocationCallbacks*, VkImageView* out) {
  FAKE_FAILS("vkCreateImageView");
  *out = handle<VkImageView>(g->make());
  // Lets a test get from a bound view back to its image. The entry stays after the view is
  // destroyed.
  g->view_image[id(*out)] = id(info->image);
  return VK_SUCCESS;
}
void VKAPI_CALL destroy_image_view(VkDevice, VkImageView v, const VkAllocationCallbacks*) {
  g->release("vkDestroyImageView", id(v));
}
VkResult VKAPI_CALL create_fence(VkDevice, const VkFenceCreateInfo*, const VkAllocationCallbacks*,
                                 VkFence* out) {
  FAKE_FAILS("vkCreateFence");
  *out = handle<VkFence>(g->make());
  return VK_SUCCESS;
}
void VKAPI_CALL destroy_fence(VkDevice, VkFence f, const VkAllocationCallbacks*) {
  g->release("vkDestroyFence", id(f));
}
VkResult VKAPI_CALL wait_for_fences(VkDevice, uint32_t n, const VkFence* fences, VkBool32, uint64_t) {
  FAKE_FAILS("vkWaitForFences");
  // Fences have no signalled state here: the wait returns at once, and the list shows which were
  // waited on and in what order.
  for (uint32_t i = 0; i < n; ++i) g->fence_waits.push_back(id(fences[i]));
  return VK_SUCCESS;
}
VkResult VKAPI_CALL reset_fences(VkDevice, uint32_t, const VkFence*) {
  FAKE_FAILS("vkResetFences");
  return VK_SUCCESS;
}
VkResult VKAPI_CALL allocate_command_buffers(VkDevice, const VkCommandBufferAllocateInfo* info,
                                             VkCommandBuffer* out) {
  FAKE_FAILS("vkAllocateCommandBuffers");
  for (uint32_t i = 0; i < info->commandBufferCount; ++i) out[i] = handle<VkCommandBuffer>(g->make());
  return VK_SUCCESS;
}
void VKAPI_CALL free_command_buffers(VkDevice, VkCommandPool, uint32_t n, const VkCommandBuffer* cmds) {
  // Null entries pass through harmlessly, because release() ignores a handle of 0.
  for (uint32_t i = 0; i < n; ++i) g->release("vkFreeCommandBuffers", id(cmds[i]));
}
VkResult VKAPI_CALL reset_command_buffer(VkCommandBuffer, VkCommandBufferResetFlags) {
  FAKE_FAILS("vkResetCommandBuffer");
  return VK_SUCCESS;
}
VkResult VKAPI_CALL begin_command_buffer(VkCommandBuffer, const VkCommandBufferBeginInfo*) {
  FAKE_FAILS("vkBeginCommandBuffer");
  return VK_SUCCESS;
}
VkResult VKAPI_CALL end_command_buffer(VkCommandBuffer) {
  FAKE_FAILS("vkEndCommandBuffer");
  return VK_SUCCESS;
}
void VKAPI_CALL cmd_pipeline_barrier(VkCommandBuffer, VkPipelineStageFlags, VkPipelineStageFlags,
                                     VkDependencyFlags, uint32_t, const VkMemoryBarrier*, uint32_t,
                                     const VkBufferMemoryBarrier*, uint32_t n,
                                     const VkImageMemoryBarrier* b) {
  // Image barriers alone are kept, with their layouts; stages, access masks and buffer barriers
  // are dropped.
  for (uint32_t i = 0; i < n; ++i) g->barriers.push_back({id(b[i].image), b[i].oldLayout, b[i].newLayout});
}
VkResult VKAPI_CALL create_buffer(VkDevice, const VkBufferCreateInfo* info, const VkAllocationCallbacks*,
                                  VkBuffer* out) {
  FAKE_FAILS("vkCreateBuffer");
  *out = handle<VkBuffer>(g->make());
  g->buffer_size[id(*out)] = info->size;
  return VK_SUCCESS;
}
void VKAPI_CALL destroy_buffer(VkDevice, VkBuffer b, const VkAllocationCallbacks*) {
  g->release("vkDestroyBuffer", id(b));
}
// Reports the size the buffer was created with, an alignment of 16 and type bits 0b11, which
// permit both memory types set up in refs(). The choice between them is thus left to the property
// flags.
void VKAPI_CALL buffer_requirements(VkDevice, VkBuffer b, VkMemoryRequirements* out) {
  *out = {g->buffer_size[id(b)], 16, 0b11};
}
VkResult VKAPI_CALL bind_buffer_memory(VkDevice, VkBuffer, VkDeviceMemory, VkDeviceSize) {
  FAKE_FAILS("vkBindBufferMemory");
  return VK_SUCCESS;
}
VkResult VKAPI_CALL create_image(VkDevice, const VkImageCreateInfo* info, const VkAllocationCallbacks*,
                                 VkImage* out) {
  FAKE_FAILS("vkCreateImage");
  *out = handle<VkImage>(g->make());
  // This is a shallow copy: pointers inside the structure may dangle after the call, so read the
  // plain fields only.
  g->image_info[id(*out)] = *info;
  return VK_SUCCESS;
}
void VKAPI_CALL destroy_image(VkDevice, VkImage i, const VkAllocationCallbacks*) {
  g->release("vkDestroyImage", id(i));
}
void VKAPI_CALL image_requirements(VkDevice, VkImage i, VkMemoryRequirements* out) {
  // Counts four bytes per pixel whatever the format is, so a 64x32 image needs 8192 bytes. The
  // product is widened to 64 bits before it is multiplied.
  const VkImageCreateInfo& info = g->image_info[id(i)];
  *out = {uint64_t{info.extent.width} * info.extent.height * 4, 16, 0b11};
}
VkResult VKAPI_CALL bind_image_memory(VkDevice, VkImage, VkDeviceMemory, VkDeviceSize) {
  FAKE_FAILS("vkBindImageMemory");
  return VK_SUCCESS;
}
VkResult VKAPI_CALL allocate_memory(VkDevice, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks*,
                                    VkDeviceMemory* out) {
  FAKE_FAILS("vkAllocateMemory");
  *out = handle<VkDeviceMemory>(g->make());
  // The bytes start as zero. The vector is not resized again, so a mapped pointer stays valid
  // until the memory is freed.
  g->memory[id(*out)].resize(info->allocationSize);
  return VK_SUCCESS;
}
void VKAPI_CALL free_memory(VkDevice, VkDeviceMemory m, const VkAllocationCallbacks*) {
  g->release("vkFreeMemory", id(m));
  // Dropping the bytes leaves earlier mapped pointers dangling, as freeing real device memory
  // does.
  g->memory.erase(id(m));
}
// Returns a pointer into the allocation's own bytes, so what the renderer writes can be read from
// the memory map. The requested length is ignored.
VkResult VKAPI_CALL map_memory(VkDevice, VkDeviceMemory m, VkDeviceSize offset, VkDeviceSize,
                               VkMemoryMapFlags, void** out) {
  FAKE_FAILS("vkMapMemory");
  *out = g->memory[id(m)].data() + offset;
  return VK_SUCCESS;
}
// Nothing to undo: the bytes stay in the memory map for the test to read.
void VKAPI_CALL unmap_memory(VkDevice, VkDeviceMemory) {}
VkResult VKAPI_CALL create_sampler(VkDevice, const VkSamplerCreateInfo*, const VkAllocationCallbacks*,
                                   VkSampler* out) {
  FAKE_FAILS("vkCreateSampler");
  *out = handle<VkSampler>(g->make());
  return VK_SUCCESS;
}
void VKAPI_CALL destroy_sampler(VkDevice, VkSampler s, const VkAllocationCallbacks*) {
  g->release("vkDestroySampler", id(s));
}
void VKAPI_CALL update_descriptor_sets(VkDevice, uint32_t n, const VkWriteDescriptorSet* writes, uint32_t,
                                       const VkCopyDescriptorSet*) {
  // Counted by hand, because the function returns nothing and so cannot use the failure check;
  // device_work() relies on this count.
  ++g->calls["vkUpdateDescriptorSets"];
  // Keeps the first image view of each write; a later write to the same binding replaces it, and
  // buffer writes are passed over.
  for (uint32_t i = 0; i < n; ++i)
    if (writes[i].pImageInfo) g->bound_view[writes[i].dstBinding] = id(writes[i].pImageInfo->imageView);
}
void VKAPI_CALL cmd_copy_buffer_to_image(VkCommandBuffer, VkBuffer, VkImage image, VkImageLayout, uint32_t n,
                                         const VkBufferImageCopy* regions) {
  // One entry per region, so a single call with three regions adds three. No pixels are moved.
  for (uint32_t i = 0; i < n; ++i) g->copies.push_back({id(image), regions[i]});
}

}  // namespace

Device::Device() {
  // A second record would take over the calls meant for the first, so the process stops instead.
  if (g) std::abort();
  g = this;
  // Code under test that starts to use another device function needs a fake and an entry here.
  fns.vkDeviceWaitIdle = device_wait_idle;
  fns.vkQueueWaitIdle = queue_wait_idle;
  fns.vkQueueSubmit = queue_submit;
  fns.vkCreateImageView = create_image_view;
  fns.vkDestroyImageView = destroy_image_view;
  fns.vkCreateFence = create_fence;
  fns.vkDestroyFence = destroy_fence;
  fns.vkWaitForFences = wait_for_fences;
  fns.vkResetFences = reset_fences;
  fns.vkAllocateCommandBuffers = allocate_command_buffers;
  fns.vkFreeCommandBuffers = free_command_buffers;
  fns.vkResetCommandBuffer = reset_command_buffer;
  fns.vkBeginCommandBuffer = begin_command_buffer;
  fns.vkEndCommandBuffer = end_command_buffer;
  fns.vkCmdPipelineBarrier = cmd_pipeline_barrier;
  fns.vkCreateBuffer = create_buffer;
  fns.vkDestroyBuffer = destroy_buffer;
  fns.vkGetBufferMemoryRequirements = buffer_requirements;
  fns.vkBindBufferMemory = bind_buffer_memory;
  fns.vkCreateImage = create_image;
  fns.vkDestroyImage = destroy_image;
  fns.vkGetImageMemoryRequirements = image_requirements;
  fns.vkBindImageMemory = bind_image_memory;
  fns.vkAllocateMemory = allocate_memory;
  fns.vkFreeMemory = free_memory;
  fns.vkMapMemory = map_memory;
  fns.vkUnmapMemory = unmap_memory;
  fns.vkCreateSampler = create_sampler;
  fns.vkDestroySampler = destroy_sampler;
  fns.vkUpdateDescriptorSets = update_descriptor_sets;
  fns.vkCmdCopyBufferToImage = cmd_copy_buffer_to_image;
}

// Frees the slot, so the next test can make its own Device.
Device::~Device() { g = nullptr; }

// The handles here are fixed numbers that do not come from make(), so they are not in the alive
// set and must not be released. The result points at this Device's table and must not outlive it.
gfx::window::gpu::renderer::DeviceRefs Device::refs() const {
  gfx::window::gpu::renderer::DeviceRefs r;
  r.device = handle<VkDevice>(0xde0);
  r.fns = &fns;
  // Type 0 device local, type 1 host visible and coherent.
  r.memory.memoryTypeCount = 2;
  r.memory.memoryTypes[0].propertyFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  r.memory.memoryTypes[1].propertyFlags =
      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  r.pool = handle<VkCommandPool>(0xb001);
  r.queue = handle<VkQueue>(0xc0e);
  r.descriptor_set = handle<VkDescriptorSet>(0x5e7);
  return r;
}

// Failed calls count too, since they are counted before they fail. Making views, fences or
// samplers is left out. Compare the value before and after an action to see whether it caused
// work.
int Device::device_work() const {
  int n = 0;
  for (const char* name : {"vkCreateBuffer", "vkCreateImage", "vkQueueSubmit", "vkUpdateDescriptorSets",
                           "vkAllocateMemory", "vkWaitForFences"}) {
    auto it = calls.find(name);
    if (it != calls.end()) n += it->second;
  }
  // Copies come from their list because the copy function does not add to the call counts.
  return n + static_cast<int>(copies.size());
}

}  // namespace fake
