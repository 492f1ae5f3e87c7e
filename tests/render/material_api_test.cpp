// Materials from scripts: constructors, keywords, Destroy, render queues and the time inputs.
#include <cmath>

#include "bind/convert.h"
#include "bind/lua_test_util.h"
#include "engine/core/log.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/ui_text.h"
#include "render/render_fixture.h"

namespace render_test {
namespace {

using engine::Color;

// A one-pass shader over quads whose fragment colour is `colour` (GLSL).
std::shared_ptr<engine::Shader> FlatShader(const std::string& name, const std::string& colour,
                                           const std::string& uniforms = "") {
  // The colour text is pasted straight after "o_color = " and closed with ";", so a caller may
  // pass whole statements and preprocessor lines too, provided the last statement leaves its
  // semicolon off. The uniforms text lands at file scope, before main, so it has to bring its own
  // semicolons.
  return engine::Shader::Parse("shader \"" + name + "\"\nproperty _Color colour 1 1 1 1\npass\n" + R"(
)" + std::string(kScreenQuadVertexStage) +
                                   R"(  fragment
#version 330 core
uniform vec4 _Color;
)" + uniforms + R"(
out vec4 o_color;
void main() { o_color = )" + colour +
                                   R"(; }
  end
end
)",
                               name + ".shader");
}

class MaterialApiTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // On a 40-pixel-wide target world x maps to pixel 20 + 20 * x: the origin is sampled at (20,
    // 20), and sprites at -0.5 and 0.5 are centred on pixels 10 and 30.
    WorldCamera();  // 20 pixels a unit on a 40-pixel-high target
  }
};

TEST_F(MaterialApiTest, ScriptsMakeMaterialsFromAShaderOrACopyAndPropertyBlocks) {
  // One Lua state serves the whole table, so the snippets keep their variables local; a global
  // would leak into the cases after it.
  auto lua = testsupport::NewState();
  struct Case {
    const char* code;
    // Searched for inside the returned string rather than compared with all of it, so the pcall
    // cases still pass when the error message comes with text around it.
    const char* want;
  } cases[] = {
      {"local m = Engine.Material(Engine.Shader.Find('Unlit/ImageGreyShader')) "
       "return m.shader.name .. ' ' .. m:GetFloat('_Model') .. ' ' .. m.renderQueue",
       "Unlit/ImageGreyShader 1 3000"},
      {"local m = Engine.Material.New(Engine.Shader.Find('Sprites/Default')) m:SetFloat('_Gray', 1) "
       "m.renderQueue = 3100 m:EnableKeyword('GLOW') "
       "local c = Engine.Material(m) c:SetFloat('_Gray', 0.5) "
       "return m:GetFloat('_Gray') .. ' ' .. c:GetFloat('_Gray') .. ' ' .. c.renderQueue .. ' ' .. "
       "tostring(c:IsKeywordEnabled('GLOW'))",
       "1 0.5 3100 true"},
      {"local m = Engine.Material(Engine.Shader.Find('Sprites/Default')) m:EnableKeyword('A') "
       "m:EnableKeyword('B') m:DisableKeyword('A') "
       "return tostring(m:IsKeywordEnabled('A')) .. tostring(m:IsKeywordEnabled('B'))",
       "falsetrue"},
      {"local m = Engine.Material(Engine.Shader.Find('Sprites/Default')) m.renderQueue = -1 "
       "return m.renderQueue",
       "3000"},
      {"local b = Engine.MaterialPropertyBlock() local e = b.isEmpty b:SetFloat('_Gray', 1) "
       "return tostring(e) .. tostring(b.isEmpty) .. tostring(Engine.MaterialPropertyBlock.New().isEmpty)",
       "truefalsetrue"},
      {"local ok, e = pcall(Engine.Material, nil) return tostring(ok) .. ' ' .. tostring(e)",
       "false Material.New needs a shader or a material"},
      {"local m = Engine.Mesh() m.vertices = {Engine.Vector3(0, 0, 0), Engine.Vector3(0, 1, 0), "
       "Engine.Vector3(1, 0, 0)} m.triangles = {0, 1, 2} m:SetTriangles({2, 1, 0}, 1) "
       "return m.vertexCount .. ' ' .. m.subMeshCount .. ' ' .. m:GetTriangles(1)[1]",
       "3 2 2"},
      {"local t = Engine.RenderTexture.GetTemporary(8, 4, 0) local w = t.width "
       "Engine.RenderTexture.ReleaseTemporary(t) local again = Engine.RenderTexture.GetTemporary(8, 4, 0) "
       "Engine.RenderTexture.ReleaseTemporary(again) return w .. ' ' .. t.height",
       "8 4"},
      {"local ok, e = pcall(Engine.RenderTexture.GetTemporary, 0, 4, 0) return tostring(e)",
       "no texture of 0x4 pixels"},
      {"local rt = Engine.RenderTexture(4, 4, 24) rt:Resize(6, 2) "
       "Engine.Graphics.Blit(rt, nil, nil, nil) return rt.width .. 'x' .. rt.height",
       "6x2"},
  };
  for (const auto& c : cases) {
    std::string got = testsupport::RunLua(*lua, c.code);
    EXPECT_NE(got.find(c.want), std::string::npos) << c.code << "\n got: " << got;
  }
}

TEST_F(MaterialApiTest, ADestroyedMaterialLetsGoOfItsTexturesAndDrawsAsNone) {
  auto mat = std::make_shared<engine::Material>("Sprites/Default");
  mat->SetColor("_Color", {1, 0, 0, 1});
  // The material must end up as the sole owner for the expiry check below to mean anything, which
  // is why the texture is moved in and watched through a weak pointer. Keeping a strong reference
  // in the test would hold the texture alive whatever the material did.
  auto tex = Solid(4, 4, {0, 0, 1, 1});
  std::weak_ptr<engine::Texture2D> weak = tex;
  mat->SetTexture("_Extra", std::move(tex));
  SpriteAt({0, 0, 0}, {1, 1, 1, 1}, mat);
  Draw(40, 40);
  EXPECT_EQ(At(20, 20).g, 0);  // red through the material
  auto lua = testsupport::NewState();
  lua_State* L = lua->L();
  // The reference pairs a handle with the shared pointer, so the script gets the very object the
  // sprite draws with and not a copy of it.
  bind::PushValue(L, engine::Value(engine::ObjectRef{engine::Handle<engine::Object>(mat.get()), mat}));
  lua_setglobal(L, "mat");
  testsupport::RunLua(*lua, "Engine.Object.Destroy(mat)");
  // The results of Destroy are checked after a world step; a step of 0 seconds gives the world its
  // turn without moving game time.
  world->Step(*clock, 0);
  // The C++ object still exists here, since mat holds it. The script sees null because the
  // material was destroyed, not because its memory was freed.
  EXPECT_EQ(testsupport::RunLua(*lua, "return tostring(IsNull(mat))"), "true");
  EXPECT_TRUE(weak.expired());
  Draw(40, 40);
  EXPECT_EQ(At(20, 20).g, 255);  // the renderer still holds it, and draws as with no material
}

TEST_F(MaterialApiTest, RenderQueuesOrderSpritesWithinTheirLayerAndOrder) {
  // Two overlapping sprites at the same layer and order: the later one is on top until the first
  // one's material asks for a later queue. An opaque queue draws before every transparent one.
  auto a = std::make_shared<engine::Material>("Sprites/Default");
  auto b = std::make_shared<engine::Material>("Sprites/Default");
  // Sprites are one unit, or 20 pixels, wide. Red spans x 6 to 26 and green 14 to 34, so the
  // sampled pixel 20 lies under both and shows whichever was drawn last.
  SpriteAt({-0.2f, 0, 0}, {1, 0, 0, 1}, a);
  engine::SpriteRenderer* green = SpriteAt({0.2f, 0, 0}, {0, 1, 0, 1}, b);
  // A queue of -1 means the shader's own, 3000 here. In the third case red at 3000 follows green
  // at 2999 and covers it. In the fourth, green's sorting order of 1 outranks red's later queue,
  // so sorting order is compared before the queue among transparent sprites.
  struct Case {
    int queue_a, order_b, queue_b;
    bool red_on_top;
  } cases[] = {
      {-1, 0, -1, false},   {3100, 0, -1, true},   {3000, 0, 2999, true},
      {3100, 1, -1, false}, {3100, 1, 2000, true},  // an opaque queue first, whatever its order
  };
  // The same two materials and sprites are reused, so every case sets all three values; one left
  // out would carry over from the case before.
  for (const auto& c : cases) {
    a->renderQueue = c.queue_a;
    b->renderQueue = c.queue_b;
    green->sortingOrder = c.order_b;
    Draw(40, 40);
    Pixel p = At(20, 20);
    // The left side is true for pure red alone. When green is on top it is false, which has to
    // equal red_on_top being false, so one comparison covers both outcomes.
    EXPECT_EQ(p.r == 255 && p.g == 0, c.red_on_top) << c.queue_a << " " << c.order_b << " " << c.queue_b;
  }
}

TEST_F(MaterialApiTest, KeywordsAreDefinesInTheirOwnProgram) {
  // This argument ends its first statement itself, adds the #ifdef block and leaves the last
  // semicolon to FlatShader. Without RED the output stays green; with it the second assignment
  // overwrites green with red.
  auto shader = FlatShader("T/Keyed", R"(vec4(0.0, 1.0, 0.0, 1.0);
#ifdef RED
  o_color = vec4(1.0, 0.0, 0.0, 1.0);
#endif
  o_color.b = 0.0)");
  auto mat = std::make_shared<engine::Material>(shader);
  SpriteAt({0, 0, 0}, {1, 1, 1, 1}, mat);
  Draw(40, 40);
  EXPECT_EQ(At(20, 20).g, 255);
  mat->EnableKeyword("RED");
  Draw(40, 40);
  EXPECT_EQ(At(20, 20).r, 255);
  EXPECT_EQ(At(20, 20).g, 0);
  mat->EnableKeyword("not a name;");  // never reaches the program text
  Draw(40, 40);
  EXPECT_EQ(At(20, 20).r, 255);
  // Both keywords are switched off again, the malformed one included, and the plain green variant
  // has to come back.
  mat->DisableKeyword("RED");
  mat->DisableKeyword("not a name;");
  Draw(40, 40);
  EXPECT_EQ(At(20, 20).g, 255);
}

// A property marked "switch" turns into the define _Layer_ON while its value is not zero, so the
// shader text tests a keyword that no script or test enables by name.
TEST_F(MaterialApiTest, ASwitchPropertyCompilesItsLayerInOnlyWhileOn) {
  auto shader =
      engine::Shader::Parse("shader \"T/Switch\"\nproperty _Layer float 0 switch\npass\n" +
                                std::string(R"()" + std::string(kScreenQuadVertexStage) + R"(  fragment
#version 330 core
out vec4 o_color;
void main() {
#ifdef _Layer_ON
  o_color = vec4(1.0, 0.0, 0.0, 1.0);
#else
  o_color = vec4(0.0, 1.0, 0.0, 1.0);
#endif
}
  end
end
)"),
                            "switch.shader");
  auto mat = std::make_shared<engine::Material>(shader);
  auto* sr = SpriteAt({0, 0, 0}, {1, 1, 1, 1}, mat);
  Draw(40, 40);
  EXPECT_EQ(At(20, 20).g, 255);
  // Counted after the first draw, when the program without the define already exists, so the later
  // difference of one is the switched-on variant alone.
  size_t programs = renderer->live_programs();
  engine::MaterialPropertyBlock block;  // a block switches it too
  // One half is deliberate: it counts as on, though it would be 0 if cut down to an integer.
  block.SetFloat(engine::Shader::PropertyToID("_Layer"), 0.5f);
  sr->SetPropertyBlock(&block);
  Draw(40, 40);
  EXPECT_EQ(At(20, 20).r, 255);
  EXPECT_EQ(renderer->live_programs(), programs + 1);  // its own variant
  // The block overrode the value for this renderer and left the material's own 0 alone, so
  // removing the block is enough to get green back.
  sr->SetPropertyBlock(nullptr);
  Draw(40, 40);
  EXPECT_EQ(At(20, 20).g, 255);
}

TEST_F(MaterialApiTest, TimeUniformsFollowTheWorldsGameTime) {
  // The channels carry the time t, half of t (z is 2t, divided by 4) and sin(t), which keeps them
  // all below 1 at the times drawn here, so nothing is clamped.
  auto shader = FlatShader("T/Clock", "vec4(_Time.y, _Time.z / 4.0, _SinTime.w, 1.0)",
                           "uniform vec4 _Time;\nuniform vec4 _SinTime;\n");
  SpriteAt({0, 0, 0}, {1, 1, 1, 1}, std::make_shared<engine::Material>(shader));
  world->Step(*clock, 0);
  world->Step(*clock, 0.25);
  Draw(40, 40);
  Pixel p = At(20, 20);
  // At t = 0.25 red is 0.25 * 255 = 63.75, green is 0.125 * 255 = 31.9 and blue is about 63.1; the
  // tolerance of 1 takes up the rounding to whole bytes.
  EXPECT_NEAR(p.r, 64, 1);
  EXPECT_NEAR(p.g, 32, 1);
  EXPECT_NEAR(p.b, std::sin(0.25) * 255, 1);
  world->Step(*clock, 0.25);
  Draw(40, 40);
  // Game time adds up over the steps: 0.25 + 0.25 = 0.5, and 0.5 * 255 rounds to 128.
  EXPECT_NEAR(At(20, 20).r, 128, 1);
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

TEST_F(MaterialApiTest, PrivateCopiesThatDrawAlikeShareABatch) {
  auto shared = std::make_shared<engine::Material>("Sprites/Default");
  auto* a = SpriteAt({-0.5f, 0, 0}, {1, 1, 1, 1}, shared);
  auto* b = SpriteAt({0.5f, 0, 0}, {1, 1, 1, 1}, shared);
  b->sprite = a->sprite;  // one texture
  // Calling material() gives each renderer a private copy, so from here on the two no longer share
  // a pointer. Sharing a batch then depends on comparing what the copies hold.
  a->material()->SetInt("_Stencil", 3);
  b->material()->SetInt("_Stencil", 3);
  Draw(40, 40);
  EXPECT_EQ(renderer->stats().draw_calls, 1);  // two private copies, the same values
  // This changes b's copy alone. The values now differ, so the batch splits in two; b's white
  // sprite turns red at pixel 30 while a's stays white at pixel 10.
  b->material()->SetColor("_Color", {1, 0, 0, 1});
  Draw(40, 40);
  EXPECT_EQ(renderer->stats().draw_calls, 2);
  EXPECT_EQ(At(30, 20).g, 0);
  EXPECT_EQ(At(10, 20).g, 255);
}

TEST_F(MaterialApiTest, ATextsPrivateFontMaterialIsMadeOnceAndLeavesTheShared) {
  auto* canvas = MakeCanvas();
  auto* go = Element(canvas->gameObject(), "Label", {0, 0}, {30, 10})->gameObject();
  auto* text = go->AddComponent<engine::Text>();
  auto shared = std::make_shared<engine::Material>("UI/Default");
  text->material = shared;
  // The first call makes the copy and puts it in text->material. Later calls must hand back that
  // same copy, or values set through an earlier pointer would be lost.
  auto own = text->fontMaterial();
  EXPECT_NE(own, shared);
  EXPECT_EQ(text->fontMaterial(), own);
  EXPECT_EQ(text->material, own);
  own->SetInt("_Stencil", 3);
  // The write to the private copy must not show through here, as other texts may be using the
  // shared material.
  EXPECT_EQ(shared->GetInt("_Stencil"), 0);
}

}  // namespace
}  // namespace render_test
