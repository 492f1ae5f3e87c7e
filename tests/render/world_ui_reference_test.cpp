// The stair, the hyperlink colouring, the gray-out and the guide overlay's hole, drawn headless.
#include "engine/graphics/render_model.h"
#include "render/render_fixture.h"
#include "ui/hyperlink_text.h"
#include "ui/masks.h"
#include "world/stair.h"

namespace render_test {
namespace {

using engine::Color;

// The quad vertex stage the batcher feeds, for the test shaders below.
const char* kVertex = R"(  vertex
#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 _ScreenSize;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = vec4(a_pos / _ScreenSize * 2.0 - 1.0, 0.0, 1.0);
}
  end
)";

// Stand-ins for the art shaders: the gray-out blends the texel's grey towards "_ToColor" when
// "_Model" is 0; the overlay darkens everything but where "_Mask" (placed by its scale and offset) is
// opaque.
std::string GreyShader() {
  return std::string(
             "shader \"Unlit/ImageGreyShader\"\nqueue 3000\nproperty _MainTex texture white\n"
             "property _ToColor colour 1 1 1 1\nproperty _Model float 1\npass\n") +
         kVertex + R"(  fragment
#version 330 core
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D _MainTex;
uniform vec4 _ToColor;
uniform float _Model;
out vec4 o_color;
void main() {
  vec4 c = texture(_MainTex, v_uv) * v_color;
  float g = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  o_color = _Model < 0.5 ? vec4(mix(vec3(g), _ToColor.rgb * g, 0.5), c.a) : c;
}
  end
end
)";
}

std::string OverlayShader() {
  return std::string(
             "shader \"Test/GuideOverlay\"\nqueue 3000\nproperty _MainTex texture white\n"
             "property _Mask texture white\npass\n") +
         kVertex + R"(  fragment
#version 330 core
in vec2 v_uv;
uniform sampler2D _Mask;
uniform vec4 _Mask_ST;
out vec4 o_color;
void main() {
  vec2 m = v_uv * _Mask_ST.xy + _Mask_ST.zw;
  float hole = (m.x < 0.0 || m.y < 0.0 || m.x > 1.0 || m.y > 1.0) ? 0.0 : texture(_Mask, m).a;
  o_color = vec4(0.0, 0.0, 0.0, 0.75 * (1.0 - hole));
}
  end
end
)";
}

engine::Camera* AddCamera(engine::World& world, float size, Color background) {
  auto* go = world.CreateGameObject("Camera");
  go->transform()->set_localPosition({0, 0, -10});
  auto* cam = go->AddComponent<engine::Camera>();
  cam->orthographicSize = size;
  cam->backgroundColor = background;
  return cam;
}

TEST_F(RenderTest, TheStairAfterDividingRisesAndFallsFromTheFork) {
  AddCamera(*world, 4, {0.1f, 0.1f, 0.15f, 1});
  auto sprite = SpriteOf(Solid(100, 20, {1, 1, 1, 1}));  // 1 x 0.2 units
  auto* root = world->CreateGameObject("Stairs");
  root->SetActive(false);
  root->transform()->set_localPosition({-2, 5, 0});
  auto* ctrl = root->AddComponent<Kelmora::StairController>();
  for (int i = 0; i < 22; ++i) {
    auto* go = world->CreateGameObject("step", root->transform());
    go->transform()->set_localPosition({-10.5f + 1.62f * i, -4.18f, 0});
    go->transform()->set_localScale({1.5f, 1, 1});
    auto* sr = go->AddComponent<engine::SpriteRenderer>();
    sr->sprite = sprite;
    sr->color = i % 2 ? Color{0.4f, 0.4f, 0.5f, 1} : Color{0.9f, 0.9f, 0.9f, 1};
    ctrl->Stack.emplace_back(go->AddComponent<Kelmora::Stair>());
  }
  root->SetActive(true);
  world->Step(*clock, 0);
  ctrl->ToDivide();
  for (int i = 0; i < 30; ++i) world->Step(*clock, 1.0 / 30);  // every step at its target
  Draw(200, 200);
  // Fork step 2 (queue position 7, x 0.84 - 2) up at 5 - 3.28, its copy down at 5 - 5.08; the
  // middle line between them is empty now.
  auto px = [&](float wx, float wy) { return At(int(100 + wx * 25), int(100 - wy * 25)); };
  EXPECT_NEAR(px(-1.16f, 1.72f).r, 102, 4);  // an odd step: the darker colour
  EXPECT_NEAR(px(-1.16f, -0.08f).r, 102, 4);
  EXPECT_LT(px(-1.16f, 0.82f).r, 60);
  ExpectMatchesReference("stair_divided");
}

TEST_F(RenderTest, HyperlinksDrawBlueInsideTheirText) {
  auto* canvas = MakeCanvas();
  auto* rt = Element(canvas->gameObject(), "Link", {0, 0}, {220, 40});
  auto* h = rt->gameObject()->AddComponent<Kelmora::HyperlinkText>();
  h->fontSize = 24;
  h->text = "see <a href=x>this link</a> now";
  Draw(240, 50);
  int blue = 0, white = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Pixel p = At(x, y);
      blue += p.b > 200 && p.r < 60 && p.g < 60;
      white += p.r > 200 && p.g > 200 && p.b > 200;
    }
  EXPECT_GT(blue, 100);
  EXPECT_GT(white, 100);
  ExpectMatchesReference("hyperlink_colours");
}

TEST_F(RenderTest, GrayOutGivesTheImageTheGreyMaterialAndTakesItBack) {
  auto shader = engine::Shader::Parse(GreyShader(), "grey.shader");  // found by name while held
  engine::Shader::Register(shader);
  auto* canvas = MakeCanvas();
  auto* a = ImageAt(canvas->gameObject(), "Gray", {-30, 0}, {40, 40}, {1, 0.2f, 0.2f, 1});
  auto* b = ImageAt(canvas->gameObject(), "Plain", {30, 0}, {40, 40}, {1, 0.2f, 0.2f, 1});
  a->gameObject()->AddComponent<Kelmora::ImageGray>()->TurnGray(true);
  b->gameObject()->AddComponent<Kelmora::ImageGray>()->TurnGray(false);
  Draw(120, 50);
  Pixel g = At(30, 25), p = At(90, 25);
  EXPECT_LT(std::abs(g.r - g.b), 80);  // greyed (towards the green-tinted target)
  EXPECT_GT(p.r, 240);                 // _Model 1: as drawn
  EXPECT_LT(p.g, 70);
  ExpectMatchesReference("gray_out");
}

TEST_F(RenderTest, TheGuideOverlayLeavesAHoleOverTheControl) {
  auto shader = engine::Shader::Parse(OverlayShader(), "overlay.shader");  // found by name while held
  engine::Shader::Register(shader);
  AddCamera(*world, 2, {0.8f, 0.8f, 0.8f, 1});  // 50 pixels a unit on 200 x 200
  auto white = SpriteOf(Solid(100, 100, {1, 1, 1, 1}));
  auto* button = world->CreateGameObject("Button");
  button->transform()->set_localPosition({1, 0.5f, 0});
  button->transform()->set_localScale({0.8f, 0.4f, 1});
  auto* bsr = button->AddComponent<engine::SpriteRenderer>();
  bsr->sprite = white;
  bsr->color = {0.2f, 0.7f, 0.2f, 1};
  // The overlay: a quad of 8 x 8 units whose mask hole is a centred opaque square.
  auto* guide = world->CreateGameObject("Guide");
  auto* rect = world->CreateGameObject("Rect", guide->transform());
  rect->SetActive(false);
  rect->transform()->set_localScale({8, 8, 1});
  auto* sr = rect->AddComponent<engine::SpriteRenderer>();
  sr->sprite = white;
  sr->set_sharedMaterial(std::make_shared<engine::Material>("Test/GuideOverlay"));
  sr->sharedMaterial()->SetTexture("_Mask", Solid(4, 4, {1, 1, 1, 1}));
  auto* rm = rect->AddComponent<Kelmora::RectMask>();
  rm->MaskSize = 20;
  auto* normal = world->CreateGameObject("Normal", guide->transform());
  auto* gm = guide->AddComponent<Kelmora::GuideMask>();
  gm->RectMask = engine::Handle<engine::GameObject>(rect);
  gm->NormalMask = engine::Handle<engine::GameObject>(normal);
  // A control 100 x 50 design pixels: Size 0.8, XRate 2, so the hole is 8 / (20 / 0.8) * 2 = 0.64
  // wide and 0.32 high in world units, centred where the overlay is moved.
  gm->ShowRectMask({100, 50}, {1, 0.5f, 0});
  world->Step(*clock, 1.0 / 30);
  EXPECT_EQ(sr->sortingLayerName, "UI");
  Draw(200, 200);
  auto px = [&](float wx, float wy) { return At(int(100 + wx * 50), int(100 - wy * 50)); };
  EXPECT_GT(px(1, 0.5f).g, 150);    // the button shows through the hole
  EXPECT_LT(px(-1, -1).r, 80);      // the rest is dark
  EXPECT_LT(px(1.5f, 0.5f).g, 80);  // just right of the hole: covered
  ExpectMatchesReference("guide_hole");
}

}  // namespace
}  // namespace render_test
