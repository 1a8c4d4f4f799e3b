/*
 * Builds and owns the Vulkan objects a window is drawn with: instance, surface, device, queue,
 * swapchain, command buffer and frame synchronisation. The choose functions are plain decisions
 * over what surface and devices report; the create functions turn such decisions into handles, or
 * undo their partial work and return an error text. GpuContext::make runs the steps in dependency
 * order and stores handles as they come into being, so that the destructor can tear down a context
 * that stopped half way. recreate_swapchain repeats the part that depends on the surface size and
 * has the new set complete before it gives up the old one.
 */
#include "gfx-gpu/context.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace gfx::window::gpu::context {

using vk::failed;

namespace {

// The two-call listing of Vulkan: count, then items, again while the list
// grew in between (VK_INCOMPLETE).
template <class T, class Call>
std::expected<std::vector<T>, VkResult> enumerate(Call&& call) {
  for (;;) {
    uint32_t count = 0;
    // With a null item pointer the call only writes the count, so VK_INCOMPLETE cannot come from
    // here and any result but success ends the listing.
    if (VkResult r = call(&count, nullptr); r != VK_SUCCESS) return std::unexpected(r);
    std::vector<T> items(count);
    VkResult r = call(&count, items.data());
    if (r == VK_INCOMPLETE) continue;
    if (r != VK_SUCCESS) return std::unexpected(r);
    // The second call writes back how many items it filled, which can be fewer than announced:
    // with 3 announced and 2 written, the unused third entry is cut off here.
    items.resize(count);
    return items;
  }
}

}  // namespace

// True for the quarter turns, mirrored or not, which swap width and height. A half turn keeps the
// sides as they are and so gives false.
bool rotated(VkSurfaceTransformFlagBitsKHR t) {
  return (t & (VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR | VK_SURFACE_TRANSFORM_ROTATE_270_BIT_KHR |
               VK_SURFACE_TRANSFORM_HORIZONTAL_MIRROR_ROTATE_90_BIT_KHR |
               VK_SURFACE_TRANSFORM_HORIZONTAL_MIRROR_ROTATE_270_BIT_KHR)) != 0;
}

// An empty list gives false, because all_of alone would be true for it: having no presentable
// device is a different case from having only CPU ones.
bool software_only(std::span<const VkPhysicalDeviceType> presentable) {
  return !presentable.empty() && std::ranges::all_of(presentable, [](VkPhysicalDeviceType t) {
    return t == VK_PHYSICAL_DEVICE_TYPE_CPU;
  });
}

namespace {

// Clamped into [lo, hi]; a surface with lo above hi gets hi.
uint32_t clamp_side(uint32_t v, uint32_t lo, uint32_t hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

// The preferred pair has to match in both format and colour space; a format match with another
// colour space does not count. Without it the first listed entry wins, so nullopt comes back for
// an empty list alone.
std::optional<VkSurfaceFormatKHR> choose_surface_format(std::span<const VkSurfaceFormatKHR> formats) {
  for (const VkSurfaceFormatKHR& f : formats)
    if (f.format == kPreferredFormat && f.colorSpace == kPreferredColorSpace) return f;
  if (formats.empty()) return std::nullopt;
  return formats.front();
}

// With identity the presentation engine does any turning and frames are drawn upright. Where the
// surface does not offer it, its current transform is taken over, and the renderer has to draw
// turned to match.
VkSurfaceTransformFlagBitsKHR choose_pre_transform(const VkSurfaceCapabilitiesKHR& caps) {
  if (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR)
    return VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
  return caps.currentTransform;
}

// Takes the window size upright and returns the extent in the orientation of the images. A window
// of 1080x1920 under a 90 degree transform asks for 1920x1080, which is then clamped side by side
// to the limits of the surface.
VkExtent2D choose_extent(const VkSurfaceCapabilitiesKHR& caps, VkSurfaceTransformFlagBitsKHR transform,
                         uint32_t width, uint32_t height) {
  // A width of 0xFFFFFFFF is Vulkan's mark for a surface that leaves the size to the swapchain.
  // With any other value the surface dictates the size, and the requested width and height are
  // ignored.
  if (caps.currentExtent.width != 0xFFFFFFFFu) return caps.currentExtent;
  if (rotated(transform)) std::swap(width, height);
  return {clamp_side(width, caps.minImageExtent.width, caps.maxImageExtent.width),
          clamp_side(height, caps.minImageExtent.height, caps.maxImageExtent.height)};
}

// A maxImageCount of 0 means that there is no upper limit, so it must not enter the min, which
// would then ask for 0 images. With a minimum of 2 and a maximum of 3 the result is 2. The driver
// may still create more images than this.
uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& caps) {
  if (caps.maxImageCount != 0) return std::min(caps.minImageCount, caps.maxImageCount);
  return caps.minImageCount;
}

// Takes the first match in listing order, without ranking devices by type. One family has to both
// draw and present, since a single queue does both later. If device 0 has only a compute family
// and device 1 has a transfer family followed by a presenting graphics family, the result is
// device 1, family 1.
std::optional<DeviceChoice> choose_device(std::span<const std::vector<QueueFamily>> devices) {
  for (size_t d = 0; d < devices.size(); ++d)
    for (size_t f = 0; f < devices[d].size(); ++f)
      if ((devices[d][f].flags & VK_QUEUE_GRAPHICS_BIT) && devices[d][f].presents)
        return DeviceChoice{d, static_cast<uint32_t>(f)};
  return std::nullopt;
}

// Queries the surface anew on each call, because its limits and current size can change between
// two swapchains. `old` may be null and is not destroyed here: on success as on failure it stays
// with the caller.
std::expected<Swapchain, std::string> create_swapchain(const vk::SurfaceFns& surface_fns,
                                                       VkSurfaceKHR surface, VkPhysicalDevice physical,
                                                       const vk::SwapchainFns& swapchain_fns, VkDevice device,
                                                       VkSwapchainKHR old, uint32_t width, uint32_t height) {
  VkSurfaceCapabilitiesKHR caps{};
  if (VkResult r = surface_fns.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface, &caps);
      r != VK_SUCCESS)
    return std::unexpected(failed("Failed to get surface capabilities", r));
  auto formats = enumerate<VkSurfaceFormatKHR>([&](uint32_t* n, VkSurfaceFormatKHR* out) {
    return surface_fns.vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, n, out);
  });
  if (!formats) return std::unexpected(failed("Failed to get surface formats", formats.error()));
  const std::optional<VkSurfaceFormatKHR> format = choose_surface_format(*formats);
  if (!format) return std::unexpected(std::string("Failed to get surface formats: the surface lists none"));

  Swapchain out;
  out.format = format->format;
  out.pre_transform = choose_pre_transform(caps);
  // The transform has to be settled first, as it decides whether width and height are swapped.
  out.extent = choose_extent(caps, out.pre_transform, width, height);

  VkSwapchainCreateInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  info.surface = surface;
  info.minImageCount = choose_image_count(caps);
  info.imageFormat = format->format;
  info.imageColorSpace = format->colorSpace;
  info.imageExtent = out.extent;
  // One layer, which the views rely on: create_image_views covers exactly layer 0.
  info.imageArrayLayers = 1;
  info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  // Exclusive sharing is enough because the same queue family renders and presents, so images
  // never change owner.
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = out.pre_transform;
  info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  // FIFO is the one present mode that Vulkan requires of every surface, so no query of the
  // supported modes is needed.
  info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
  info.clipped = VK_TRUE;
  // Naming the old swapchain lets the driver reuse its resources and hand the surface over. It is
  // null for the first swapchain of a context.
  info.oldSwapchain = old;
  if (VkResult r = swapchain_fns.vkCreateSwapchainKHR(device, &info, nullptr, &out.handle); r != VK_SUCCESS)
    return std::unexpected(failed("Failed to create swapchain", r));

  // The count is asked for rather than taken from minImageCount, since that is only a lower bound.
  // The images belong to the swapchain and go with it, so nothing destroys them one by one.
  auto images = enumerate<VkImage>([&](uint32_t* n, VkImage* items) {
    return swapchain_fns.vkGetSwapchainImagesKHR(device, out.handle, n, items);
  });
  if (!images) {
    // The caller receives only the error text on this path, so the handle has to be destroyed
    // before it is lost.
    swapchain_fns.vkDestroySwapchainKHR(device, out.handle, nullptr);
    return std::unexpected(failed("Failed to get swapchain images", images.error()));
  }
  out.images = std::move(*images);
  return out;
}

// Returns one view per image in the same order, so that an image index also selects its view. It
// is all or nothing: a failure destroys the views made so far and returns no list. The caller owns
// the result and has to destroy the views before their images go.
std::expected<std::vector<VkImageView>, std::string> create_image_views(const vk::DeviceFns& fns,
                                                                        VkDevice device,
                                                                        std::span<const VkImage> images,
                                                                        VkFormat format) {
  std::vector<VkImageView> views;
  views.reserve(images.size());
  for (VkImage image : images) {
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    info.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                       VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
    // The colour aspect, with one mip level from level 0 and one layer from layer 0.
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    if (VkResult r = fns.vkCreateImageView(device, &info, nullptr, &view); r != VK_SUCCESS) {
      for (VkImageView v : views) fns.vkDestroyImageView(device, v, nullptr);
      return std::unexpected(failed("Failed to create image view", r));
    }
    views.push_back(view);
  }
  return views;
}

// Also all or nothing, like create_image_views. The semaphores start unsignalled, and a count of 0
// gives an empty list without an error.
std::expected<std::vector<VkSemaphore>, std::string> create_semaphores(const vk::DeviceFns& fns,
                                                                       VkDevice device, size_t count) {
  std::vector<VkSemaphore> out;
  out.reserve(count);
  const VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, nullptr, 0};
  for (size_t i = 0; i < count; ++i) {
    VkSemaphore s = VK_NULL_HANDLE;
    if (VkResult r = fns.vkCreateSemaphore(device, &info, nullptr, &s); r != VK_SUCCESS) {
      for (VkSemaphore made : out) fns.vkDestroySemaphore(device, made, nullptr);
      return std::unexpected(failed("Failed to create semaphore", r));
    }
    out.push_back(s);
  }
  return out;
}

// Moves images from the undefined layout to the present layout with one throwaway command buffer,
// and blocks until the queue has done it. `pool` must belong to the family of `queue`, and no
// other thread may use either meanwhile, as Vulkan leaves that locking to the caller.
std::expected<void, std::string> prime_layouts(const vk::DeviceFns& fns, VkDevice device, VkCommandPool pool,
                                               VkQueue queue, std::span<const VkImage> images) {
  const VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO, nullptr, pool,
                                          VK_COMMAND_BUFFER_LEVEL_PRIMARY, 1};
  VkCommandBuffer cmd = VK_NULL_HANDLE;
  if (VkResult r = fns.vkAllocateCommandBuffers(device, &alloc, &cmd); r != VK_SUCCESS)
    return std::unexpected(failed("prime layouts: alloc cmd", r));

  // The steps sit in a lambda so that their several early returns all come back to the one place
  // where the command buffer is freed.
  auto run = [&]() -> std::expected<void, std::string> {
    const VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO, nullptr,
                                         VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT, nullptr};
    if (VkResult r = fns.vkBeginCommandBuffer(cmd, &begin); r != VK_SUCCESS)
      return std::unexpected(failed("prime layouts: begin cmd", r));
    std::vector<VkImageMemoryBarrier> barriers;
    barriers.reserve(images.size());
    // An undefined old layout tells the driver that the contents need not be kept, which suits
    // images that have not been drawn yet. One barrier per image lets a single command cover the
    // whole swapchain.
    for (VkImage image : images)
      barriers.push_back(
          vk::color_image_barrier(image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0, 0));
    // Top of pipe to bottom of pipe, with empty access masks, waits for no earlier work and holds
    // up no later work. The ordering against later frames comes from the queue wait below.
    fns.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0,
                             0, nullptr, 0, nullptr, static_cast<uint32_t>(barriers.size()), barriers.data());
    if (VkResult r = fns.vkEndCommandBuffer(cmd); r != VK_SUCCESS)
      return std::unexpected(failed("prime layouts: end cmd", r));
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    if (VkResult r = fns.vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE); r != VK_SUCCESS)
      return std::unexpected(failed("prime layouts: submit", r));
    // No fence was passed to the submit, so waiting for the idle queue is what tells that the
    // command buffer is no longer in use and can be freed.
    if (VkResult r = fns.vkQueueWaitIdle(queue); r != VK_SUCCESS)
      return std::unexpected(failed("prime layouts: wait", r));
    return {};
  };
  auto result = run();
  fns.vkFreeCommandBuffers(device, pool, 1, &cmd);
  return result;
}

// Prints the time since the previous mark, in milliseconds: from a clock 12.34 ms in the past it
// prints "+12.3ms".
void mark_startup(bool enabled, std::string_view label, std::chrono::steady_clock::time_point& clock,
                  std::chrono::steady_clock::time_point now) {
  if (enabled) {
    const double ms = std::chrono::duration<double>(now - clock).count() * 1000.0;
    fmt::print(stderr, "gfx-startup: gpu {} +{:.1f}ms\n", label, ms);
  }
  // Moved on even when printing is off, so that `clock` means the previous mark in both cases.
  clock = now;
}

// The numbered steps depend on each other in this order. An error return drops `c`, and its
// destructor releases what was stored up to then, so a step has to leave its member either valid
// or null.
std::expected<std::unique_ptr<GpuContext>, std::string> GpuContext::make(const WindowHandle& window,
                                                                         const char* loader_library) {
  std::unique_ptr<GpuContext> c(new GpuContext());

  // 1. The loader.
  auto library = vk::Library::open(loader_library);
  if (!library) return std::unexpected(fmt::format("Failed to load Vulkan entry: {}", library.error()));
  c->library_.emplace(std::move(*library));
  const PFN_vkGetInstanceProcAddr gipa = c->library_->get_instance_proc_addr();

  // 2. Timing lines.
  const bool debug = std::getenv("GFX_DEBUG_STARTUP") != nullptr;
  // Started after the loader has been opened, so the "instance" line covers the window handles and
  // the instance but not the loading of the library.
  auto clock = std::chrono::steady_clock::now();

  // The handles come first: the instance needs the display's extension.
  auto handles = renderer::window_handles(window.window);
  if (!handles) return std::unexpected(fmt::format("Failed to get window handle: {}", handles.error()));
  auto platform_extension = renderer::required_surface_extension(handles->first);
  if (!platform_extension) return std::unexpected(platform_extension.error());

  // 3. Instance.
  {
    // vkCreateInstance is one of the few entry points that can be looked up without an instance;
    // the others loaded here need the one it creates.
    auto create = reinterpret_cast<PFN_vkCreateInstance>(gipa(VK_NULL_HANDLE, "vkCreateInstance"));
    if (!create)
      return std::unexpected(std::string("Failed to create instance: missing entry point vkCreateInstance"));
    const VkApplicationInfo app{
        VK_STRUCTURE_TYPE_APPLICATION_INFO, nullptr,           "gfx", VK_MAKE_VERSION(1, 0, 0), "No Engine",
        VK_MAKE_VERSION(1, 0, 0),           VK_API_VERSION_1_0};
    const char* extensions[] = {*platform_extension, VK_KHR_SURFACE_EXTENSION_NAME};
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = 2;
    info.ppEnabledExtensionNames = extensions;
    if (VkResult r = create(&info, nullptr, &c->instance_); r != VK_SUCCESS) {
      // Vulkan does not promise what the output holds after a failure. Without the reset the
      // destructor could take a leftover value for a live instance.
      c->instance_ = VK_NULL_HANDLE;
      return std::unexpected(failed("Failed to create instance", r));
    }
    auto fns = vk::InstanceFns::load(gipa, c->instance_);
    if (!fns) {
      // Without the table there is no destroy call either: ask for it alone.
      if (auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(gipa(c->instance_, "vkDestroyInstance")))
        destroy(c->instance_, nullptr);
      c->instance_ = VK_NULL_HANDLE;
      return std::unexpected("Failed to create instance: " + fns.error());
    }
    // Stored before the surface table is loaded: if that fails, the destructor finds both the
    // instance and the function that destroys it.
    c->instance_fns_ = *fns;
    auto surface_fns = vk::SurfaceFns::load(gipa, c->instance_);
    if (!surface_fns) return std::unexpected("Failed to create instance: " + surface_fns.error());
    c->surface_fns_ = *surface_fns;
  }
  mark_startup(debug, "instance", clock);

  // 4. Surface.
  auto surface = renderer::create_surface(gipa, c->instance_, handles->first, handles->second);
  if (!surface) return std::unexpected(surface.error());
  // From here on the destructor destroys the surface, for which surface_fns_ had to be filled
  // first.
  c->surface_ = *surface;
  mark_startup(debug, "surface", clock);

  // 5. Physical device.
  const vk::InstanceFns& ifn = c->instance_fns_;
  auto physicals = enumerate<VkPhysicalDevice>([&](uint32_t* n, VkPhysicalDevice* out) {
    return ifn.vkEnumeratePhysicalDevices(c->instance_, n, out);
  });
  if (!physicals) return std::unexpected(failed("Failed to enumerate physical devices", physicals.error()));
  std::vector<std::vector<QueueFamily>> records;
  records.reserve(physicals->size());
  for (VkPhysicalDevice pd : *physicals) {
    // This query returns no result code and cannot report an incomplete list, so it is written out
    // here instead of going through enumerate.
    uint32_t n = 0;
    ifn.vkGetPhysicalDeviceQueueFamilyProperties(pd, &n, nullptr);
    std::vector<VkQueueFamilyProperties> props(n);
    ifn.vkGetPhysicalDeviceQueueFamilyProperties(pd, &n, props.data());
    props.resize(n);
    auto& families = records.emplace_back();
    for (uint32_t i = 0; i < props.size(); ++i) {
      VkBool32 ok = VK_FALSE;
      const bool graphics = props[i].queueFlags & VK_QUEUE_GRAPHICS_BIT;
      // The surface is asked about graphics families only, so `presents` implies graphics. A
      // failed query counts as not presenting and does not end the search.
      const bool presents =
          graphics &&
          c->surface_fns_.vkGetPhysicalDeviceSurfaceSupportKHR(pd, i, c->surface_, &ok) == VK_SUCCESS && ok;
      families.push_back({props[i].queueFlags, presents});
    }
    // Records a device type once per device that could be chosen, however many of its families
    // qualify. GpuRenderer::make passes this list to software_only.
    if (std::ranges::any_of(families, [](const QueueFamily& f) { return f.presents; })) {
      VkPhysicalDeviceProperties properties{};
      ifn.vkGetPhysicalDeviceProperties(pd, &properties);
      c->presentable_types_.push_back(properties.deviceType);
    }
  }
  const std::optional<DeviceChoice> choice = choose_device(records);
  if (!choice) return std::unexpected(std::string("Could not find suitable physical device"));
  // The records were filled in the order of `physicals`, one entry per device, so the index of the
  // choice fits both lists.
  c->physical_ = (*physicals)[choice->device];
  c->queue_family_ = choice->family;

  // 6. Logical device and queue.
  {
    const float priority = 1.0f;
    const VkDeviceQueueCreateInfo queue{
        VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO, nullptr, 0, c->queue_family_, 1, &priority};
    const char* extensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = extensions;
    if (VkResult r = ifn.vkCreateDevice(c->physical_, &info, nullptr, &c->device_); r != VK_SUCCESS) {
      c->device_ = VK_NULL_HANDLE;
      return std::unexpected(failed("Failed to create logical device", r));
    }
    auto fns = vk::DeviceFns::load(ifn.vkGetDeviceProcAddr, c->device_);
    if (!fns) {
      // The table did not load, so device_fns_ cannot serve the destructor. The destroy call is
      // looked up by itself, and the handle is cleared to keep the destructor away from it.
      if (auto destroy =
              reinterpret_cast<PFN_vkDestroyDevice>(ifn.vkGetDeviceProcAddr(c->device_, "vkDestroyDevice")))
        destroy(c->device_, nullptr);
      c->device_ = VK_NULL_HANDLE;
      return std::unexpected("Failed to create logical device: " + fns.error());
    }
    // Like the instance table, stored before the next load can fail, because the destructor calls
    // through it as soon as device_ is set.
    c->device_fns_ = *fns;
    auto swapchain_fns = vk::SwapchainFns::load(ifn.vkGetDeviceProcAddr, c->device_);
    if (!swapchain_fns) return std::unexpected("Failed to create logical device: " + swapchain_fns.error());
    c->swapchain_fns_ = *swapchain_fns;
  }
  mark_startup(debug, "device", clock);
  const vk::DeviceFns& dfn = c->device_fns_;
  dfn.vkGetDeviceQueue(c->device_, c->queue_family_, 0, &c->queue_);

  // 7. Swapchain and views.
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window.window, &w, &h);
  // A negative size would wrap to a huge unsigned one, -1 to 4294967295, hence the max with 0. If
  // the surface leaves the size open, choose_extent then raises 0 to the minimum.
  auto swapchain = create_swapchain(c->surface_fns_, c->surface_, c->physical_, c->swapchain_fns_, c->device_,
                                    VK_NULL_HANDLE, static_cast<uint32_t>(std::max(w, 0)),
                                    static_cast<uint32_t>(std::max(h, 0)));
  if (!swapchain) return std::unexpected(swapchain.error());
  c->swapchain_ = std::move(*swapchain);
  auto views = create_image_views(dfn, c->device_, c->swapchain_.images, c->swapchain_.format);
  if (!views) return std::unexpected(views.error());
  c->views_ = std::move(*views);
  mark_startup(debug, "swapchain", clock);

  // 8. Command pool and buffer.
  {
    // The reset flag allows the one frame command buffer to be recorded again on its own. Without
    // it only the whole pool could be reset, and prime_layouts takes its buffers from the same
    // pool.
    const VkCommandPoolCreateInfo info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO, nullptr,
                                       VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT, c->queue_family_};
    if (VkResult r = dfn.vkCreateCommandPool(c->device_, &info, nullptr, &c->command_pool_);
        r != VK_SUCCESS) {
      c->command_pool_ = VK_NULL_HANDLE;
      return std::unexpected(failed("Failed to create command pool", r));
    }
    const VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO, nullptr,
                                            c->command_pool_, VK_COMMAND_BUFFER_LEVEL_PRIMARY, 1};
    if (VkResult r = dfn.vkAllocateCommandBuffers(c->device_, &alloc, &c->command_buffer_); r != VK_SUCCESS) {
      c->command_buffer_ = VK_NULL_HANDLE;
      return std::unexpected(failed("Failed to allocate command buffers", r));
    }
  }

  // 9. Synchronisation.
  {
    // One semaphore is enough for acquiring, as a single fence keeps the frames from overlapping.
    auto available = create_semaphores(dfn, c->device_, 1);
    if (!available) return std::unexpected(available.error());
    c->image_available_ = available->front();
    // One per image, because the fence does not tell when presentation has finished with its
    // semaphore. Acquiring the same image again does, so the semaphore is picked by image index.
    auto finished = create_semaphores(dfn, c->device_, c->swapchain_.images.size());
    if (!finished) return std::unexpected(finished.error());
    c->render_finished_ = std::move(*finished);
    // Created signalled, because a frame begins by waiting for it. Unsignalled, the very first
    // wait would never end.
    const VkFenceCreateInfo info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO, nullptr, VK_FENCE_CREATE_SIGNALED_BIT};
    if (VkResult r = dfn.vkCreateFence(c->device_, &info, nullptr, &c->in_flight_); r != VK_SUCCESS) {
      c->in_flight_ = VK_NULL_HANDLE;
      return std::unexpected(failed("Failed to create fence", r));
    }
  }

  // 10. Layouts.
  if (auto primed = prime_layouts(dfn, c->device_, c->command_pool_, c->queue_, c->swapchain_.images);
      !primed)
    return std::unexpected(primed.error());
  return c;
}

// Up to the swap a failure leaves the members as they were and destroys the new objects. The later
// call to prime_layouts can still fail, and by then the members already describe the new
// swapchain. A caller holding framebuffers on the old views has to rebuild them.
std::expected<void, std::string> GpuContext::recreate_swapchain(uint32_t width, uint32_t height) {
  const vk::DeviceFns& dfn = device_fns_;
  // The old views and semaphores may still be in use by the last frame, so nothing can be
  // destroyed before the device is idle.
  if (VkResult r = dfn.vkDeviceWaitIdle(device_); r != VK_SUCCESS)
    return std::unexpected(failed("Failed waiting for device idle", r));
  auto next = create_swapchain(surface_fns_, surface_, physical_, swapchain_fns_, device_, swapchain_.handle,
                               width, height);
  if (!next) return std::unexpected(next.error());
  auto views = create_image_views(dfn, device_, next->images, next->format);
  if (!views) {
    swapchain_fns_.vkDestroySwapchainKHR(device_, next->handle, nullptr);
    return std::unexpected(views.error());
  }
  // The semaphores come before the swap, so that images, views and
  // semaphores always match one for one: the frame indexes them alike.
  auto finished = create_semaphores(dfn, device_, next->images.size());
  if (!finished) {
    for (VkImageView v : *views) dfn.vkDestroyImageView(device_, v, nullptr);
    swapchain_fns_.vkDestroySwapchainKHR(device_, next->handle, nullptr);
    return std::unexpected(finished.error());
  }
  // Nothing from here to the end of the swap can fail. The views go before the swapchain whose
  // images they refer to.
  for (VkImageView v : views_) dfn.vkDestroyImageView(device_, v, nullptr);
  swapchain_fns_.vkDestroySwapchainKHR(device_, swapchain_.handle, nullptr);
  swapchain_ = std::move(*next);
  views_ = std::move(*views);
  for (VkSemaphore s : render_finished_) dfn.vkDestroySemaphore(device_, s, nullptr);
  render_finished_ = std::move(*finished);
  return prime_layouts(dfn, device_, command_pool_, queue_, swapchain_.images);
}

// Children go before their parents: the device's objects first, the swapchain before its surface,
// the instance last. The null checks skip what make did not reach. library_ is a member and so
// outlives this body, which keeps the loader in memory during these calls.
GpuContext::~GpuContext() {
  if (device_) {
    const vk::DeviceFns& dfn = device_fns_;
    (void)dfn.vkDeviceWaitIdle(device_);
    if (image_available_) dfn.vkDestroySemaphore(device_, image_available_, nullptr);
    for (VkSemaphore s : render_finished_) dfn.vkDestroySemaphore(device_, s, nullptr);
    if (in_flight_) dfn.vkDestroyFence(device_, in_flight_, nullptr);
    // This frees the frame command buffer as well, so that one needs no call of its own.
    if (command_pool_) dfn.vkDestroyCommandPool(device_, command_pool_, nullptr);
    for (VkImageView v : views_) dfn.vkDestroyImageView(device_, v, nullptr);
    if (swapchain_.handle) swapchain_fns_.vkDestroySwapchainKHR(device_, swapchain_.handle, nullptr);
  }
  if (surface_) surface_fns_.vkDestroySurfaceKHR(instance_, surface_, nullptr);
  if (device_) device_fns_.vkDestroyDevice(device_, nullptr);
  if (instance_) instance_fns_.vkDestroyInstance(instance_, nullptr);
}

}  // namespace gfx::window::gpu::context
