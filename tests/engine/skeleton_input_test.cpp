// Skeleton and atlas files that are refused, and features that load with a warning.
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/skeleton/skeletal_animation.h"
#include "skeleton_fixture.h"

namespace skeleton_test {
namespace {

using engine::skel::Atlas;
using engine::skel::SkeletonError;

// The tests measure the head region: 16x16 pixels from (32, 0) on the 64x32 page. Its offsets line
// gives the offset 1, 2 first and the original size 18x20 after it.
const char* kAtlas = R"(
parts.png
size: 64, 32
format: RGBA8888
filter: Linear, Linear
pma: true
body
  bounds: 0, 0, 32, 32
head
  bounds: 32, 0, 16, 16
  offsets: 1, 2, 18, 20
)";

// Only SkeletonError is caught, so another exception escapes and fails the test. The fallback text
// contains none of the expected parts, so a file that loads by mistake fails each of its checks.
std::string RefusalOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const SkeletonError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(SkeletonInput, AtlasPagesAndRegionsAreRead) {
  auto atlas = Atlas::Parse(kAtlas, "parts.atlas");
  ASSERT_EQ(atlas->pages.size(), 1u);
  EXPECT_TRUE(atlas->pages[0].pma);
  EXPECT_EQ(atlas->pages[0].width, 64);
  const auto* head = atlas->Find("head");
  ASSERT_NE(head, nullptr);
  // The left edge is 32 / 64 of the page width; the bottom edge below is 16 / 32 of its height.
  EXPECT_FLOAT_EQ(head->u, 0.5f);
  EXPECT_FLOAT_EQ(head->v2, 0.5f);
  EXPECT_EQ(head->originalWidth, 18);
  EXPECT_FLOAT_EQ(head->offsetY, 2);
}

TEST(SkeletonInput, BadFilesAreRefusedWithTheFileAndTheItemNamed) {
  auto atlas = Atlas::Parse(kAtlas, "parts.atlas");
  // Every case that edits the JSON works on its own copy of this base, so one defect never leaks
  // into the next. The lambdas hold references to these locals and run in the loop below.
  auto base = InheritanceSkeleton();
  std::string whole = base.dump();
  struct Case {
    const char* what;
    std::function<void()> read;
    std::vector<std::string> expected;  // all in the message
  } cases[] = {
      {"truncated json",
       [&] { engine::skel::ReadSkeletonJson(whole.substr(0, whole.size() / 2), "a.json", nullptr); },
       {"a.json", "not valid JSON"}},
      {"bone cycle",
       [&] {
         auto j = base;
         // The root becomes a child of its own child: root, normal, root. The expected text stops
         // at the opening quote, so either bone may be the one named.
         j["bones"][0]["parent"] = "normal";
         Read(j);
       },
       {"test.json", "bone '", "cycle"}},
      {"missing parent",
       [&] {
         auto j = base;
         j["bones"][1]["parent"] = "ghost";
         Read(j);
       },
       {"test.json", "bone 'normal'", "parent 'ghost' does not exist"}},
      {"missing region",
       [&] {
         auto j = base;
         j["slots"] = {{{"name", "s"}, {"bone", "root"}}};
         // The empty attachment object names no region, so the attachment's own name, arm, is
         // looked up; the atlas has only body and head.
         j["skins"] = {{{"name", "default"}, {"attachments", {{"s", {{"arm", nlohmann::json::object()}}}}}}};
         Read(j, atlas);
       },
       {"test.json", "attachment 'arm' of slot 's' in skin 'default'", "region 'arm' is not in the atlas"}},
      {"absurd coordinate",
       [&] {
         auto j = base;
         // 1e30 is still a finite float (the largest is about 3.4e38), so a test for infinity
         // alone would let it through.
         j["bones"][1]["x"] = 1e30;
         Read(j);
       },
       {"test.json", "bone 'normal'", "out of range"}},
      {"absurd vertex count",
       [&] {
         auto j = base;
         j["slots"] = {{{"name", "s"}, {"bone", "root"}}};
         // 1e9 fits a 32-bit int, but that many x, y pairs of floats would take 8 GB. The box
         // lists no vertices, so the count itself must cause the refusal.
         j["skins"] = {
             {{"name", "default"},
              {"attachments", {{"s", {{"box", {{"type", "boundingbox"}, {"vertexCount", 1e9}}}}}}}}};
         Read(j);
       },
       {"test.json", "attachment 'box'", "out of range"}},
      {"old version",
       [&] {
         auto j = base;
         j["skeleton"]["format"] = "3.8.99";
         Read(j);
       },
       {"test.json", "3.8.99", "4.0 to 4.2"}},
      {"absurd page",
       [] { Atlas::Parse("p.png\nsize: 100000, 4\n", "big.atlas"); },
       {"big.atlas:2", "page 'p.png'", "absurd size"}},
      {"region off the page",
       [] { Atlas::Parse("p.png\nsize: 16, 16\nr\nbounds: 8, 8, 16, 4\n", "off.atlas"); },
       {"off.atlas", "region 'r'", "leave the 16x16 page"}},
      {"truncated atlas",
       [] { Atlas::Parse("p.png\nsize: 16,", "cut.atlas"); },
       {"cut.atlas:2", "page 'p.png'"}},
  };
  for (const auto& c : cases) {
    std::string message = RefusalOf(c.read);
    for (const auto& part : c.expected)
      EXPECT_NE(message.find(part), std::string::npos) << c.what << ": " << message;
  }
}

TEST(SkeletonInput, UnsupportedFeaturesLoadWithOneWarningEach) {
  auto j = InheritanceSkeleton();
  // Two constraints and, below, two clipping attachments give one warning per kind. The vector
  // comparison also pins the order, constraints before attachments.
  j["ik"] = {{{"name", "k1"}}, {{"name", "k2"}}};
  j["slots"] = {{{"name", "s"}, {"bone", "root"}}};
  j["skins"] = {{{"name", "default"},
                 {"attachments", {{"s", {{"c1", {{"type", "clipping"}}}, {"c2", {{"type", "clipping"}}}}}}}}};
  auto data = Read(j);
  EXPECT_EQ(data->warnings, (std::vector<std::string>{"test.json: ik constraints is not supported",
                                                      "test.json: clipping attachments is not supported"}));
  EXPECT_EQ(data->bones.size(), 6u);
}

TEST(SkeletonInput, TheComponentPlaysByNameAndBonesCarryTheirChildren) {
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  auto j = InheritanceSkeleton();
  j["animations"]["idle"]["bones"]["root"]["translate"] = {{{"time", 0}, {"x", 0}},
                                                           {{"time", 2}, {"x", 100}}};
  auto asset = std::make_shared<engine::SkeletonDataAsset>();
  asset->json = j.dump();
  asset->jsonFile = "hero.json";
  auto* go = world.CreateGameObject("sprite", nullptr);
  auto* follower = world.CreateGameObject("normal", go->transform());  // named after a bone
  auto* sa = go->AddComponent<engine::SkeletalAnimation>();
  EXPECT_FALSE(sa->valid());  // no data yet
  sa->skeletonDataAsset = asset;
  sa->timeScale = 2;
  ASSERT_TRUE(sa->Initialize());
  EXPECT_TRUE(sa->HasAnimation("idle"));
  EXPECT_FLOAT_EQ(sa->GetAnimationDuration("idle"), 2);
  EXPECT_FLOAT_EQ(sa->GetAnimationDuration("missing"), 0);
  EXPECT_FLOAT_EQ(sa->SetAnimation(0, "idle", true), 2);
  // An unknown name gives -1 here, where GetAnimationDuration gives 0, and idle stays on the
  // track.
  EXPECT_FLOAT_EQ(sa->SetAnimation(0, "missing", true), -1);
  EXPECT_EQ(sa->GetCurrentAnimationName(0), "idle");
  world.Step(*clock, 0);
  world.Step(*clock, 0.25);  // 0.5 s into idle: root at x = 10 + 25
  // The bone normal is 5 along the root's x axis, which points up with scale 2, so it lies at (35,
  // 20 + 10) = (35, 30) in skeleton units. The child object with the bone's name gets that
  // position times 0.01.
  engine::Vector3 p = follower->transform()->localPosition();
  EXPECT_NEAR(p.x, 0.35f, 1e-4);  // scale 0.01
  EXPECT_NEAR(p.y, 0.30f, 1e-4);
  EXPECT_TRUE(sa->SetTrackTimeScale(0, 0));  // paused
  world.Step(*clock, 0.25);
  EXPECT_NEAR(follower->transform()->localPosition().x, 0.35f, 1e-4);
}

TEST(SkeletonInput, AnAssetThatCannotBeReadLogsOnceAndLeavesTheComponentEmpty) {
  auto asset = std::make_shared<engine::SkeletonDataAsset>();
  asset->json = "{\"bones\": [";
  asset->jsonFile = "broken.json";
  engine::ScopedLogCapture capture;
  // GetSkeletonData turns a read failure into null and a logged error, where Load throws. The
  // second call checks that the same asset keeps answering null.
  EXPECT_EQ(asset->GetSkeletonData(), nullptr);
  EXPECT_EQ(asset->GetSkeletonData(), nullptr);
  EXPECT_TRUE(capture->Contains("broken.json", engine::LogLevel::Error));
}

}  // namespace
}  // namespace skeleton_test

namespace skeleton_test {
namespace {

TEST(SkeletonInput, MixDurationsBesideAnExportAreReadAndChecked) {
  auto j = InheritanceSkeleton();
  j["animations"]["idle"] = nlohmann::json::object();
  j["animations"]["attack"] = nlohmann::json::object();
  struct Case {
    std::string mixes;
    float idle_attack, attack_idle;  // -1: refused
  } cases[] = {
      {R"({"default": 0.2, "pairs": [["idle", "attack", 0.1]]})", 0.1f, 0.2f},
      {R"({"pairs": [["idle", "dance", 0.1]]})", -1, -1},
      {R"({"default": -3})", -1, -1},
      {R"({"default": )", -1, -1},
  };
  for (const auto& c : cases) {
    engine::SkeletonDataAsset asset;
    asset.json = j.dump();
    asset.jsonFile = "hero.json";
    asset.mixes = c.mixes;
    if (c.idle_attack < 0) {
      EXPECT_THROW(asset.Load(), engine::skel::SkeletonError) << c.mixes;
      continue;
    }
    auto data = asset.Load();
    // A pair counts in one direction: idle to attack takes its own 0.1, while attack to idle has
    // no pair and falls back to the default 0.2.
    EXPECT_FLOAT_EQ(data->GetMix(data->FindAnimation("idle"), data->FindAnimation("attack")), c.idle_attack);
    EXPECT_FLOAT_EQ(data->GetMix(data->FindAnimation("attack"), data->FindAnimation("idle")), c.attack_idle);
  }
}

}  // namespace
}  // namespace skeleton_test
