// Shader files, materials, property blocks and stencil state from materials, drawn headless.
#include "engine/core/log.h"
#include "engine/graphics/render_model.h"
#include "render/render_fixture.h"

namespace render_test {
namespace {

using engine::Color;

// A shader whose quad colour comes from "_Color" through the given passes.
std::string ShaderText(const std::string& name, const std::string& passes) {
  return "shader \"" + name + "\"\nproperty _Color colour 1 1 1 1\nproperty _Tint colour 1 1 1 1\n" + passes;
}

// `state` is pasted ahead of the stages and may be empty; `colour` is a GLSL expression that
// becomes the body of main(), so it can name either uniform or, to force a compile error,
// something undeclared.
std::string Pass(const std::string& state, const std::string& colour) {
  return "pass\n" + state + R"(
)" + std::string(kScreenQuadVertexStage) +
         R"(  fragment
#version 330 core
uniform vec4 _Color;
uniform vec4 _Tint;
out vec4 o_color;
void main() { o_color = )" +
         colour + R"(; }
  end
end
)";
}

// Lines count from 1, and the one reported depends on the error: an unclosed stage is blamed on
// the line that opens it (3), a pass lacking a stage on its closing end (6), and a shader without
// passes on the line after its last (2, for a one-line text).
TEST(ShaderFile, ErrorsNameTheFileAndLine) {
  struct Case {
    std::string text, where, mention;
  } cases[] = {
      {"shader \"A\"\nqueue x\n", "a.shader:2", "not an integer"},
      {"shader \"A\"\nproperty _X colour 1 2\n", "a.shader:2", "4 default numbers"},
      {"shader \"A\"\nproperty _X wobble 1\n", "a.shader:2", "unknown property type"},
      {"shader \"A\"\npass\n  stencil ref [_Nope]\n", "a.shader:3", "_Nope"},
      {"shader \"A\"\nproperty _C colour 1 1 1 1\npass\n  stencil comp [_C]\n", "a.shader:4", "not a number"},
      {"shader \"A\"\npass\n  blend sideways up\n", "a.shader:3", "blend factor"},
      {"shader \"A\"\npass\n  vertex\nvoid main() {}\n", "a.shader:3", "no closing 'end'"},
      {"shader \"A\"\npass\n  vertex\nx\n  end\nend\n", "a.shader:6", "vertex and a fragment"},
      {"shader \"A\"\n", "a.shader:2", "at least one pass"},
      {"shader \"A\"\nproperty _C colour 1 1 1 1 switch\n", "a.shader:2", "can be a switch"},
      {"pass\n", "a.shader:1", "starts with shader"},
  };
  for (const auto& c : cases) {
    try {
      engine::Shader::Parse(c.text, "a.shader");
      // Reached only when Parse did not throw. The failure is non-fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << c.text << ": parsed";
    } catch (const engine::ShaderParseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.where + ": "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.mention), std::string::npos) << e.what();
    }
  }
}

TEST(ShaderFile, ParsesPropertiesStateAndPropertyReferences) {
  auto s = engine::Shader::Parse(
      ShaderText("T/Parse", "queue 2000\nproperty _Stencil int 3\n" +
                                Pass("  blend one one\n  stencil ref [_Stencil] comp "
                                     "equal pass replace\n  colour_mask rb\n  cull back",
                                     "_Color")),
      "p.shader");
  EXPECT_EQ(s->name(), "T/Parse");
  EXPECT_EQ(s->renderQueue, 2000);
  // Fatal on failure, because the next line indexes the first pass.
  ASSERT_EQ(s->passCount(), 1);
  const auto& st = s->passes[0].state;
  EXPECT_EQ(st.src, engine::BlendFactor::One);
  // A bracketed name is kept as a property ID, to be looked up later, while the plain words after
  // comp and pass become the enum's number in `literal`.
  EXPECT_EQ(st.stencil_ref.property, engine::Shader::PropertyToID("_Stencil"));
  EXPECT_EQ(st.stencil_comp.literal, int(engine::CompareFunction::Equal));
  EXPECT_EQ(st.stencil_pass.literal, int(engine::StencilOp::Replace));
  // Red is bit 1 and blue is bit 4, so "rb" gives 5.
  EXPECT_EQ(st.color_mask, 1 | 4);
  EXPECT_EQ(st.cull, engine::CullMode::Back);
  // An int property keeps its default in the first component of its value.
  EXPECT_EQ(s->FindProperty(engine::Shader::PropertyToID("_Stencil"))->value.r, 3);
}

TEST(Materials, RefuseAValueOfTheWrongTypeWithItsName) {
  // Must exist before the first refused call, or the message counted below would be missed.
  engine::ScopedLogCapture log;
  engine::Material m("Sprites/Default");
  m.set_name("Card");
  EXPECT_FALSE(m.SetColor("_Stencil", {1, 0, 0, 1}));  // declared int
  EXPECT_EQ(log->Count("Material 'Card': property '_Stencil' is a int, not a colour"), 1u);
  EXPECT_FALSE(m.SetFloat("_Color", 2));
  EXPECT_FALSE(m.SetTexture("_Color", nullptr));
  EXPECT_TRUE(m.SetInt("_Stencil", 3));
  EXPECT_TRUE(m.SetFloat(engine::Shader::PropertyToID("_Stencil"), 4));  // numbers mix
  EXPECT_EQ(m.GetInt("_Stencil"), 4);
  // Also shows that the refused SetFloat and SetTexture calls above left the colour untouched.
  EXPECT_EQ(m.GetColor("_Color").g, 1);  // the shader's default
  EXPECT_TRUE(m.HasProperty("_StencilComp"));
  EXPECT_FALSE(m.HasProperty("_Nothing"));
  // Undeclared properties keep the kind they were first given.
  EXPECT_TRUE(m.SetFloat("_Extra", 1));
  EXPECT_FALSE(m.SetColor("_Extra", {}));
}

TEST_F(RenderTest, ATwoPassShaderDrawsItsPassesInOrder) {
  // Pass 0 paints blue; pass 1 multiplies by (1, 1, 0.5): dark blue. The other order gives full blue.
  auto shader = engine::Shader::Parse(
      ShaderText("T/TwoPass", Pass("  blend off", "_Color") + Pass("  blend dst_colour zero", "_Tint")),
      "two.shader");
  // Both passes read their colours from this one material, each through a different property.
  auto mat = std::make_shared<engine::Material>(shader);
  mat->SetColor("_Color", {0, 0, 1, 1});
  mat->SetColor("_Tint", {1, 1, 0.5f, 1});
  auto* canvas = MakeCanvas();
  ImageAt(canvas->gameObject(), "Two", {0, 0}, {20, 20}, {1, 1, 1, 1})->material = mat;
  // Centred 20 px left of the middle it covers x from 5 to 15, clear of the two-pass image, which
  // covers 20 to 40.
  ImageAt(canvas->gameObject(), "Plain", {-20, 0}, {10, 10}, {0, 1, 0, 1});
  Draw(60, 30);
  // The second pass's blend gives source times destination: 0.5 x 255 = 127.5, hence the
  // tolerance.
  EXPECT_NEAR(At(30, 15).b, 128, 2);
  EXPECT_EQ(At(30, 15).r, 0);
  EXPECT_EQ(At(10, 15).g, 255);
  EXPECT_EQ(renderer->stats().draw_calls, 3);  // one per pass, and the plain image
  ExpectMatchesReference("two_pass");
}

// A card sprite that writes stencil 3 and sprites that draw only where it equals 3.
TEST_F(RenderTest, SpritesClipToACardThroughTheirMaterialsStencil) {
  auto* cam_go = world->CreateGameObject("Camera");
  cam_go->transform()->set_localPosition({0, 0, -10});
  auto* cam = cam_go->AddComponent<engine::Camera>();
  // The 60 x 40 picture therefore maps a world point to pixel (30 + 20x, 20 - 20y); the card
  // covers x 20 to 40 and y 10 to 30.
  cam->orthographicSize = 1;  // 40 pixels tall: 20 a unit
  cam->backgroundColor = {0, 0, 0, 1};
  auto sprite = SpriteOf(Solid(100, 100, {1, 1, 1, 1}));  // 1x1 unit
  auto card_mat = std::make_shared<engine::Material>("Sprites/Default");
  card_mat->SetInt("_Stencil", 3);
  card_mat->SetInt("_StencilOp", int(engine::StencilOp::Replace));
  auto inner_mat = std::make_shared<engine::Material>("Sprites/Default");
  inner_mat->SetInt("_Stencil", 3);
  inner_mat->SetInt("_StencilComp", int(engine::CompareFunction::Equal));
  // The sorting order matters here: the card has to draw first, since the other two test the
  // stencil value it writes.
  auto add = [&](const char* name, engine::Vector3 pos, engine::Vector3 scale, int order, Color c,
                 std::shared_ptr<engine::Material> m) {
    auto* go = world->CreateGameObject(name);
    go->transform()->set_localPosition(pos);
    go->transform()->set_localScale(scale);
    auto* sr = go->AddComponent<engine::SpriteRenderer>();
    sr->sprite = sprite;
    sr->color = c;
    sr->sortingOrder = order;
    sr->set_sharedMaterial(std::move(m));
  };
  add("Card", {0, 0, 0}, {1, 1, 1}, 0, {0, 0, 0.5f, 1}, card_mat);
  // Spans x 28 to 48 and y 6 to 26, so it overlaps the card only up to x = 40.
  add("Art", {0.4f, 0.2f, 0}, {1, 1, 1}, 1, {1, 0, 0, 1}, inner_mat);  // sticks out right and up
  // Spans x 14 to 26 and y 24 to 36, across the card's lower left corner.
  add("Badge", {-0.5f, -0.5f, 0}, {0.6f, 0.6f, 1}, 2, {0, 1, 0, 1}, inner_mat);
  Draw(60, 40);
  EXPECT_EQ(At(35, 18).r, 255);  // the art inside the card
  EXPECT_EQ(At(45, 12).r, 0);    // the art outside the card: clipped
  // The card's own blue is missing too, so this pixel really lies beyond the card.
  EXPECT_EQ(At(45, 12).b, 0);
  EXPECT_EQ(At(22, 28).g, 255);  // the badge inside the card's corner
  EXPECT_EQ(At(17, 33).g, 0);    // and clipped outside it
  EXPECT_EQ(At(25, 15).b, 128);  // the card where nothing covers it
  ExpectMatchesReference("stencil_card");
}

TEST_F(RenderTest, APropertyBlockTintsOneRendererAndLeavesTheSharedMaterial) {
  auto* cam_go = world->CreateGameObject("Camera");
  cam_go->transform()->set_localPosition({0, 0, -10});
  cam_go->AddComponent<engine::Camera>()->orthographicSize = 1;
  auto sprite = SpriteOf(Solid(50, 50, {1, 1, 1, 1}));  // half a unit
  auto shared = std::make_shared<engine::Material>("Sprites/Default");
  shared->SetColor("_Color", {1, 1, 0, 1});
  engine::SpriteRenderer* rs[2];
  for (int i = 0; i < 2; ++i) {
    auto* go = world->CreateGameObject("S");
    // Half a unit either side of the centre puts the 10 px squares around x = 20 and x = 40.
    go->transform()->set_localPosition({i ? 0.5f : -0.5f, 0, 0});
    rs[i] = go->AddComponent<engine::SpriteRenderer>();
    rs[i]->sprite = sprite;
    rs[i]->set_sharedMaterial(shared);
  }
  Draw(60, 40);
  EXPECT_EQ(renderer->stats().draw_calls, 1);  // one material: one batch
  engine::MaterialPropertyBlock block;
  block.SetColor(engine::Shader::PropertyToID("_Color"), {0, 1, 1, 1});
  rs[1]->SetPropertyBlock(&block);
  block.Clear();  // the renderer keeps its own copy
  Draw(60, 40);
  // The overridden colour splits the batch, although both renderers still share the material.
  EXPECT_EQ(renderer->stats().draw_calls, 2);
  EXPECT_EQ(At(20, 20).r, 255);  // the left one: the shared yellow
  EXPECT_EQ(At(40, 20).r, 0);    // the right one: the block's cyan
  EXPECT_EQ(At(40, 20).b, 255);
  EXPECT_EQ(shared->GetColor("_Color"), (Color{1, 1, 0, 1}));
  // The block was cleared above, so a colour found in it now can only have come from the renderer.
  rs[1]->GetPropertyBlock(block);
  EXPECT_EQ(block.Find(engine::Shader::PropertyToID("_Color"))->v, (Color{0, 1, 1, 1}));
  ExpectMatchesReference("property_block");
}

TEST_F(RenderTest, AShaderThatDoesNotCompileIsUnsupportedAndFallsBackOnce) {
  engine::ScopedLogCapture log;
  auto bad =
      engine::Shader::Parse(ShaderText("T/Broken", Pass("", "_Color * undefined_thing")), "broken.shader");
  // Parse accepts the text because it does not reject bad GLSL; the failure shows up here instead.
  EXPECT_FALSE(bad->isSupported());
  auto good = engine::Shader::Parse(ShaderText("T/Fine", Pass("", "_Color")), "fine.shader");
  EXPECT_TRUE(good->isSupported());
  auto mat = std::make_shared<engine::Material>(bad);
  mat->SetColor("_Color", {1, 0, 0, 1});
  auto* canvas = MakeCanvas();
  ImageAt(canvas->gameObject(), "Broken", {-10, 0}, {10, 10}, {1, 1, 1, 1})->material = mat;
  ImageAt(canvas->gameObject(), "Other", {10, 0}, {10, 10}, {0, 1, 0, 1});
  // Drawn twice so that the count below proves the message is logged once and not on every frame.
  Draw(40, 20);
  Draw(40, 20);
  EXPECT_EQ(log->Count("Shader 'T/Broken' is not supported"), 1u);
  EXPECT_EQ(At(10, 10).r, 255);  // drawn by the default shader with the material's colour
  EXPECT_EQ(At(30, 10).g, 255);  // and everything else as usual
}

TEST_F(RenderTest, ShadersAreFoundByNameAndALoadedOneWinsWhileHeld) {
  ASSERT_TRUE(engine::Shader::Find("UI/Default"));
  EXPECT_TRUE(engine::Shader::Find("Unlit/ImageGreyShader")->isSupported());
  EXPECT_FALSE(engine::Shader::Find("No/Such"));
  auto mine = engine::Shader::Parse(ShaderText("UI/Default", Pass("", "_Color")), "mine.shader");
  engine::Shader::Register(mine);
  EXPECT_EQ(engine::Shader::Find("UI/Default"), mine);
  // Releases the test's only reference. The name must still resolve afterwards, so an expired
  // registration may not hide the built-in shader.
  mine.reset();
  EXPECT_NE(engine::Shader::Find("UI/Default"), nullptr);  // the built-in again
}

TEST_F(RenderTest, APrivateMaterialIsACopyThatLeavesTheSharedOne) {
  auto shared = std::make_shared<engine::Material>("Sprites/Default");
  auto* sr = world->CreateGameObject("S")->AddComponent<engine::SpriteRenderer>();
  sr->set_sharedMaterial(shared);
  // The first call makes the copy, and later calls return that same object. The shared material is
  // set beforehand because the copy is taken from it.
  auto own = sr->material();
  EXPECT_NE(own, shared);
  EXPECT_EQ(sr->material(), own);  // made once
  own->SetColor("_Color", {1, 0, 0, 1});
  EXPECT_EQ(shared->GetColor("_Color"), (Color{1, 1, 1, 1}));
}

}  // namespace
}  // namespace render_test
