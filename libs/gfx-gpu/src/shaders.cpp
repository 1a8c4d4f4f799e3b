/*
 * Embeds the quad's vertex and fragment shader words as constant arrays and returns spans over
 * them, which stay valid for the whole run.
 */
#include "gfx-gpu/shaders.hpp"

namespace gfx::window::gpu::shaders {
namespace {

constexpr uint32_t kVertex[] =
#include "quad.vert.inc"
    ;
constexpr uint32_t kFragment[] =
#include "quad.frag.inc"
    ;

}  // namespace

std::span<const uint32_t> quad_vertex() { return kVertex; }
std::span<const uint32_t> quad_fragment() { return kFragment; }

}  // namespace gfx::window::gpu::shaders
