// Cube maps: strip and cross textures and six faces sampled through cube properties, and the
// card face's hologram layer.
#include "engine/assets/cubemap.h"

#include <cmath>

#include "bind/convert.h"
#include "bind/lua_test_util.h"
#include "engine/core/log.h"
#include "engine/graphics/mesh.h"
#include "render/render_fixture.h"

namespace render_test {
namespace {

using engine::Color;

// Faces +X, -X, +Y, -Y, +Z, -Z.
const Color kFaces[6] = {{1, 0, 0, 1}, {0, 1, 1, 1}, {0, 1, 0, 1}, {1, 0, 1, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
// Paired with kFaces by index: a look along kAxes[f] must show kFaces[f]. Reordering one array
// without the other breaks every lookup test that uses both.
const engine::Vector3 kAxes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// A texture of `cols` x `rows` cells of 4 pixels; `face_at(col, row)` is the face there, or -1.
template <typename F>
std::shared_ptr<engine::Texture2D> Layout(int cols, int rows, F face_at) {
  // x and y are fractions of the width and height, so scaling by cols and rows and cutting to int
  // gives the cell. In the 24 pixel wide strip, x = 0.55 gives int(3.3) = 3, the -Y face. A
  // fraction of exactly 1 would index past the last cell.
  return Pattern(cols * 4, rows * 4, [=](float x, float y) {
    int f = face_at(int(x * cols), int(y * rows));
    return f < 0 ? Color{0.2f, 0.2f, 0.2f, 1} : kFaces[f];
  });
}

// 24x4 pixels, the six faces side by side in the order of kFaces.
std::shared_ptr<engine::Texture2D> Strip() {
  return Layout(6, 1, [](int c, int) { return c; });
}
// 16x12 pixels. The middle row runs -X, +Z, +X, -Z, with +Y above and -Y below the +Z cell. The
// six spare cells are dark grey, a colour no face has, so a cut at the wrong cell fails the exact
// colour checks.
std::shared_ptr<engine::Texture2D> Cross() {
  return Layout(4, 3, [](int c, int r) {
    const int cells[3][4] = {{-1, 2, -1, -1}, {1, 4, 0, 5}, {-1, 3, -1, -1}};
    return cells[r][c];
  });
}

// Fills the view with the cube's colour in the direction `_Dir`.
std::shared_ptr<engine::Shader> LookupShader() {
  // The fragment stage ignores where it is on the quad and samples one direction, so the whole
  // sprite takes a single colour and one pixel is enough to read it. Blending is off so that
  // colour arrives unchanged.
  return engine::Shader::Parse(R"(shader "T/Cube"
property _Cube cube grey
property _Dir vector 1 0 0 0
pass
  blend off
)" + std::string(kScreenQuadVertexStage) +
                                   R"(  fragment
#version 330 core
uniform samplerCube _Cube;
uniform vec4 _Dir;
out vec4 o_color;
void main() { o_color = texture(_Cube, _Dir.xyz); }
  end
end
)",
                               "cube.shader");
}

// One sprite with one material serves each test; only `_Cube` and `_Dir` change between draws.
class CubemapTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    WorldCamera();
    material = std::make_shared<engine::Material>(LookupShader());
    SpriteAt({0, 0, 0}, {1, 1, 1, 1}, material);
  }
  // Each look is a full draw. The lifetime test relies on that: it calls Look without reading the
  // pixel, just so the renderer catches up with a changed or dropped cube before the counts are
  // read.
  Pixel Look(engine::Vector3 d) {
    material->SetVector("_Dir", {d.x, d.y, d.z, 0});
    Draw(8, 8);
    return At(4, 4);
  }
  std::shared_ptr<engine::Material> material;
};

TEST_F(CubemapTest, StripsCrossesAndSixFacesSampleTheirFaceInEachDirection) {
  std::vector<std::shared_ptr<engine::Texture2D>> faces;
  for (const Color& c : kFaces) faces.push_back(Solid(4, 4, c));
  struct Case {
    const char* what;
    std::shared_ptr<engine::Texture2D> cube;
  } cases[] = {{"strip", Strip()}, {"cross", Cross()}, {"six faces", engine::Cubemap::FromFaces(faces)}};
  for (const auto& c : cases) {
    // An assertion, not an expectation: if the texture were refused, the six looks below would
    // sample the previous case's cube and could still pass.
    ASSERT_TRUE(material->SetTexture("_Cube", c.cube)) << c.what;
    for (int f = 0; f < 6; ++f) {
      Pixel p = Look(kAxes[f]);
      // The face colours have only 0 and 1 as components, so the results are exactly 0 or 255 and
      // need no tolerance.
      EXPECT_EQ(p.r, int(kFaces[f].r * 255)) << c.what << " face " << f;
      EXPECT_EQ(p.g, int(kFaces[f].g * 255)) << c.what << " face " << f;
      EXPECT_EQ(p.b, int(kFaces[f].b * 255)) << c.what << " face " << f;
    }
  }
}

TEST_F(CubemapTest, AnImageThatIsNoCubeMapIsNamedOnceAndDrawsTheDefault) {
  // Solid red, so if the image were used after all the looks would read 255 or 0 instead of the
  // grey 128.
  auto odd = Solid(6, 4, {1, 0, 0, 1});
  odd->set_name("odd");
  material->SetTexture("_Cube", odd);
  engine::ScopedLogCapture log;
  EXPECT_EQ(Look({1, 0, 0}).r, 128);  // the property's grey default
  EXPECT_EQ(Look({0, 1, 0}).g, 128);
  EXPECT_EQ(log->Count("Texture 'odd' cannot be a cube map: 6x4 is neither"), 1u);
  material->SetTexture("_Cube", nullptr);
  EXPECT_EQ(Look({1, 0, 0}).r, 128);
  // One texture listed five times: the sizes agree and only the count is wrong.
  std::vector<std::shared_ptr<engine::Texture2D>> five(5, Solid(4, 4, {1, 1, 1, 1}));
  EXPECT_THROW(engine::Cubemap::FromFaces(five), engine::BindError);
  auto uneven = five;
  // Now the count is right and only the size of the sixth face differs.
  uneven.push_back(Solid(4, 2, {1, 1, 1, 1}));
  EXPECT_THROW(engine::Cubemap::FromFaces(uneven), engine::BindError);
}

TEST_F(CubemapTest, ACubeMapsGlTextureGoesWithItsLastHolderAndFollowsItsPixels) {
  // A first draw with the default cube, so that whatever it creates is already part of `before`.
  Look({1, 0, 0});
  const size_t before = renderer->live_texture_objects();
  auto strip = Strip();
  GLuint names_before = 0;
  // Takes a name from GL and gives it straight back; the scan at the end of the test starts from
  // this number.
  glGenTextures(1, &names_before);
  glDeleteTextures(1, &names_before);
  material->SetTexture("_Cube", strip);
  EXPECT_EQ(Look({1, 0, 0}).r, 255);
  // One object more: the strip costs its cube and no separate 2D copy.
  EXPECT_EQ(renderer->live_texture_objects(), before + 1);
  // New pixels: the cube is cut again.
  std::vector<uint8_t> blue(24 * 4 * 4, 0);
  // Four bytes a pixel: i = 2, 6, 10 and so on are the blue bytes and i + 1 the alpha, while red
  // and green stay 0. The last turn writes bytes 382 and 383 of 384.
  for (size_t i = 2; i < blue.size(); i += 4) blue[i] = blue[i + 1] = 255;
  strip->SetPixels(24, 4, std::move(blue));
  EXPECT_EQ(Look({1, 0, 0}).b, 255);
  // The recut cube takes the place of the old one and is not added to it.
  EXPECT_EQ(renderer->live_texture_objects(), before + 1);
  std::weak_ptr<engine::Texture2D> weak = strip;
  strip.reset();
  material->SetTexture("_Cube", nullptr);
  // Checked before the next draw: the test and the material were the only owners, so the
  // renderer's cube must not keep its source alive.
  EXPECT_TRUE(weak.expired());
  Look({1, 0, 0});
  EXPECT_EQ(renderer->live_texture_objects(), before);
  // Ten cube maps made and dropped leave no GL texture name behind.
  for (int i = 0; i < 10; ++i) {
    material->SetTexture("_Cube", Cross());
    Look({0, 1, 0});
  }
  material->SetTexture("_Cube", nullptr);
  Look({0, 1, 0});
  EXPECT_EQ(renderer->live_texture_objects(), before);
  int named = 0;
  // Asks GL itself, since the renderer's count shows only what it has on record. 64 names leave
  // ample room for the ten cubes.
  for (GLuint n = names_before; n < names_before + 64; ++n) named += glIsTexture(n) ? 1 : 0;
  EXPECT_EQ(named, 0);
}

TEST_F(CubemapTest, ScriptsSetCubeMapsOnMaterialsAndMakeThemFromFaces) {
  auto lua = testsupport::NewState();
  lua_State* L = lua->L();
  bind::PushValue(L,
                  engine::Value(engine::ObjectRef{engine::Handle<engine::Object>(material.get()), material}));
  lua_setglobal(L, "mat");
  std::vector<std::shared_ptr<engine::Texture2D>> faces;
  engine::ValueArray list;
  for (const Color& c : kFaces) {
    faces.push_back(Solid(2, 2, c));
    list.push_back(
        engine::Value(engine::ObjectRef{engine::Handle<engine::Object>(faces.back().get()), faces.back()}));
  }
  bind::PushValue(L, engine::Value(std::move(list)));
  lua_setglobal(L, "faces");
  // Six 2x2 faces come back as a 12x2 strip, the same layout Strip() builds by hand.
  EXPECT_EQ(testsupport::RunLua(*lua,
                                "local cube = Engine.Cubemap.FromFaces(faces) mat:SetTexture('_Cube', cube) "
                                "return cube.width .. 'x' .. cube.height"),
            "12x2");
  EXPECT_EQ(Look({0, 0, -1}).g, 255);  // -Z: yellow
  EXPECT_EQ(Look({0, 0, -1}).b, 0);
  EXPECT_EQ(testsupport::RunLua(*lua, "local ok, e = pcall(Engine.Cubemap.FromFaces, {}) return e"),
            "Cubemap.FromFaces needs six faces, got 0");
}

// A 3x4 unit card. Its v runs from 0 at the top edge to 1 at the bottom, so the first row of a
// picture is the top of the card.
engine::MeshRenderer* CardQuad(engine::World& world, std::shared_ptr<engine::Material> m) {
  auto* go = world.CreateGameObject("Card");
  auto* mesh = go->AddComponent<engine::MeshFilter>()->mesh().get();
  mesh->vertices = {{-1.5f, -2, 0}, {-1.5f, 2, 0}, {1.5f, 2, 0}, {1.5f, -2, 0}};
  mesh->uv = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  mesh->set_triangles({0, 1, 2, 0, 2, 3});
  auto* mr = go->AddComponent<engine::MeshRenderer>();
  mr->set_sharedMaterial(std::move(m));
  return mr;
}

using HologramTest = RenderTest;

TEST_F(HologramTest, TheCardFaceShowsItsCubeMapThroughTheHoloMask) {
  auto& t = *this;
  t.WorldCamera(2.5f)->backgroundColor = {0.1f, 0.1f, 0.1f, 1};  // 80x100 pixels
  auto face = std::make_shared<engine::Material>("Custom/CardFace");
  face->SetTexture("_CardPicture", Solid(4, 4, {0.2f, 0.2f, 0.3f, 1}));
  face->SetTexture("_CardFrame", Framed(30, 40, 2, {0.85f, 0.65f, 0.2f, 1}, {0, 0, 0, 0}));
  // A sky: blue above, warm below, a bright band at the horizon.
  auto sky = Pattern(64, 48, [](float x, float y) {
    // The same 4x3 cross as Cross(), in cells of 16 pixels. For x = 0.3, y = 0.5 this gives column
    // 1, row 1, and fx = 1.2 - 1 = 0.2 within that face.
    int col = int(x * 4), row = int(y * 3);
    if (row == 0) return col == 1 ? Color{0.3f, 0.6f, 1, 1} : Color{0, 0, 0, 1};
    if (row == 2) return col == 1 ? Color{0.8f, 0.4f, 0.1f, 1} : Color{0, 0, 0, 1};
    float fx = x * 4 - col, fy = y * 3 - row;  // within the face: bands of colour
    // Each channel swings between 0 and 0.8. The column shifts the phase of red, so the four side
    // faces differ, which the rotation check at the end needs.
    return Color{0.4f + 0.4f * std::sin(fx * 12 + col * 2.0f), 0.4f + 0.4f * std::sin(fy * 9 + 1),
                 0.4f + 0.4f * std::sin((fx + fy) * 7 + 2), 1};
  });
  face->SetTexture("_HoloCube", sky);
  face->SetTexture("_HoloMask", Pattern(30, 40, [](float x, float) {
                     return Color{x < 0.5f ? 1.0f : 0.0f, 0, 0, 1};  // the left half only
                   }));
  face->SetColor("_HoloCubeColor", {1, 1, 1, 1});
  face->SetFloat("_HoloAlpha", 0.8f);
  CardQuad(*t.world, face);
  t.Draw(80, 100);
  Pixel plain = t.At(60, 50);
  EXPECT_NEAR(plain.r, 51, 2);  // the picture, untouched while the layer is off
  face->SetInt("_Holo_Enabled", 1);
  t.Draw(80, 100);
  // At 20 pixels a unit the card covers x from 10 to 70, and the mask changes at x = 40: 20 lies
  // in its white half, 60 in its black half.
  Pixel holo = t.At(20, 50), right = t.At(60, 50);
  // The picture alone sums to about 51 + 51 + 76 = 178, so the bar of 253 asks for some 75 of
  // added light.
  EXPECT_GT(holo.r + holo.g + holo.b, 3 * 51 + 100);  // the sky's light over the picture
  EXPECT_NEAR(right.r, plain.r, 2);                   // not where the mask is black
  t.ExpectMatchesReference("card_hologram", 3, 0.01);
  face->SetFloat("_HoloCubeRotation", 90);
  t.Draw(80, 100);
  Pixel turned = t.At(20, 50);
  EXPECT_GT(std::abs(turned.r - holo.r) + std::abs(turned.b - holo.b), 40);  // another side of the sky
}

}  // namespace
}  // namespace render_test
