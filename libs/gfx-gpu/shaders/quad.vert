#version 450
// Framebuffer pixels through the surface pre-transform into clip space.

layout(set = 0, binding = 0) uniform Ubo {
  vec2 screen_size;
  vec2 rot_a;
  vec2 rot_b;
  vec2 rot_t;
} ubo;

layout(location = 0) in vec2 in_pos;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_color;
layout(location = 3) in float in_tex;
layout(location = 4) in vec4 in_extra;

layout(location = 0) out vec2 frag_uv;
layout(location = 1) out vec4 frag_color;
layout(location = 2) out float frag_tex;
layout(location = 3) out vec4 frag_extra;

void main() {
  vec2 p = ubo.rot_a * in_pos.x + ubo.rot_b * in_pos.y + ubo.rot_t;
  vec2 ndc = p / ubo.screen_size * 2.0 - vec2(1.0, 1.0);
  gl_Position = vec4(ndc.x, ndc.y, 0.0, 1.0);
  frag_uv = in_uv;
  frag_color = in_color;
  frag_tex = in_tex;
  frag_extra = in_extra;
}
