/*
 * Turns Vulkan result codes into readable text, builds image barriers, loads the Vulkan library at
 * run time and fills tables of its entry points. Control starts at Library::open, which finds
 * vkGetInstanceProcAddr; that function and an instance fill the instance and surface tables, and
 * vkGetDeviceProcAddr with a device fills the device and swapchain tables. Failures come back as
 * strings in std::expected, so a caller gets either a complete table or a message. The tables hold
 * plain pointers into loaded code, so the Library has to outlive every call made through them.
 */
#include "gfx-gpu/vk.hpp"

#include <dlfcn.h>
#include <fmt/format.h>

#include <utility>

namespace gfx::window::gpu::vk {

// Core codes give a sentence, extension codes give their name without the VK_ prefix. The texts
// end up in error strings that the tests compare word for word, so a change of wording here breaks
// them.
std::string result_text(VkResult result) {
  switch (result) {
    // Core result codes: their descriptions.
    case VK_SUCCESS:
      return "Command successfully completed";
    case VK_NOT_READY:
      return "A fence or query has not yet completed";
    case VK_TIMEOUT:
      return "A wait operation has not completed in the specified time";
    case VK_EVENT_SET:
      return "An event is signaled";
    case VK_EVENT_RESET:
      return "An event is unsignaled";
    case VK_INCOMPLETE:
      return "A return array was too small for the result";
    case VK_ERROR_OUT_OF_HOST_MEMORY:
      return "A host memory allocation has failed";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
      return "A device memory allocation has failed";
    case VK_ERROR_INITIALIZATION_FAILED:
      return "Initialization of an object could not be completed for implementation-specific reasons";
    case VK_ERROR_DEVICE_LOST:
      return "The logical or physical device has been lost";
    case VK_ERROR_MEMORY_MAP_FAILED:
      return "Mapping of a memory object has failed";
    case VK_ERROR_LAYER_NOT_PRESENT:
      return "A requested layer is not present or could not be loaded";
    case VK_ERROR_EXTENSION_NOT_PRESENT:
      return "A requested extension is not supported";
    case VK_ERROR_FEATURE_NOT_PRESENT:
      return "A requested feature is not supported";
    case VK_ERROR_INCOMPATIBLE_DRIVER:
      return "The requested version of Vulkan is not supported by the driver or is otherwise incompatible "
             "for "
             "implementation-specific reasons";
    case VK_ERROR_TOO_MANY_OBJECTS:
      return "Too many objects of the type have already been created";
    case VK_ERROR_FORMAT_NOT_SUPPORTED:
      return "A requested format is not supported on this device";
    case VK_ERROR_FRAGMENTED_POOL:
      return "A pool allocation has failed due to fragmentation of the pool's memory";
    case VK_ERROR_UNKNOWN:
      return "An unknown error has occurred; either the application has provided invalid input, or an "
             "implementation failure has occurred";
    case VK_ERROR_OUT_OF_POOL_MEMORY:
      return "A pool memory allocation has failed";
    case VK_ERROR_INVALID_EXTERNAL_HANDLE:
      return "An external handle is not a valid handle of the specified type";
    case VK_ERROR_FRAGMENTATION:
      return "A descriptor pool creation has failed due to fragmentation";
    case VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS:
      return "A buffer creation or memory allocation failed because the requested address is not available";
    case VK_PIPELINE_COMPILE_REQUIRED:
      return "A requested pipeline creation would have required compilation, but the application requested "
             "compilation to not be performed";
    // Extension result codes: their names.
    case VK_ERROR_SURFACE_LOST_KHR:
      return "ERROR_SURFACE_LOST_KHR";
    case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR:
      return "ERROR_NATIVE_WINDOW_IN_USE_KHR";
    case VK_SUBOPTIMAL_KHR:
      return "SUBOPTIMAL_KHR";
    case VK_ERROR_OUT_OF_DATE_KHR:
      return "ERROR_OUT_OF_DATE_KHR";
    case VK_ERROR_INCOMPATIBLE_DISPLAY_KHR:
      return "ERROR_INCOMPATIBLE_DISPLAY_KHR";
    case VK_ERROR_VALIDATION_FAILED_EXT:
      return "ERROR_VALIDATION_FAILED_EXT";
    case VK_ERROR_INVALID_SHADER_NV:
      return "ERROR_INVALID_SHADER_NV";
    case VK_ERROR_IMAGE_USAGE_NOT_SUPPORTED_KHR:
      return "ERROR_IMAGE_USAGE_NOT_SUPPORTED_KHR";
    case VK_ERROR_VIDEO_PICTURE_LAYOUT_NOT_SUPPORTED_KHR:
      return "ERROR_VIDEO_PICTURE_LAYOUT_NOT_SUPPORTED_KHR";
    case VK_ERROR_VIDEO_PROFILE_OPERATION_NOT_SUPPORTED_KHR:
      return "ERROR_VIDEO_PROFILE_OPERATION_NOT_SUPPORTED_KHR";
    case VK_ERROR_VIDEO_PROFILE_FORMAT_NOT_SUPPORTED_KHR:
      return "ERROR_VIDEO_PROFILE_FORMAT_NOT_SUPPORTED_KHR";
    case VK_ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR:
      return "ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR";
    case VK_ERROR_VIDEO_STD_VERSION_NOT_SUPPORTED_KHR:
      return "ERROR_VIDEO_STD_VERSION_NOT_SUPPORTED_KHR";
    case VK_ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT:
      return "ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT";
    case VK_ERROR_NOT_PERMITTED_KHR:
      return "ERROR_NOT_PERMITTED_KHR";
    case VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT:
      return "ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT";
    case VK_THREAD_IDLE_KHR:
      return "THREAD_IDLE_KHR";
    case VK_THREAD_DONE_KHR:
      return "THREAD_DONE_KHR";
    case VK_OPERATION_DEFERRED_KHR:
      return "OPERATION_DEFERRED_KHR";
    case VK_OPERATION_NOT_DEFERRED_KHR:
      return "OPERATION_NOT_DEFERRED_KHR";
    case VK_ERROR_COMPRESSION_EXHAUSTED_EXT:
      return "ERROR_COMPRESSION_EXHAUSTED_EXT";
    // A code with no case above, such as one from a newer driver, keeps its number: 12345 becomes
    // "VkResult(12345)". The cast hands fmt a plain integer.
    default:
      return fmt::format("VkResult({})", static_cast<int>(result));
  }
}

// With "Failed to create buffer" and VK_ERROR_OUT_OF_DEVICE_MEMORY this gives "Failed to create
// buffer: A device memory allocation has failed".
std::string failed(std::string_view what, VkResult result) {
  return fmt::format("{}: {}", what, result_text(result));
}

// Only describes the barrier: the caller still has to record it, with pipeline stages that match
// the two access masks.
VkImageMemoryBarrier color_image_barrier(VkImage image, VkImageLayout from, VkImageLayout to,
                                         VkAccessFlags src_access, VkAccessFlags dst_access) {
  VkImageMemoryBarrier b{};
  b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  b.srcAccessMask = src_access;
  b.dstAccessMask = dst_access;
  b.oldLayout = from;
  b.newLayout = to;
  // Ignoring both families means no ownership transfer: the image stays with the queue family that
  // has it.
  b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = image;
  // Colour aspect, one mip level from level 0, one array layer from layer 0. Further levels or
  // layers of an image would keep their old layout.
  b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  return b;
}

std::expected<Library, std::string> Library::open(const char* name) {
  // RTLD_NOW resolves the library's undefined symbols here, so a broken library fails at this call
  // and not at some later Vulkan call. RTLD_LOCAL keeps its symbols from resolving those of
  // libraries loaded afterwards.
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror may return null, and a std::string must not be built from null, hence the fallback
    // text.
    const char* why = dlerror();
    return std::unexpected(std::string(why ? why : "dlopen failed"));
  }
  // The one symbol looked up by dlsym; the tables get theirs through Vulkan's own lookup
  // functions.
  auto gipa = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(handle, "vkGetInstanceProcAddr"));
  if (!gipa) {
    // No Library owns the handle yet, so no destructor would close it on this path.
    dlclose(handle);
    return std::unexpected(fmt::format("{}: no vkGetInstanceProcAddr", name));
  }
  return Library(handle, gipa);
}

// Leaves the source with null pointers, so its destructor does not close the handle that now
// belongs here.
Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), gipa_(std::exchange(other.gipa_, nullptr)) {}

Library& Library::operator=(Library&& other) noexcept {
  // Without this test a self-move would close the handle and then store it again, leaving a closed
  // handle for the destructor.
  if (this != &other) {
    if (handle_) dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    gipa_ = std::exchange(other.gipa_, nullptr);
  }
  return *this;
}

Library::~Library() {
  // The handle is null after a move, and then there is nothing to close.
  if (handle_) dlclose(handle_);
}

// One loader for every table: each entry point through `get`, the first
// missing one named.
#define ORVEX_VK_LOAD(name)                                   \
  out.name = reinterpret_cast<PFN_##name>(get(owner, #name)); \
  if (!out.name) return std::unexpected(std::string("missing entry point " #name));

std::expected<InstanceFns, std::string> InstanceFns::load(PFN_vkGetInstanceProcAddr get, VkInstance owner) {
  InstanceFns out;
  // The list macro applies ORVEX_VK_LOAD to its names, and each expansion sets one field and
  // returns from load at once if the lookup gave null. A half-filled table therefore never reaches
  // the caller.
  ORVEX_VK_INSTANCE_FUNCTIONS(ORVEX_VK_LOAD)
  return out;
}

// A table of its own, so a missing surface function fails this load and leaves an InstanceFns
// already loaded usable.
std::expected<SurfaceFns, std::string> SurfaceFns::load(PFN_vkGetInstanceProcAddr get, VkInstance owner) {
  SurfaceFns out;
  ORVEX_VK_SURFACE_FUNCTIONS(ORVEX_VK_LOAD)
  return out;
}

// Pointers from vkGetDeviceProcAddr belong to the device they were asked for: use this table only
// with `owner` and its queues and command buffers.
std::expected<DeviceFns, std::string> DeviceFns::load(PFN_vkGetDeviceProcAddr get, VkDevice owner) {
  DeviceFns out;
  ORVEX_VK_DEVICE_FUNCTIONS(ORVEX_VK_LOAD)
  return out;
}

// vkGetDeviceProcAddr returns null for commands of a device extension that was not enabled, so the
// device must be created with the swapchain extension before this load can succeed.
std::expected<SwapchainFns, std::string> SwapchainFns::load(PFN_vkGetDeviceProcAddr get, VkDevice owner) {
  SwapchainFns out;
  ORVEX_VK_SWAPCHAIN_FUNCTIONS(ORVEX_VK_LOAD)
  return out;
}

#undef ORVEX_VK_LOAD

}  // namespace gfx::window::gpu::vk
