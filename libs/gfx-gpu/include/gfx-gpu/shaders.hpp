#pragma once
// The two programs of the GPU pipeline as SPIR-V 1.0 words, compiled from
// the GLSL 450 sources in shaders/ when the library is built; entry point
// "main" in both.
//
// Vertex program: the position in framebuffer pixels goes through the
// surface pre-transform of the uniform block (rot_a x + rot_b y + rot_t)
// into normalised device coordinates (p / screen_size × 2 − 1); uv, colour,
// selector and extra pass on unchanged (fragment locations 0 to 3).
// Fragment program: by the selector, tested against 3.5, 2.5, 1.5 and 0.5
// in that order: NV12 video (BT.709 limited range, clamped), RGBA video,
// the analytic rounded shadow (fragments below 0.003 coverage discarded),
// the image atlas, else the colour with its alpha times the text atlas's
// red channel. Result at location 0.

#include <cstdint>
#include <span>

namespace gfx::window::gpu::shaders {

std::span<const uint32_t> quad_vertex();
std::span<const uint32_t> quad_fragment();

}  // namespace gfx::window::gpu::shaders
