#version 450
// One of five colourings per vertex, by the texture selector: NV12 video,
// RGBA video, analytic rounded shadow, image atlas, text-atlas coverage
// (solid fills sample its full-coverage texel at uv 0, 0).

layout(set = 0, binding = 1) uniform sampler2D tex_sampler;
layout(set = 0, binding = 2) uniform sampler2D image_sampler;
layout(set = 0, binding = 3) uniform sampler2D video_sampler;
layout(set = 0, binding = 4) uniform sampler2D video_y_sampler;
layout(set = 0, binding = 5) uniform sampler2D video_uv_sampler;

layout(location = 0) in vec2 frag_uv;
layout(location = 1) in vec4 frag_color;
layout(location = 2) in float frag_tex;
layout(location = 3) in vec4 frag_extra;

layout(location = 0) out vec4 final_color;

void main() {
  if (frag_tex > 3.5) {
    // BT.709, limited range.
    float y = texture(video_y_sampler, frag_uv).r * 255.0;
    vec2 c = texture(video_uv_sampler, frag_uv).rg * 255.0;
    float yy = 1.1643835 * (y - 16.0);
    float u = c.x - 128.0;
    float v = c.y - 128.0;
    vec3 rgb = vec3(yy + 1.7927408 * v, yy - 0.21324860 * u - 0.53290927 * v, yy + 2.1124017 * u) / 255.0;
    final_color = vec4(clamp(rgb, 0.0, 1.0), frag_color.a);
  } else if (frag_tex > 2.5) {
    vec4 t = texture(video_sampler, frag_uv);
    final_color = vec4(t.rgb, t.a * frag_color.a);
  } else if (frag_tex > 1.5) {
    // Rounded box: uv = (radius, sigma), extra = (centre, half size).
    float r = frag_uv.x;
    float sigma = frag_uv.y;
    vec2 d = abs(gl_FragCoord.xy - frag_extra.xy) - frag_extra.zw + vec2(r, r);
    float dist = length(max(d, vec2(0.0))) + min(max(d.x, d.y), 0.0) - r;
    float coverage = dist <= 0.0 ? 1.0 : exp(-dist * dist / (2.0 * sigma * sigma));
    if (coverage < 0.003) {
      discard;
    }
    final_color = vec4(frag_color.rgb, frag_color.a * coverage);
  } else if (frag_tex > 0.5) {
    vec4 t = texture(image_sampler, frag_uv);
    final_color = vec4(t.rgb, t.a * frag_color.a);
  } else {
    final_color = frag_color * vec4(1.0, 1.0, 1.0, texture(tex_sampler, frag_uv).r);
  }
}
