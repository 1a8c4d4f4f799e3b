#pragma once
// The Vulkan loader, opened at run time, and the function tables of the GPU
// renderer. No Vulkan function is linked: the library is opened by name
// (dlopen) and every entry point comes through vkGetInstanceProcAddr, so a
// machine without Vulkan still runs the program (the window falls back to
// the CPU renderer).
//
// Tables are loaded whole: one missing entry point fails the load with
// "missing entry point <name>". A table is plain data; it owns nothing.
//
// result_text gives a VkResult as the texts of the renderer's error
// messages: the Vulkan description of a core result code ("A host memory
// allocation has failed"), the name of an extension's code
// ("ERROR_SURFACE_LOST_KHR"), "VkResult(<number>)" for a code it does not
// know.

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

#include <expected>
#include <string>
#include <string_view>

namespace gfx::window::gpu::vk {

// The loader library of this platform.
inline constexpr const char* kLoaderLibrary = "libvulkan.so.1";

std::string result_text(VkResult result);

// An error message of a device step: "<what>: <result_text(result)>".
std::string failed(std::string_view what, VkResult result);

// A layout transition of a whole colour image (mip 0, layer 0, no queue
// family transfer).
VkImageMemoryBarrier color_image_barrier(VkImage image, VkImageLayout from, VkImageLayout to,
                                         VkAccessFlags src_access, VkAccessFlags dst_access);

// The opened loader library; closed on destruction. Move-only.
class Library {
 public:
  // Opens the library and finds vkGetInstanceProcAddr in it; the error is
  // the dynamic linker's text.
  static std::expected<Library, std::string> open(const char* name);

  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  PFN_vkGetInstanceProcAddr get_instance_proc_addr() const { return gipa_; }

 private:
  Library(void* handle, PFN_vkGetInstanceProcAddr gipa) : handle_(handle), gipa_(gipa) {}
  void* handle_ = nullptr;
  PFN_vkGetInstanceProcAddr gipa_ = nullptr;
};

#define ORVEX_VK_INSTANCE_FUNCTIONS(X)        \
  X(vkDestroyInstance)                        \
  X(vkEnumeratePhysicalDevices)               \
  X(vkGetPhysicalDeviceQueueFamilyProperties) \
  X(vkGetPhysicalDeviceMemoryProperties)      \
  X(vkGetPhysicalDeviceProperties)            \
  X(vkCreateDevice)                           \
  X(vkGetDeviceProcAddr)

#define ORVEX_VK_SURFACE_FUNCTIONS(X)          \
  X(vkDestroySurfaceKHR)                       \
  X(vkGetPhysicalDeviceSurfaceSupportKHR)      \
  X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) \
  X(vkGetPhysicalDeviceSurfaceFormatsKHR)

#define ORVEX_VK_DEVICE_FUNCTIONS(X) \
  X(vkDestroyDevice)                 \
  X(vkGetDeviceQueue)                \
  X(vkDeviceWaitIdle)                \
  X(vkQueueWaitIdle)                 \
  X(vkQueueSubmit)                   \
  X(vkCreateImageView)               \
  X(vkDestroyImageView)              \
  X(vkCreateSemaphore)               \
  X(vkDestroySemaphore)              \
  X(vkCreateFence)                   \
  X(vkDestroyFence)                  \
  X(vkWaitForFences)                 \
  X(vkResetFences)                   \
  X(vkCreateCommandPool)             \
  X(vkDestroyCommandPool)            \
  X(vkAllocateCommandBuffers)        \
  X(vkFreeCommandBuffers)            \
  X(vkResetCommandBuffer)            \
  X(vkBeginCommandBuffer)            \
  X(vkEndCommandBuffer)              \
  X(vkCmdPipelineBarrier)            \
  X(vkCreateBuffer)                  \
  X(vkDestroyBuffer)                 \
  X(vkGetBufferMemoryRequirements)   \
  X(vkBindBufferMemory)              \
  X(vkCreateImage)                   \
  X(vkDestroyImage)                  \
  X(vkGetImageMemoryRequirements)    \
  X(vkBindImageMemory)               \
  X(vkAllocateMemory)                \
  X(vkFreeMemory)                    \
  X(vkMapMemory)                     \
  X(vkUnmapMemory)                   \
  X(vkCreateSampler)                 \
  X(vkDestroySampler)                \
  X(vkUpdateDescriptorSets)          \
  X(vkCmdCopyBufferToImage)          \
  X(vkCreateRenderPass)              \
  X(vkDestroyRenderPass)             \
  X(vkCreateFramebuffer)             \
  X(vkDestroyFramebuffer)            \
  X(vkCreateShaderModule)            \
  X(vkDestroyShaderModule)           \
  X(vkCreateDescriptorSetLayout)     \
  X(vkDestroyDescriptorSetLayout)    \
  X(vkCreatePipelineLayout)          \
  X(vkDestroyPipelineLayout)         \
  X(vkCreateGraphicsPipelines)       \
  X(vkDestroyPipeline)               \
  X(vkCreateDescriptorPool)          \
  X(vkDestroyDescriptorPool)         \
  X(vkAllocateDescriptorSets)        \
  X(vkCmdBeginRenderPass)            \
  X(vkCmdEndRenderPass)              \
  X(vkCmdSetViewport)                \
  X(vkCmdSetScissor)                 \
  X(vkCmdBindPipeline)               \
  X(vkCmdBindDescriptorSets)         \
  X(vkCmdBindVertexBuffers)          \
  X(vkCmdBindIndexBuffer)            \
  X(vkCmdDrawIndexed)

#define ORVEX_VK_SWAPCHAIN_FUNCTIONS(X) \
  X(vkCreateSwapchainKHR)               \
  X(vkDestroySwapchainKHR)              \
  X(vkGetSwapchainImagesKHR)            \
  X(vkAcquireNextImageKHR)              \
  X(vkQueuePresentKHR)

#define ORVEX_VK_MEMBER(name) PFN_##name name = nullptr;

// Instance-level functions of an instance.
struct InstanceFns {
  ORVEX_VK_INSTANCE_FUNCTIONS(ORVEX_VK_MEMBER)
  static std::expected<InstanceFns, std::string> load(PFN_vkGetInstanceProcAddr gipa, VkInstance instance);
};

// VK_KHR_surface of an instance.
struct SurfaceFns {
  ORVEX_VK_SURFACE_FUNCTIONS(ORVEX_VK_MEMBER)
  static std::expected<SurfaceFns, std::string> load(PFN_vkGetInstanceProcAddr gipa, VkInstance instance);
};

// Device-level functions of a logical device.
struct DeviceFns {
  ORVEX_VK_DEVICE_FUNCTIONS(ORVEX_VK_MEMBER)
  static std::expected<DeviceFns, std::string> load(PFN_vkGetDeviceProcAddr gdpa, VkDevice device);
};

// VK_KHR_swapchain of a logical device.
struct SwapchainFns {
  ORVEX_VK_SWAPCHAIN_FUNCTIONS(ORVEX_VK_MEMBER)
  static std::expected<SwapchainFns, std::string> load(PFN_vkGetDeviceProcAddr gdpa, VkDevice device);
};

#undef ORVEX_VK_MEMBER

}  // namespace gfx::window::gpu::vk
