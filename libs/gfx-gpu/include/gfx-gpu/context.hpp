#pragma once
// The window's Vulkan objects: the loader, the instance, the window surface,
// the physical device and its graphics queue family, the logical device and
// queue, the swapchain with one image view and one render-finished
// semaphore per image, one command pool with one primary command buffer,
// the image-available semaphore and the in-flight fence (created
// signalled). One queue, one command buffer, one frame in flight, the
// smallest image count the surface allows, FIFO presentation; every image
// of a new swapchain is moved to PRESENT_SRC_KHR before first use.
//
// Creation fails with the step's own message ("Failed to load Vulkan
// entry: {}", "Failed to create instance: {}", "Failed to get window
// handle: {}", the surface's texts, "Could not find suitable physical
// device", "Failed to create logical device: {}", the swapchain's texts,
// "Failed to create command pool: {}", ...), releasing what it made. "{}" is
// the Vulkan result's text (vk::result_text), so a lost surface reads
// "... ERROR_SURFACE_LOST_KHR". With GFX_DEBUG_STARTUP in the environment
// (any value) creation prints "gfx-startup: gpu <step> +<ms>ms" lines for
// the steps instance, surface, device and swapchain to standard error.
//
// The swapchain choices are pure functions of the surface's capability
// records, and the device choice of the devices' queue-family records.
//
// The context lives on the UI thread. Dropping it waits for the device to
// be idle and destroys everything in reverse dependency order; what the
// drawing pipeline made on the device must be gone by then.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gfx-gpu/surface.hpp"
#include "gfx-gpu/vk.hpp"
#include "gfx/window/renderer.hpp"

namespace gfx::window::gpu::context {

inline constexpr VkFormat kPreferredFormat = VK_FORMAT_B8G8R8A8_UNORM;
inline constexpr VkColorSpaceKHR kPreferredColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;

// The first listed B8G8R8A8_UNORM / SRGB_NONLINEAR format, else the first
// listed format; nothing for an empty list.
std::optional<VkSurfaceFormatKHR> choose_surface_format(std::span<const VkSurfaceFormatKHR> formats);

// IDENTITY when supported, else the current transform.
VkSurfaceTransformFlagBitsKHR choose_pre_transform(const VkSurfaceCapabilitiesKHR& caps);

// Whether the transform turns the image by 90° or 270° (mirrored or not).
bool rotated(VkSurfaceTransformFlagBitsKHR transform);

// True when there is a presentable device and every one is a software
// rasteriser (device type CPU, such as lavapipe).
bool software_only(std::span<const VkPhysicalDeviceType> presentable);

// The current extent, unless its width is 0xFFFFFFFF: then the requested
// size (width and height swapped under a 90° or 270° rotation), each side
// clamped to the surface's limits.
VkExtent2D choose_extent(const VkSurfaceCapabilitiesKHR& caps, VkSurfaceTransformFlagBitsKHR transform,
                         uint32_t width, uint32_t height);

// The minimum image count, limited by a non-zero maximum.
uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& caps);

// What device choice reads of a queue family: its flags and whether the
// surface-support query accepted it (a failed query counts as no).
struct QueueFamily {
  VkQueueFlags flags = 0;
  bool presents = false;
};
struct DeviceChoice {
  size_t device = 0;
  uint32_t family = 0;
  bool operator==(const DeviceChoice&) const = default;
};
// The first device, in the listed order, with a family that has the
// graphics bit and presents; its lowest such family.
std::optional<DeviceChoice> choose_device(std::span<const std::vector<QueueFamily>> devices);

struct Swapchain {
  std::vector<VkImage> images;  // owned by the swapchain
  VkSwapchainKHR handle = VK_NULL_HANDLE;
  VkExtent2D extent{};
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkSurfaceTransformFlagBitsKHR pre_transform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
};

// A swapchain for a window of width × height pixels, replacing `old` when
// given (the caller destroys `old`). Errors: "Failed to get surface
// capabilities: {}", "Failed to get surface formats: {}", "Failed to create
// swapchain: {}", "Failed to get swapchain images: {}".
std::expected<Swapchain, std::string> create_swapchain(const vk::SurfaceFns& surface_fns,
                                                       VkSurfaceKHR surface, VkPhysicalDevice physical,
                                                       const vk::SwapchainFns& swapchain_fns, VkDevice device,
                                                       VkSwapchainKHR old, uint32_t width, uint32_t height);

// One 2D colour view per image; "Failed to create image view: {}" (the
// views made before the failure are destroyed).
std::expected<std::vector<VkImageView>, std::string> create_image_views(const vk::DeviceFns& fns,
                                                                        VkDevice device,
                                                                        std::span<const VkImage> images,
                                                                        VkFormat format);

// `count` semaphores; "Failed to create semaphore: {}" (the ones made
// before the failure are destroyed).
std::expected<std::vector<VkSemaphore>, std::string> create_semaphores(const vk::DeviceFns& fns,
                                                                       VkDevice device, size_t count);

// Moves every image from UNDEFINED to PRESENT_SRC_KHR with one barrier
// batch on a one-time command buffer, and waits for the queue. Errors:
// "prime layouts: alloc cmd: {}", "... begin cmd: {}", "... end cmd: {}",
// "... submit: {}", "... wait: {}"; the command buffer is freed on every
// path.
std::expected<void, std::string> prime_layouts(const vk::DeviceFns& fns, VkDevice device, VkCommandPool pool,
                                               VkQueue queue, std::span<const VkImage> images);

// When enabled, prints "gfx-startup: gpu {label} +{ms:.1}ms" to standard
// error with the time from `clock` to `now`; restarts `clock` at `now`
// either way. A test passes the time it wants; the context passes none.
void mark_startup(bool enabled, std::string_view label, std::chrono::steady_clock::time_point& clock,
                  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

class GpuContext {
 public:
  // The context of the window. `loader_library` names the Vulkan loader
  // to open.
  static std::expected<std::unique_ptr<GpuContext>, std::string> make(
      const WindowHandle& window, const char* loader_library = vk::kLoaderLibrary);

  GpuContext(const GpuContext&) = delete;
  GpuContext& operator=(const GpuContext&) = delete;
  ~GpuContext();

  // Replaces the swapchain for a window of width × height pixels: waits for
  // the device ("Failed waiting for device idle: {}"), creates the new
  // swapchain (the current one as its old swapchain), its views and its
  // render-finished semaphores, then destroys the old ones and primes the
  // new images. When the new set cannot be completed, what was made of it
  // is destroyed and the old set stays (retired by the driver, so the next
  // acquire asks for another recreation); images, views and semaphores
  // always match one for one.
  std::expected<void, std::string> recreate_swapchain(uint32_t width, uint32_t height);

  PFN_vkGetInstanceProcAddr entry() const { return library_->get_instance_proc_addr(); }
  VkInstance instance() const { return instance_; }
  const vk::InstanceFns& instance_fns() const { return instance_fns_; }
  const vk::SurfaceFns& surface_fns() const { return surface_fns_; }
  VkSurfaceKHR surface() const { return surface_; }
  VkPhysicalDevice physical_device() const { return physical_; }
  VkDevice device() const { return device_; }
  const vk::DeviceFns& device_fns() const { return device_fns_; }
  const vk::SwapchainFns& swapchain_fns() const { return swapchain_fns_; }
  uint32_t queue_family() const { return queue_family_; }
  VkQueue queue() const { return queue_; }
  VkSwapchainKHR swapchain() const { return swapchain_.handle; }
  std::span<const VkImage> images() const { return swapchain_.images; }
  std::span<const VkImageView> image_views() const { return views_; }
  std::span<const VkSemaphore> render_finished() const { return render_finished_; }
  VkExtent2D extent() const { return swapchain_.extent; }
  VkFormat format() const { return swapchain_.format; }
  VkSurfaceTransformFlagBitsKHR pre_transform() const { return swapchain_.pre_transform; }
  VkCommandPool command_pool() const { return command_pool_; }
  VkCommandBuffer command_buffer() const { return command_buffer_; }
  VkSemaphore image_available() const { return image_available_; }
  VkFence in_flight() const { return in_flight_; }
  // The types of the devices that can present to the surface, in listed
  // order.
  std::span<const VkPhysicalDeviceType> presentable_types() const { return presentable_types_; }

 private:
  GpuContext() = default;

  std::optional<vk::Library> library_;
  VkInstance instance_ = VK_NULL_HANDLE;
  vk::InstanceFns instance_fns_;
  vk::SurfaceFns surface_fns_;
  VkSurfaceKHR surface_ = VK_NULL_HANDLE;
  VkPhysicalDevice physical_ = VK_NULL_HANDLE;
  VkDevice device_ = VK_NULL_HANDLE;
  vk::DeviceFns device_fns_;
  vk::SwapchainFns swapchain_fns_;
  uint32_t queue_family_ = 0;
  VkQueue queue_ = VK_NULL_HANDLE;
  Swapchain swapchain_;
  std::vector<VkImageView> views_;
  std::vector<VkSemaphore> render_finished_;
  VkCommandPool command_pool_ = VK_NULL_HANDLE;
  VkCommandBuffer command_buffer_ = VK_NULL_HANDLE;
  VkSemaphore image_available_ = VK_NULL_HANDLE;
  VkFence in_flight_ = VK_NULL_HANDLE;
  std::vector<VkPhysicalDeviceType> presentable_types_;
};

}  // namespace gfx::window::gpu::context
