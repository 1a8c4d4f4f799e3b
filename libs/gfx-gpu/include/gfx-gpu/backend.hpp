#pragma once
// The GPU backend of the window shell. Until the Vulkan renderer's frame
// exists, the factory creates no renderer: every call fails with
// kGpuUnavailable, so a window with the CPU backend as its fallback draws on
// the CPU and a window with this backend alone fails to start.

#include <string_view>

#include "gfx/window/renderer.hpp"

namespace gfx::window::gpu {

inline constexpr std::string_view kGpuUnavailable = "the Vulkan renderer is not part of this build yet";

// The GPU backend of the window shell.
Backend gpu_backend();

}  // namespace gfx::window::gpu
