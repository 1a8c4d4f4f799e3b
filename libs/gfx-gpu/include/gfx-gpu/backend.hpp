#pragma once
// The GPU backend of the window shell: a factory that creates the Vulkan
// renderer for the shell's window, or answers why it cannot (the loader
// cannot be opened, no device can present, a creation step failed), so the
// shell can fall back to the CPU renderer.
//
// A machine whose every presentable device is a software rasteriser (device
// type CPU, such as lavapipe) draws faster with the CPU renderer: with
// software_device false the factory then answers kSoftwareOnly. The
// program's default run asks that way; the --gpu switch and the tests
// accept the software device.

#include "gfx-gpu/vk.hpp"
#include "gfx/window/renderer.hpp"

namespace gfx::window::gpu {

struct GpuOptions {
  // False: refuse when only software rasterisers can present.
  bool software_device = true;
  // The Vulkan loader library to open.
  const char* loader_library = vk::kLoaderLibrary;
};

inline constexpr const char* kSoftwareOnly = "only a software Vulkan device can present to the window";

Backend gpu_backend(GpuOptions options = {});

}  // namespace gfx::window::gpu
