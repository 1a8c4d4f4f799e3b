#pragma once
// The window's native handles and the Vulkan surface made from them.
//
// A window is described by two raw handles: the display (the connection to
// the window system) and the window itself, each tagged with the window
// system's kind. create_surface knows five pairs (Xlib, Xcb, Wayland,
// Windows/Win32, Android/Android NDK); any other pair, mixed kinds
// included, is "unsupported display/window handle pair: {} / {}" with the
// handles' debug texts. An Xlib display without a display pointer and an Xcb
// display without a connection are errors of their own, checked before any
// Vulkan call. A failed create call is "failed to create surface: {}" with
// the result's text. Nothing is created when an error is returned; the
// caller owns and destroys the surface.

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <variant>

#include "gfx-gpu/vk.hpp"

struct SDL_Window;

namespace gfx::window::gpu::renderer {

// Display handles. Null pointers mean absent.
struct XlibDisplay {
  void* display = nullptr;
};
struct XcbDisplay {
  void* connection = nullptr;
};
struct WaylandDisplay {
  void* display = nullptr;
};
struct WindowsDisplay {};
struct AndroidDisplay {};
struct AppKitDisplay {};
// A window system this program has no surface for, by name.
struct OtherDisplay {
  std::string system;
};
using RawDisplayHandle = std::variant<XlibDisplay, XcbDisplay, WaylandDisplay, WindowsDisplay, AndroidDisplay,
                                      AppKitDisplay, OtherDisplay>;

// Window handles.
struct XlibWindow {
  unsigned long window = 0;
};
struct XcbWindow {
  uint32_t window = 0;
};
struct WaylandWindow {
  void* surface = nullptr;
};
struct Win32Window {
  void* hwnd = nullptr;
  void* hinstance = nullptr;  // optional
};
struct AndroidNdkWindow {
  void* native_window = nullptr;
};
struct AppKitWindow {
  void* ns_view = nullptr;
};
struct OtherWindow {
  std::string system;
};
using RawWindowHandle = std::variant<XlibWindow, XcbWindow, WaylandWindow, Win32Window, AndroidNdkWindow,
                                     AppKitWindow, OtherWindow>;

// Debug texts, e.g. "Xlib { display: 0x5581 }", "Xcb { connection: none }",
// "Win32 { hwnd: 0x10, hinstance: none }", "Windows".
std::string debug_text(const RawDisplayHandle& display);
std::string debug_text(const RawWindowHandle& window);

// The handles of an SDL window (X11 gives the Xlib pair, Wayland the
// Wayland pair, other systems their names); the error is SDL's text.
std::expected<std::pair<RawDisplayHandle, RawWindowHandle>, std::string> window_handles(SDL_Window* window);

// The instance extension a display kind needs for its surfaces, or
// "unsupported display handle: {}".
std::expected<const char*, std::string> required_surface_extension(const RawDisplayHandle& display);

// Creates the surface through the pair's extension, loaded for `instance`
// through `entry`. An extension function the instance does not offer is
// "failed to create surface: " with the text of ERROR_EXTENSION_NOT_PRESENT.
std::expected<VkSurfaceKHR, std::string> create_surface(PFN_vkGetInstanceProcAddr entry, VkInstance instance,
                                                        const RawDisplayHandle& display,
                                                        const RawWindowHandle& window);

}  // namespace gfx::window::gpu::renderer
