/*
 * Turns a native window into a Vulkan surface. window_handles reads an SDL window into a pair of
 * tagged display and window handles; required_surface_extension names the instance extension that
 * display needs; create_surface then matches the pair and calls the platform's create function.
 * The extension has to be enabled when the instance is created, so it is asked for before
 * create_surface can run. Unsupported systems travel along as named handles and are turned down
 * with a readable message in the later steps.
 */
#include "gfx-gpu/surface.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <fmt/format.h>
#include <xcb/xcb.h>
// Only the platform structures below: their prototypes stay off.
#include <vulkan/vulkan_android.h>
#include <vulkan/vulkan_wayland.h>
#include <vulkan/vulkan_xcb.h>
#include <vulkan/vulkan_xlib.h>

namespace gfx::window::gpu::renderer {

namespace {

// VK_KHR_win32_surface's structure and create call: its header wants the
// Windows headers, and the handles are plain pointers here.
struct Win32SurfaceCreateInfo {
  // A pointer to this structure goes straight to the driver, so the order and types of the fields
  // must match Vulkan's own layout.
  VkStructureType sType;
  const void* pNext;
  VkFlags flags;
  void* hinstance;
  void* hwnd;
};
using PFN_CreateWin32Surface = VkResult(VKAPI_PTR*)(VkInstance, const Win32SurfaceCreateInfo*,
                                                    const VkAllocationCallbacks*, VkSurfaceKHR*);

std::string pointer_text(const void* p) { return p ? fmt::format("{}", p) : std::string("none"); }

// Merges several lambdas into one visitor. std::visit must find a call for each alternative of the
// variant, so adding a handle type without a case here stops the build.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Loads `name` for the instance and calls it with the create-info.
template <class Fn, class Info>
std::expected<VkSurfaceKHR, std::string> create_with(PFN_vkGetInstanceProcAddr entry, VkInstance instance,
                                                     const char* name, const Info& info) {
  // The cast isn't checked: Fn and Info must be the ones that belong to `name`. The lookup gives
  // null when the instance doesn't offer the function, for example because its extension wasn't
  // enabled, and that is reported as a missing extension.
  auto create = reinterpret_cast<Fn>(entry(instance, name));
  if (!create)
    return std::unexpected("failed to create surface: " + vk::result_text(VK_ERROR_EXTENSION_NOT_PRESENT));
  // The caller owns the result. It is created without allocation callbacks, so it must also be
  // destroyed without them.
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  if (VkResult r = create(instance, &info, nullptr, &surface); r != VK_SUCCESS)
    return std::unexpected("failed to create surface: " + vk::result_text(r));
  return surface;
}

}  // namespace

// Text for error messages. A null pointer shows as none, as in Xcb { connection: none }, and {:?}
// puts the system name in quotes, as in Other { system: "windows" }.
std::string debug_text(const RawDisplayHandle& display) {
  return std::visit(
      Overloaded{
          [](const XlibDisplay& d) { return fmt::format("Xlib {{ display: {} }}", pointer_text(d.display)); },
          [](const XcbDisplay& d) {
            return fmt::format("Xcb {{ connection: {} }}", pointer_text(d.connection));
          },
          [](const WaylandDisplay& d) {
            return fmt::format("Wayland {{ display: {} }}", pointer_text(d.display));
          },
          [](const WindowsDisplay&) { return std::string("Windows"); },
          [](const AndroidDisplay&) { return std::string("Android"); },
          [](const AppKitDisplay&) { return std::string("AppKit"); },
          [](const OtherDisplay& d) { return fmt::format("Other {{ system: {:?} }}", d.system); },
      },
      display);
}

// Counterpart for windows; create_surface prints both texts side by side when a pair doesn't
// match.
std::string debug_text(const RawWindowHandle& window) {
  return std::visit(
      Overloaded{
          [](const XlibWindow& w) { return fmt::format("Xlib {{ window: {} }}", w.window); },
          [](const XcbWindow& w) { return fmt::format("Xcb {{ window: {} }}", w.window); },
          [](const WaylandWindow& w) {
            return fmt::format("Wayland {{ surface: {} }}", pointer_text(w.surface));
          },
          [](const Win32Window& w) {
            return fmt::format("Win32 {{ hwnd: {}, hinstance: {} }}", pointer_text(w.hwnd),
                               pointer_text(w.hinstance));
          },
          [](const AndroidNdkWindow& w) {
            return fmt::format("AndroidNdk {{ native_window: {} }}", pointer_text(w.native_window));
          },
          [](const AppKitWindow& w) {
            return fmt::format("AppKit {{ ns_view: {} }}", pointer_text(w.ns_view));
          },
          [](const OtherWindow& w) { return fmt::format("Other {{ system: {:?} }}", w.system); },
      },
      window);
}

std::expected<std::pair<RawDisplayHandle, RawWindowHandle>, std::string> window_handles(SDL_Window* window) {
  if (!window) return std::unexpected(std::string("no window"));
  SDL_SysWMinfo info;
  // SDL requires the version to be filled in before the query, since it tells SDL which layout of
  // the structure the caller was built with.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return std::unexpected(std::string(SDL_GetError()));
  // Typed handles come only from X11 and Wayland. The guards are needed because SDL declares the
  // matching union members only when built with that driver.
  switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
      return std::pair<RawDisplayHandle, RawWindowHandle>{XlibDisplay{info.info.x11.display},
                                                          XlibWindow{info.info.x11.window}};
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    case SDL_SYSWM_WAYLAND:
      return std::pair<RawDisplayHandle, RawWindowHandle>{WaylandDisplay{info.info.wl.display},
                                                          WaylandWindow{info.info.wl.surface}};
#endif
    default:
      break;
  }
  // Any other system is passed on by name. X11 and Wayland appear again because their cases above
  // vanish when SDL lacks the driver.
  const char* name = "unknown";
  switch (info.subsystem) {
    case SDL_SYSWM_WINDOWS:
      name = "windows";
      break;
    case SDL_SYSWM_X11:
      name = "x11";
      break;
    case SDL_SYSWM_DIRECTFB:
      name = "directfb";
      break;
    case SDL_SYSWM_COCOA:
      name = "cocoa";
      break;
    case SDL_SYSWM_UIKIT:
      name = "uikit";
      break;
    case SDL_SYSWM_WAYLAND:
      name = "wayland";
      break;
    case SDL_SYSWM_WINRT:
      name = "winrt";
      break;
    case SDL_SYSWM_ANDROID:
      name = "android";
      break;
    case SDL_SYSWM_VIVANTE:
      name = "vivante";
      break;
    case SDL_SYSWM_OS2:
      name = "os2";
      break;
    case SDL_SYSWM_HAIKU:
      name = "haiku";
      break;
    case SDL_SYSWM_KMSDRM:
      name = "kmsdrm";
      break;
    case SDL_SYSWM_RISCOS:
      name = "riscos";
      break;
    default:
      break;
  }
  // This counts as success: the caller gets a pair that required_surface_extension then rejects,
  // with a text such as: unsupported display handle: Other { system: "kmsdrm" }.
  return std::pair<RawDisplayHandle, RawWindowHandle>{OtherDisplay{name}, OtherWindow{name}};
}

// The returned pointers refer to string literals, so they stay valid and need no freeing.
std::expected<const char*, std::string> required_surface_extension(const RawDisplayHandle& display) {
  return std::visit(
      Overloaded{
          [](const AppKitDisplay&) -> std::expected<const char*, std::string> {
            return "VK_EXT_metal_surface";
          },
          [](const XlibDisplay&) -> std::expected<const char*, std::string> {
            return VK_KHR_XLIB_SURFACE_EXTENSION_NAME;
          },
          [](const XcbDisplay&) -> std::expected<const char*, std::string> {
            return VK_KHR_XCB_SURFACE_EXTENSION_NAME;
          },
          [](const WaylandDisplay&) -> std::expected<const char*, std::string> {
            return VK_KHR_WAYLAND_SURFACE_EXTENSION_NAME;
          },
          [](const WindowsDisplay&) -> std::expected<const char*, std::string> {
            return "VK_KHR_win32_surface";
          },
          [](const AndroidDisplay&) -> std::expected<const char*, std::string> {
            return VK_KHR_ANDROID_SURFACE_EXTENSION_NAME;
          },
          [&](const OtherDisplay&) -> std::expected<const char*, std::string> {
            // Captures the whole variant, not just the alternative, because debug_text takes a
            // RawDisplayHandle.
            return std::unexpected(fmt::format("unsupported display handle: {}", debug_text(display)));
          },
      },
      display);
}

std::expected<VkSurfaceKHR, std::string> create_surface(PFN_vkGetInstanceProcAddr entry, VkInstance instance,
                                                        const RawDisplayHandle& display,
                                                        const RawWindowHandle& window) {
  // Each branch needs both halves of the pair to be of the same system; an Xlib display with a
  // Wayland window matches none and reaches the error at the end. The info structures live on the
  // stack, which is enough because Vulkan reads them only during the call. The native window must
  // outlive the surface.
  if (auto* d = std::get_if<XlibDisplay>(&display); d && std::holds_alternative<XlibWindow>(window)) {
    // Refused here with a clear message, because Vulkan requires a valid display pointer and
    // needn't report a null one.
    if (!d->display) return std::unexpected(std::string("xlib display handle without a display"));
    VkXlibSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR, nullptr, 0,
                                    static_cast<Display*>(d->display), std::get<XlibWindow>(window).window};
    return create_with<PFN_vkCreateXlibSurfaceKHR>(entry, instance, "vkCreateXlibSurfaceKHR", info);
  }
  if (auto* d = std::get_if<XcbDisplay>(&display); d && std::holds_alternative<XcbWindow>(window)) {
    if (!d->connection) return std::unexpected(std::string("xcb display handle without a connection"));
    VkXcbSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR, nullptr, 0,
                                   static_cast<xcb_connection_t*>(d->connection),
                                   std::get<XcbWindow>(window).window};
    return create_with<PFN_vkCreateXcbSurfaceKHR>(entry, instance, "vkCreateXcbSurfaceKHR", info);
  }
  if (auto* d = std::get_if<WaylandDisplay>(&display); d && std::holds_alternative<WaylandWindow>(window)) {
    VkWaylandSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_WAYLAND_SURFACE_CREATE_INFO_KHR, nullptr, 0,
                                       static_cast<wl_display*>(d->display),
                                       static_cast<wl_surface*>(std::get<WaylandWindow>(window).surface)};
    return create_with<PFN_vkCreateWaylandSurfaceKHR>(entry, instance, "vkCreateWaylandSurfaceKHR", info);
  }
  // The display alternative only marks the system here; both native handles come from the window
  // half.
  if (std::holds_alternative<WindowsDisplay>(display) && std::holds_alternative<Win32Window>(window)) {
    const auto& w = std::get<Win32Window>(window);
    Win32SurfaceCreateInfo info{VK_STRUCTURE_TYPE_WIN32_SURFACE_CREATE_INFO_KHR, nullptr, 0, w.hinstance,
                                w.hwnd};
    return create_with<PFN_CreateWin32Surface>(entry, instance, "vkCreateWin32SurfaceKHR", info);
  }
  // As on Windows, the window alone supplies the native handle.
  if (std::holds_alternative<AndroidDisplay>(display) && std::holds_alternative<AndroidNdkWindow>(window)) {
    VkAndroidSurfaceCreateInfoKHR info{
        VK_STRUCTURE_TYPE_ANDROID_SURFACE_CREATE_INFO_KHR, nullptr, 0,
        static_cast<ANativeWindow*>(std::get<AndroidNdkWindow>(window).native_window)};
    return create_with<PFN_vkCreateAndroidSurfaceKHR>(entry, instance, "vkCreateAndroidSurfaceKHR", info);
  }
  // Names both halves, so a mismatch can be told from an unsupported system: a Windows display
  // with a null Wayland surface reads Windows / Wayland { surface: none }.
  return std::unexpected(fmt::format("unsupported display/window handle pair: {} / {}", debug_text(display),
                                     debug_text(window)));
}

}  // namespace gfx::window::gpu::renderer
