/*
 * Wraps the renderer's construction in a callable that holds its own copy of the options, tries
 * GpuRenderer::make per window and passes its error on.
 */
#include "gfx-gpu/backend.hpp"

#include <memory>
#include <string>

#include "gfx-gpu/gpu_renderer.hpp"

namespace gfx::window::gpu {

Backend gpu_backend(GpuOptions options) {
  return [options](const std::shared_ptr<WindowHandle>& window)
             -> std::expected<std::unique_ptr<Renderer>, std::string> {
    auto r = GpuRenderer::make(window, options);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::unique_ptr<Renderer>(std::move(*r));
  };
}

}  // namespace gfx::window::gpu
