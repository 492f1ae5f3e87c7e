#include "engine/graphics/builtin_shaders.h"

#include <string>

#include "engine/graphics/shader.h"

namespace engine {
namespace {

// Quads as the batcher sends them: target pixels, uv, colour, and a per-fragment clip rectangle.
const char* kQuadVertex = R"(  vertex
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
const char* kStencilProperties = R"(property _Stencil int 0
property _StencilComp int 8
property _StencilOp int 0
property _StencilReadMask int 255
property _StencilWriteMask int 255
)";

const char* kStencilState =
    "  stencil ref [_Stencil] comp [_StencilComp] pass [_StencilOp] read_mask [_StencilReadMask] "
    "write_mask [_StencilWriteMask]\n";

// `uniforms` declares the extra properties; `grey` is a GLSL condition that turns the texel grey.
std::string QuadShader(const std::string& name, const std::string& extra_properties,
                       const std::string& uniforms, const std::string& grey) {
  return "shader \"" + name +
         "\"\nqueue 3000\nproperty _MainTex texture white\nproperty _Color colour 1 1 1 1\n" +
         kStencilProperties + extra_properties + "pass\n" + kStencilState + kQuadVertex + R"(  fragment
#version 330 core
in vec2 v_uv;
in vec4 v_color;
flat in vec4 v_clip;
uniform sampler2D _MainTex;
uniform vec4 _Color;
)" + uniforms +
         R"(
out vec4 o_color;
void main() {
  vec2 p = gl_FragCoord.xy;
  if (p.x < v_clip.x || p.y < v_clip.y || p.x > v_clip.z || p.y > v_clip.w) discard;
  vec4 c = texture(_MainTex, v_uv) * v_color * _Color;
  if ()" +
         grey + R"() c.rgb = vec3(dot(c.rgb, vec3(0.299, 0.587, 0.114)));
  // Fully transparent texels neither draw nor mark the stencil: sprite masks follow their alpha.
  if (c.a < 0.004) discard;
  o_color = c;
}
  end
end
)";
}

// Graphics.Blit without a material: the source's texels as they are.
std::string BlitCopyShader() {
  return std::string("shader \"Hidden/BlitCopy\"\nproperty _MainTex texture white\npass\n  blend off\n") +
         kQuadVertex + R"(  fragment
#version 330 core
in vec2 v_uv;
uniform sampler2D _MainTex;
out vec4 o_color;
void main() { o_color = texture(_MainTex, v_uv); }
  end
end
)";
}

}  // namespace

void RegisterBuiltinShaders() {
  Shader::RegisterBuiltin(BlitCopyShader(), "builtin:Hidden/BlitCopy");
  const std::string switches = "property _Gray float 0\nproperty _ShowGrayScale float 0\n";
  const std::string uniforms = "uniform float _Gray;\nuniform float _ShowGrayScale;\n";
  const std::string switch_test = "_Gray > 0.5 || _ShowGrayScale > 0.5";
  for (const char* name : {"Sprites/Default", "UI/Default"})
    Shader::RegisterBuiltin(QuadShader(name, switches, uniforms, switch_test),
                            std::string("builtin:") + name);
  // The grey-out shader is grey while "_Model" is 0.
  Shader::RegisterBuiltin(QuadShader("Unlit/ImageGreyShader", switches + "property _Model float 1\n",
                                     uniforms + "uniform float _Model;\n", switch_test + " || _Model < 0.5"),
                          "builtin:Unlit/ImageGreyShader");
}

}  // namespace engine
