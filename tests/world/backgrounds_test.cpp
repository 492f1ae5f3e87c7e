/*
 * Puts scrolling layers, a landscape track, clouds, drifting pieces, a map and a keyboard camera
 * into a small world and checks where they end up. Each test sets the components' fields by hand,
 * then calls them directly or steps the world with a chosen frame time, so that results can be
 * worked out on paper. Sprite renderers are added before the scripts that use them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/input.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "support/script_events.h"
#include "world/map_move.h"
#include "world/scroll_move.h"

namespace {

using engine::Vector3;

// The suites below are aliases of this class. gtest builds a new instance for each test, so worlds
// and clock times are not shared.
class WorldFixture : public ::testing::Test {
 protected:
  void SetUp() override { world.Step(*clock, 0); }  // the first frame has no frame time
  void Frames(int n, double dt) {
    for (int i = 0; i < n; ++i) world.Step(*clock, dt);
  }
  // Must stay above world: members are initialised in order of declaration, and world is built
  // from this clock.
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
};

using ScrollMoveTest = WorldFixture;

// A missing block or property gives NAN, which fails EXPECT_NEAR whatever the expected number, so
// a value that was not written cannot pass for 0.
float BlockFloat(const engine::SpriteRenderer& r, const char* name) {
  const auto* block = r.propertyBlock();
  if (!block) return NAN;
  const auto* v = block->Find(engine::Shader::PropertyToID(name));
  return v ? v->v.r : NAN;
}

TEST_F(ScrollMoveTest, OffsetsKeepTheirFractionalPartAndLandInThePropertyBlock) {
  struct Case {
    std::vector<float> moves;
    float x;
  } cases[] = {{{0.7f, 0.7f}, 0.4f}, {{-1.3f}, -0.3f}, {{0.25f, 2.0f}, 0.25f}, {{-0.6f, -0.6f}, -0.2f}};
  for (const Case& c : cases) {
    auto* go = world.CreateGameObject("layer");
    auto* r = go->AddComponent<engine::SpriteRenderer>();
    auto* m = go->AddComponent<Kelmora::ScrollMove>();
    // No frame has run since the objects were made, so the renderer is found while ScrollMove is
    // being added and has to be there first.
    EXPECT_EQ(m->renderer.get(), r);
    for (float d : c.moves) m->Move(d, 0.5f);
    EXPECT_NEAR(m->_speedX, c.x, 1e-5);
    EXPECT_NEAR(BlockFloat(*r, "_ScrollingSpeedX"), c.x, 1e-5);
    EXPECT_GT(m->_speedX, -1);
    EXPECT_LT(m->_speedX, 1);
  }
}

TEST_F(ScrollMoveTest, StopClearsTheVerticalOffsetOnTheNextMove) {
  auto* go = world.CreateGameObject("layer");
  auto* r = go->AddComponent<engine::SpriteRenderer>();
  auto* m = go->AddComponent<Kelmora::ScrollMove>();
  m->Move(0.2f, 0.3f);
  m->Stop();
  // Stop does not touch the property block, so 0.3 stays until the next Move. The horizontal
  // offset runs on through it: 0.2 + 0.1 = 0.3.
  EXPECT_NEAR(BlockFloat(*r, "_ScrollingSpeedY"), 0.3f, 1e-6);
  m->Move(0.1f, 0);
  EXPECT_NEAR(BlockFloat(*r, "_ScrollingSpeedY"), 0, 1e-6);
  EXPECT_NEAR(BlockFloat(*r, "_ScrollingSpeedX"), 0.3f, 1e-6);
}

// Layer speeds count per second: 0.1 over two frames of 0.25 s gives 0.05. The sphere's speed
// counts per frame: 3 x 2 = 6 degrees, where a rate per second would give 1.5.
TEST_F(ScrollMoveTest, ThePalaceScrollsItsLayersByTimeAndTurnsTheSpherePerFrame) {
  auto* go = world.CreateGameObject("palace");
  auto make = [&](const char* name) {
    auto* l = world.CreateGameObject(name, go->transform());
    l->AddComponent<engine::SpriteRenderer>();
    return engine::Handle<Kelmora::ScrollMove>(l->AddComponent<Kelmora::ScrollMove>());
  };
  auto* p = go->AddComponent<Kelmora::PalaceController>();
  p->Wall = make("wall");
  p->Path = make("path");
  p->Foreground = make("front");
  auto* sphere = world.CreateGameObject("sphere");
  p->Sphere = engine::Handle<engine::GameObject>(sphere);
  p->Speed = {{0.1f, 0, 0}, {0.2f, 0, 0}, {0.4f, 0.1f, 0}, {0, 3, 0}};
  Frames(2, 0.25);
  EXPECT_FLOAT_EQ(p->Wall->_speedX, 0);  // idle until started
  p->RollStart = true;
  Frames(2, 0.25);
  EXPECT_NEAR(p->Wall->_speedX, 0.05f, 1e-6);
  EXPECT_NEAR(p->Path->_speedX, 0.1f, 1e-6);
  EXPECT_NEAR(p->Foreground->_speedX, 0.2f, 1e-6);
  EXPECT_NEAR(p->Foreground->_speedY, 0.05f, 1e-6);
  EXPECT_NEAR(sphere->transform()->localEulerAngles().y, 6, 1e-3);
  EXPECT_NEAR(Kelmora::PalaceController::OneScreenDuration(), 1.1116667f, 1e-6);
}

using LandscapeTest = WorldFixture;

// Both halves are children of the track and travel with it. At a switch the half that becomes
// Current jumps two widths of 40.02 to the right: b from 40.02 to 120.06, later a from 0 to 80.04.
TEST_F(LandscapeTest, TracksStepPerFrameAgainstTheTargetRateAndLeapfrogTheirHalves) {
  world.time().targetFrameRate = 30;
  auto* ctrl_go = world.CreateGameObject("landscape");
  auto* track_go = world.CreateGameObject("track", ctrl_go->transform());
  auto* a = world.CreateGameObject("half1", track_go->transform());
  auto* b = world.CreateGameObject("half2", track_go->transform());
  b->transform()->set_localPosition({40.02f, 0, 0});
  auto* track = track_go->AddComponent<Kelmora::LandScapeTrack>();
  track->Scene1 = engine::Handle<engine::GameObject>(a);
  track->Scene2 = engine::Handle<engine::GameObject>(b);
  auto* ctrl = ctrl_go->AddComponent<Kelmora::LandScapeController>();
  ctrl->SubScenes = {engine::Handle<Kelmora::LandScapeTrack>(track)};
  ctrl->Speed = {{10, 0, 0}};
  ctrl->RollStart = true;
  Frames(1, 1.0 / 30);
  EXPECT_NEAR(track_go->transform()->localPosition().x, -0.13333f, 1e-4);
  EXPECT_EQ(track->Current.get(), a);

  // Found 40.5 left of where it last switched: the overshoot shortens the next leg.
  ctrl->RollStart = false;
  // With rolling off the track stays where the test puts it, yet the switch check still runs. The
  // first leg of 40.02 is overshot by 0.48, which leaves 40.02 - 0.48 = 39.54.
  track_go->transform()->set_localPosition({-40.5f, 0, 0});
  Frames(1, 1.0 / 30);
  EXPECT_NEAR(track->distance, 39.54f, 1e-4);
  EXPECT_EQ(track->Current.get(), b);
  EXPECT_NEAR(b->transform()->localPosition().x, 40.02f * 3, 1e-3);
  EXPECT_NEAR(track->StartPos.x, -40.5f, 1e-5);
  // Not yet past the shorter leg: no switch.
  track_go->transform()->set_localPosition({-40.5f - 39.5f, 0, 0});
  Frames(1, 1.0 / 30);
  EXPECT_EQ(track->Current.get(), b);
  track_go->transform()->set_localPosition({-40.5f - 39.6f, 0, 0});
  Frames(1, 1.0 / 30);
  EXPECT_EQ(track->Current.get(), a);
  EXPECT_NEAR(a->transform()->localPosition().x, 40.02f * 2, 1e-3);
}

using CloudTest = WorldFixture;

// The first check falls at one second: three frames of 0.25 s leave the cloud idle and the fourth
// starts it.
TEST_F(CloudTest, AHundredPercentStartsAtTheFirstCheckAndOnePercentNever) {
  auto* sure = world.CreateGameObject("sure");
  sure->transform()->set_position({-5, 1, 0});
  auto* sr = sure->AddComponent<engine::SpriteRenderer>();
  auto* c1 = sure->AddComponent<Kelmora::CloudMove>();
  c1->AppearRate = 100;
  c1->Speed = 10;
  auto* never = world.CreateGameObject("never");
  auto* c2 = never->AddComponent<Kelmora::CloudMove>();
  c2->AppearRate = 1;
  Frames(3, 0.25);
  EXPECT_FALSE(c1->IsMoving);
  Frames(1, 0.25);
  EXPECT_TRUE(c1->IsMoving);
  EXPECT_GE(sr->color.a, 140 / 255.0f);
  EXPECT_LE(sr->color.a, 254 / 255.0f);
  // Heads right (it started left of 0) until |x| reaches 30, then returns to where it started.
  Frames(1, 0.25);
  EXPECT_NEAR(sure->transform()->position().x, -2.5f, 1e-4);
  // At 10 x 0.25 = 2.5 a frame the cloud gets from -2.5 to 30 in thirteen frames; the fourteenth
  // leaves room for the return.
  Frames(14, 0.25);
  EXPECT_FALSE(c1->IsMoving);
  EXPECT_NEAR(sure->transform()->position().x, -5, 1e-4);
  Frames(200, 0.25);
  EXPECT_FALSE(c2->IsMoving);
}

using PieceTest = WorldFixture;

TEST_F(PieceTest, SmallPiecesDriftFasterUpToTheCapAndTurnBackAtTheirBox) {
  auto tex = std::make_shared<engine::Texture2D>(50, 50);
  auto* box_go = world.CreateGameObject("box");
  auto* box = box_go->AddComponent<engine::BoxCollider2D>();
  box->size = {2, 2};
  auto* go = world.CreateGameObject("piece");
  go->AddComponent<engine::SpriteRenderer>()->sprite = engine::Sprite::Create(tex, "p");  // 0.5 x 0.5 units
  auto* piece = go->AddComponent<Kelmora::PieceMove>();
  piece->_bound = engine::Handle<engine::BoxCollider2D>(box);
  // Has to exist before the first frame, because the piece logs its size during that frame.
  testsupport::ScriptEvents events;
  Frames(1, 0.01);
  EXPECT_FLOAT_EQ(piece->move_speed, 0.2f);
  EXPECT_EQ(events.log->Count("BIG_VALUE 0.250000"), 1);
  EXPECT_LE(std::hypot(piece->move_dir.x, piece->move_dir.y), 1.0f);
  EXPECT_LE(std::fabs(piece->rotation_speed.z), 10.0f);
  // Outside the box: the direction reverses.
  piece->move_dir = {1, 0};
  // The box reaches 1 to each side of the origin, so 1.5 is outside it and the direction flips.
  go->transform()->set_position({1.5f, 0, 0});
  Frames(1, 0.1);
  EXPECT_FLOAT_EQ(piece->move_dir.x, -1);
}

using MapTest = WorldFixture;

// With a minimum of 2 and a maximum of 1, moving by 9 from 2 gives 11, then 1, then 2. Clamping to
// the minimum first would end at 1.
TEST_F(MapTest, MovesClampMaximumFirstSoAMinimumAboveTheMaximumWins) {
  auto* go = world.CreateGameObject("map");
  go->transform()->set_localPosition({-8, 1, 3});
  auto* m = go->AddComponent<Kelmora::MapMove>();
  m->SetHorizonValue(-10, 0);
  m->HorizonMove(-3);
  EXPECT_FLOAT_EQ(go->transform()->localPosition().x, -10);
  m->SetHorizonPos(5);
  EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 0);
  EXPECT_FLOAT_EQ(go->transform()->localPosition().y, 1);
  EXPECT_FLOAT_EQ(go->transform()->localPosition().z, 3);
  m->SetHorizonValue(2, 1);
  for (float v : {-5.0f, 0.0f, 1.5f, 9.0f}) {
    m->HorizonMove(v);
    EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 2);
  }
  m->SetVerticalValue(-1, 4);
  m->VerticalMove(10);
  EXPECT_FLOAT_EQ(go->transform()->localPosition().y, 4);
  m->SetVerticalPos(-7);
  EXPECT_FLOAT_EQ(go->transform()->localPosition().y, -1);
  EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 2);
}

TEST_F(MapTest, TheKeyboardCameraMovesUpOnlyWithWAndSAndZoomsWithoutLimit) {
  auto* go = world.CreateGameObject("cam");
  auto* cam = go->AddComponent<engine::Camera>();
  cam->orthographicSize = 3;
  go->AddComponent<Kelmora::CameraController>();
  engine::Input::FeedKey(engine::KeyCode::W, true);
  engine::Input::FeedKey(engine::KeyCode::S, true);
  engine::Input::FeedKey(engine::KeyCode::A, true);
  engine::Input::FeedKey(engine::KeyCode::I, true);
  Frames(1, 0.25);
  EXPECT_EQ(world.time().targetFrameRate, 60);
  EXPECT_NEAR(go->transform()->position().y, 0.5f, 1e-5);
  EXPECT_NEAR(go->transform()->position().x, -0.5f, 1e-5);
  EXPECT_NEAR(cam->orthographicSize, 1.75f, 1e-5);
  Frames(8, 0.25);
  EXPECT_NEAR(go->transform()->position().y, 4, 1e-5);  // capped at 4
  EXPECT_LT(cam->orthographicSize, 0);                  // no zoom limit
  // Key state lives in engine::Input, outside the fixture's world, so keys left down could reach a
  // later test. The last frame runs with them released.
  for (auto k : {engine::KeyCode::W, engine::KeyCode::S, engine::KeyCode::A, engine::KeyCode::I})
    engine::Input::FeedKey(k, false);
  Frames(1, 0.25);
}

}  // namespace
