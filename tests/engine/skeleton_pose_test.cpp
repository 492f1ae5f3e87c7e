// World transforms, timelines and the drawing order of hand-made skeletons.
#include <gtest/gtest.h>

#include "engine/skeleton/animation_apply.h"
#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/skeleton_mesh.h"
#include "skeleton_fixture.h"

namespace skeleton_test {
namespace {

using engine::skel::Skeleton;

TEST(SkeletonPose, InheritanceModesGiveTheHandDerivedWorldMatrices) {
  auto data = Read(InheritanceSkeleton());
  Skeleton sk(data);
  sk.UpdateWorldTransform();
  // The root: rotation 90, scale (2, 1): x axis (0, 2), y axis (-1, 0).
  struct Case {
    const char* bone;
    float a, b, c, d, x, y;
  } cases[] = {
      {"root", 0, -1, 2, 0, 10, 20},
      {"normal", 0, -1, 2, 0, 10, 30},                 // everything of the parent
      {"onlyTranslation", 1, 0, 0, 1, 10, 30},         // only where the parent puts it
      {"noRotationOrReflection", 1, 0, 0, 2, 10, 30},  // scale kept, rotation dropped
      {"noScale", 0, -1, 1, 0, 10, 30},                // rotation kept, unit scale
      {"noScaleOrReflection", 0, -1, 1, 0, 10, 30},
  };
  for (const auto& c : cases) {
    const auto* b = sk.FindBone(c.bone);
    ASSERT_NE(b, nullptr) << c.bone;
    EXPECT_NEAR(b->a, c.a, 1e-4) << c.bone;
    EXPECT_NEAR(b->b, c.b, 1e-4) << c.bone;
    EXPECT_NEAR(b->c, c.c, 1e-4) << c.bone;
    EXPECT_NEAR(b->d, c.d, 1e-4) << c.bone;
    EXPECT_NEAR(b->worldX, c.x, 1e-4) << c.bone;
    EXPECT_NEAR(b->worldY, c.y, 1e-4) << c.bone;
  }
}

TEST(SkeletonPose, TimelinesInterpolateLinearSteppedAndBezierKeys) {
  auto j = InheritanceSkeleton();
  j["animations"]["move"]["bones"]["root"] = {
      {"rotate", {{{"time", 0}, {"value", 0}}, {{"time", 1}, {"value", 90}}}},
      {"translatex", {{{"time", 0}, {"value", 0}, {"curve", "stepped"}}, {{"time", 1}, {"value", 8}}}},
      {"scale",
       {{{"time", 0}, {"x", 1}, {"y", 1}, {"curve", {0.25, 1.5, 0.75, 2.5, 0.25, 1.5, 0.75, 2.5}}},
        {{"time", 1}, {"x", 3}, {"y", 3}}}},
  };
  auto data = Read(j);
  const auto* anim = data->FindAnimation("move");
  ASSERT_NE(anim, nullptr);
  EXPECT_FLOAT_EQ(anim->duration, 1);
  Skeleton sk(data);
  struct Case {
    float time, rotation, x, scale;
  } cases[] = {
      {0, 90, 10, 1},
      {0.5f, 135, 10, 2},  // rotation halfway; translation held; the symmetric curve is halfway too
      {0.99f, 179.1f, 10, 2.98f},
      {1, 180, 18, 3},
  };
  for (const auto& c : cases) {
    sk.SetToSetupPose();
    engine::skel::ApplyAnimation(*anim, sk, c.time, 1);
    const auto* root = sk.FindBone("root");
    EXPECT_NEAR(root->rotation, c.rotation, 0.01) << c.time;
    EXPECT_NEAR(root->x, c.x, 1e-4) << c.time;
    EXPECT_NEAR(root->scaleX, c.scale * 2, 0.02) << c.time;  // keys scale the setup scale 2
    EXPECT_NEAR(root->scaleY, c.scale, 0.01) << c.time;
  }
  // At 0.5 the child "normal" sits 5 along the root's x axis, now at 135 degrees and scaled 2 * 2.
  sk.SetToSetupPose();
  engine::skel::ApplyAnimation(*anim, sk, 0.5f, 1);
  sk.UpdateWorldTransform();
  const auto* child = sk.FindBone("normal");
  EXPECT_NEAR(child->worldX, 10 + 5 * 4 * std::cos(135 * M_PI / 180), 1e-3);
  EXPECT_NEAR(child->worldY, 20 + 5 * 4 * std::sin(135 * M_PI / 180), 1e-3);
}

nlohmann::json SlotSkeleton() {
  nlohmann::json j = {{"skeleton", {{"format", "4.2.10"}}},
                      {"bones", {{{"name", "root"}}}},
                      {"slots",
                       {{{"name", "s1"}, {"bone", "root"}, {"attachment", "a"}},
                        {{"name", "s2"}, {"bone", "root"}, {"attachment", "a"}, {"color", "ff000080"}},
                        {{"name", "s3"}, {"bone", "root"}}}}};
  nlohmann::json box = {{"width", 10}, {"height", 10}};
  j["skins"] = {
      {{"name", "default"},
       {"attachments", {{"s1", {{"a", box}}}, {"s2", {{"a", box}, {"b", box}}}, {"s3", {{"a", box}}}}}}};
  j["animations"]["swap"] = {
      {"slots",
       {{"s2",
         {{"attachment", {{{"time", 0.5}, {"name", "b"}}, {{"time", 0.8}, {"name", nullptr}}}},
          {"rgba", {{{"time", 0}, {"color", "ff000080"}}, {{"time", 1}, {"color", "0000ffff"}}}}}}}},
      {"drawOrder", {{{"time", 0.5}, {"offsets", {{{"slot", "s1"}, {"offset", 2}}}}}, {{"time", 0.9}}}},
  };
  return j;
}

TEST(SkeletonPose, AttachmentColourAndDrawOrderKeysChangeTheSlots) {
  auto data = Read(SlotSkeleton());
  const auto* anim = data->FindAnimation("swap");
  Skeleton sk(data);
  struct Case {
    float time;
    const char* s2;  // attachment of s2, "" for none
    std::vector<int> order;
    float red;
  } cases[] = {
      {0.2f, "a", {0, 1, 2}, 0.8f},
      {0.5f, "b", {1, 2, 0}, 0.5f},
      {0.85f, "", {1, 2, 0}, 0.15f},
      {0.95f, "", {0, 1, 2}, 0.05f},  // an empty key is the setup order again
  };
  for (const auto& c : cases) {
    sk.SetToSetupPose();
    engine::skel::ApplyAnimation(*anim, sk, c.time, 1);
    const auto& s2 = sk.slots()[1];
    EXPECT_EQ(s2.attachment ? s2.attachment->name : "", c.s2) << c.time;
    EXPECT_EQ(sk.draw_order(), c.order) << c.time;
    EXPECT_NEAR(s2.color.r, c.red, 1e-3) << c.time;
  }
  // Slots without keys keep their setup attachment.
  EXPECT_EQ(sk.slots()[0].attachment->name, "a");
  EXPECT_EQ(sk.slots()[2].attachment, nullptr);
}

TEST(SkeletonPose, DeformMovesTheInfluencesOfAWeightedMesh) {
  // b2 sits at (10, 0) turned 90 degrees. Vertex 0 is on b1, vertex 1 half on each, vertex 2 on b2.
  nlohmann::json j = {
      {"skeleton", {{"format", "4.0.64"}}},
      {"bones", {{{"name", "b1"}}, {{"name", "b2"}, {"parent", "b1"}, {"x", 10}, {"rotation", 90}}}},
      {"slots", {{{"name", "m"}, {"bone", "b1"}, {"attachment", "mesh"}}}}};
  nlohmann::json mesh = {{"type", "mesh"},
                         {"uvs", {0, 0, 1, 0, 1, 1}},
                         {"triangles", {0, 1, 2}},
                         {"vertices", {1, 0, 0, 0, 1, 2, 0, 10, 0, 0.5, 1, 0, 0, 0.5, 1, 1, 0, 10, 1}},
                         {"hull", 3}};
  j["skins"] = {{{"name", "default"}, {"attachments", {{"m", {{"mesh", mesh}}}}}}};
  // Offsets per influence (4 influences): only vertex 2 moves, 4 along b2's y axis at t = 1.
  j["animations"]["bend"]["deform"]["default"]["m"]["mesh"] = {
      {{"time", 0}}, {{"time", 1}, {"offset", 6}, {"vertices", {0, 4}}}};
  auto data = Read(j);
  Skeleton sk(data);
  const auto* anim = data->FindAnimation("bend");
  sk.SetToSetupPose();
  engine::skel::ApplyAnimation(*anim, sk, 0.5f, 1);
  sk.UpdateWorldTransform();
  std::vector<float> world;
  const auto& slot = sk.slots()[0];
  ASSERT_EQ(engine::skel::ComputeWorldVertices(sk, slot, *slot.attachment, world), 3);
  // b2's local (0, 10 + 2) is 12 to the left of (10, 0).
  const float expected[6] = {0, 0, 10, 0, -2, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(world[i], expected[i], 1e-4) << i;
}

}  // namespace
}  // namespace skeleton_test
