// Camera image effects, Graphics.Blit through passes, temporary render textures and frame capture.
#include "engine/graphics/graphics.h"
#include "render/render_fixture.h"

namespace render_test {

namespace {

using engine::Color;

// Pass 0 inverts the image, pass 1 keeps only its red channel.
std::shared_ptr<engine::Shader> EffectShader() {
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
    SpriteAt({-0.5f, 0, 0}, {1, 0.5f, 0, 1});  // orange on the left, dark blue elsewhere
  }
  PassEffect* Effect(int pass) {
    auto* e = cam->gameObject()->AddComponent<PassEffect>();
    e->material = std::make_shared<engine::Material>(shader);
    e->pass = pass;
    made.push_back(e);
    return e;
  }
  std::vector<PassEffect*> made;
  engine::Camera* cam = nullptr;
  std::shared_ptr<engine::Shader> shader = EffectShader();
};

TEST_F(PostProcessTest, EffectsChainInComponentOrderThroughTemporaryTextures) {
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

TEST_F(PostProcessTest, TwoPassesThroughATemporaryReleasedTheSameFrame) {
  auto* e = Effect(0);
  e->through_temporary = true;
  Draw(40, 40);
  EXPECT_EQ(At(10, 20).r, 0);  // inverted orange, then red only
  EXPECT_EQ(At(35, 5).r, 255);
  EXPECT_EQ(At(35, 5).b, 0);
  ExpectMatchesReference("post_process_chain");
  size_t pooled = engine::RenderTexture::temporaryCount();
  EXPECT_EQ(pooled, 2u);  // the camera's image and the effect's own, reused every frame
  for (int i = 0; i < 3; ++i) Draw(40, 40);
  EXPECT_EQ(engine::RenderTexture::temporaryCount(), pooled);
  e->set_enabled(false);
  Draw(40, 40);
  Draw(40, 40);
  EXPECT_EQ(engine::RenderTexture::temporaryCount(), 0u);  // unused for a frame: let go
  EXPECT_EQ(At(10, 20).r, 255);
}

TEST_F(PostProcessTest, ACapturedFrameIsShownInsteadOfTheLiveOne) {
  auto frozen = std::make_shared<engine::RenderTexture>(1, 1, 0);
  engine::Graphics::CaptureNextFrame(frozen);
  Draw(40, 40);
  EXPECT_EQ(frozen->width(), 40);
  // The scene changes, but an overlay shows the captured picture over it.
  cam->backgroundColor = {0, 1, 0, 1};
  auto* canvas = MakeCanvas();
  auto* rt = Element(canvas->gameObject(), "Frozen", {0, 0}, {40, 40});
  rt->gameObject()->AddComponent<engine::RawImage>()->texture = frozen;
  Draw(40, 40);
  EXPECT_EQ(At(35, 5).g, 0);  // not the live green
  EXPECT_EQ(At(35, 5).b, 64);
  EXPECT_EQ(At(10, 20).r, 255);  // the orange sprite, upright
  EXPECT_NEAR(At(10, 20).g, 128, 1);
  ExpectMatchesReference("captured_frame");
  rt->gameObject()->SetActive(false);
  Draw(40, 40);
  EXPECT_EQ(At(35, 5).g, 255);
}

}  // namespace
}  // namespace render_test
