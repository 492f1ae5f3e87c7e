#pragma once
// Pieces the host's own shader files share: the vertex stage every quad and mesh draws with, the
// stencil properties a material sets, and GLSL noise.
namespace engine::shader_parts {

// Quads and meshes as the batcher sends them: target pixels, uv, colour, and a per-fragment clip
// rectangle.
inline constexpr const char* kVertex = R"(  vertex
#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_clip;
uniform vec2 _ScreenSize;
out vec2 v_uv;
out vec4 v_color;
flat out vec4 v_clip;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_clip = a_clip;
  gl_Position = vec4(a_pos / _ScreenSize * 2.0 - 1.0, 0.0, 1.0);
}
  end
)";

// The stencil comes from the material, so a card and its sprites can share a reference.
inline constexpr const char* kStencilProperties = R"(property _Stencil int 0
property _StencilComp int 8
property _StencilOp int 0
property _StencilReadMask int 255
property _StencilWriteMask int 255
)";

inline constexpr const char* kStencilState =
    "  stencil ref [_Stencil] comp [_StencilComp] pass [_StencilOp] read_mask [_StencilReadMask] "
    "write_mask [_StencilWriteMask]\n";

// The fragment stage's inputs and the clip-rectangle test.
inline constexpr const char* kFragmentHead = R"(  fragment
#version 330 core
in vec2 v_uv;
in vec4 v_color;
flat in vec4 v_clip;
out vec4 o_color;
bool Clipped() {
  vec2 p = gl_FragCoord.xy;
  return p.x < v_clip.x || p.y < v_clip.y || p.x > v_clip.z || p.y > v_clip.w;
}
)";

// Value noise and a few octaves of it, in 0..1.
inline constexpr const char* kNoise = R"(
float Hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float Noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(Hash(i), Hash(i + vec2(1.0, 0.0)), u.x), mix(Hash(i + vec2(0.0, 1.0)), Hash(i + vec2(1.0)), u.x), u.y);
}
float Fbm(vec2 p) {
  float v = 0.0, a = 0.5;
  for (int k = 0; k < 4; ++k) { v += a * Noise(p); p *= 2.03; a *= 0.5; }
  return v / 0.9375;
}
)";

}  // namespace engine::shader_parts
