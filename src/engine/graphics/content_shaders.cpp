// The shaders the battle and world presentation name, as the host's built-in defaults (a shader
// of the same name in a game's bundles wins). Their properties mean what the presentation writes.
#include <string>

#include "engine/graphics/builtin_shader_parts.h"
#include "engine/graphics/builtin_shaders.h"
#include "engine/graphics/shader.h"

namespace engine {
namespace {

using namespace shader_parts;

// Starts a shader's text; the caller appends the properties first and then one or more passes. The
// shader line needs no closing word: in the texts below the indented "end" closes a stage and the
// last "end" closes the pass, which is why several passes can simply follow one another. The name
// is pasted between quotes as it is, so it must not contain a quote itself.
std::string Head(const std::string& name) { return "shader \"" + name + "\"\nqueue 3000\n"; }

// The burn transition. _MainTex is the camera's live picture, _SrcTex the picture that burns
// away (the frozen screenshot, or the live one). Pass 0: a front of fire sweeps across (along y
// when _Vertical > 0, else along x; from both sides when _LeftOrRight is 1) leaving glowing
// edges, then ash, then the live picture. Pass 1: embers over the burning edge of its input.
// Pass 2: the picture dissolves in burning blots as _Progress2 goes from 0 to 6.5.
std::string DissolveBurning() {
  // One property list serves all three passes. Passes 0 and 1 follow _Progress, _Params, _Vertical
  // and _LeftOrRight, while pass 2 follows the properties ending in 2 and _Scale; _BurningColor is
  // shared by all. In _Params, y is how far noise bends the front, z the length of the ash band
  // and w that of the burning band. The red of 1.5 is above 1 on purpose of brightness: the passes
  // cap their sums at 1 when they write a burning texel.
  const std::string props = R"(property _MainTex texture white
property _SrcTex texture white
property _LeftOrRight float 0
property _Progress float 0
property _Vertical float 1
property _Params vector 0.7 0.4 0.35 0.5
property _BurningColor colour 1.5 0.5 0 1
property _NoiseInBurningArea float 100
property _Progress2 float 0
property _Scale float 0.35
property _NoiseInBurningArea2 float 1000
property _BurningArea2 float 0.1
)";
  // Pasted into every pass, with kFragmentHead in front because #version must precede other GLSL.
  // Passed keeps the sweep complete at both ends: s plus the shifted warp lies in 0..1 +
  // _Params.y, and _Progress 2.8 is the full run. With the defaults reach ends at 1 + 0.35 + 0.5 +
  // 0.4 = 2.25, and the last point to burn is at 1.4, leaving 0.85, exactly burn plus ash. At 0
  // nothing has been passed. With _LeftOrRight set, s is 0 at both borders and 1 in the middle, so
  // x = 0.25 gives 0.5.
  const std::string common = std::string(kFragmentHead) + kNoise + R"(
uniform sampler2D _MainTex, _SrcTex;
uniform float _LeftOrRight, _Progress, _Vertical, _NoiseInBurningArea;
uniform vec4 _Params, _BurningColor;
uniform float _Progress2, _Scale, _NoiseInBurningArea2, _BurningArea2;
uniform vec4 _Time;
// How far the front has gone past this point: < 0 not reached, 0.._Params.w burning, then ash
// for _Params.z, then burnt through.
float Passed(vec2 uv) {
  float s = _Vertical > 0.0 ? uv.y : uv.x;
  if (_LeftOrRight > 0.5) s = 1.0 - abs(s * 2.0 - 1.0);
  float warp = (Fbm(uv * 6.0) - 0.5) * _Params.y;
  float reach = _Progress / 2.8 * (1.0 + _Params.z + _Params.w + _Params.y);
  return reach - (s + warp + _Params.y * 0.5);
}
vec3 Fire(vec2 uv, float heat) {
  float flicker = 0.75 + 0.5 * Noise(uv * _NoiseInBurningArea * 0.1 + vec2(0.0, _Time.y * 3.0));
  return _BurningColor.rgb * heat * flicker;
}
)";
  // Turns the distance from Passed into three looks. With the defaults, x = 0.25 is halfway
  // through the burning band of 0.5, so t = 0.5 mixes half the scorch with fire at half heat. From
  // x = 0.5 the ash band of 0.35 begins: the live picture stays hidden for its first fifth,
  // through smoothstep, and is whole at x = 0.85. The 1e-3 floors keep both divisions defined when
  // a band is set to 0. Blending is off, so the result replaces the target's texel.
  const std::string pass0 = "pass\n  blend off\n" + std::string(kVertex) + common + R"(
void main() {
  vec4 old = texture(_SrcTex, v_uv), live = texture(_MainTex, v_uv);
  float x = Passed(v_uv), burn = max(_Params.w, 1e-3), ash = max(_Params.z, 1e-3);
  if (x < 0.0) { o_color = old; return; }
  if (x < burn) {
    // The edge: the old picture scorches, then glows.
    float t = x / burn;
    vec3 scorched = mix(old.rgb, old.rgb * vec3(0.35, 0.2, 0.1), t);
    o_color = vec4(min(scorched + Fire(v_uv, t), vec3(1.0)), 1.0);
    return;
  }
  float t = clamp((x - burn) / ash, 0.0, 1.0);
  vec3 cinders = vec3(0.08, 0.06, 0.05) + Fire(v_uv, 0.35 * (1.0 - t));
  o_color = vec4(mix(cinders, live.rgb, smoothstep(0.2, 1.0, t)), 1.0);
}
  end
end
)";
  // Calls the same Passed as pass 0, so both need the same _Progress and _Params or the embers
  // leave the edge. near is a tent over the distance: with burn = 0.5 it is 0 at x = 0, 1 at x =
  // 0.4 and 0 again at x = 0.8, so the glow reaches a little into the ash. step turns the noise
  // into separate sparks: a texel below 0.82 adds a quarter of the burning colour, one at or above
  // it adds 1.25 times, both scaled by near.
  const std::string pass1 = "pass\n  blend off\n" + std::string(kVertex) + common + R"(
void main() {
  vec4 c = texture(_MainTex, v_uv);
  float x = Passed(v_uv), burn = max(_Params.w, 1e-3);
  float near = x >= 0.0 && x < burn * 1.6 ? 1.0 - abs(x / (burn * 0.8) - 1.0) : 0.0;
  float spark = step(0.82, Noise(v_uv * _NoiseInBurningArea + vec2(0.0, -_Time.y * 6.0)));
  o_color = vec4(min(c.rgb + _BurningColor.rgb * near * (0.25 + spark), vec3(1.0)), 1.0);
}
  end
end
)";
  // n is the value of _Progress2 at which a texel catches fire. Fbm and Noise stay within 0..1, so
  // n is at most 5.5 + 0.3 = 5.8. The default edge is 0.1 * 5.5 = 0.55 wide, so the last texel is
  // through by 6.35, before the end of the run at 6.5; a much wider _BurningArea2 would leave some
  // still burning there. Unlike pass 0 the glow is strongest as a texel catches and fades to char
  // as t nears 1. A larger _Scale stretches the noise into bigger blots.
  const std::string pass2 = "pass\n  blend off\n" + std::string(kVertex) + common + R"(
void main() {
  vec4 old = texture(_SrcTex, v_uv), live = texture(_MainTex, v_uv);
  float n = Fbm(v_uv / max(_Scale, 1e-3)) * 5.5 + Noise(v_uv * _NoiseInBurningArea2 * 0.05) * 0.3;
  float x = _Progress2 - n;  // > 0: burnt through
  float edge = max(_BurningArea2, 1e-3) * 5.5;
  if (x < 0.0) { o_color = old; return; }
  if (x < edge) {
    float t = x / edge;
    o_color = vec4(min(mix(old.rgb, vec3(0.1, 0.05, 0.02), t) + _BurningColor.rgb * (1.0 - t), vec3(1.0)), 1.0);
    return;
  }
  o_color = live;
}
  end
end
)";
  // The order here fixes the pass numbers, so a new pass belongs at the end. Properties come
  // before the passes because they are shared, while each pass carries its own complete vertex and
  // fragment text.
  return Head("Hidden/DissolveBurningImageEffect") + props + pass0 + pass1 + pass2;
}

// A reflection drawn on a quad: _MainTex is the reflection camera's picture, waving through two
// scrolling displacement maps, tinted, darker with depth.
std::string Water() {
  // Subtracting 0.5 centres the displacement, so a mid-grey texel moves nothing. The two maps
  // together shift uv by at most 1 * amount, which is 0.1 with the defaults. They scroll in
  // opposite directions along x, and the second is also scaled by 1.7 and drifts in y, so their
  // patterns do not move as one. _xPositionOffset moves the waves but not the picture. The
  // darkening at depth 1 is 0.65 for a _WaterHeight of 0.5, and 0.3 for 1, since mix runs on past
  // its end.
  return Head("Unlit/WaterShader") + R"(property _MainTex texture white
property _DispMap1 texture grey
property _DispMap2 texture grey
property _ReflDistort float 0.1
property _WaterTint colour 1 1 1 1
property _WaterSpeed1 float 0.4
property _WaterSpeed2 float 0.2
property _WaterHeight float 0.5
property _xPositionOffset float 1
property _transparency float 1
property _distPerspectiveLink float 1
)" + kStencilProperties +
         "pass\n" + kStencilState + kVertex + kFragmentHead + R"(
uniform sampler2D _MainTex, _DispMap1, _DispMap2;
uniform float _ReflDistort, _WaterSpeed1, _WaterSpeed2, _WaterHeight, _xPositionOffset, _transparency;
uniform float _distPerspectiveLink;
uniform vec4 _WaterTint, _Time;
void main() {
  if (Clipped()) discard;
  // The quad's uv run top to bottom when flipped: depth is 0 at the water line.
  float depth = clamp(v_uv.y, 0.0, 1.0);
  vec2 p = vec2(v_uv.x * 0.5 + _xPositionOffset, v_uv.y);
  vec2 d1 = texture(_DispMap1, p + vec2(_Time.y * _WaterSpeed1 * 0.1, 0.0)).rg - 0.5;
  vec2 d2 = texture(_DispMap2, p * 1.7 + vec2(-_Time.y * _WaterSpeed2 * 0.1, _Time.y * 0.02)).rg - 0.5;
  // Without the perspective link the waves grow with depth.
  float amount = _ReflDistort * mix(0.3 + depth, 1.0, _distPerspectiveLink);
  vec2 uv = v_uv + (d1 + d2) * amount;
  vec4 c = texture(_MainTex, uv) * v_color * _WaterTint;
  c.rgb *= mix(1.0, 0.65, depth * _WaterHeight * 2.0);
  c.a *= _transparency;
  if (c.a < 0.004) discard;
  o_color = c;
}
  end
end
)";
}

// A portrait cut out by a mask: _Mask covers the sprite's own rectangle of its atlas, given as
// rates and offsets of the texture (x, y from the bottom-left).
std::string HeroHeadMask(const std::string& name) {
  // Offsets count from the bottom but texture rows from the top, so v is flipped to find the place
  // in the rectangle and flipped back to read the mask. Take both rates 0.25 and both offsets 0.5:
  // the texel at (0.5625, 0.4375) becomes local (0.25, 0.25), and the mask is read at (0.25,
  // 0.75). The default rates and offsets map the whole texture onto the mask. The values belong to
  // one sprite's place in its atlas and must change with the sprite. The 1e-5 floors prevent
  // division by zero.
  return Head(name) + R"(property _MainTex texture white
property _Color colour 1 1 1 1
property _Mask texture white
property _w_rate float 1
property _h_rate float 1
property _x_offset float 0
property _y_offset float 0
)" + kStencilProperties +
         "pass\n" + kStencilState + kVertex + kFragmentHead + R"(
uniform sampler2D _MainTex, _Mask;
uniform vec4 _Color;
uniform float _w_rate, _h_rate, _x_offset, _y_offset;
void main() {
  if (Clipped()) discard;
  vec4 c = texture(_MainTex, v_uv) * v_color * _Color;
  // Uploaded textures keep their top row at v = 0.
  vec2 local = vec2((v_uv.x - _x_offset) / max(_w_rate, 1e-5), ((1.0 - v_uv.y) - _y_offset) / max(_h_rate, 1e-5));
  c.a *= texture(_Mask, vec2(local.x, 1.0 - local.y)).a;
  if (c.a < 0.004) discard;
  o_color = c;
}
  end
end
)";
}

// The image's colours inverted.
std::string RevertColor() {
  // The inversion comes after the tint, so the tint is inverted too: a white texel with a red
  // _Color (1, 0, 0) comes out cyan (0, 1, 1). Alpha is left as it was, which keeps the image's
  // outline, and discarded texels leave the stencil untouched.
  return Head("Custom/UI/RevertColor") + "property _MainTex texture white\nproperty _Color colour 1 1 1 1\n" +
         kStencilProperties + "pass\n" + kStencilState + kVertex + kFragmentHead + R"(
uniform sampler2D _MainTex;
uniform vec4 _Color;
void main() {
  if (Clipped()) discard;
  vec4 c = texture(_MainTex, v_uv) * v_color * _Color;
  if (c.a < 0.004) discard;
  o_color = vec4(1.0 - c.rgb, c.a);
}
  end
end
)";
}

// The guide overlay: a dark colour with a hole where _Mask is opaque; the mask's scale and offset
// (_Mask_ST) place the hole, a rectangle or a circle as the mask texture draws it.
std::string HoleMask() {
  // The mask covers the part of the quad where m lies in 0..1, so a larger scale makes a smaller
  // hole. With _Mask_ST = (4, 4, -1, -1) the hole spans uv 0.25 to 0.5 on both axes. Outside that
  // range hole is forced to 0; otherwise the texture's wrapping could repeat the hole or smear its
  // border over the overlay. A soft mask edge gives a soft hole: at mask alpha 0.5 the default 0.7
  // drops to 0.35.
  return Head("Custom/UI/HoleMask") + "property _MainTex texture white\nproperty _Color colour 0 0 0 0.7\n" +
         "property _Mask texture white\n" + kStencilProperties + "pass\n" + kStencilState + kVertex +
         kFragmentHead +
         R"(
uniform sampler2D _MainTex, _Mask;
uniform vec4 _Color, _Mask_ST;
void main() {
  if (Clipped()) discard;
  vec2 m = v_uv * _Mask_ST.xy + _Mask_ST.zw;
  float hole = (m.x < 0.0 || m.y < 0.0 || m.x > 1.0 || m.y > 1.0) ? 0.0 : texture(_Mask, m).a;
  vec4 c = v_color * _Color * texture(_MainTex, v_uv);
  c.a *= 1.0 - hole;
  if (c.a < 0.004) discard;
  o_color = c;
}
  end
end
)";
}

// The transition screen's progress ring: the sprite's texels where the ring has filled. Angles
// run from the top (0) to the bottom (180) down each side; the right side shows from "_Arc1" on,
// the left from "_Arc2" on, so 180 on both is an empty ring and 0 a full one.
std::string ProgressRing() {
  // from_top comes from the direction alone, so the ring's thickness is left to the sprite. With
  // _Arc1 at 90 the right side is hidden down to 90 degrees, half shown at 91 and whole from 92
  // on, a soft edge of two degrees. That ramp would also fade the top of a full ring, which is why
  // an arc of 0 or less skips it. The length floor covers the exact centre, and the clamp keeps
  // rounding from handing acos a value outside -1..1.
  return Head("Custom/UI/ProgressRing") +
         "property _MainTex texture white\nproperty _Color colour 1 1 1 1\n" +
         "property _Arc1 float 180\nproperty _Arc2 float 180\n" + kStencilProperties + "pass\n" +
         kStencilState + kVertex + kFragmentHead + R"(
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform float _Arc1, _Arc2;
void main() {
  if (Clipped()) discard;
  vec2 d = v_uv - 0.5;  // the texture's top row is v = 0
  float from_top = degrees(acos(clamp(-d.y / max(length(d), 1e-5), -1.0, 1.0)));
  float arc = d.x >= 0.0 ? _Arc1 : _Arc2;
  float shown = arc <= 0.0 ? 1.0 : clamp((from_top - arc) / 2.0, 0.0, 1.0);
  vec4 c = texture(_MainTex, v_uv) * v_color * _Color;
  c.a *= shown;
  if (c.a < 0.004) discard;
  o_color = c;
}
  end
end
)";
}

// The card face: frame over picture, cut by the card's alpha and mask, with the optional layers
// the card component writes. It raises the stencil to "_Stencil" where it draws, so the card's
// sprites and texts (comparison "equal") stay inside it.
std::string CardFace() {
  // The stencil properties are written out because _StencilOp defaults to 2 here, not the shared
  // 0. Layer order matters: outline and burn follow the grey and the tint, so they keep their own
  // colours. A new optional layer needs "switch" on its property and a matching _ON test. Sheet
  // cells count along rows: with 4 columns and 2 rows, index 5 is cell (1, 1) and 9 wraps to 1.
  // With _BurningAmount 0.5 and outline 0.05, noise below 0.475 is discarded, leaving the stencil
  // unmarked, and up to 0.525 it glows.
  return Head("Custom/CardFace") + R"(property _MainTex texture white
property _CardFrame texture white
property _CardFrameColor colour 1 1 1 1
property _CardPicture texture grey
property _CardMask texture white
property _CardAlpha texture white
property _CardOpacity float 1
property _BlackAndWhite int 0
property _Seed int 0
property _Dist0_Enabled float 0 switch
property _CardDist0Mask texture white
property _Dist0Freq_Red float 0
property _Dist0Amp_Red float 0
property _Dist0Speed_Red float 0
property _Dist0Pos_Red vector 1 0 0 0
property _Dist0Freq_Green float 0
property _Dist0Amp_Green float 0
property _Dist0Speed_Green float 0
property _Dist0Pos_Green vector 1 0 0 0
property _Dist0Freq_Blue float 0
property _Dist0Amp_Blue float 0
property _Dist0Speed_Blue float 0
property _Dist0Pos_Blue vector 1 0 0 0
property _CardDist1Tex texture black
property _CardDist1Mask texture white
property _Dist1SpeedX float 0
property _Dist1SpeedY float 0
property _Dist1AlphaMult float 0 switch
property _Dist1Color colour 1 1 1 1
property _Dist1Freq float 0
property _Dist1Amp float 0
property _Dist1Speed float 0
property _Dist1Pos vector 1 0 0 0
property _ShowOutline int 0 switch
property _OutlineColor colour 1 1 1 1
property _OutlineEndColor colour 0 1 1 1
property _OutlineWidth float 0.05
property _OutlineHeight float 0.05
property _OutlineAlphaMult float 5
property _OutlineNoiseFreq float 5
property _OutlineNoiseSpeed float 0.2
property _OutlineNoiseMult float 0.5
property _PeriodicalFxTex texture white
property _PeriodicalFxMask texture black
property _PeriodicalFxColor colour 1 1 1 1
property _PeriodicalFxAlpha float 0 switch
property _BurningAmount float 0 switch
property _BurnNoiseFreq float 3
property _BurningRotateSpeed float 0
property _BurningOutline float 0.05
property _BurnColor colour 1 1 1 1
property _BurnEndColor colour 1 0 0 1
property _BurnAlphaCut float 0.25
property _BurnExposure float 1
property _MixTexture_Enabled int 0 switch
property _MixTexture texture black
property _MixTextureMask texture white
property _MixTextureColor colour 0 0 0 1
property _MixAlpha float 1
property _SpriteSheet_Enabled int 0 switch
property _SpriteSheetTex texture black
property _SpriteSheetCols float 1
property _SpriteSheetRows float 1
property _SpriteSheetIndex float 0
property _SpriteSheetOffset vector 0 0 0 0
property _SpriteSheetScale vector 1 1 0 0
property _SpriteSheetColor colour 1 1 1 1
property _SpriteSheet_RmvBlackBg int 0
property _Holo_Enabled int 0 switch
property _HoloMask texture white
property _HoloMap texture grey
property _HoloMap_Scale vector 1 1 0 0
property _HoloCube cube grey
property _HoloCubeColor colour 1 1 1 1
property _HoloCubeRotation float 0
property _HoloPower float 1
property _HoloAlpha float 1
property _HoloEnviCubeMapPos vector 0 0 0 0
property _Glitter_Enabled int 0 switch
property _GlitterColor colour 1 1 1 1
property _GlitterPower float 1
property _GlitterSpeed float 1
property _Stencil int 0
property _StencilComp int 8
property _StencilOp int 2
property _StencilReadMask int 255
property _StencilWriteMask int 255
pass
)" + kStencilState +
         kVertex + kFragmentHead + kNoise + R"(
uniform sampler2D _CardFrame, _CardPicture, _CardMask, _CardAlpha, _CardDist0Mask, _CardDist1Tex, _CardDist1Mask;
uniform sampler2D _PeriodicalFxTex, _PeriodicalFxMask, _MixTexture, _MixTextureMask, _SpriteSheetTex;
uniform vec4 _CardFrameColor, _CardPicture_ST, _MixTexture_ST, _Time;
uniform float _CardOpacity, _BlackAndWhite, _Seed;
uniform float _Dist0_Enabled, _Dist0Freq_Red, _Dist0Amp_Red, _Dist0Speed_Red, _Dist0Freq_Green, _Dist0Amp_Green,
    _Dist0Speed_Green, _Dist0Freq_Blue, _Dist0Amp_Blue, _Dist0Speed_Blue;
uniform vec4 _Dist0Pos_Red, _Dist0Pos_Green, _Dist0Pos_Blue;
uniform float _Dist1SpeedX, _Dist1SpeedY, _Dist1AlphaMult, _Dist1Freq, _Dist1Amp, _Dist1Speed;
uniform vec4 _Dist1Color, _Dist1Pos;
uniform float _ShowOutline, _OutlineWidth, _OutlineHeight, _OutlineAlphaMult, _OutlineNoiseFreq,
    _OutlineNoiseSpeed, _OutlineNoiseMult;
uniform vec4 _OutlineColor, _OutlineEndColor;
uniform vec4 _PeriodicalFxColor;
uniform float _PeriodicalFxAlpha;
uniform float _BurningAmount, _BurnNoiseFreq, _BurningRotateSpeed, _BurningOutline, _BurnAlphaCut, _BurnExposure;
uniform vec4 _BurnColor, _BurnEndColor;
uniform float _MixTexture_Enabled, _MixAlpha;
uniform vec4 _MixTextureColor;
uniform float _SpriteSheet_Enabled, _SpriteSheetCols, _SpriteSheetRows, _SpriteSheetIndex, _SpriteSheet_RmvBlackBg;
uniform vec4 _SpriteSheetOffset, _SpriteSheetScale, _SpriteSheetColor;
uniform float _Glitter_Enabled, _GlitterPower, _GlitterSpeed;
uniform vec4 _GlitterColor;
uniform float _Holo_Enabled, _HoloCubeRotation, _HoloPower, _HoloAlpha;
uniform sampler2D _HoloMask, _HoloMap;
uniform samplerCube _HoloCube;
uniform vec4 _HoloMap_Scale, _HoloCubeColor, _HoloEnviCubeMapPos;

vec2 Wave(vec2 uv, vec4 dir, float freq, float amp, float speed) {
  vec2 d = dot(dir.xy, dir.xy) > 0.0 ? normalize(dir.xy) : vec2(1.0, 0.0);
  return d * sin(dot(uv, vec2(-d.y, d.x)) * freq + _Time.y * speed) * amp;
}

void main() {
  if (Clipped()) discard;
  vec2 uv = v_uv;
  float shape = texture(_CardAlpha, uv).a * texture(_CardMask, uv).a;
  // The picture, with per-channel distortion where its mask allows.
  vec2 puv = uv * _CardPicture_ST.xy + _CardPicture_ST.zw;
  vec3 pic;
#ifdef _Dist0_Enabled_ON
  float m = texture(_CardDist0Mask, uv).r;
  pic.r = texture(_CardPicture, puv + m * Wave(uv, _Dist0Pos_Red, _Dist0Freq_Red, _Dist0Amp_Red, _Dist0Speed_Red)).r;
  pic.g = texture(_CardPicture, puv + m * Wave(uv, _Dist0Pos_Green, _Dist0Freq_Green, _Dist0Amp_Green, _Dist0Speed_Green)).g;
  pic.b = texture(_CardPicture, puv + m * Wave(uv, _Dist0Pos_Blue, _Dist0Freq_Blue, _Dist0Amp_Blue, _Dist0Speed_Blue)).b;
#else
  pic = texture(_CardPicture, puv).rgb;
#endif
  // Overlay: a moving texture over the picture. The optional layers are switches: each is
  // compiled in only while its property is not 0.
#ifdef _Dist1AlphaMult_ON
  if (_Dist1AlphaMult > 0.0) {
    vec2 ouv = uv + vec2(_Dist1SpeedX, _Dist1SpeedY) * _Time.y + Wave(uv, _Dist1Pos, _Dist1Freq, _Dist1Amp, _Dist1Speed);
    vec4 over = texture(_CardDist1Tex, fract(ouv)) * _Dist1Color;
    pic = mix(pic, over.rgb, clamp(over.a * _Dist1AlphaMult * texture(_CardDist1Mask, uv).r, 0.0, 1.0));
  }
#endif
  // Sprite sheet frame over the picture.
#ifdef _SpriteSheet_Enabled_ON
  if (_SpriteSheet_Enabled > 0.5) {
    float cols = max(_SpriteSheetCols, 1.0), rows = max(_SpriteSheetRows, 1.0);
    float i = mod(floor(_SpriteSheetIndex), cols * rows);
    vec2 cell = vec2(mod(i, cols), floor(i / cols));
    vec2 suv = (uv - _SpriteSheetOffset.xy) / max(_SpriteSheetScale.xy, vec2(1e-3));
    if (suv.x >= 0.0 && suv.y >= 0.0 && suv.x <= 1.0 && suv.y <= 1.0) {
      vec4 s = texture(_SpriteSheetTex, (cell + suv) / vec2(cols, rows)) * _SpriteSheetColor;
      if (_SpriteSheet_RmvBlackBg > 0.5) s.a *= clamp(max(s.r, max(s.g, s.b)) * 2.0, 0.0, 1.0);
      pic = mix(pic, s.rgb, s.a);
    }
  }
#endif
#ifdef _MixTexture_Enabled_ON
  if (_MixTexture_Enabled > 0.5) {
    vec4 mx = texture(_MixTexture, uv * _MixTexture_ST.xy + _MixTexture_ST.zw);
    pic = mix(pic, mx.rgb + _MixTextureColor.rgb, mx.a * _MixAlpha * texture(_MixTextureMask, uv).r);
  }
#endif
  // The frame over everything.
  vec4 frame = texture(_CardFrame, uv) * _CardFrameColor;
  vec3 col = mix(pic, frame.rgb, frame.a);
  // Periodical flash.
#ifdef _PeriodicalFxAlpha_ON
  if (_PeriodicalFxAlpha > 0.0) {
    vec4 fx = texture(_PeriodicalFxTex, uv) * _PeriodicalFxColor;
    col += fx.rgb * fx.a * texture(_PeriodicalFxMask, uv).r * _PeriodicalFxAlpha;
  }
#endif
  // Hologram: the environment cube seen in a tilted foil. The card is flat, so the view direction
  // runs across it (and shifts as the card moves), bent by the holo map's pattern.
#ifdef _Holo_Enabled_ON
  if (_Holo_Enabled > 0.5) {
    vec3 bend = texture(_HoloMap, uv * _HoloMap_Scale.xy).rgb - 0.5;
    vec3 d = normalize(vec3((uv - 0.5) * 1.6 + _HoloEnviCubeMapPos.xy * 0.1 + bend.xy, 1.0 + bend.z));
    float a = radians(_HoloCubeRotation);
    d.xz = mat2(cos(a), -sin(a), sin(a), cos(a)) * d.xz;
    vec3 env = pow(texture(_HoloCube, d).rgb, vec3(max(_HoloPower, 0.01))) * _HoloCubeColor.rgb;
    col = mix(col, col + env, clamp(_HoloAlpha * _HoloCubeColor.a * texture(_HoloMask, uv).r, 0.0, 1.0));
  }
#endif
#ifdef _Glitter_Enabled_ON
  if (_Glitter_Enabled > 0.5) {
    float g = pow(Noise(uv * 60.0 + vec2(_Seed)) * (0.5 + 0.5 * sin(_Time.y * _GlitterSpeed * 6.0 + Hash(floor(uv * 60.0)) * 6.28)), 8.0);
    col += _GlitterColor.rgb * g * _GlitterPower;
  }
#endif
  if (_BlackAndWhite > 0.5) col = vec3(dot(col, vec3(0.299, 0.587, 0.114)));
  col *= v_color.rgb;
  float alpha = shape * v_color.a;
  // Outline: a glowing rim just inside the card's edge, wavering with noise.
#ifdef _ShowOutline_ON
  if (_ShowOutline > 0.5) {
    vec2 e = min(uv, 1.0 - uv) / max(vec2(_OutlineWidth, _OutlineHeight), vec2(1e-3));
    float rim = 1.0 - clamp(min(e.x, e.y), 0.0, 1.0);
    rim *= 1.0 - _OutlineNoiseMult * Noise(uv * _OutlineNoiseFreq * 4.0 + _Time.y * _OutlineNoiseSpeed * 4.0);
    vec3 oc = mix(_OutlineEndColor.rgb, _OutlineColor.rgb, rim);
    col = mix(col, oc, clamp(rim * _OutlineAlphaMult * 0.2, 0.0, 1.0));
  }
#endif
  // Burn: noise against the amount; glowing edge, then gone.
#ifdef _BurningAmount_ON
  if (_BurningAmount > 0.0) {
    float a = _Time.y * _BurningRotateSpeed;
    vec2 r = mat2(cos(a), -sin(a), sin(a), cos(a)) * (uv - 0.5) + 0.5;
    float n = Fbm(r * _BurnNoiseFreq + vec2(_Seed * 0.013));
    float x = n - _BurningAmount * (1.0 + _BurningOutline) + _BurningOutline;
    if (x < 0.0) discard;
    if (x < _BurningOutline) {
      float t = x / max(_BurningOutline, 1e-4);
      col = mix(_BurnEndColor.rgb, _BurnColor.rgb, t) * _BurnExposure;
      alpha *= smoothstep(0.0, _BurnAlphaCut, t) * 0.5 + 0.5;
    }
  }
#endif
  alpha *= _CardOpacity;
  if (alpha < 0.004) discard;
  o_color = vec4(col, alpha);
}
  end
end
)";
}

}  // namespace

// Each text is built once per call and passed with a label that repeats its name after "builtin:".
// The name inside the text and the one in the label are separate strings, so renaming a shader
// means changing both.
void RegisterContentShaders() {
  Shader::RegisterBuiltin(DissolveBurning(), "builtin:Hidden/DissolveBurningImageEffect");
  Shader::RegisterBuiltin(Water(), "builtin:Unlit/WaterShader");
  // Two names share one source, so a change to HeroHeadMask alters both shaders; the name is the
  // one thing that differs.
  Shader::RegisterBuiltin(HeroHeadMask("Unlit/HeroHeadMask"), "builtin:Unlit/HeroHeadMask");
  Shader::RegisterBuiltin(HeroHeadMask("Unlit/HeroHeadMaskRC"), "builtin:Unlit/HeroHeadMaskRC");
  Shader::RegisterBuiltin(RevertColor(), "builtin:Custom/UI/RevertColor");
  Shader::RegisterBuiltin(HoleMask(), "builtin:Custom/UI/HoleMask");
  Shader::RegisterBuiltin(CardFace(), "builtin:Custom/CardFace");
  Shader::RegisterBuiltin(ProgressRing(), "builtin:Custom/UI/ProgressRing");
}

}  // namespace engine
