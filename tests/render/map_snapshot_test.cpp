// The transition screen leaving the world map: the map snapshot mask comes from the bundles and sits
// behind the interface, the burn freezes the frame drawn with it (the last one before the switch),
// and that frozen picture burns away over the next scene after the mask and the map are gone.
#include <fstream>
#include <iterator>

#include "assets/bundle_fixture.h"
#include "battle/battle_fixture.h"
#include "battle/image_effects.h"
#include "render/render_fixture.h"
#include "world/scene_switch_controller.h"

namespace render_test {
namespace {

class MapSnapshotTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    std::ifstream in(host.content.file("bundles.txt"));
    std::string table((std::istreambuf_iterator<char>(in)), {});
    host.content.write("bundles.txt", table + "Prefab/Mask/|mask|1\n");
    // The snapshot of the map: an orange picture over the whole interface.
    host.content.write("Prefab/Mask/SnapShotMask.json", R"({"name": "SnapShotMask", "components": [
        {"type": "engine.RectTransform", "fields": {"anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1}}},
        {"type": "engine.Image", "fields": {"color": {"r": 0.95, "g": 0.55, "b": 0.1, "a": 1}}}]})");
    host.StartWithBundles();
    world = std::move(host.world);  // the started client's world is the one drawn
    cam = WorldCamera(2);
    cam->backgroundColor = {0.05f, 0.2f, 0.12f, 1};
    burn = cam->gameObject()->AddComponent<Kelmora::DissolveBurningImageEffect>();
    // The live map: blue over the whole view. The interface: a white badge at the top right.
    map = SpriteAt({0, 0, 0}, {0.1f, 0.3f, 0.9f, 1})->gameObject();
    map->transform()->set_localScale({8, 4, 1});
    canvas = world->FindAny("Canvas");
    canvas->AddComponent<engine::RectTransform>();
    // The interface draws through the camera, so the camera's burn effect sees it.
    auto* ui = canvas->AddComponent<engine::Canvas>();
    ui->renderMode = engine::RenderMode::ScreenSpaceCamera;
    ui->worldCamera = cam;
    ui->planeDistance = 5;  // in front of the map
    ImageAt(canvas, "Badge", {60, 20}, {20, 20}, {1, 1, 1, 1});
    auto* screen = world->CreateGameObject("SceneSwitch");
    ctl = screen->AddComponent<Kelmora::SceneSwitchController>();
    ctl->Dissolve = burn;
  }
  void Frame() {
    world->Step(*host.clock, 1.0 / 30);
    Draw(160, 80);
  }
  static bool Orange(Pixel p) { return p.r > 200 && p.g > 110 && p.g < 170 && p.b < 60; }
  static bool Blue(Pixel p) { return p.b > 200 && p.r < 60; }

  testsupport::BundleFixture host;
  engine::Camera* cam = nullptr;
  Kelmora::DissolveBurningImageEffect* burn = nullptr;
  engine::GameObject *map = nullptr, *canvas = nullptr;
  Kelmora::SceneSwitchController* ctl = nullptr;
};

TEST_F(MapSnapshotTest, TheFrozenPictureIsTheFrameWithTheMapSnapshotBeforeTheSwitch) {
  Frame();
  EXPECT_TRUE(Blue(At(40, 40)));
  battletest::CountingCallback before, after;
  before.on_call = [&] {
    // The switch: the map goes, the battlefield comes.
    map->SetActive(false);
    SpriteAt({0, 0, 0}, {0.2f, 0.85f, 0.3f, 1})->transform()->set_localScale({8, 4, 1});
  };
  auto b = std::shared_ptr<battletest::CountingCallback>(&before, [](auto*) {});
  auto a = std::shared_ptr<battletest::CountingCallback>(&after, [](auto*) {});
  ctl->Exit(b, a, true);
  // The snapshot mask from its bundle, under "Canvas" and behind the rest of the interface.
  engine::GameObject* shot = ctl->SnapShot.get();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->transform()->parent(), canvas->transform());
  EXPECT_EQ(shot->transform()->GetSiblingIndex(), 0);
  Frame();  // drawn with the snapshot, and frozen
  EXPECT_TRUE(Orange(At(40, 40)));
  EXPECT_GT(At(140, 20).r + At(140, 20).g + At(140, 20).b, 720);  // the badge over it
  int frames = 1;
  while (before.calls == 0 && frames < 10) {
    EXPECT_NE(ctl->SnapShot.get(), nullptr);
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 5);  // the switch comes on the fifth frame after the capture was asked for
  EXPECT_EQ(ctl->SnapShot.get(), nullptr);  // gone before the switch
  ASSERT_NE(burn->screenshotRT, nullptr);
  burn->vertical = 0;  // across, left to right
  while (burn->progress < 0.5f) Frame();
  // Burnt through on the left: the battlefield. Not reached on the right: the frozen frame with the
  // snapshot and the badge, though the mask and the map are gone.
  Pixel left = At(3, 40), right = At(150, 60);
  EXPECT_GT(left.g, 180);
  EXPECT_LT(left.r, 90);
  EXPECT_TRUE(Orange(right)) << right.r << " " << right.g << " " << right.b;
  EXPECT_FALSE(Blue(At(150, 40)));
  EXPECT_GT(At(140, 20).r + At(140, 20).g + At(140, 20).b, 650);  // the badge, lit by the fire
  ExpectMatchesReference("map_snapshot_burn", 3, 0.01);
  while (after.calls == 0 && frames < 100) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(after.calls, 1);
}

}  // namespace
}  // namespace render_test
