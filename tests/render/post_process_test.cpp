// Camera image effects, Graphics.Blit through passes, temporary render textures and frame capture.
#include "bind/convert.h"
#include "bind/lua_test_util.h"
#include "engine/core/log.h"
#include "engine/graphics/graphics.h"
#include "render/render_fixture.h"

namespace render_test {

namespace {

using engine::Color;

// Pass 0 inverts the image, pass 1 keeps only its red channel.
std::shared_ptr<engine::Shader> EffectShader() {
  // Builds the text of one pass, where body is a vec4 expression over c, the source image's
  // colour. Positions arrive in pixels, and the vertex stage maps 0 to -1 and the full screen size
  // to 1. Blending is off, so a pass replaces what its destination held.
  auto pass = [](const char* body) {
    return std::string("pass\n  blend off\n  vertex\n") + R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
uniform vec2 _ScreenSize;
out vec2 v_uv;
void main() { v_uv = a_uv; gl_Position = vec4(a_pos / _ScreenSize * 2.0 - 1.0, 0.0, 1.0); }
  end
  fragment
#version 330 core
in vec2 v_uv;
uniform sampler2D _MainTex;
out vec4 o_color;
void main() { vec4 c = texture(_MainTex, v_uv); o_color = )" +
           std::string(body) + ";\n}\n  end\nend\n";
  };
  // The order in which the passes are joined sets the indices that Effect and Blit refer to.
  return engine::Shader::Parse("shader \"T/Effect\"\nproperty _MainTex texture white\n" +
                                   pass("vec4(1.0 - c.rgb, 1.0)") + pass("vec4(c.r, 0.0, 0.0, 1.0)"),
                               "effect.shader");
}

class PostProcessTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    cam = WorldCamera();
    cam->backgroundColor = {0, 0, 0.25f, 1};
    // The sprite covers x 0 to 20 and y 10 to 30 of a 40x40 target. The tests therefore read (10,
    // 20) for the sprite and (35, 5) for the background, whose blue of 0.25 reads as 64.
    SpriteAt({-0.5f, 0, 0}, {1, 0.5f, 0, 1});  // orange on the left, dark blue elsewhere
  }
  // Adds an effect that draws the given pass, or every pass for -1. Effects run in the order they
  // were added, so the order of calls is the order of the chain. Each one gets its own material
  // over the shared shader.
  PassEffect* Effect(int pass) {
    auto* e = cam->gameObject()->AddComponent<PassEffect>();
    e->material = std::make_shared<engine::Material>(shader);
    e->pass = pass;
    made.push_back(e);
    return e;
  }
  // Plain pointers to components the camera's object owns, kept so that a test can destroy them
  // between cases. Clear the list once they are destroyed, before the pointers go stale.
  std::vector<PassEffect*> made;
  engine::Camera* cam = nullptr;
  std::shared_ptr<engine::Shader> shader = EffectShader();
};

TEST_F(PostProcessTest, EffectsChainInComponentOrderThroughTemporaryTextures) {
  // Inverting turns the orange (255, 128, 0) into (0, 127, 255) and the background (0, 0, 64) into
  // (255, 255, 191). Keeping red afterwards leaves 0 and 255. In the other order, red only gives
  // (255, 0, 0) and black, which invert to cyan and white, so swapped effects would be noticed.
  struct Case {
    std::vector<int> passes;
    Pixel left, right;  // at the sprite, and the background
  } cases[] = {
      {{}, {255, 128, 0, 255}, {0, 0, 64, 255}},
      {{0}, {0, 127, 255, 255}, {255, 255, 191, 255}},
      {{0, 1}, {0, 0, 0, 255}, {255, 0, 0, 255}},  // inverted, then red only
      {{1, 0}, {0, 255, 255, 255}, {255, 255, 255, 255}},
      {{-1}, {255, 0, 0, 255}, {0, 0, 0, 255}},  // every pass over one destination: the last one shows
  };
  for (const auto& c : cases) {
    for (auto* e : made) world->Destroy(e);
    made.clear();
    // A zero-length step lets the world finish the destruction before the next case adds its
    // effects, so the old ones do not join the new chain.
    world->Step(*clock, 0);
    for (int p : c.passes) Effect(p);
    Draw(40, 40);
    Pixel l = At(10, 20), r = At(35, 5);
    EXPECT_NEAR(l.r, c.left.r, 2) << c.passes.size();
    EXPECT_NEAR(l.g, c.left.g, 2) << c.passes.size();
    EXPECT_NEAR(l.b, c.left.b, 2) << c.passes.size();
    EXPECT_NEAR(r.r, c.right.r, 2) << c.passes.size();
    EXPECT_NEAR(r.g, c.right.g, 2) << c.passes.size();
    EXPECT_NEAR(r.b, c.right.b, 2) << c.passes.size();
  }
}

// A script class whose instances invert the image through a material, once or twice through a
// temporary; `Plain` has no OnRenderImage at all.
constexpr const char* kScriptEffects = R"(
Invert = {}
Invert.__index = Invert
function Invert:OnRenderImage(src, dest)
  self.dest_was_nil = dest == nil
  if self.times == 1 then Engine.Graphics.Blit(src, dest, self.material, 0) return end
  local tmp = Engine.RenderTexture.GetTemporary(src.width, src.height, 0)
  Engine.Graphics.Blit(src, tmp, self.material, 0)
  Engine.Graphics.Blit(tmp, dest, self.material, 0)
  Engine.RenderTexture.ReleaseTemporary(tmp)
end
function AddEffect(go, times)
  local fx = go:AddComponent('ScriptImageEffect')
  if times == 0 then fx.script = {} return fx end
  fx.script = setmetatable({times = times,
    material = Engine.Material(Engine.Shader.Find('Custom/UI/RevertColor'))}, Invert)
  return fx
end
)";

TEST_F(PostProcessTest, ScriptEffectsRunInOrderWithNativeOnes) {
  auto lua = testsupport::NewState();
  lua_State* L = lua->L();
  testsupport::RunLua(*lua, kScriptEffects);
  // The cast passes the camera's object as a plain engine object, the general form in which a
  // value carries one to Lua.
  bind::PushValue(L, engine::Value(static_cast<engine::Object*>(cam->gameObject())));
  lua_setglobal(L, "camera_object");
  // Negating a script code gives the times argument of AddEffect, so -1 inverts once and -2 twice.
  // kNoFunction is sent as 0 instead, which installs an empty script table.
  constexpr int kInvert = -1, kInvertTwice = -2, kNoFunction = -3;  // script effects; else a pass
  struct Case {
    std::vector<int> effects;
    Pixel left, right;
  } cases[] = {
      {{kInvert}, {0, 127, 255, 255}, {255, 255, 191, 255}},
      {{1, kInvert}, {0, 255, 255, 255}, {255, 255, 255, 255}},  // red only, then inverted
      {{kInvert, 1}, {0, 0, 0, 255}, {255, 0, 0, 255}},
      {{kInvertTwice}, {255, 128, 0, 255}, {0, 0, 64, 255}},  // through its own temporary
      {{kInvertTwice, 0}, {0, 127, 255, 255}, {255, 255, 191, 255}},
      {{kNoFunction}, {255, 128, 0, 255}, {0, 0, 64, 255}},  // copied through
      {{kNoFunction, 0}, {0, 127, 255, 255}, {255, 255, 191, 255}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Effects added by scripts are not in made, so the old ones are found by their base class
    // among the camera's components. The loop walks the live list, so it relies on Destroy not
    // removing entries from it on the spot.
    for (const auto& comp : cam->gameObject()->components())
      if (auto* e = engine::Cast<engine::ImageEffect>(comp.get())) world->Destroy(e);
    world->Step(*clock, 0);
    for (int e : c.effects)
      if (e >= 0)
        Effect(e);
      else
        testsupport::RunLua(*lua, "last_effect = AddEffect(camera_object, " +
                                      std::to_string(e == kNoFunction ? 0 : -e) + ")");
    Draw(40, 40);
    Pixel l = At(10, 20), r = At(35, 5);
    // Numbers the cases from one, so a failure message tells which row of the table it came from.
    ++n;
    EXPECT_NEAR(l.r, c.left.r, 2) << n;
    EXPECT_NEAR(l.g, c.left.g, 2) << n;
    EXPECT_NEAR(l.b, c.left.b, 2) << n;
    EXPECT_NEAR(r.r, c.right.r, 2) << n;
    EXPECT_NEAR(r.g, c.right.g, 2) << n;
    EXPECT_NEAR(r.b, c.right.b, 2) << n;
  }
  // Effect() also filled this list during the loop. The effects are destroyed through the
  // component list here, so the pointers are simply dropped.
  made.clear();
  // Only the last effect writes the camera's own target (no destination).
  for (const auto& comp : cam->gameObject()->components())
    if (auto* e = engine::Cast<engine::ImageEffect>(comp.get())) world->Destroy(e);
  world->Step(*clock, 0);
  testsupport::RunLua(*lua, "first = AddEffect(camera_object, 1) second = AddEffect(camera_object, 2)");
  Draw(40, 40);
  // Each script noted in its own table whether it was given a destination. The first has another
  // effect after it and gets a texture; the second is last and gets nil, which Blit takes as the
  // camera's own target.
  EXPECT_EQ(testsupport::RunLua(*lua,
                                "return tostring(first.script.dest_was_nil) .. ' ' .. "
                                "tostring(second.script.dest_was_nil)"),
            "false true");
  // The sprite's blue goes 0, 255, 0, 255: one inversion by the first effect and two by the
  // second.
  EXPECT_NEAR(At(10, 20).b, 255, 2);  // inverted three times
}

TEST_F(PostProcessTest, AScriptEffectThatFailsIsLoggedAndTheFrameGoesOn) {
  auto lua = testsupport::NewState();
  lua_State* L = lua->L();
  testsupport::RunLua(*lua, "Broken = { OnRenderImage = function(self) error('no picture today') end }");
  bind::PushValue(L, engine::Value(static_cast<engine::Object*>(cam->gameObject())));
  lua_setglobal(L, "camera_object");
  // The component and the global Broken refer to the same Lua table, so removing the function from
  // the global later changes the effect without assigning the script again.
  testsupport::RunLua(*lua, "camera_object:AddComponent('ScriptImageEffect').script = Broken");
  // Capturing starts after the setup, so the counts below cover what the two draws log.
  engine::ScopedLogCapture log;
  Draw(40, 40);
  EXPECT_EQ(log->Count("no picture today"), 1u);
  // With the function gone the effect has nothing to fail on. The second draw must show the plain
  // image and leave the count at one.
  testsupport::RunLua(*lua, "Broken.OnRenderImage = nil");
  Draw(40, 40);
  EXPECT_EQ(At(10, 20).r, 255);  // copied through again
  EXPECT_EQ(log->Count("no picture today"), 1u);
}

TEST_F(PostProcessTest, TwoPassesThroughATemporaryReleasedTheSameFrame) {
  auto* e = Effect(0);
  e->through_temporary = true;
  Draw(40, 40);
  EXPECT_EQ(At(10, 20).r, 0);  // inverted orange, then red only
  EXPECT_EQ(At(35, 5).r, 255);
  EXPECT_EQ(At(35, 5).b, 0);
  ExpectMatchesReference("post_process_chain");
  // The count includes textures that were released and are waiting for reuse, since the effect has
  // already given its own back by now.
  size_t pooled = engine::RenderTexture::temporaryCount();
  EXPECT_EQ(pooled, 2u);  // the camera's image and the effect's own, reused every frame
  // If a frame took new textures instead of reusing the pooled ones, the count would climb over
  // these draws.
  for (int i = 0; i < 3; ++i) Draw(40, 40);
  EXPECT_EQ(engine::RenderTexture::temporaryCount(), pooled);
  // With its one effect off, the camera needs no image to process and draws plainly, so the pool
  // gets no more use and the sprite's red returns to 255.
  e->set_enabled(false);
  Draw(40, 40);
  Draw(40, 40);
  EXPECT_EQ(engine::RenderTexture::temporaryCount(), 0u);  // unused for a frame: let go
  EXPECT_EQ(At(10, 20).r, 255);
}

TEST_F(PostProcessTest, ACapturedFrameIsShownInsteadOfTheLiveOne) {
  // Starts at 1x1 on purpose: the capture has to resize it to the frame, which the width check
  // after the draw confirms.
  auto frozen = std::make_shared<engine::RenderTexture>(1, 1, 0);
  // This must come before the draw, as it asks for the next frame to be kept and not the one
  // already shown.
  engine::Graphics::CaptureNextFrame(frozen);
  Draw(40, 40);
  EXPECT_EQ(frozen->width(), 40);
  // The scene changes, but an overlay shows the captured picture over it.
  cam->backgroundColor = {0, 1, 0, 1};
  // The overlay covers the full 40x40 target, so every sampled pixel comes from the captured
  // picture while it is active.
  auto* canvas = MakeCanvas();
  auto* rt = Element(canvas->gameObject(), "Frozen", {0, 0}, {40, 40});
  rt->gameObject()->AddComponent<engine::RawImage>()->texture = frozen;
  Draw(40, 40);
  EXPECT_EQ(At(35, 5).g, 0);  // not the live green
  EXPECT_EQ(At(35, 5).b, 64);
  EXPECT_EQ(At(10, 20).r, 255);  // the orange sprite, upright
  EXPECT_NEAR(At(10, 20).g, 128, 1);
  ExpectMatchesReference("captured_frame");
  // Hiding the overlay uncovers the live scene. Its green background shows that the scene really
  // had changed underneath and that the picture was what hid it.
  rt->gameObject()->SetActive(false);
  Draw(40, 40);
  EXPECT_EQ(At(35, 5).g, 255);
}

}  // namespace
}  // namespace render_test
