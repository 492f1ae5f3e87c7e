// A posed skeleton drawn through its mesh renderer: regions, a mesh, blend modes and a
// premultiplied page.
#include <nlohmann/json.hpp>

#include "engine/graphics/render_model.h"
#include "engine/skeleton/skeletal_animation.h"
#include "render/render_fixture.h"

namespace render_test {
namespace {

const char* kPartsAtlas = R"(
parts.png
size: 64, 32
format: RGBA8888
filter: Linear, Linear
pma: true
body
  bounds: 0, 0, 32, 32
head
  bounds: 32, 0, 16, 16
)";

std::shared_ptr<engine::Texture2D> PartsPage() {
  std::vector<uint8_t> px(64 * 32 * 4, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) {
      uint8_t* p = &px[(y * 64 + x) * 4];
      if (x < 32)
        p[0] = 255, p[3] = 255;  // body: red
      else if (y < 16)
        p[2] = 255, p[3] = 255;  // head: blue
    }
  auto t = std::make_shared<engine::Texture2D>();
  t->SetPixels(64, 32, std::move(px));
  return t;
}

nlohmann::json PosedSkeleton() {
  nlohmann::json j = {
      {"skeleton", {{"format", "4.1.0"}}},
      {"bones",
       {{{"name", "root"}},
        {{"name", "body"}, {"parent", "root"}},
        {{"name", "head"}, {"parent", "body"}, {"y", 40}, {"rotation", 45}}}},
      {"slots",
       {{{"name", "body"}, {"bone", "body"}, {"attachment", "body"}, {"color", "ffffff80"}},
        {{"name", "head"}, {"bone", "head"}, {"attachment", "head"}},
        {{"name", "glow"}, {"bone", "root"}, {"attachment", "glow"}, {"blend", "additive"}}}}};
  nlohmann::json glow = {{"type", "mesh"},
                         {"path", "head"},
                         {"uvs", {0, 1, 1, 1, 1, 0, 0, 0}},
                         {"triangles", {0, 1, 2, 2, 3, 0}},
                         {"vertices", {-30, -50, -10, -50, -10, -30, -30, -30}}};
  j["skins"] = {{{"name", "default"},
                 {"attachments",
                  {{"body", {{"body", {{"width", 32}, {"height", 32}}}}},
                   {"head", {{"head", {{"width", 16}, {"height", 16}}}}},
                   {"glow", {{"glow", glow}}}}}}};
  return j;
}

TEST_F(RenderTest, APosedSkeletonDrawsItsRegionsAndMeshesWithTheirBlendModes) {
  auto* cam_go = world->CreateGameObject("Camera");
  cam_go->transform()->set_localPosition({0, 0, -10});
  auto* cam = cam_go->AddComponent<engine::Camera>();
  cam->orthographicSize = 0.64f;  // 128 pixels for 1.28 units: one skeleton pixel a screen pixel
  cam->backgroundColor = {0.5f, 0.5f, 0.5f, 1};
  auto asset = std::make_shared<engine::SkeletonDataAsset>();
  asset->json = PosedSkeleton().dump();
  asset->jsonFile = "posed.json";
  asset->atlas = kPartsAtlas;
  asset->atlasFile = "parts.atlas";
  asset->pages["parts.png"] = PartsPage();
  auto* go = world->CreateGameObject("Hero");
  auto* sa = go->AddComponent<engine::SkeletalAnimation>();
  sa->skeletonDataAsset = asset;
  ASSERT_TRUE(sa->Initialize());
  Draw(128, 128);
  // Half-transparent body on a premultiplied page: 0.5 red over grey 0.5.
  Pixel body = At(64, 70);
  EXPECT_NEAR(body.r, 191, 2);
  EXPECT_NEAR(body.g, 64, 2);
  EXPECT_EQ(At(64, 24).b, 255);  // the head, 40 up, turned 45 degrees
  EXPECT_EQ(At(64, 24).r, 0);
  EXPECT_NEAR(At(74, 34).r, 128, 1);  // outside the turned head: background
  Pixel glow = At(44, 104);           // additive: blue added to the grey
  EXPECT_NEAR(glow.r, 128, 1);
  EXPECT_EQ(glow.b, 255);
  EXPECT_EQ(renderer->stats().draw_calls, 2);  // normal run, additive run
  ExpectMatchesReference("skeleton");
}

}  // namespace
}  // namespace render_test
