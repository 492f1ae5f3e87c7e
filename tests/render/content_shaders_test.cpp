// The host's built-in shaders: every one builds, and the presentation's look, by reference images.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/mesh.h"
#include "render/render_fixture.h"

namespace render_test {
namespace {

using engine::Color;

TEST_F(RenderTest, EveryBuiltInShaderBuilds) {
  // The capture has to exist before the first lookup. Whatever is logged while the shaders are
  // found and queried fails the test at the end, even when isSupported() returned true.
  engine::ScopedLogCapture log;
  for (const char* name : {"Sprites/Default", "UI/Default", "Unlit/ImageGreyShader", "Hidden/BlitCopy",
                           "Hidden/DissolveBurningImageEffect", "Unlit/WaterShader", "Unlit/HeroHeadMask",
                           "Unlit/HeroHeadMaskRC", "Custom/UI/RevertColor", "Custom/UI/HoleMask",
                           "Custom/CardFace", "Custom/UI/ProgressRing"}) {
    auto s = engine::Shader::Find(name);
    ASSERT_TRUE(s) << name;
    EXPECT_TRUE(s->isSupported()) << name;
  }
  for (const auto& e : log->Entries()) ADD_FAILURE() << e.message;
}

// A white disc with its shape in the alpha, for use as a mask. The radius is a fraction of the
// texture's width. Alpha is 0 at the radius and reaches 1 one texel (1/32) further in, so the edge
// is soft rather than stepped.
std::shared_ptr<engine::Texture2D> Disc(float radius) {
  return Pattern(32, 32, [radius](float x, float y) {
    float d = std::hypot(x - 0.5f, y - 0.5f);
    return Color{1, 1, 1, std::clamp((radius - d) * 32, 0.0f, 1.0f)};
  });
}

// A mesh of w by h units centred on its object's origin, which stays at the world's origin as no
// caller moves it. The filter owns the mesh; only a raw pointer to it is used here to fill it in.
engine::MeshRenderer* Quad(engine::World& world, float w, float h, std::shared_ptr<engine::Material> m) {
  auto* go = world.CreateGameObject("Quad");
  auto* mesh = go->AddComponent<engine::MeshFilter>()->mesh().get();
  mesh->vertices = {{-w / 2, -h / 2, 0}, {-w / 2, h / 2, 0}, {w / 2, h / 2, 0}, {w / 2, -h / 2, 0}};
  mesh->uv = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};  // the texture's top row at the top
  mesh->set_triangles({0, 1, 2, 0, 2, 3});
  auto* mr = go->AddComponent<engine::MeshRenderer>();
  mr->set_sharedMaterial(std::move(m));
  return mr;
}

class ContentTest : public RenderTest {
 protected:
  // Pixels of the rectangle within 2 of `bg` in every channel.
  int CountBackground(int x0, int y0, int x1, int y1, Pixel bg) const {
    int n = 0;
    // The right and bottom bounds are excluded, so a fully matching rectangle counts exactly (x1 -
    // x0) * (y1 - y0) pixels.
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        Pixel p = At(x, y);
        n += std::abs(p.r - bg.r) <= 2 && std::abs(p.g - bg.g) <= 2 && std::abs(p.b - bg.b) <= 2;
      }
    return n;
  }
};

// The 3 x 4 unit face covers columns 10 to 69 and rows 10 to 89 of the 80 x 100 picture; the
// sampled rectangles below follow from that.
TEST_F(ContentTest, ACardFaceBurnsAndClipsItsSprites) {
  WorldCamera(2.5f)->backgroundColor = {0.1f, 0.1f, 0.1f, 1};  // 80x100 pixels: 20 a unit
  auto face = std::make_shared<engine::Material>("Custom/CardFace");
  face->SetTexture("_CardPicture", Sunset());
  face->SetTexture("_CardFrame", Framed(30, 40, 2, {0.85f, 0.65f, 0.2f, 1}, {0, 0, 0, 0}));
  face->SetTexture("_CardAlpha", Pattern(30, 40, [](float x, float y) {
                     // A rounded rectangle: opaque within 0.1 of a core box with half sizes 0.38
                     // and 0.4. It therefore reaches 0.48 from the centre across and 0.5 down,
                     // with round corners.
                     float dx = std::max(std::abs(x - 0.5f) - 0.38f, 0.0f),
                           dy = std::max(std::abs(y - 0.5f) - 0.4f, 0.0f);
                     return Color{1, 1, 1, std::hypot(dx, dy) < 0.1f ? 1.0f : 0.0f};
                   }));
  face->SetInt("_Stencil", 3);
  // The burn pattern depends on the seed, so a fixed one keeps the reference image repeatable.
  face->SetInt("_Seed", 7);
  face->SetInt("_ShowOutline", 1);
  face->SetColor("_OutlineColor", {0.4f, 0.9f, 1, 1});
  face->SetFloat("_BurningAmount", 0.4f);
  face->SetColor("_BurnColor", {1, 0.9f, 0.3f, 1});
  face->SetColor("_BurnEndColor", {1, 0.2f, 0, 1});
  face->SetFloat("_BurningOutline", 0.08f);
  Quad(*world, 3, 4, face);
  auto badge = std::make_shared<engine::Material>("Sprites/Default");
  badge->SetInt("_Stencil", 3);
  // The badge draws only where the stencil already holds 3, the value the face was given above, so
  // the face has to be drawn first.
  badge->SetInt("_StencilComp", int(engine::CompareFunction::Equal));
  SpriteAt({1.4f, 1.8f, 0}, {0.2f, 0.9f, 0.3f, 1}, badge, 1);  // over the top-right corner
  Draw(80, 100);
  const Pixel bg{26, 26, 26, 255};
  EXPECT_EQ(CountBackground(72, 2, 78, 14, bg), 6 * 12);  // the badge outside the card: clipped
  EXPECT_GT(At(62, 18).g, 200);                           // and inside it
  // Inset five pixels from the card's edges, which leaves out the rounded corners. Background seen
  // here can only be a burnt hole, and the unburnt card at the end must show none.
  int holes = CountBackground(15, 15, 65, 85, bg);
  EXPECT_GT(holes, 40);  // burnt through in places
  ExpectMatchesReference("card_face", 3, 0.01);
  face->SetFloat("_BurningAmount", 0);
  Draw(80, 100);
  EXPECT_EQ(CountBackground(15, 15, 65, 85, bg), 0);
}

TEST_F(ContentTest, TheBurnTransitionSweepsTheOldPictureAwayAndDissolves) {
  auto* cam = WorldCamera();
  cam->backgroundColor = {0.1f, 0.5f, 0.2f, 1};  // the live picture: green, with a white square
  SpriteAt({0, 0, 0}, {1, 1, 1, 1});
  auto old = Pattern(16, 16, [](float x, float y) {
    return (int(x * 4) + int(y * 4)) % 2 ? Color{0.8f, 0.2f, 0.2f, 1} : Color{0.9f, 0.8f, 0.3f, 1};
  });
  auto* effect = cam->gameObject()->AddComponent<PassEffect>();
  effect->material = std::make_shared<engine::Material>("Hidden/DissolveBurningImageEffect");
  auto& m = *effect->material;
  m.SetTexture("_SrcTex", old);
  m.SetFloat("_Vertical", -1);  // across, left to right
  // The shader takes a scaled progress: 0.4 of the way is (0.6 + 2.8) * 0.4 = 1.36. The 0.6 comes
  // from the -1 set in _Vertical, so the two have to change together.
  m.SetFloat("_Progress", (-1 * -0.6f + 2.8f) * 0.4f);
  m.SetVector("_Params", {0.35f, 0.4f, 0.35f, 0.5f});
  effect->pass = 0;
  Draw(80, 40);
  EXPECT_NEAR(At(2, 30).g, 128, 3);  // burnt through on the left: the live picture
  // The old picture's squares have a red of about 204 or 230, while the live green has only 26, so
  // 200 tells them apart.
  EXPECT_GT(At(78, 38).r, 200);      // not reached on the right: the old one, red or yellow
  ExpectMatchesReference("burn_sweep", 3, 0.01);
  // The third pass dissolves by its own _Progress2. The material keeps the other properties set
  // for the sweep.
  effect->pass = 2;
  m.SetFloat("_Progress2", 0.45f * 6.5f);
  Draw(80, 40);
  ExpectMatchesReference("burn_dissolve", 3, 0.01);
}

TEST_F(ContentTest, UiEffectShadersInvertGreyMaskAndCutHoles) {
  auto* canvas = MakeCanvas();
  auto picture = SpriteOf(Sunset());
  // Each image gets a material of its own, so a property set on the returned one affects no other
  // image. On the 160 x 40 screen, an image at x is centred on column 80 + x and is 36 pixels
  // wide.
  auto add = [&](float x, const char* shader) {
    auto* img = ImageAt(canvas->gameObject(), shader, {x, 0}, {36, 36}, {1, 1, 1, 1}, picture);
    img->material = std::make_shared<engine::Material>(shader);
    return img->material;
  };
  add(-60, "Custom/UI/RevertColor");
  auto grey = add(-20, "Unlit/ImageGreyShader");
  grey->SetColor("_ToColor", {0.22f, 0.707f, 0.071f, 1});
  grey->SetFloat("_Model", 0);
  add(20, "Unlit/HeroHeadMask")->SetTexture("_Mask", Disc(0.45f));
  ImageAt(canvas->gameObject(), "Under", {60, 0}, {36, 36}, {1, 1, 1, 1});  // what the hole shows
  auto hole = add(60, "Custom/UI/HoleMask");
  hole->SetTexture("_Mask", Disc(0.3f));
  // The mask is read at 1.5 * u - 0.25, which keeps the centre at 0.5 and shrinks the hole: the
  // disc's radius of 0.3 becomes 0.2 of the image, about 7 pixels.
  hole->SetTextureScale(engine::Shader::PropertyToID("_Mask"), {1.5f, 1.5f});
  hole->SetTextureOffset(engine::Shader::PropertyToID("_Mask"), {-0.25f, -0.25f});
  Draw(160, 40);
  Pixel inverted = At(22, 34), greyed = At(60, 20), cut = At(82, 3), hole_centre = At(140, 20),
        shaded = At(125, 5);
  EXPECT_GT(inverted.b, 150);  // the orange bottom inverted to blue
  EXPECT_EQ(greyed.r, greyed.g);
  // With an opaque alpha of 255, the sum leaves nothing for the three colours.
  EXPECT_EQ(cut.a + cut.r + cut.g + cut.b, 255);  // the portrait's corner masked away: black
  EXPECT_EQ(hole_centre.r, 255);                  // the hole shows what is below
  // 77 is about 0.3 of the white image underneath.
  EXPECT_NEAR(shaded.r, 77, 2);                   // the rest is darkened
  ExpectMatchesReference("ui_effects", 3, 0.01);
}

TEST_F(ContentTest, SpriteTintsGoldWhiteTranslucentAndGlow) {
  WorldCamera(0.5f)->backgroundColor = {0.2f, 0.2f, 0.3f, 1};  // 20 pixels a unit at 100x20
  struct Case {
    const char* property;
    // The null property leaves the first sprite untinted, as the plain one the others are compared
    // with.
    float value;
  } cases[] = {{nullptr, 0}, {"_ShowGold", 1}, {"_White", 0.6f}, {"_Transparency", 0.4f}, {"_Glow", 0.8f}};
  for (int i = 0; i < 5; ++i) {
    auto m = std::make_shared<engine::Material>("Sprites/Default");
    if (cases[i].property) m->SetFloat(cases[i].property, cases[i].value);
    auto* sr = SpriteAt({-2.0f + i, 0, 0}, {1, 1, 1, 1}, m);
    sr->sprite = SpriteOf(Sunset());
    // The picture is 32 texels wide, so each sprite is one unit, or 20 pixels. The five fill the
    // 100 columns side by side, centred on 10, 30, 50, 70 and 90.
    sr->sprite->pixelsPerUnit = 32;
  }
  Draw(100, 20);
  Pixel plain = At(10, 2), gold = At(30, 2), white = At(50, 2), faded = At(70, 2), glow = At(90, 2);
  EXPECT_GT(gold.r, gold.b + 60);
  EXPECT_GT(white.b, plain.b);
  EXPECT_GT(white.r, plain.r);
  // 77 is the background's blue, 0.3 * 255. Only the distance to it is compared, so the check
  // holds whichever side of it the sprite's blue lies on.
  EXPECT_LT(std::abs(faded.b - 77), std::abs(plain.b - 77));  // nearer the background
  EXPECT_GE(glow.b, plain.b);
  EXPECT_GT(glow.r + glow.g + glow.b, plain.r + plain.g + plain.b);
  ExpectMatchesReference("sprite_tints", 3, 0.01);
}

TEST_F(ContentTest, WaterWavesItsReflection) {
  WorldCamera()->backgroundColor = {0, 0, 0, 1};
  auto water = std::make_shared<engine::Material>("Unlit/WaterShader");
  water->SetTexture("_MainTex", Sunset());
  for (const char* map : {"_DispMap1", "_DispMap2"}) {
    auto t = Pattern(16, 16, [](float x, float y) {
      // 12.57 is about 4 pi, two whole waves across the texture, so its opposite edges meet
      // without a seam when it repeats. Halving and adding 0.5 fits the waves into the 0 to 1 a
      // colour can hold.
      return Color{0.5f + 0.5f * std::sin(x * 12.57f), 0.5f + 0.5f * std::cos(y * 12.57f), 0, 1};
    });
    t->wrapMode = engine::TextureWrapMode::Repeat;
    water->SetTexture(map, t);
  }
  water->SetColor("_WaterTint", {0.7f, 0.85f, 1, 1});
  water->SetFloat("_ReflDistort", 0.05f);
  Quad(*world, 2, 2, water);
  Draw(60, 40);
  // Compared before the clock is stepped, so the reference shows the waves at their starting time.
  ExpectMatchesReference("water", 3, 0.01);
  // Copied because the next draw overwrites pixels.
  std::vector<uint8_t> first = pixels;
  world->Step(*clock, 0);
  world->Step(*clock, 0.3);
  Draw(60, 40);
  EXPECT_NE(first, pixels);  // the waves move with time
}

}  // namespace
}  // namespace render_test
