#include "engine/graphics/builtin_shaders.h"

#include <string>

#include "engine/graphics/builtin_shader_parts.h"
#include "engine/graphics/shader.h"

namespace engine {
namespace {

using namespace shader_parts;

// What every sprite and UI material of the game may set: greying, zoom, distortion, scrolling,
// the gold / white / translucent tints and a glow. The defaults change nothing.
const char* kQuadProperties = R"(property _MainTex texture white
property _Color colour 1 1 1 1
property _Gray float 0
property _ShowGrayScale float 0
property _BlackAndWhite int 0
property _ToColor colour 0.299 0.587 0.114 1
property _Zoom float 1
property _DistortionMask texture white
property _DistortionFreq float 0
property _DistortionAmp float 0 switch
property _DistortionSpeed float 0
property _DistortionDir vector 1 0 0 0
property _ScrollingSpeedX float 0
property _ScrollingSpeedY float 0
property _ShowGold float 0 switch
property _GoldProgress float 0
property _Transparency float 1
property _White float 0
property _Glow float 0
)";

const char* kQuadUniforms = R"(uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform float _Gray, _ShowGrayScale, _BlackAndWhite;
uniform vec4 _ToColor;
uniform float _Zoom;
uniform sampler2D _DistortionMask;
uniform float _DistortionFreq, _DistortionAmp, _DistortionSpeed;
uniform vec4 _DistortionDir;
uniform float _ScrollingSpeedX, _ScrollingSpeedY;
uniform float _ShowGold, _GoldProgress, _Transparency, _White, _Glow;
uniform vec4 _Time;
)";

// `extra` declares more properties; `grey` is a GLSL condition that turns the texel grey; `blend`
// a pass's blend line (default: straight alpha).
std::string QuadShader(const std::string& name, const std::string& extra, const std::string& uniforms,
                       const std::string& grey, const std::string& blend = "") {
  return "shader \"" + name + "\"\nqueue 3000\n" + kQuadProperties + kStencilProperties + extra + "pass\n" +
         kStencilState + blend + kVertex + kFragmentHead + kQuadUniforms + uniforms + R"(
void main() {
  if (Clipped()) discard;
  vec2 uv = v_uv;
  if (_Zoom > 0.0 && _Zoom != 1.0) uv = (uv - 0.5) / _Zoom + 0.5;
#ifdef _DistortionAmp_ON
  {
    // A sine wave across the direction, moving with time, where the mask is bright.
    vec2 d = dot(_DistortionDir.xy, _DistortionDir.xy) > 0.0 ? normalize(_DistortionDir.xy) : vec2(1.0, 0.0);
    float wave = sin(dot(v_uv, vec2(-d.y, d.x)) * _DistortionFreq + _Time.y * _DistortionSpeed);
    uv += d * wave * _DistortionAmp * texture(_DistortionMask, v_uv).r;
  }
#endif
  uv += vec2(_ScrollingSpeedX, _ScrollingSpeedY);
  vec4 c = texture(_MainTex, uv) * v_color * _Color;
  float lum = dot(c.rgb, _ToColor.rgb);
  if ()" +
         grey + R"() c.rgb = vec3(lum);
#ifdef _ShowGold_ON
  if (_ShowGold > 0.5) {
    // Gold leaf: the picture's light in gold, with a gleam sweeping across.
    float gleam = smoothstep(0.85, 1.0, sin((v_uv.x + v_uv.y) * 5.0 - _Time.y * 2.5));
    c.rgb = vec3(1.0, 0.8, 0.32) * (0.3 + 1.15 * lum) + vec3(0.35, 0.3, 0.15) * gleam;
  }
#endif
  c.rgb = mix(c.rgb, vec3(1.0), clamp(_White, 0.0, 1.0));
  c.rgb *= 1.0 + 0.8 * max(_Glow, 0.0);
  c.a *= _Transparency;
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
         kVertex + R"(  fragment
#version 330 core
in vec2 v_uv;
uniform sampler2D _MainTex;
out vec4 o_color;
void main() { o_color = texture(_MainTex, v_uv); }
  end
end
)";
}

// What a sprite mask draws: nothing but the stencil, where the texel's alpha is above the cutoff
// that the vertex colour's alpha carries (so masks with different cutoffs still batch).
std::string SpriteMaskShader() {
  return std::string("shader \"Hidden/SpriteMask\"\nproperty _MainTex texture white\npass\n") + kVertex +
         kFragmentHead + R"(
uniform sampler2D _MainTex;
void main() {
  if (Clipped() || texture(_MainTex, v_uv).a <= v_color.a) discard;
  o_color = vec4(0.0);
}
  end
end
)";
}

}  // namespace

void RegisterBuiltinShaders() {
  Shader::RegisterBuiltin(BlitCopyShader(), "builtin:Hidden/BlitCopy");
  Shader::RegisterBuiltin(SpriteMaskShader(), "builtin:Hidden/SpriteMask");
  const std::string grey = "_Gray > 0.5 || _ShowGrayScale > 0.5 || _BlackAndWhite > 0.5";
  for (const char* name : {"Sprites/Default", "UI/Default"})
    Shader::RegisterBuiltin(QuadShader(name, "", "", grey), std::string("builtin:") + name);
  // The grey-out shader is grey while "_Model" is 0.
  Shader::RegisterBuiltin(QuadShader("Unlit/ImageGreyShader", "property _Model float 1\n",
                                     "uniform float _Model;\n", grey + " || _Model < 0.5"),
                          "builtin:Unlit/ImageGreyShader");
  // Skeleton meshes: one shader per slot blend mode, for straight and premultiplied alpha pages.
  struct SkeletonBlend {
    const char* name;
    const char* straight;
    const char* premultiplied;
  };
  static const SkeletonBlend kBlends[] = {
      {"Normal", "src_alpha one_minus_src_alpha one one_minus_src_alpha", "one one_minus_src_alpha"},
      {"Additive", "src_alpha one", "one one"},
      {"Multiply", "dst_colour one_minus_src_alpha", "dst_colour one_minus_src_alpha"},
      {"Screen", "one one_minus_src_colour", "one one_minus_src_colour"}};
  for (const auto& b : kBlends)
    for (bool pma : {false, true}) {
      std::string name = std::string("Skeleton/") + b.name + (pma ? "-PMA" : "");
      std::string blend = std::string("  blend ") + (pma ? b.premultiplied : b.straight) + "\n";
      Shader::RegisterBuiltin(QuadShader(name, "", "", grey, blend), "builtin:" + name);
    }
  RegisterContentShaders();
}

}  // namespace engine
