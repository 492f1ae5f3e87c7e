// GPU copies live exactly as long as something holds their texture.
#include "engine/core/log.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/ui_text.h"
#include "render/font.h"
#include "render/render_fixture.h"

namespace render_test {
namespace {

TEST_F(RenderTest, ThousandImagesWithOwnTexturesLeaveNoGpuObjectBehind) {
  auto* canvas = MakeCanvas();
  // Draws the empty canvas first, so that what the renderer makes for itself is in the baseline
  // and not counted against the images.
  Draw(32, 32);
  const size_t baseline = renderer->live_texture_objects();  // the white texture
  // GL names alive before (earlier tests' font pages and the like, in one process).
  auto live_names = [] {
    // Lists the names GL knows as textures, so before and after can be compared name by name and
    // not only by number. The upper bound leaves room for the thousand textures on top of those
    // already alive.
    std::vector<GLuint> names;
    for (GLuint name = 1; name < 4200; ++name)
      if (glIsTexture(name)) names.push_back(name);
    return names;
  };
  const std::vector<GLuint> before = live_names();
  std::vector<engine::GameObject*> images;
  for (int i = 0; i < 1000; ++i) {
    // Each turn makes a texture of its own and the test keeps no pointer to it, so the image is
    // what holds it. Keeping the sprites in a vector here would stop the textures from going.
    auto* img = ImageAt(canvas->gameObject(), "Img", {0, 0}, {4, 4}, {1, 1, 1, 1},
                        SpriteOf(Solid(2, 2, {i / 1000.0f, 0, 0, 1})));
    images.push_back(img->gameObject());
  }
  Draw(32, 32);
  EXPECT_EQ(renderer->live_texture_objects(), baseline + 1000);
  // A running total, not a count per frame: it stays at 1000 after the second draw.
  EXPECT_EQ(renderer->gpu().uploads(), 1000u);
  Draw(32, 32);
  EXPECT_EQ(renderer->gpu().uploads(), 1000u);  // uploaded once, not per frame
  for (auto* go : images) world->Destroy(go);
  // The counts are read only after a step and then a draw: the step lets the destroyed objects go,
  // and the draw lets the renderer drop the copies whose textures went with them.
  world->Step(*clock, 0.1);
  Draw(32, 32);
  EXPECT_EQ(renderer->live_texture_objects(), baseline);
  // The GL names themselves are gone too, not just our records of them.
  EXPECT_EQ(live_names(), before);
}

TEST_F(RenderTest, RenderTexturesAndSharedTexturesAreReleasedWithTheirLastHolder) {
  // One sprite for both images, so its texture is uploaded and counted once. The test's own
  // pointer holds it too.
  auto shared = SpriteOf(Solid(4, 4, {0, 1, 0, 1}));
  auto* canvas = MakeCanvas();
  auto* a = ImageAt(canvas->gameObject(), "A", {-5, 0}, {4, 4}, {1, 1, 1, 1}, shared);
  ImageAt(canvas->gameObject(), "B", {5, 0}, {4, 4}, {1, 1, 1, 1}, shared);
  auto* cam = world->CreateGameObject("Cam")->AddComponent<engine::Camera>();
  cam->targetTexture = std::make_shared<engine::RenderTexture>(16, 16);
  Draw(32, 32);
  // The count covers more than textures: the camera's target alone adds three GL objects to it,
  // which the last check subtracts.
  const size_t with_all = renderer->live_texture_objects();
  world->Destroy(a->gameObject());  // B still shows the shared texture
  world->Step(*clock, 0.1);
  Draw(32, 32);
  EXPECT_EQ(renderer->live_texture_objects(), with_all);
  // The camera held the only pointer to its target, so this frees it at once; no object is
  // destroyed and no step is needed before the draw.
  cam->targetTexture.reset();  // colour texture, framebuffer and depth-stencil buffer go
  Draw(32, 32);
  EXPECT_EQ(renderer->live_texture_objects(), with_all - 3);
}

TEST_F(RenderTest, ACameraWithAnImpossibleTargetIsSkippedWithAWarning) {
  engine::ScopedLogCapture log;
  auto* cam = world->CreateGameObject("Cam")->AddComponent<engine::Camera>();
  // A target without a single pixel can be made; it is the draw that has to turn it down. The
  // camera is then left out of the count of cameras drawn.
  cam->targetTexture = std::make_shared<engine::RenderTexture>(0, 0);
  Draw(16, 16);
  Draw(16, 16);
  EXPECT_EQ(renderer->stats().cameras, 0);
  EXPECT_EQ(log->Count("cannot be drawn into"), 1u);  // once, not every frame
}

TEST_F(RenderTest, ATextWhoseFontCannotBeOpenedDrawsNothingAndSaysSoOnce) {
  engine::ScopedLogCapture log;
  auto* canvas = MakeCanvas();
  auto* rt = Element(canvas->gameObject(), "Label", {0, 0}, {30, 30});
  auto* text = rt->gameObject()->AddComponent<engine::Text>();
  text->text = "Ab";
  text->font = "/no/such/font.ttf";
  // Drawn twice, so a font that failed once must be remembered and not reported again in the next
  // frame.
  Draw(32, 32);
  Draw(32, 32);
  EXPECT_EQ(log->Count("Failed to open font '/no/such/font.ttf'"), 1u);
  EXPECT_EQ(renderer->stats().quads, 0u);
}

TEST_F(RenderTest, FontAtlasPagesGoWhenTheFontsAreClosed) {
  auto* canvas = MakeCanvas();
  auto* rt = Element(canvas->gameObject(), "Label", {0, 0}, {30, 30});
  rt->gameObject()->AddComponent<engine::Text>()->text = "Ab";
  Draw(32, 32);
  // Taken with the label on screen, so it includes the one atlas page that holds its two letters.
  const size_t with_font = renderer->live_texture_objects();
  world->Destroy(rt->gameObject());
  world->Step(*clock, 0.1);
  // The library is one instance for the whole process and outlives the label, so destroying the
  // label is not enough: the fonts have to be closed as well.
  render::FontLibrary::Instance().Clear();
  Draw(32, 32);  // the layout cache drops the label's layout, then nothing holds the page
  Draw(32, 32);
  EXPECT_EQ(renderer->live_texture_objects(), with_font - 1);
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

TEST_F(RenderTest, ThousandRenderersWithPrivateMaterialsAndBlocksLeaveNothingBehind) {
  WorldCamera();
  Draw(32, 32);
  // Read after a first draw, so the renderer's own textures and programs are in both baselines.
  const size_t textures = renderer->live_texture_objects(), programs = renderer->live_programs();
  // A shader only these materials hold: its programs must go with them.
  auto shader = engine::Shader::Parse(
      std::string(
          "shader \"T/Own\"\nproperty _MainTex texture white\nproperty _Tint colour 1 1 1 1\npass\n") +
          R"(  vertex
#version 330 core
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
uniform vec4 _Tint;
out vec4 o_color;
void main() { o_color = texture(_MainTex, v_uv) * _Tint; }
  end
end
)",
      "own.shader");
  auto shared = std::make_shared<engine::Material>(shader);
  std::weak_ptr<engine::Shader> shader_alive = shader;
  // From here the shader lives only through the materials made from it: `shared` and the private
  // copies.
  shader.reset();
  std::vector<std::weak_ptr<engine::Object>> alive;
  std::vector<engine::GameObject*> objects;
  for (int i = 0; i < 1000; ++i) {
    engine::Renderer* r = nullptr;
    // Odd turns make sprites and even turns meshes, 500 of each, so both kinds of renderer are put
    // through the same release.
    if (i % 2) {
      r = SpriteAt({0, 0, 0}, {1, 1, 1, 1}, shared);
    } else {
      auto* go = world->CreateGameObject("Mesh");
      auto mesh = go->AddComponent<engine::MeshFilter>()->mesh();
      mesh->vertices = {{0, 0, 0}, {0, 0.5f, 0}, {0.5f, 0, 0}};
      mesh->set_triangles({0, 1, 2});
      // Weak pointers only, as a strong one would keep alive the very things being checked. The
      // list ends with 500 meshes and 3000 materials and textures.
      alive.push_back(mesh);
      r = go->AddComponent<engine::MeshRenderer>();
      r->set_sharedMaterial(shared);
    }
    auto own = r->material();  // a private copy with its own texture
    auto tex = Solid(2, 2, {i / 1000.0f, 1, 0, 1});
    own->SetTexture("_MainTex", tex);
    engine::MaterialPropertyBlock block;
    auto tint = Solid(1, 1, {1, 0, 0, 1});
    // The shader declares no `_Extra`, so this texture is there just to be held by the block and
    // let go with it.
    block.SetTexture(engine::Shader::PropertyToID("_Extra"), tint);
    block.SetColor(engine::Shader::PropertyToID("_Tint"), {1, 1, 0.5f, 1});
    r->SetPropertyBlock(&block);
    alive.push_back(own);
    alive.push_back(tex);
    alive.push_back(tint);
    objects.push_back(r->gameObject());
  }
  Draw(32, 32);
  // A lower bound: the thousand private textures must be there, while other textures in the scene
  // may add to the count.
  EXPECT_GE(renderer->live_texture_objects(), textures + 1000);
  EXPECT_GT(renderer->live_programs(), programs);
  for (auto* go : objects) world->Destroy(go);
  // The test's own hold on the shared material has to go before the checks, or the shader and its
  // programs would stay alive. `objects` holds plain pointers and keeps nothing.
  shared.reset();
  world->Step(*clock, 0.1);
  Draw(32, 32);
  size_t left = 0;
  for (const auto& w : alive) left += !w.expired();
  EXPECT_EQ(left, 0u);  // no material, mesh or texture
  EXPECT_TRUE(shader_alive.expired());
  EXPECT_EQ(renderer->live_texture_objects(), textures);
  EXPECT_EQ(renderer->live_programs(), programs);
  // And the driver agrees: no texture or program name beyond the few the renderer keeps.
  GLint textures_named = 0, programs_named = 0;
  for (GLuint name = 1; name < 4000; ++name) {
    textures_named += glIsTexture(name) ? 1 : 0;
    programs_named += glIsProgram(name) ? 1 : 0;
  }
  // Limits and not exact numbers, since the renderer keeps a few names for itself. If the private
  // textures had stayed, there would be a thousand or more.
  EXPECT_LE(textures_named, 12);
  EXPECT_LE(size_t(programs_named), programs + 4);
}

}  // namespace
}  // namespace render_test
