#include "gfx-gpu/backend.hpp"

#include <memory>
#include <string>

namespace gfx::window::gpu {

Backend gpu_backend() {
  return [](const std::shared_ptr<WindowHandle>&) -> std::expected<std::unique_ptr<Renderer>, std::string> {
    return std::unexpected(std::string(kGpuUnavailable));
  };
}

}  // namespace gfx::window::gpu
